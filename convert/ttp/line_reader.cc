#include "convert/ttp/line_reader.h"

#include <cstring>
#include <new>
#include <utility>

namespace convert {
namespace {

// The bytes of the file that decide one piece: kMaxLinePiece characters
// after translation, plus the CR that a CR LF end drops, or, for a piece
// without LF, the byte after it that shows that no CR LF end comes there.
constexpr std::size_t kPieceWindow = kMaxLinePiece + 1;

}  // namespace

// Each block is read behind room for a piece window: the unread tail of
// the block before, which is shorter (a longer one holds a whole piece and
// is handed out first), is put there.
// The first block's buffer is taken when the first block is read: a
// reader that never reads takes none.
LineReader::LineReader() : blocks_(kPieceWindow) {}

LineReader::~LineReader() {
  Close();
  DropAhead();
  HandOverToKeeper();
}

void LineReader::HandOverToKeeper() {
  if (keeper_ == nullptr) return;
  // The pieces of the current block may still be read: it stays with the
  // keeper, which forgets where the blocks came from.
  if (buffer_) keeper_->Keep(*this, std::move(buffer_));
  keeper_->ForgetReader(*this);
  keeper_ = nullptr;
}

void LineReader::SetBlockKeeper(BlockKeeper* keeper) {
  if (keeper_ == keeper) return;
  if (keeper_ != nullptr) {
    HandOverToKeeper();
    begin_ = end_ = 0;
    ClearIndex();
  }
  keeper_ = keeper;
}

void LineReader::ClearIndex() {
  index_.Clear();
  nextLf_ = nextAngle_ = nextNul_ = 0;
}

void LineReader::KeepOrGiveBack(BlockReader::Buffer block) {
  if (keeper_ != nullptr) {
    keeper_->Keep(*this, std::move(block));
  } else {
    blocks_.GiveBack(std::move(block));
  }
}

bool LineReader::Open(std::string_view path) {
  Close();
  if (blocks_.prefetching() && path == aheadPath_) {
    aheadPath_.clear();
    platform::FilePtr ahead = blocks_.TakePrefetchedFile();
    if (ahead) {
      Start(std::move(ahead));
      return true;
    }
    // It did not open ahead: tried once more, as if never opened ahead.
  }
  DropAhead();
  platform::FilePtr file = platform::OpenForReading(path);
  if (!file) return false;
  Start(std::move(file));
  return true;
}

void LineReader::Adopt(platform::FilePtr file) {
  Close();
  DropAhead();
  Start(std::move(file));
}

// Start and Close drop the unread bytes but leave the buffer as it is, so
// that the last piece of an earlier file stays readable.
void LineReader::Start(platform::FilePtr file) {
  file_ = std::move(file);
  blocks_.Start(file_.get());
  open_ = file_ != nullptr;
  eof_ = false;
}

void LineReader::OpenAhead(std::string_view path) {
  if (!blocks_.reads_ahead()) return;
  DropAhead();
  aheadPath_.assign(path);
  blocks_.Prefetch(path);
}

void LineReader::AdoptAhead(std::string_view path, platform::FilePtr file) {
  DropAhead();
  if (!file || !blocks_.reads_ahead()) return;
  aheadPath_.assign(path);
  blocks_.Prefetch(path, std::move(file));
}

void LineReader::DropAhead() {
  blocks_.DropPrefetch();
  aheadPath_.clear();
}

void LineReader::OpenMemory(std::string_view bytes, std::size_t blockSize,
                            std::size_t failAfter) {
  Close();
  blocks_.StartMemory(bytes, blockSize, failAfter);
  open_ = true;
  eof_ = false;
}

void LineReader::Close() { blocks_.CloseSoon(ReleaseFile()); }

platform::FilePtr LineReader::ReleaseFile() {
  blocks_.Stop();  // before the file goes: a thread may be reading it
  platform::FilePtr file = std::move(file_);
  begin_ = end_;
  ClearIndex();
  open_ = false;
  eof_ = true;
  failed_ = false;
  return file;
}

bool LineReader::Refill() {
  if (eof_) return false;
  BlockReader::Buffer block;
  const std::size_t got = blocks_.Next(&block);
  if (got == 0 || block[kPieceWindow] == kEndOfFileByte) {
    // Nothing more, or nothing before the end of the file's text.
    eof_ = true;
    if (got != 0) {
      blocks_.GiveBack(std::move(block));
    } else {
      failed_ = blocks_.failed();
    }
    return false;
  }
  // The unread tail goes right in front of the new bytes. It holds no LF
  // (Refill is only asked for when none is left) but may hold a NUL or a
  // '<': it is indexed again with them.
  const std::size_t tail = end_ - begin_;
  const std::size_t at = kPieceWindow - tail;
  if (tail != 0) std::memcpy(block.get() + at, buffer_.get() + begin_, tail);
  if (buffer_) KeepOrGiveBack(std::move(buffer_));
  buffer_ = std::move(block);
  begin_ = at;
  end_ = IndexBytes(buffer_.get(), at, kPieceWindow + got, &index_);
  nextLf_ = nextAngle_ = nextNul_ = 0;
  if (end_ < kPieceWindow + got) eof_ = true;  // a 0x1A: the text ends there
  return true;
}

bool LineReader::ReadPiece(std::string_view* line) {
  for (;;) {
    const std::size_t available = end_ - begin_;
    const std::size_t window = available < kPieceWindow ? available : kPieceWindow;
    // The next LF, when it lies within the window.
    const std::size_t lfAt = index_.lfs[nextLf_];
    char* const lf = lfAt - begin_ < window ? buffer_.get() + lfAt : nullptr;
    std::size_t consumed = 0;  // bytes of the file the piece takes
    std::size_t length = 0;    // characters of the piece after translation
    if (lf != nullptr) {
      char* const start = buffer_.get() + begin_;
      consumed = static_cast<std::size_t>(lf - start) + 1;
      // Only the CR right before the LF can be the CR of a CR LF pair: the
      // piece holds no other LF. (A piece never starts with the LF of a
      // pair: the piece before would have taken it.)
      const bool crLf = lf != start && lf[-1] == '\r';
      length = consumed - (crLf ? 1 : 0);
      if (length > kMaxLinePiece) {
        // 4095 characters come before the LF: a piece without it.
        consumed = length = kMaxLinePiece;
      } else {
        ++nextLf_;
        // The pair arrives as one LF: the LF takes the CR's place, and the
        // LF behind it, outside the piece, is passed over with it.
        if (crLf) lf[-1] = '\n';
      }
    } else if (available < kPieceWindow && Refill()) {
      // Too few bytes to decide the piece (a CR at the end of a block may
      // still pair with an LF at the start of the next).
      continue;
    } else if (failed_) {
      // After a failed read the bytes left are a line cut off by the
      // failure, not the file's last line: they are not handed out. The
      // last piece's block may be reused by now: no view is left into it.
      *line = std::string_view();
      return false;
    } else if (available == 0) {
      return false;
    } else {
      // No LF within reach: a full piece, or the rest of the file. None of
      // its CRs is followed by an LF, so it needs no translation.
      consumed = length = available < kMaxLinePiece ? available : kMaxLinePiece;
    }
    const std::size_t first = begin_;  // a Refill may have moved it
    begin_ += consumed;
    std::size_t visible = length;
    if (index_.nuls[nextNul_] < begin_) {
      // A NUL within this piece: the piece ends there for the program. It
      // comes before the LF (and before a CR LF's CR), so its place in the
      // file is its place in the piece.
      visible = index_.nuls[nextNul_] - first;
      while (index_.nuls[nextNul_] < begin_) ++nextNul_;
    }
    lastMayHoldAngle_ = index_.angles[nextAngle_] < begin_;
    while (index_.angles[nextAngle_] < begin_) ++nextAngle_;
    *line = std::string_view(buffer_.get() + first, visible);
    return true;
  }
}

void GiveBackTo(LineReader* reader, BlockReader::Buffer block) noexcept {
  if (reader == nullptr) return;
  try {
    reader->GiveBack(std::move(block));
  } catch (const std::bad_alloc&) {
    // Freed with the buffer: nothing reads it any more.
  }
}

void KeptBlocks::Hold(LineReader& reader, BlockReader::Buffer block) noexcept {
  try {
    if (held_.size() == held_.capacity()) held_.reserve(2 * held_.capacity() + 4);
  } catch (...) {
    static_cast<void>(block.release());
    return;
  }
  held_.push_back(Held{&reader, std::move(block)});  // room made
}

void KeptBlocks::GiveBackAll() noexcept {
  for (Held& held : held_) GiveBackTo(held.reader, std::move(held.block));
  held_.clear();
}

void KeptBlocks::Forget(const LineReader& reader) noexcept {
  for (Held& held : held_) {
    if (held.reader == &reader) held.reader = nullptr;
  }
}

}  // namespace convert

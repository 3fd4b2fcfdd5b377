#include "convert/ttp/line_reader.h"

#include "convert/ttp/byte_search.h"

#include <cstring>

namespace convert {
namespace {

// The bytes of the file that decide one piece: kMaxLinePiece characters
// after translation, plus the CR that a CR LF end drops, or, for a piece
// without LF, the byte after it that shows that no CR LF end comes there.
constexpr std::size_t kPieceWindow = kMaxLinePiece + 1;
constexpr char kEndOfFileByte = 0x1A;

// Where a block's bytes end for the program (its first 0x1A) and its first
// NUL and '<' before that; null for each that it does not hold. `wantNul`
// and `wantAngle` false: that one is not looked for. One pass over the
// block finds them all: each search goes on from the byte the one before
// found, for the values still missing.
struct BlockMarks {
  const char* end = nullptr;
  const char* nul = nullptr;
  const char* angle = nullptr;
};

BlockMarks FindBlockMarks(const char* bytes, std::size_t size, bool wantNul,
                          bool wantAngle) {
  static constexpr char kAll[] = {kEndOfFileByte, '\0', '<'};
  static constexpr char kEndOrNul[] = {kEndOfFileByte, '\0'};
  static constexpr char kEndOrAngle[] = {kEndOfFileByte, '<'};
  const char* const limit = bytes + size;
  BlockMarks marks;
  for (const char* p = bytes;;) {
    const bool nul = wantNul && marks.nul == nullptr;
    const bool angle = wantAngle && marks.angle == nullptr;
    const char* const found = nul && angle ? FindAnyByte(p, limit, kAll)
                              : nul        ? FindAnyByte(p, limit, kEndOrNul)
                              : angle      ? FindAnyByte(p, limit, kEndOrAngle)
                                           : FindByte(p, limit, kEndOfFileByte);
    if (found == nullptr) return marks;
    if (*found == kEndOfFileByte) {
      marks.end = found;
      return marks;
    }
    (*found == '<' ? marks.angle : marks.nul) = found;
    p = found + 1;
  }
}

}  // namespace

// Each block is read behind room for a piece window: the unread tail of
// the block before, which is shorter (a longer one holds a whole piece and
// is handed out first), is put there.
LineReader::LineReader(ReadMode mode)
    : blocks_(kPieceWindow, mode), buffer_(blocks_.NewBuffer()) {}

LineReader::~LineReader() { Close(); }

bool LineReader::Open(std::string_view path) {
  Close();
  platform::FilePtr file = platform::OpenForReading(path);
  if (!file) return false;
  Adopt(std::move(file));
  return true;
}

// Adopt and Close drop the unread bytes but leave the buffer as it is, so
// that the last piece of an earlier file stays readable.
void LineReader::Adopt(platform::FilePtr file) {
  Close();
  file_ = std::move(file);
  blocks_.Start(file_.get());
  begin_ = nul_ = angle_ = end_;
  open_ = file_ != nullptr;
  eof_ = false;
}

void LineReader::OpenMemory(std::string_view bytes, std::size_t blockSize) {
  Close();
  blocks_.StartMemory(bytes, blockSize);
  begin_ = nul_ = angle_ = end_;
  open_ = true;
  eof_ = false;
}

void LineReader::Close() {
  blocks_.Stop();  // before the file goes: a thread may be reading it
  file_.reset();
  begin_ = nul_ = angle_ = end_;
  open_ = false;
  eof_ = true;
}

std::size_t LineReader::Find(char byte, std::size_t from) const {
  const char* const base = buffer_.get();
  const char* const found = FindByte(base + from, base + end_, byte);
  return found == nullptr ? end_ : static_cast<std::size_t>(found - base);
}

bool LineReader::Refill() {
  if (eof_) return false;
  BlockReader::Buffer block;
  std::size_t got = blocks_.Next(&block);
  if (got == 0) {
    eof_ = true;
    return false;
  }
  char* const bytes = block.get() + kPieceWindow;
  // A NUL or '<' found in the unread tail keeps its place in it; when there
  // was none, the new bytes are searched for it.
  const bool nulInTail = nul_ < end_;
  const bool angleInTail = angle_ < end_;
  const BlockMarks marks = FindBlockMarks(bytes, got, !nulInTail, !angleInTail);
  if (marks.end != nullptr) {
    got = static_cast<std::size_t>(marks.end - bytes);
    eof_ = true;
    if (got == 0) {
      blocks_.Recycle(std::move(block));
      return false;
    }
  }
  // The unread tail goes right in front of the new bytes.
  const std::size_t tail = end_ - begin_;
  const std::size_t at = kPieceWindow - tail;
  std::memcpy(block.get() + at, buffer_.get() + begin_, tail);
  const std::size_t nulMoved = nul_ - begin_ + at;
  const std::size_t angleMoved = angle_ - begin_ + at;
  blocks_.Recycle(std::move(buffer_));
  buffer_ = std::move(block);
  begin_ = at;
  end_ = kPieceWindow + got;
  const auto placeOf = [&](const char* mark) {
    return mark == nullptr ? end_
                           : kPieceWindow + static_cast<std::size_t>(mark - bytes);
  };
  nul_ = nulInTail ? nulMoved : placeOf(marks.nul);
  angle_ = angleInTail ? angleMoved : placeOf(marks.angle);
  return true;
}

bool LineReader::ReadLine(std::string_view* line) {
  for (;;) {
    char* const start = buffer_.get() + begin_;
    const std::size_t available = end_ - begin_;
    const std::size_t window = available < kPieceWindow ? available : kPieceWindow;
    char* const lf = FindByte(start, start + window, '\n');
    std::size_t consumed = 0;  // bytes of the file the piece takes
    std::size_t length = 0;    // characters of the piece after translation
    if (lf != nullptr) {
      consumed = static_cast<std::size_t>(lf - start) + 1;
      // Only the CR right before the LF can be the CR of a CR LF pair: the
      // piece holds no other LF. (A piece never starts with the LF of a
      // pair: the piece before would have taken it.)
      const bool crLf = lf != start && lf[-1] == '\r';
      length = consumed - (crLf ? 1 : 0);
      if (length > kMaxLinePiece) {
        // 4095 characters come before the LF: a piece without it.
        consumed = length = kMaxLinePiece;
      } else if (crLf) {
        // The pair arrives as one LF: the LF takes the CR's place, and the
        // LF behind it, outside the piece, is passed over with it.
        lf[-1] = '\n';
      }
    } else if (available < kPieceWindow && Refill()) {
      // Too few bytes to decide the piece (a CR at the end of a block may
      // still pair with an LF at the start of the next).
      continue;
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
    if (nul_ < begin_) {
      // A NUL within this piece: the piece ends there for the program. It
      // comes before the LF (and before a CR LF's CR), so its place in the
      // file is its place in the piece.
      visible = nul_ - first;
      nul_ = Find('\0', begin_);
    }
    lastMayHoldAngle_ = angle_ < begin_;
    if (lastMayHoldAngle_) angle_ = Find('<', begin_);
    *line = std::string_view(buffer_.get() + first, visible);
    return true;
  }
}

}  // namespace convert

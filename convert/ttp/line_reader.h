// Text files as the program reads them: one implementation on every
// platform, so that all builds see the same lines.
//
// Reading follows the text mode of the Windows runtime: each CR LF pair
// arrives as one LF, a CR that is not followed by LF is kept, and a 0x1A
// byte ends the file.
//
// Thread safety: a LineReader and its BlockKeeper calls belong to one
// thread (the reading thread). Its BlockReader may read the next blocks on
// a pool thread meanwhile (see block_reader.h). The pieces it hands out may
// be read on other threads for as long as their block is kept (BlockKeeper),
// never written.
#ifndef VELM_CONVERT_TTP_LINE_READER_H_
#define VELM_CONVERT_TTP_LINE_READER_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "convert/ttp/block_reader.h"
#include "convert/ttp/byte_index.h"
#include "platform/platform.h"

namespace convert {

// Longest piece of a line that one read hands out: a line is read into a
// 4096-byte buffer, so at most 4095 characters plus the terminator.
inline constexpr std::size_t kMaxLinePiece = 4095;

// Reads a text file line by line by the program's line rule.
//
// Each ReadLine returns the next piece of at most kMaxLinePiece characters,
// ending at (and including) the next LF when one comes within that many
// characters. A longer line arrives as consecutive pieces; the LF stays with
// the last one. A NUL byte ends the text that the program sees of a piece
// (the rest of that piece is dropped), as a C string would.
//
// The file is read in large blocks (BlockReader), each straight into a
// buffer of its own. One pass over each block notes where its LFs, NULs and
// '<'s are (and where a 0x1A ends it); lines are then handed out from that
// index, so that a line costs no search of its own. No pass copies the text
// (only the unread end of a block moves, in front of the next one), and a
// BlockKeeper may hold the blocks the reader is done with, so that the
// pieces handed out from them need no copy either.
class LineReader;

// Takes the blocks a LineReader is done with while pieces it handed out
// from them may still be read elsewhere (rows evaluated on other threads),
// so that those pieces need no copy.
class BlockKeeper {
 public:
  // `block`, which `reader` is done with, holds pieces it handed out. The
  // keeper gives it back (reader.GiveBack) once nothing reads them any
  // more, or frees it when the reader is gone (ForgetReader).
  virtual void Keep(LineReader& reader, BlockReader::Buffer block) = 0;
  // `reader` is going: blocks of it still kept are freed, not given back.
  virtual void ForgetReader(const LineReader& reader) = 0;

 protected:
  ~BlockKeeper() = default;
};

class LineReader {
 public:
  LineReader();
  ~LineReader();
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;

  // Opens `path` (built with backslashes) for reading. Returns false when it
  // does not exist, cannot be opened or is a folder; the reader is then
  // closed. An open reader is closed first. When `path` was opened ahead,
  // that opening is taken, with its first block read already.
  bool Open(std::string_view path);

  // Takes over an already opened stream (tests and tools). A file opened
  // ahead is dropped.
  void Adopt(platform::FilePtr file);

  // When reading ahead, opens `path`, the file to be opened next, and
  // reads its first block, both as a task of the pool while the current
  // file is being read, so that on a day of small files neither the
  // system's opening nor the kernel's copy of every block falls to the
  // reading thread; the Open(path) to come takes it over (or opens and
  // reads it itself, when no thread has taken the task up by then). A
  // path that does not open ahead is tried again by Open(path). Without
  // reading ahead, does nothing. A file opened ahead and not taken is
  // closed when another is opened ahead, at an Open of another path, an
  // Adopt, and when the reader is destroyed (not at Close).
  void OpenAhead(std::string_view path);
  // OpenAhead with a stream opened already, taken over as the file of
  // `path` (tests and tools); without reading ahead the stream is closed.
  void AdoptAhead(std::string_view path, platform::FilePtr file);

  // Reads `bytes` as the bytes of a file, taking them in blocks of
  // `blockSize` bytes (see BlockReader::StartMemory), so that the pieces
  // can be checked for every placement of block ends (fuzzing, tests).
  // With `failAfter` up to bytes.size(), the read after the first
  // `failAfter` bytes fails, as a file's read can (see failed). The bytes
  // are not copied: they must stay unchanged until the reader is closed,
  // opens another source or is destroyed. An open reader is closed first.
  void OpenMemory(std::string_view bytes,
                  std::size_t blockSize = BlockReader::kBlockSize,
                  std::size_t failAfter = BlockReader::kNeverFails);

  // From the next opening on, the block after the current one is read
  // ahead as a task of `pool` (null: when it is needed), while the lines of
  // the current one are handed out; the pieces are the same either way.
  // The pool must outlive the reading.
  // `help` is how this thread helps with the pool's queued tasks while it
  // waits for a block (see WorkPool::Help).
  // `blocksAhead` is how many blocks may be read ahead at most, and
  // `readersAtOnce` how many tasks read them at once (see
  // BlockReader::SetReadAhead).
  void SetReadAhead(WorkPool* pool, WorkPool::Help help = WorkPool::Help::kWhenQueued,
                    std::size_t blocksAhead = 2, std::size_t readersAtOnce = 1) {
    blocks_.SetReadAhead(pool, help, blocksAhead, readersAtOnce);
  }

  bool is_open() const { return open_; }
  void Close();
  // Closes the reader as Close does, but hands its file over, open, instead
  // of closing it (null when none, or when it read memory), positioned
  // anywhere: for a caller that keeps it to read it again.
  platform::FilePtr ReleaseFile();

  // Stores the next piece in *line and returns true; at the end of the file
  // returns false and leaves *line as it was. The view stays valid until
  // the next successful ReadLine, and remains valid after a ReadLine that
  // met the end, so a caller that meets the end of the file still holds the
  // last line it read. On a read error (see failed) returns false with
  // *line empty: the last piece's block may already hold other bytes.
  bool ReadLine(std::string_view* line) {
    // The common piece, inline (the reading thread takes one per row): an
    // LF within reach of the first unread byte, no NUL before it, and at
    // most kMaxLinePiece characters. ReadPiece does the rest, and this
    // one too, the same way.
    const std::size_t lfAt = index_.lfs[nextLf_];
    const std::size_t consumed = lfAt - begin_ + 1;
    if (lfAt >= end_ || consumed > kMaxLinePiece + 1 ||
        index_.nuls[nextNul_] < lfAt) {
      return ReadPiece(line);
    }
    char* const start = buffer_.get() + begin_;
    char* const lf = buffer_.get() + lfAt;
    const bool crLf = lf != start && lf[-1] == '\r';
    const std::size_t length = consumed - (crLf ? 1 : 0);
    if (length > kMaxLinePiece) return ReadPiece(line);
    ++nextLf_;
    if (crLf) lf[-1] = '\n';
    begin_ += consumed;
    lastMayHoldAngle_ = index_.angles[nextAngle_] < begin_;
    while (index_.angles[nextAngle_] < begin_) ++nextAngle_;
    *line = std::string_view(start, length);
    return true;
  }

  // True when ReadLine returned false because a read of the file failed,
  // not at its end. The pieces handed out before are those the bytes read
  // before the failure make whole; the piece the failure cut off (the
  // partial line it ends in) is not handed out, as it is no line of the
  // file. False again when the reader opens a source or is closed.
  bool failed() const { return failed_; }

  // False when the piece the last successful ReadLine handed out holds no
  // '<' (true: it may hold one). Every tag ("<END>", "<DATA:") starts with
  // it, so the rows of a block need no search for a tag of their own: the
  // reader noted every '<' when it read the block.
  bool LastPieceMayHoldAngle() const { return lastMayHoldAngle_; }

  // From now on the blocks this reader is done with go to `keeper` (null:
  // straight back to the reader), so that the pieces handed out stay
  // readable until the keeper gives their block back; the current block
  // goes to the keeper too when the reader is destroyed or the keeper is
  // replaced (the unread bytes are then dropped, and the last piece is no
  // longer readable here). The keeper must outlive the reader or be
  // replaced first.
  void SetBlockKeeper(BlockKeeper* keeper);
  BlockKeeper* block_keeper() const { return keeper_; }
  // A block given to the keeper, given back for reading into again.
  void GiveBack(BlockReader::Buffer block) { blocks_.GiveBack(std::move(block)); }
  // The block buffers made so far (BlockReader::buffers_made).
  std::size_t blocks_made() const { return blocks_.buffers_made(); }

 private:
  // ReadLine, for every piece.
  bool ReadPiece(std::string_view* line);
  // Moves on to the file's next block, keeping the unread bytes in front of
  // it. Returns false when nothing more could be added; the buffer and the
  // last piece handed out are then left as they were.
  bool Refill();
  // A block this reader is done with: to the keeper, or straight back.
  void KeepOrGiveBack(BlockReader::Buffer block);
  // Gives the current block to the keeper and leaves it (no keeper after).
  void HandOverToKeeper();
  // Forgets the index: no LF, NUL or '<' ahead.
  void ClearIndex();
  // Closes the file opened ahead, dropping its block.
  void DropAhead();
  // Starts reading `file` (already open): the reader must be closed.
  void Start(platform::FilePtr file);

  // The path opened ahead (empty: none); blocks_ holds the file.
  std::string aheadPath_;
  // Declared before blocks_, which may read it, so that it is closed after
  // blocks_ stops.
  platform::FilePtr file_;
  BlockReader blocks_;
  BlockKeeper* keeper_ = nullptr;
  // The current block, behind room for the unread bytes of the block
  // before. Bytes as read, up to the first 0x1A. CR LF pairs are still in
  // them; a piece that ends in one is handed out with the CR turned into
  // the LF.
  BlockReader::Buffer buffer_;
  std::size_t begin_ = 0;         // first unread byte
  std::size_t end_ = 0;           // end of the bytes read
  // Where buffer_'s LFs, '<'s and NULs lie, from the first unread byte
  // on; next* is the first entry of each list at or after begin_.
  ByteIndex index_;
  std::size_t nextLf_ = 0;
  std::size_t nextAngle_ = 0;
  std::size_t nextNul_ = 0;
  bool lastMayHoldAngle_ = true;
  bool open_ = false;             // a file or memory source is being read
  bool eof_ = true;               // nothing more comes from the source
  bool failed_ = false;           // ... because a read of it failed
};

// The blocks a BlockKeeper holds together (for a chunk of rows), each with
// the reader it goes back to. Belongs to the keeper's thread.
class KeptBlocks {
 public:
  // Holds `block` of `reader`. Never throws (a keeper's Keep runs in a
  // reader's destructor too): when the list cannot grow, the block is left
  // allocated rather than freed under pieces that may still be read.
  void Hold(LineReader& reader, BlockReader::Buffer block) noexcept;
  // Gives every block back to its reader (see GiveBackTo); holds none after.
  void GiveBackAll() noexcept;
  // `reader` is going: its blocks are freed when given back.
  void Forget(const LineReader& reader) noexcept;
  std::size_t size() const { return held_.size(); }
  // Room for `count` blocks, so that holding them needs no memory.
  void Reserve(std::size_t count) { held_.reserve(count); }

 private:
  struct Held {
    LineReader* reader;  // null once the reader is gone
    BlockReader::Buffer block;
  };
  std::vector<Held> held_;
};

// A LineReader's block that a keeper held, given back to `reader` for
// reading into again; freed instead when `reader` is null (the reader is
// gone) or cannot take it (no memory to keep it for reuse). A keeper's
// way back for its blocks, which never throws.
void GiveBackTo(LineReader* reader, BlockReader::Buffer block) noexcept;

}  // namespace convert

#endif  // VELM_CONVERT_TTP_LINE_READER_H_

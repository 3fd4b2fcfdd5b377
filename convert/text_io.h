// Text files as the program reads and writes them: one implementation on
// every platform, so that all builds see and produce the same bytes.
//
// Reading follows the text mode of the Windows runtime: each CR LF pair
// arrives as one LF, a CR that is not followed by LF is kept, and a 0x1A
// byte ends the file. Writing stores every LF as CR LF.
#ifndef VELM_CONVERT_TEXT_IO_H_
#define VELM_CONVERT_TEXT_IO_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "convert/block_reader.h"
#include "convert/decimal_format.h"
#include "platform/platform.h"

namespace convert {

// Longest piece of a line that one read hands out: a line is read into a
// 4096-byte buffer, so at most 4095 characters plus the terminator.
inline constexpr std::size_t kMaxLinePiece = 4095;

// Room FormatFixed2 may need: the largest double has 309 integer digits;
// with sign, point and two decimals 320 bytes always suffice.
inline constexpr std::size_t kFixed2Room = 320;

// Writes `value` at `out` with two decimals, correctly rounded (a tie of the
// exact binary value goes to the even last digit), exactly as "%.2f" writes
// it in the C locale ("inf", "-inf" and "nan" for the special values), and
// returns the end of what it wrote. `out` has room for kFixed2Room
// characters. Magnitudes below 2^53 take an exact integer path; larger ones
// and the special values go through std::to_chars.
char* FormatFixed2(double value, char* out);


// Reads a text file line by line by the program's line rule.
//
// Each ReadLine returns the next piece of at most kMaxLinePiece characters,
// ending at (and including) the next LF when one comes within that many
// characters. A longer line arrives as consecutive pieces; the LF stays with
// the last one. A NUL byte ends the text that the program sees of a piece
// (the rest of that piece is dropped), as a C string would.
//
// The file is read in large blocks (BlockReader), each straight into a
// buffer of its own, and translated lazily, line by line: a line costs a
// memchr, not a call per character, and no pass copies the text (only the
// unread end of a block moves, in front of the next one).
class LineReader {
 public:
  // With ReadMode::kAhead a thread of the reader's reads the next blocks of
  // the file while the lines of the current one are handed out; the pieces
  // are the same in both modes.
  explicit LineReader(ReadMode mode = ReadMode::kOnDemand);
  ~LineReader();
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;

  // Opens `path` (built with backslashes) for reading. Returns false when it
  // does not exist, cannot be opened or is a folder; the reader is then
  // closed. An open reader is closed first.
  bool Open(std::string_view path);

  // Takes over an already opened stream (tests and tools).
  void Adopt(platform::FilePtr file);

  bool is_open() const { return file_ != nullptr; }
  void Close();

  // Stores the next piece in *line and returns true; at the end of the file
  // or on a read error returns false and leaves *line as it was.
  // The view stays valid until the next successful ReadLine, and remains
  // valid after a ReadLine that returned false, so a caller that meets the
  // end of the file still holds the last line it read.
  bool ReadLine(std::string_view* line);

  // False when the piece the last successful ReadLine handed out holds no
  // '<' (true: it may hold one). Every tag ("<END>", "<DATA:") starts with
  // it, so the rows of a block need no search for a tag of their own: the
  // reader finds the next '<' once, not once per line.
  bool LastPieceMayHoldAngle() const { return lastMayHoldAngle_; }

 private:
  // Moves on to the file's next block, keeping the unread bytes in front of
  // it. Returns false when nothing more could be added; the buffer and the
  // last piece handed out are then left as they were.
  bool Refill();
  // The first `byte` from `from` on; end_ when there is none.
  std::size_t Find(char byte, std::size_t from) const;

  platform::FilePtr file_;
  BlockReader blocks_;
  // The current block, behind room for the unread bytes of the block
  // before. Bytes as read, up to the first 0x1A. CR LF pairs are still in
  // them; a piece that ends in one is handed out with the CR turned into
  // the LF.
  BlockReader::Buffer buffer_;
  std::size_t begin_ = 0;         // first unread byte
  std::size_t end_ = 0;           // end of the bytes read
  // The first NUL byte at or after begin_, or end_: found once per block,
  // so that a line costs no search of its own for it.
  std::size_t nul_ = 0;
  // The first '<' at or after begin_, or end_, kept the same way.
  std::size_t angle_ = 0;
  bool lastMayHoldAngle_ = true;
  bool eof_ = false;              // nothing more comes from the file
};

// Text being written: appends characters and numbers to a buffer, storing
// every LF as CR LF. What happens when the buffer is full is the subclass's
// business: a file flushes it, a record buffer grows.
class TextSink {
 public:
  TextSink(const TextSink&) = delete;
  TextSink& operator=(const TextSink&) = delete;

  // Appends text; each LF in it is stored as CR LF.
  void Write(std::string_view text);
  void WriteChar(char c) {
    if (c == '\n') {
      Reserve(2);
      buffer_[used_++] = '\r';
      buffer_[used_++] = '\n';
      return;
    }
    Reserve(1);
    buffer_[used_++] = c;
  }
  // Decimal, without leading zeros; negative numbers with a minus sign.
  void WriteInt(std::int64_t value);
  void WriteUInt(std::uint64_t value);
  // The value with two decimals, correctly rounded, as "%.2f" writes it in
  // the C locale ("inf", "-inf" and "nan" for the special values).
  void WriteFixed2(double value) {
    Reserve(kFixed2Room);
    char* const out = buffer_ + used_;
    used_ += static_cast<std::size_t>(FormatFixed2(value, out) - out);
  }

  // Direct writing, for loops that write many short pieces with the
  // position held in a local: cursor() is where the next byte goes; write
  // no further than EnsureRoom promised, then hand the new position to
  // Commit. EnsureRoom commits `cursor`, makes room for `bytes` (at most
  // the buffer's size) and returns the position to go on from, which may
  // lie in another buffer.
  char* cursor() { return buffer_ + used_; }
  char* limit() { return buffer_ + capacity_; }
  void Commit(char* cursor) { used_ = static_cast<std::size_t>(cursor - buffer_); }
  char* EnsureRoom(char* cursor, std::size_t bytes) {
    Commit(cursor);
    Reserve(bytes);
    return buffer_ + used_;
  }

  // A value field of both output files: "~%.2f" when the value is above
  // 0, "~0" otherwise (zero, negative, NaN: "> 0" is false for NaN).
  void WriteValueField(double value) {
    Reserve(kFixed2Room + 1);
    char* out = buffer_ + used_;
    *out++ = '~';
    if (value > 0) {
      out = FormatFixed2(value, out);
    } else {
      *out++ = '0';
    }
    used_ = static_cast<std::size_t>(out - buffer_);
  }

 protected:
  TextSink(char* buffer, std::size_t capacity)
      : buffer_(buffer), capacity_(capacity) {}
  ~TextSink() = default;

  // Makes room for at least `bytes` more bytes.
  void Reserve(std::size_t bytes) {
    if (capacity_ - used_ < bytes) MakeRoom(bytes);
  }
  // Called when fewer than `bytes` bytes are free; afterwards at least
  // min(`bytes`, the whole capacity) are. It may replace buffer_.
  virtual void MakeRoom(std::size_t bytes) = 0;

  char* buffer_;
  std::size_t capacity_;
  std::size_t used_ = 0;
};

// Writes a text file through one large buffer, storing LF as CR LF.
// Every write error is remembered; Close reports whether the whole file
// reached the disk.
class TextWriter : public TextSink {
 public:
  TextWriter();
  ~TextWriter();

  // Creates (or replaces) `path`, built with backslashes. Returns false
  // when it cannot be created.
  bool Create(std::string_view path);

  // Writes into an already opened stream (tests).
  void Adopt(platform::FilePtr file);

  bool is_open() const { return file_ != nullptr; }

  // Appends `bytes` exactly as they are, without translating LF: for text
  // that a TextSink has already translated, such as a RecordBuffer's.
  void WriteVerbatim(std::string_view bytes);

  // Flushes and closes the file. Returns true when every write and the
  // close succeeded; false otherwise (and when nothing was open).
  bool Close();

  // True once a write to the file has failed.
  bool failed() const { return failed_; }

 private:
  static constexpr std::size_t kBufferSize = 1 << 20;

  void MakeRoom(std::size_t bytes) override;
  void Flush();
  // Writes `size` bytes at `data` to the file unless a write has failed.
  void Put(const char* data, std::size_t size);

  std::unique_ptr<char[]> storage_;
  platform::FilePtr file_;
  bool failed_ = false;
};

// Text kept in memory, growing as needed: records prepared away from the
// file they go to (another thread builds them while the file is written).
class RecordBuffer : public TextSink {
 public:
  RecordBuffer();
  ~RecordBuffer();

  // What was written since the last Clear, LFs already stored as CR LF.
  std::string_view view() const { return std::string_view(buffer_, used_); }
  // Forgets the text; the memory stays for the next records.
  void Clear() { used_ = 0; }

 private:
  void MakeRoom(std::size_t bytes) override;

  std::unique_ptr<char[]> storage_;
};

}  // namespace convert

#endif  // VELM_CONVERT_TEXT_IO_H_

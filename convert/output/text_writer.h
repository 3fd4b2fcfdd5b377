// Text files as the program writes them: one implementation on every
// platform, so that all builds produce the same bytes. Every LF is stored
// as CR LF, as the Windows runtime's text mode stores it.
#ifndef VELM_CONVERT_OUTPUT_TEXT_WRITER_H_
#define VELM_CONVERT_OUTPUT_TEXT_WRITER_H_

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>
#include <string_view>

#include "convert/output/decimal_format.h"
#include "platform/platform.h"

namespace convert {

// The value fields of both output files, written at a position the caller
// holds (TextSink::cursor). A value field is "~%.2f" when the value is above
// 0 and "~0" otherwise (zero, negative, NaN: "> 0" is false for NaN).

// Room PutValueField may need.
inline constexpr std::size_t kValueFieldRoom = kFixed2Room + 1;

// Writes "~0", the value field of every value not above 0, at `out` (room
// for 2 characters) and returns the end of what it wrote.
inline char* PutZeroField(char* out) {
  out[0] = '~';
  out[1] = '0';
  return out + 2;
}

// Writes the value field of `value` at `out` (room for kValueFieldRoom
// characters) and returns the end of what it wrote.
inline char* PutValueField(double value, char* out) {
  if (!(value > 0)) return PutZeroField(out);
  *out++ = '~';
  return FormatFixed2(value, out);
}

// Stores `c` at `out` as the output files hold it: an LF as CR LF, as a
// text-mode file on Windows stores it. Needs room for two characters;
// returns the end of what it stored. The one place of that translation.
inline char* PutTextChar(char c, char* out) {
  if (c == '\n') *out++ = '\r';
  *out++ = c;
  return out;
}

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
    Reserve(2);
    used_ = static_cast<std::size_t>(PutTextChar(c, buffer_ + used_) - buffer_);
  }
  // Decimal, without leading zeros; negative numbers with a minus sign.
  void WriteInt(std::int64_t value);
  void WriteUInt(std::uint64_t value);
  // Integer fields, each after a "~": the separator of both output files.
  void WriteIntFields(std::initializer_list<std::int64_t> values) {
    for (const std::int64_t value : values) {
      WriteChar('~');
      WriteInt(value);
    }
  }
  // The value with two decimals, correctly rounded, as "%.2f" writes it in
  // the C locale ("inf", "-inf" and "nan" for infinities and NaN).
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

  // A value field of both output files (PutValueField).
  void WriteValueField(double value) {
    Reserve(kValueFieldRoom);
    used_ = static_cast<std::size_t>(PutValueField(value, buffer_ + used_) - buffer_);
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

// Writes a text file through a buffer, made at the first write and grown
// with the file up to 256 KiB, storing LF as CR LF.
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

  // Appends each of `pieces` in turn exactly as it is, without translating
  // LF: for text that a TextSink has already translated, such as a
  // RecordBuffer's. Pieces of 64 KiB or more in all go to the file from
  // where they lie (platform::WriteGathered), after what the buffer holds;
  // fewer are copied into the buffer, so that a small day's file is still
  // written in large writes.
  void WriteGathered(std::span<const std::string_view> pieces);

  // Flushes and closes the file. Returns true when every write and the
  // close succeeded; false otherwise (and when nothing was open).
  bool Close();

  // True once a write to the file has failed.
  bool failed() const { return failed_; }

 private:
  static constexpr std::size_t kFirstBufferSize = 16 * 1024;
  // Written while most of it is still in the processor's cache: with
  // writes of 1 MiB the large days took 2 to 6 % longer.
  static constexpr std::size_t kBufferSize = 256 << 10;
  // Verbatim text of this size or more is written from where it lies.
  static constexpr std::size_t kWrittenWhereItIs = 64 * 1024;

  void MakeRoom(std::size_t bytes) override;
  void Flush();
  // Appends `bytes` as they are: copied into the buffer, or written from
  // where they lie when they are kWrittenWhereItIs or more.
  void WriteVerbatim(std::string_view bytes);
  // Writes `size` bytes at `data` to the file unless a write has failed.
  void Put(const char* data, std::size_t size);

  std::unique_ptr<char[]> storage_;
  platform::FilePtr file_;
  bool failed_ = false;
};

// Text kept in memory, from its first write on, growing as needed:
// records prepared away from the file they go to (another thread builds
// them while the file is written).
class RecordBuffer : public TextSink {
 public:
  RecordBuffer();
  ~RecordBuffer();

  // What was written since the last Clear, LFs already stored as CR LF.
  std::string_view view() const { return std::string_view(buffer_, used_); }
  // Forgets the text; the memory stays for the next records.
  void Clear() { used_ = 0; }
  // TextSink::Reserve, open to the owner: room made for `bytes` of text
  // ahead, so that records up to that size need no growing (each growth
  // copies into memory touched for the first time).
  using TextSink::Reserve;

 private:
  void MakeRoom(std::size_t bytes) override;

  std::unique_ptr<char[]> storage_;
};

}  // namespace convert

#endif  // VELM_CONVERT_OUTPUT_TEXT_WRITER_H_

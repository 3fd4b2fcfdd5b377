// Text output of the generator: one large buffer, handed to a sink in
// blocks, with numbers formatted by std::to_chars straight into it.
#ifndef VELM_TOOLS_GENERATOR_OUTPUT_BUFFER_H_
#define VELM_TOOLS_GENERATOR_OUTPUT_BUFFER_H_

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string_view>

namespace ttp_generator {

// Collects text and hands it to the sink whenever the buffer fills and on
// Flush. The bytes handed over, in order, are exactly those written; where
// the blocks end depends only on the capacity. The small writes are inline:
// they run for every field.
//
// Thread safety: one thread at a time.
class OutputBuffer {
 public:
  // Takes one block of text; returns false when it could not be stored.
  using Sink = std::function<bool(std::string_view)>;

  // `crlf`: EndLine writes CR LF, else LF.
  OutputBuffer(bool crlf, Sink sink);
  OutputBuffer(const OutputBuffer&) = delete;
  OutputBuffer& operator=(const OutputBuffer&) = delete;

  // Makes room for `bytes` more bytes, which must be at most the capacity
  // (4 MiB); a row needs far less.
  void Reserve(std::size_t bytes) {
    if (kCapacity - used_ < bytes) Flush();
  }
  // Any length; a text longer than the capacity goes to the sink directly.
  void Text(std::string_view text) {
    if (text.size() > kCapacity - used_) {
      TextPastCapacity(text);
      return;
    }
    std::memcpy(data_.get() + used_, text.data(), text.size());
    used_ += text.size();
  }
  void Char(char c) {
    Reserve(1);
    data_[used_++] = c;
  }
  // In decimal, without leading zeros.
  void UInt(std::uint64_t value) {
    Reserve(20);
    char* out = data_.get() + used_;
    used_ += static_cast<std::size_t>(std::to_chars(out, out + 20, value).ptr - out);
  }
  // The last two decimal digits of `value` (0 or more), for times.
  void TwoDigits(int value) {
    Reserve(2);
    data_[used_++] = static_cast<char>('0' + value / 10 % 10);
    data_[used_++] = static_cast<char>('0' + value % 10);
  }
  void EndLine() {
    Reserve(2);
    if (crlf_) data_[used_++] = '\r';
    data_[used_++] = '\n';
  }
  void Line(std::string_view text) {
    Text(text);
    EndLine();
  }
  // Hands what is buffered to the sink.
  void Flush();

  // True once the sink has refused a block; later blocks are not offered.
  bool failed() const { return failed_; }
  // Every byte written so far, handed over or not.
  std::uint64_t bytes() const { return handed_ + used_; }

 private:
  static constexpr std::size_t kCapacity = std::size_t{1} << 22;

  // Text for which the buffer has no room: flushes, then buffers it or,
  // when it is longer than the capacity, hands it over as it is.
  void TextPastCapacity(std::string_view text);
  void Hand(std::string_view block);

  bool crlf_;
  Sink sink_;
  std::unique_ptr<char[]> data_;
  std::size_t used_ = 0;
  std::uint64_t handed_ = 0;
  bool failed_ = false;
};

}  // namespace ttp_generator

#endif  // VELM_TOOLS_GENERATOR_OUTPUT_BUFFER_H_

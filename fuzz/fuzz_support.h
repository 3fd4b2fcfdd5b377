// Helpers shared by the in-memory fuzz targets: reporting a broken check
// so that libFuzzer keeps the input, and taking values off the input.
#ifndef VELM_FUZZ_FUZZ_SUPPORT_H_
#define VELM_FUZZ_FUZZ_SUPPORT_H_

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace fuzz_support {

// Text shown with a byte string: printable ASCII as it is, every other
// byte as \xNN, so that a report shows exactly what was compared.
inline std::string Escaped(std::string_view bytes) {
  std::string out;
  for (const char c : bytes) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (u >= 0x20 && u < 0x7F && c != '\\') {
      out += c;
    } else {
      char code[5];
      std::snprintf(code, sizeof code, "\\x%02X", u);
      out += code;
    }
  }
  return out;
}

// Prints what differs on standard error and aborts: libFuzzer then keeps
// the input as a crash and the run fails.
[[noreturn]] inline void Fail(const std::string& what) {
  std::fprintf(stderr, "\n*** broken check: %s\n", what.c_str());
  std::abort();
}

// "what: got <a>, expected <b>" unless the two are equal.
inline void ExpectSame(std::string_view got, std::string_view expected,
                       const std::string& what) {
  if (got != expected) {
    Fail(what + ": got \"" + Escaped(got) + "\", expected \"" +
         Escaped(expected) + "\"");
  }
}

// The fuzzer's input, taken from the front: fixed-size values first, the
// rest as bytes. Values past the end read as zero bytes.
class InputBytes {
 public:
  InputBytes(const std::uint8_t* data, std::size_t size)
      : data_(data), size_(size) {}

  std::uint8_t Byte() { return size_ == 0 ? 0 : (--size_, *data_++); }

  // `count` bytes (at most 8) as a little-endian number.
  std::uint64_t Bits(int count) {
    std::uint64_t value = 0;
    for (int i = 0; i < count; ++i) value |= std::uint64_t{Byte()} << (8 * i);
    return value;
  }

  bool empty() const { return size_ == 0; }
  std::size_t size() const { return size_; }

  // Everything not taken yet.
  std::string_view Rest() const {
    return std::string_view(reinterpret_cast<const char*>(data_), size_);
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
};

// The text before the first NUL byte: what a C string of the bytes holds.
inline std::string_view UpToNul(std::string_view bytes) {
  return bytes.substr(0, bytes.find('\0'));
}

}  // namespace fuzz_support

#endif  // VELM_FUZZ_FUZZ_SUPPORT_H_

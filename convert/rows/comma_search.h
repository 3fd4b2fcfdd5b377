// The search for the comma that ends a field of a data row.
#ifndef VELM_CONVERT_ROWS_COMMA_SEARCH_H_
#define VELM_CONVERT_ROWS_COMMA_SEARCH_H_

#include <bit>
#include <cstdint>
#include <cstring>

namespace convert {

// The next comma at or after `p`, or `end` when there is none. Eight bytes
// at a time while eight are left: the fields passed over (text, junk, an
// odd number's tail) would otherwise cost a test and a branch per byte.
inline const char* FindComma(const char* p, const char* end) {
  if constexpr (std::endian::native == std::endian::little) {
    constexpr std::uint64_t kOnes = 0x0101010101010101ull;
    for (; end - p >= 8; p += 8) {
      std::uint64_t word;
      std::memcpy(&word, p, 8);
      // A comma byte becomes 0; the lowest byte flagged below is the first
      // zero byte (a borrow only spoils the bytes above a zero one).
      const std::uint64_t x = word ^ (kOnes * ',');
      const std::uint64_t zeros = (x - kOnes) & ~x & (kOnes * 0x80);
      if (zeros != 0) return p + (std::countr_zero(zeros) >> 3);
    }
  }
  while (p < end && *p != ',') ++p;
  return p;
}

}  // namespace convert

#endif  // VELM_CONVERT_ROWS_COMMA_SEARCH_H_

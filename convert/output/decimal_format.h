// Decimal digits written straight into a buffer: the integer and
// two-decimal formatting behind every number of both output files. The
// integer writers are inline because the interval records call them for
// nearly every field.
#ifndef VELM_CONVERT_OUTPUT_DECIMAL_FORMAT_H_
#define VELM_CONVERT_OUTPUT_DECIMAL_FORMAT_H_

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "convert/powers_of_ten.h"

namespace convert {
namespace decimal_detail {

// "00" to "99", two characters each.
inline constexpr std::array<char, 200> kDigitPairs = [] {
  std::array<char, 200> pairs{};
  for (int n = 0; n < 100; ++n) {
    pairs[static_cast<std::size_t>(2 * n)] = static_cast<char>('0' + n / 10);
    pairs[static_cast<std::size_t>(2 * n + 1)] = static_cast<char>('0' + n % 10);
  }
  return pairs;
}();

// Number of decimal digits of `value` (1 for 0).
inline int DecimalDigits(std::uint64_t value) {
  // bit_width * log10(2) is the digit count or one more than it.
  const int guess = (static_cast<int>(std::bit_width(value | 1)) * 1233) >> 12;
  return guess + 1 - ((value | 1) < kPowersOf10[guess] ? 1 : 0);
}

// Writes the decimal digits of `value` so that they end just before `end`,
// two at a time from the right.
inline void PutDigitsBefore(std::uint64_t value, char* end) {
  while (value >= 100) {
    const std::uint64_t rest = value / 100;
    const std::size_t pair = static_cast<std::size_t>(value - rest * 100) * 2;
    end -= 2;
    std::memcpy(end, &kDigitPairs[pair], 2);
    value = rest;
  }
  if (value >= 10) {
    std::memcpy(end - 2, &kDigitPairs[static_cast<std::size_t>(value) * 2], 2);
  } else {
    end[-1] = static_cast<char>('0' + value);
  }
}

}  // namespace decimal_detail

// The most characters FormatDecimal writes (2^64 - 1 has 20 digits) and
// FormatSignedDecimal writes (a minus sign and at most 19 digits).
inline constexpr std::size_t kDecimalRoom = 20;
inline constexpr std::size_t kSignedDecimalRoom = 20;

// Writes `value` in decimal without leading zeros at `out` (room for
// kDecimalRoom characters) and returns the end of what it wrote.
inline char* FormatDecimal(std::uint64_t value, char* out) {
  char* const end = out + decimal_detail::DecimalDigits(value);
  decimal_detail::PutDigitsBefore(value, end);
  return end;
}

// Writes `value` in decimal at `out` (room for kSignedDecimalRoom
// characters), a negative one with a minus sign, and returns the end of
// what it wrote.
inline char* FormatSignedDecimal(std::int64_t value, char* out) {
  std::uint64_t magnitude = static_cast<std::uint64_t>(value);
  if (value < 0) {
    *out++ = '-';
    magnitude = 0 - magnitude;
  }
  return FormatDecimal(magnitude, out);
}

// Writes `hundredths` / 100 with two decimals ("12.34", "0.05") at `out`
// (room for 22 characters) and returns the end of what it wrote.
inline char* FormatHundredths(std::uint64_t hundredths, char* out) {
  if constexpr (std::endian::native == std::endian::little) {
    if (hundredths < 100000000) {
      // Nearly every rate: its eight digits are worked out side by side in
      // one register (two groups of four, split into pairs, split into
      // digits, each step a multiplication by a reciprocal), the leading
      // zeros are shifted out, and the text is stored in two writes. No
      // branch depends on the number's length and no table is read.
      //
      // Each split of x into q = x / d and r = x - q * d puts q in the low
      // half of x's lane and r in the high half, computed as
      // (x << w) - q * ((d << w) - 1): one multiplication after q instead
      // of a multiplication, a subtraction, a shift and an or, which
      // shortens the chain every rate waits on. No lane borrows from the
      // next: each lane's result is q + (r << w), which fits it.
      const std::uint64_t high = hundredths / 10000;
      const std::uint64_t groups =
          (hundredths << 32) - high * ((std::uint64_t{10000} << 32) - 1);
      // Each 32-bit group below 10,000: x / 100 == (x * 5243) >> 19.
      const std::uint64_t hundreds = ((groups * 5243) >> 19) & 0x0000007F0000007Full;
      const std::uint64_t pairs = (groups << 16) - hundreds * ((100 << 16) - 1);
      // Each 16-bit pair below 100: x / 10 == (x * 103) >> 10.
      const std::uint64_t tens = ((pairs * 103) >> 10) & 0x000F000F000F000Full;
      const std::uint64_t digits = (pairs << 8) - tens * ((10 << 8) - 1);
      // Leading zero digits, but at least one digit stays before the point
      // (bit 40 is the lowest bit of the sixth digit).
      const int zeros = std::countr_zero(digits | (std::uint64_t{1} << 40)) >> 3;
      const std::uint64_t text = digits | 0x3030303030303030ull;
      const std::uint64_t shifted = text >> (8 * zeros);
      std::memcpy(out, &shifted, 8);
      const int units = 6 - zeros;
      const std::uint32_t point = '.' | static_cast<std::uint32_t>(text >> 48) << 8;
      std::memcpy(out + units, &point, 4);
      return out + units + 3;
    }
  }
  const std::uint64_t units = hundredths / 100;
  const std::size_t pair = static_cast<std::size_t>(hundredths - units * 100) * 2;
  out = FormatDecimal(units, out);
  out[0] = '.';
  out[1] = decimal_detail::kDigitPairs[pair];
  out[2] = decimal_detail::kDigitPairs[pair + 1];
  return out + 3;
}

// Room FormatFixed2 may need: the largest double has 309 integer digits;
// with sign, point and two decimals 320 bytes always suffice.
inline constexpr std::size_t kFixed2Room = 320;

// Writes `value` at `out` with two decimals, correctly rounded (a tie of the
// exact binary value goes to the even last digit), exactly as "%.2f" writes
// it in the C locale ("inf", "-inf" and "nan" for infinities and NaN), and
// returns the end of what it wrote. `out` has room for kFixed2Room
// characters. Magnitudes below 2^53 take an exact integer path; larger ones
// and infinities and NaN go through std::to_chars.
char* FormatFixed2(double value, char* out);

}  // namespace convert

#endif  // VELM_CONVERT_OUTPUT_DECIMAL_FORMAT_H_

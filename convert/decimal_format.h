// Decimal digits written straight into a buffer: the integer formatting
// behind every number of both output files, inline because the interval
// records call it for nearly every field.
#ifndef VELM_CONVERT_DECIMAL_FORMAT_H_
#define VELM_CONVERT_DECIMAL_FORMAT_H_

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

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

inline constexpr std::uint64_t kPowersOf10[20] = {
    1ull,
    10ull,
    100ull,
    1000ull,
    10000ull,
    100000ull,
    1000000ull,
    10000000ull,
    100000000ull,
    1000000000ull,
    10000000000ull,
    100000000000ull,
    1000000000000ull,
    10000000000000ull,
    100000000000000ull,
    1000000000000000ull,
    10000000000000000ull,
    100000000000000000ull,
    1000000000000000000ull,
    10000000000000000000ull};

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

// Writes `value` in decimal without leading zeros at `out` (room for 20
// characters) and returns the end of what it wrote.
inline char* FormatDecimal(std::uint64_t value, char* out) {
  char* const end = out + decimal_detail::DecimalDigits(value);
  decimal_detail::PutDigitsBefore(value, end);
  return end;
}

// Writes `hundredths` / 100 with two decimals ("12.34", "0.05") at `out`
// (room for 22 characters) and returns the end of what it wrote.
inline char* FormatHundredths(std::uint64_t hundredths, char* out) {
  const std::uint64_t units = hundredths / 100;
  const std::size_t pair = static_cast<std::size_t>(hundredths - units * 100) * 2;
  if constexpr (std::endian::native == std::endian::little) {
    if (units < 10000) {
      // Most rates: four digits built at once, the leading zeros shifted
      // out, all four bytes stored (the point and decimals overwrite what
      // lies past the digits), so that no branch depends on the length.
      const std::size_t high = static_cast<std::size_t>(units / 100) * 2;
      const std::size_t low = static_cast<std::size_t>(units % 100) * 2;
      const char four[4] = {decimal_detail::kDigitPairs[high],
                            decimal_detail::kDigitPairs[high + 1],
                            decimal_detail::kDigitPairs[low],
                            decimal_detail::kDigitPairs[low + 1]};
      std::uint32_t word;
      std::memcpy(&word, four, 4);
      const int digits = 1 + (units >= 10) + (units >= 100) + (units >= 1000);
      word >>= 8 * (4 - digits);
      std::memcpy(out, &word, 4);
      out += digits;
    } else {
      out = FormatDecimal(units, out);
    }
  } else {
    out = FormatDecimal(units, out);
  }
  out[0] = '.';
  out[1] = decimal_detail::kDigitPairs[pair];
  out[2] = decimal_detail::kDigitPairs[pair + 1];
  return out + 3;
}

}  // namespace convert

#endif  // VELM_CONVERT_DECIMAL_FORMAT_H_

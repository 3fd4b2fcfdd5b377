#include "convert/output/decimal_format.h"

#include <array>
#include <bit>
#include <charconv>

namespace convert {
namespace {

// For a normal double whose significand is shifted right by `shift` (0 to
// 60) to give hundredths: the digit count of the units of the smallest such
// value, and the hundredths from which one more digit is needed (the power
// of ten the range reaches, or never when it reaches none). The hundredths
// of these doubles lie in [2^52 * 100 >> shift, ceil(2^53 * 100 / 2^shift)],
// a range that spans at most one power of ten.
struct UnitDigits {
  int digits;
  std::uint64_t threshold;
};

constexpr std::array<UnitDigits, 61> kUnitDigits = [] {
  std::array<UnitDigits, 61> table{};
  for (int shift = 0; shift <= 60; ++shift) {
    const std::uint64_t low = (std::uint64_t{100} << 52) >> shift;
    int digits = 1;
    for (std::uint64_t units = low / 100; units >= 10; units /= 10) ++digits;
    // The first power of ten above low * 100 / 100 that adds a digit:
    // hundredths from 10^(digits + 2) on.
    std::uint64_t threshold = 100;
    for (int d = 0; d < digits; ++d) threshold *= 10;
    table[static_cast<std::size_t>(shift)] = {digits, threshold};
  }
  return table;
}();


}  // namespace

char* FormatFixed2(double value, char* out) {
  const std::uint64_t bits = std::bit_cast<std::uint64_t>(value);
  const int biased = static_cast<int>((bits >> 52) & 0x7FF);
  // value = significand * 2^exponent exactly.
  std::uint64_t significand = bits & ((std::uint64_t{1} << 52) - 1);
  int exponent = -1074;
  if (biased != 0) {
    significand |= std::uint64_t{1} << 52;
    exponent = biased - 1075;
  }
  if (biased == 0x7FF || exponent > 0) {
    // inf, nan, and magnitudes of 2^53 and more.
    return std::to_chars(out, out + kFixed2Room, value,
                         std::chars_format::fixed, 2).ptr;
  }
  // Hundredths: significand * 100 / 2^-exponent, rounded half to even.
  // significand * 100 < 2^60, so it fits, and from a shift of 61 on the
  // quotient is below one half.
  const std::uint64_t scaled = significand * 100;
  const int shift = -exponent;
  std::uint64_t hundredths = 0;
  if (shift == 0) {
    hundredths = scaled;
  } else if (shift <= 60) {
    hundredths = scaled >> shift;
    const std::uint64_t rest = scaled & ((std::uint64_t{1} << shift) - 1);
    const std::uint64_t half = std::uint64_t{1} << (shift - 1);
    // Without branches: which way a value rounds is not predictable.
    hundredths += static_cast<std::uint64_t>(rest > half) |
                  (static_cast<std::uint64_t>(rest == half) & hundredths & 1);
  }
  if ((bits >> 63) != 0) *out++ = '-';  // "%.2f" keeps the sign of -0.001
  const std::uint64_t units = hundredths / 100;
  const std::size_t pair = static_cast<std::size_t>(hundredths - units * 100) * 2;
  // The digit count of the units from the shift alone, but for one
  // comparison: it decides where the next output starts, so it is kept off
  // the chain of multiplications that yields the digits.
  int digits = 1;  // subnormals and shifts past 60 have no hundredth
  if (biased != 0 && shift <= 60) {
    const UnitDigits& known = kUnitDigits[static_cast<std::size_t>(shift)];
    digits = known.digits + (hundredths >= known.threshold ? 1 : 0);
  }
  char* const end = out + digits;
  decimal_detail::PutDigitsBefore(units, end);
  end[0] = '.';
  end[1] = decimal_detail::kDigitPairs[pair];
  end[2] = decimal_detail::kDigitPairs[pair + 1];
  return end + 3;
}


}  // namespace convert

// Integer reading with the rules of the C conversions the TTP format was
// defined with, made exact and identical on every platform: no locale, no
// saturation, no undefined behaviour on overflow.
#ifndef VELM_CONVERT_NUMBER_SCAN_H_
#define VELM_CONVERT_NUMBER_SCAN_H_

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace convert {

// Reads `text` the way atoi does: leading white space and one sign are
// accepted, decimal digits follow, reading stops at the first character
// that is not a digit, no digits give 0. Digits beyond 32 bits wrap modulo
// 2^32 (atoi itself leaves overflow undefined).
std::int32_t ParseAtoi(std::string_view text);

// Reads the integer at the start of `field` the way "%i" and "%lli" do:
// leading white space is skipped, an optional sign follows, then "0x" or
// "0X" starts a hexadecimal number, a leading 0 an octal one, anything else
// a decimal one. The number ends at the first character that is not a digit
// of its base; the rest is ignored. A field with no number gives 0.
// The value wraps modulo 2^64 and a minus sign negates within that width.
std::uint64_t ParseScanInteger(std::string_view field);

// Reads the field that starts at `begin` and runs at most to `end` exactly
// as ParseScanInteger does, and sets *resume to a position in [begin, end]
// up to which the field holds no comma, from where the search for the
// field's closing comma may go on. A plain decimal number (no blank, sign or
// leading zero) is read here, inline; any other field by ParseScanInteger.
inline std::uint64_t ScanIntegerField(const char* begin, const char* end,
                                      const char** resume) {
  const char* p = begin;
  if (p < end && static_cast<unsigned char>(*p - '1') < 9) {
    std::uint64_t value = 0;
    do {
      value = value * 10 + static_cast<std::uint64_t>(*p - '0');
      ++p;
    } while (p < end && static_cast<unsigned char>(*p - '0') < 10);
    *resume = p;
    return value;
  }
  *resume = begin;
  return ParseScanInteger(
      std::string_view(begin, static_cast<std::size_t>(end - begin)));
}

// "%i" into a 32-bit int, taken as unsigned: the low 32 bits of
// ParseScanInteger. -1 gives 4294967295.
inline std::uint32_t ParseIntField(std::string_view field) {
  return static_cast<std::uint32_t>(ParseScanInteger(field));
}

// "%lli": signed 64-bit, two's complement of ParseScanInteger.
inline std::int64_t ParseLongLongField(std::string_view field) {
  return static_cast<std::int64_t>(ParseScanInteger(field));
}

}  // namespace convert

#endif  // VELM_CONVERT_NUMBER_SCAN_H_

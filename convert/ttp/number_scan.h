// Integer reading with the rules of the C conversions the TTP format was
// defined with, made exact and identical on every platform: no locale, no
// saturation, no undefined behaviour on overflow.
#ifndef VELM_CONVERT_TTP_NUMBER_SCAN_H_
#define VELM_CONVERT_TTP_NUMBER_SCAN_H_

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "convert/powers_of_ten.h"

namespace convert {

// Reads `text` the way atoi does: leading white space and one sign are
// accepted, decimal digits follow, reading stops at the first character
// that is not a digit, no digits give 0. Digits beyond 32 bits wrap modulo
// 2^32 (atoi itself leaves overflow undefined).
std::int32_t AtoiValue(std::string_view text);

// Reads the integer at the start of `field` the way "%i" and "%lli" do:
// leading white space is skipped, an optional sign follows, then "0x" or
// "0X" starts a hexadecimal number, a leading 0 an octal one, anything else
// a decimal one. The number ends at the first character that is not a digit
// of its base; the rest is ignored. A field with no number gives 0.
// The value wraps modulo 2^64 and a minus sign negates within that width.
std::uint64_t ScanfIntegerValue(std::string_view field);

// ScanfIntegerValue of the text in [begin, end), which also sets *stop to
// where the reading stopped: past the last byte taken as part of the
// number (blanks, sign, "0x" and digits), so never past a byte that none
// of these can be, such as a comma.
std::uint64_t ScanfInteger(const char* begin, const char* end, const char** stop);

namespace number_scan_detail {

// The eight bytes of `word`, loaded little-endian (first byte lowest), each
// less '0': a digit becomes its value. A byte below '0' borrows from the
// byte after it, which only spoils bytes beyond that non-digit.
inline std::uint64_t DigitValues(std::uint64_t word) {
  return word - 0x3030303030303030ull;
}

// Number of leading decimal digits among the bytes whose DigitValues are
// `values`.
inline int LeadingDigits(std::uint64_t values) {
  // A byte is no digit when its value has bit 7 set (below '0', or 0xB0
  // and up) or reaches bit 7 with 0x76 added (10 and up). A carry out of a
  // byte again only spoils bytes beyond it.
  const std::uint64_t nonDigits =
      (values | (values + 0x7676767676767676ull)) & 0x8080808080808080ull;
  // Bit 8k marks byte k; bit 57 stands in for a non-digit after the eight,
  // so that the count never needs the zero case of countr_zero.
  return (std::countr_zero((nonDigits >> 7) | (std::uint64_t{1} << 57)) + 7) >> 3;
}

// The number the first `digits` (1 to 8) digits make, from their
// DigitValues.
inline std::uint64_t DigitsValue(std::uint64_t values, int digits) {
  // Moving the digits to the top leaves zeros before them: "00000123".
  std::uint64_t word = values << (8 * (8 - digits));
  word = (word * 10 + (word >> 8)) & 0x00FF00FF00FF00FFull;
  word = (word * 100 + (word >> 16)) & 0x0000FFFF0000FFFFull;
  return (word * 10000 + (word >> 32)) & 0xFFFFFFFFull;
}

// The eight bytes from some place on, as the word-at-a-time readings see
// them.
struct DigitWord {
  std::uint64_t word;    // the bytes, loaded little-endian
  std::uint64_t values;  // their DigitValues
  int digits;            // LeadingDigits of those: 0 to 8
};

// The DigitWord of the eight bytes from `p` on (all eight readable).
inline DigitWord LoadDigitWord(const char* p) {
  DigitWord loaded;
  std::memcpy(&loaded.word, p, 8);
  loaded.values = DigitValues(loaded.word);
  loaded.digits = LeadingDigits(loaded.values);
  return loaded;
}

// Reads the decimal digits from `p` on (up to `end`) into `value`, which
// holds what the digits before them made: eight at a time while eight bytes
// are left, then one by one. Returns where the digits end. Wraps modulo
// 2^64, as digit by digit reading does.
inline const char* ReadDecimalDigits(const char* p, const char* end,
                                     std::uint64_t* value) {
  std::uint64_t total = *value;
  if constexpr (std::endian::native == std::endian::little) {
    while (end - p >= 8) {
      const DigitWord loaded = LoadDigitWord(p);
      const int digits = loaded.digits;
      if (digits == 0) break;
      total = total * kPowersOf10[digits] + DigitsValue(loaded.values, digits);
      p += digits;
      if (digits < 8) {
        *value = total;
        return p;
      }
    }
  }
  while (p < end && static_cast<unsigned char>(*p - '0') < 10) {
    total = total * 10 + static_cast<std::uint64_t>(*p - '0');
    ++p;
  }
  *value = total;
  return p;
}

}  // namespace number_scan_detail

// The row loop's reading of a data row's field (hence its own name: it
// is ScanfIntegerValue made fast for the common case, not another rule).
// Reads the field that starts at `begin` and runs at most to `end` exactly
// as ScanfIntegerValue does, and sets *resume to a position in [begin, end]
// up to which the field holds no comma, from where the search for the
// field's closing comma may go on. A plain decimal number (no blank or
// sign, and no leading zero unless it is a lone 0) is read here, inline,
// eight digits at a time while eight bytes are left; any other field by
// ScanfIntegerValue.
inline std::uint64_t ScanRowField(const char* begin, const char* end,
                                      const char** resume) {
  using number_scan_detail::DigitsValue;
  using number_scan_detail::DigitWord;
  using number_scan_detail::LoadDigitWord;
  using number_scan_detail::ReadDecimalDigits;
  const char* p = begin;
  if constexpr (std::endian::native == std::endian::little) {
    if (end - p >= 8) {
      // Zeros and other numbers take the same steps: which of them a field
      // holds is not predictable, and a branch on it was often mispredicted.
      const DigitWord loaded = LoadDigitWord(p);
      const int digits = loaded.digits;
      // A leading 0 is a lone 0 only when neither a digit (octal) nor an
      // x (hexadecimal) follows it. Bitwise, not short-circuit, operators
      // keep the test below one branch, taken the same way for both.
      const bool leadingZero = (loaded.values & 0xFF) == 0;
      const bool hexMark = ((loaded.word >> 8) & 0xDF) == 'X';
      const bool loneZero = (digits == 1) & !hexMark;
      if ((digits != 0) & (!leadingZero | loneZero)) {
        std::uint64_t value = DigitsValue(loaded.values, digits);
        if (digits < 8) {
          *resume = p + digits;
          return value;
        }
        *resume = ReadDecimalDigits(p + 8, end, &value);
        return value;
      }
    }
  }
  if (p < end && static_cast<unsigned char>(*p - '1') < 9) {
    std::uint64_t value = 0;
    *resume = ReadDecimalDigits(p, end, &value);
    return value;
  }
  // A lone 0, the reading of an idle counter.
  if (p < end && *p == '0' &&
      (end - p == 1 || (static_cast<unsigned char>(p[1] - '0') >= 10 &&
                        p[1] != 'x' && p[1] != 'X'))) {
    *resume = p + 1;
    return 0;
  }
  // Through a local: handing `resume` itself to the call would make the
  // caller keep its cursor in memory for every field, not only these.
  const char* stop = begin;
  const std::uint64_t value = ScanfInteger(begin, end, &stop);
  *resume = stop;
  return value;
}

// "%i" into a 32-bit int, taken as unsigned: the low 32 bits of
// ScanfIntegerValue. -1 gives 4294967295.
inline std::uint32_t ScanfIntValue(std::string_view field) {
  return static_cast<std::uint32_t>(ScanfIntegerValue(field));
}

// "%lli": signed 64-bit, two's complement of ScanfIntegerValue.
inline std::int64_t ScanfLongLongValue(std::string_view field) {
  return static_cast<std::int64_t>(ScanfIntegerValue(field));
}

}  // namespace convert

#endif  // VELM_CONVERT_TTP_NUMBER_SCAN_H_

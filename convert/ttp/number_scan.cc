#include "convert/ttp/number_scan.h"

#include <array>

#include "convert/ttp/line_scan.h"

namespace convert {
namespace {

// The value of each byte as a digit of a base up to 36 ('0' to '9', then
// the letters in either case), 99 for any other byte. A table instead of
// three range tests: which test holds for a digit of a hexadecimal or
// octal field is not predictable.
constexpr std::array<std::uint8_t, 256> kDigitValues = [] {
  std::array<std::uint8_t, 256> table{};
  for (int c = 0; c < 256; ++c) {
    int value = 99;
    if (c >= '0' && c <= '9') value = c - '0';
    if (c >= 'a' && c <= 'z') value = c - 'a' + 10;
    if (c >= 'A' && c <= 'Z') value = c - 'A' + 10;
    table[static_cast<std::size_t>(c)] = static_cast<std::uint8_t>(value);
  }
  return table;
}();

}  // namespace

std::int32_t ParseAtoi(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && IsCSpace(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  std::uint32_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10u + static_cast<std::uint32_t>(text[i] - '0');
  }
  if (negative) value = 0u - value;
  return static_cast<std::int32_t>(value);
}

std::uint64_t ParseScanInteger(std::string_view field) {
  std::size_t i = 0;
  while (i < field.size() && IsCSpace(field[i])) ++i;
  bool negative = false;
  if (i < field.size() && (field[i] == '+' || field[i] == '-')) {
    negative = field[i] == '-';
    ++i;
  }
  unsigned base = 10;
  if (i < field.size() && field[i] == '0') {
    base = 8;
    if (i + 1 < field.size() && (field[i + 1] == 'x' || field[i + 1] == 'X')) {
      base = 16;
      i += 2;
    }
  }
  std::uint64_t value = 0;
  if (base == 10) {
    // Signed and blank-padded decimals are common enough in real archives
    // to take the fast reading too.
    const char* const end = field.data() + field.size();
    number_scan_detail::ReadDecimalDigits(field.data() + i, end, &value);
    return negative ? 0u - value : value;
  }
  for (; i < field.size(); ++i) {
    const unsigned digit = kDigitValues[static_cast<unsigned char>(field[i])];
    if (digit >= base) break;
    value = value * base + static_cast<std::uint64_t>(digit);
  }
  return negative ? 0u - value : value;
}

}  // namespace convert

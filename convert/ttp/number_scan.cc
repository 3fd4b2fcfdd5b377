#include "convert/ttp/number_scan.h"

#include "convert/ttp/line_scan.h"

namespace convert {
namespace {

int DigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'z') return c - 'a' + 10;
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  return 99;
}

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
    const int digit = DigitValue(field[i]);
    if (digit >= static_cast<int>(base)) break;
    value = value * base + static_cast<std::uint64_t>(digit);
  }
  return negative ? 0u - value : value;
}

}  // namespace convert

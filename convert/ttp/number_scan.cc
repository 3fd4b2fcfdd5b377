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

std::int32_t AtoiValue(std::string_view text) {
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

std::uint64_t ScanfInteger(const char* begin, const char* end, const char** stop) {
  const char* p = begin;
  while (p < end && IsCSpace(*p)) ++p;
  bool negative = false;
  if (p < end && (*p == '+' || *p == '-')) {
    negative = *p == '-';
    ++p;
  }
  unsigned base = 10;
  if (p < end && *p == '0') {
    base = 8;
    if (end - p > 1 && (p[1] == 'x' || p[1] == 'X')) {
      base = 16;
      p += 2;
    }
  }
  std::uint64_t value = 0;
  if (base == 10) {
    // Signed and blank-padded decimals are common enough in real archives
    // to take the fast reading too.
    p = number_scan_detail::ReadDecimalDigits(p, end, &value);
  } else {
    for (; p < end; ++p) {
      const unsigned digit = kDigitValues[static_cast<unsigned char>(*p)];
      if (digit >= base) break;
      value = value * base + static_cast<std::uint64_t>(digit);
    }
  }
  *stop = p;
  return negative ? 0u - value : value;
}

std::uint64_t ScanfIntegerValue(std::string_view field) {
  const char* stop = nullptr;
  return ScanfInteger(field.data(), field.data() + field.size(), &stop);
}

}  // namespace convert

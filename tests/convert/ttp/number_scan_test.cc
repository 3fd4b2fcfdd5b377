#include "convert/ttp/number_scan.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>

namespace convert {
namespace {

TEST(NumberScanTest, ScanFieldRules) {
  const struct {
    const char* field;
    std::uint32_t asInt;
    std::int64_t asLongLong;
  } cases[] = {
      {"-1", 4294967295u, -1},
      {"-5", 4294967291u, -5},
      {"0x10", 16, 16},
      {"0X1f", 31, 31},
      {"010", 8, 8},
      {"09", 0, 0},  // octal stops at 9
      {"12abc", 12, 12},
      {"", 0, 0},
      {"abc", 0, 0},
      {"  +7", 7, 7},
      {" \t\n\v\f\r-7", 4294967289u, -7},  // every white space of the C locale
      {"\x1c" "7", 0, 0},                   // a control character is none
      {"0.5", 0, 0},
      {"4294967296", 0, 4294967296},
      {"18446744073709551617", 1, 1},  // wraps modulo 2^64
      {"9223372036854775808", 0, INT64_MIN},
      {"0x", 0, 0},
      {"-", 0, 0},
      // Signed and padded decimals of eight digits and more, past 2^64 too.
      {"  -12345678x", 4282621618u, -12345678},
      {"+123456789012", 3197704724u, 123456789012},
      {"\t-18446744073709551617", 4294967295u, -1},
      {"-9223372036854775808", 0, INT64_MIN},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ScanfIntValue(c.field), c.asInt) << c.field;
    EXPECT_EQ(ScanfLongLongValue(c.field), c.asLongLong) << c.field;
  }
}

// The inline reading of a field agrees with ScanfIntegerValue on every form,
// and never resumes past the field's comma.
TEST(NumberScanTest, ScanIntegerFieldReadsAsParseScanInteger) {
  const char* const rows[] = {
      "123,4",   "9",        "18446744073709551617,1", "0,5",   "00012,",
      "012,3",   "0x1F,",    " 12,3",   "-12,3",   "+7",    ",5",  "",
      "12abc,3", "7 ,8",     "1,2,3",   "4294967297", "99999999999999999999999,",
      "55.4,60", "FC,140014",
      // Eight bytes and more: the word-at-a-time reading decides these.
      "0,000000", "0,123456", "00000000,1", "0000000012,", "0x1F,2,3,4",
      "0X7f,aaaa", "0xg,12345", "0123,5678", "0 ,123456", "12345678",
      "123456789012,3", "87654321,1", "1234567,8", "-1234567,8", " 1234567,8"};
  for (const char* row : rows) {
    const std::string_view text(row);
    const char* resume = nullptr;
    const std::uint64_t value =
        ScanRowField(text.data(), text.data() + text.size(), &resume);
    EXPECT_EQ(value, ScanfIntegerValue(text)) << row;
    ASSERT_GE(resume, text.data()) << row;
    ASSERT_LE(resume, text.data() + text.size()) << row;
    const std::size_t comma = text.find(',');
    if (comma != std::string_view::npos) {
      EXPECT_LE(resume, text.data() + comma) << row;
    }
  }
}

// Numbers of every length up to past 2^64, ending in every byte value or at
// the end of the text, read at every alignment.
TEST(NumberScanTest, ScanIntegerFieldOnRandomNumbers) {
  std::mt19937_64 random(42);
  // Every byte that is no digit, and '0' (which lengthens the number).
  std::string enders = "0";
  for (int byte = 0; byte < 256; ++byte) {
    if (byte < '0' || byte > '9') enders += static_cast<char>(byte);
  }
  for (int i = 0; i < 100000; ++i) {
    std::string text(random() % 8, '#');  // shifts the number's alignment
    const std::size_t start = text.size();
    const int length = 1 + static_cast<int>(random() % 24);
    text += static_cast<char>('1' + random() % 9);
    for (int d = 1; d < length; ++d) text += static_cast<char>('0' + random() % 10);
    if (random() % 4 != 0) text += enders[random() % enders.size()];
    text += std::string(random() % 10, '7');
    const std::string_view field = std::string_view(text).substr(start);
    // The text may end right after the number: the field's own end.
    const std::string_view cut = field.substr(0, random() % 2 ? field.size()
                                                              : static_cast<std::size_t>(length));
    const char* resume = nullptr;
    ASSERT_EQ(ScanRowField(cut.data(), cut.data() + cut.size(), &resume),
              ScanfIntegerValue(cut))
        << cut;
    const std::size_t digits = cut.find_first_not_of("0123456789");
    ASSERT_EQ(resume, cut.data() + (digits == std::string_view::npos ? cut.size() : digits))
        << cut;
  }
}

// Octal and hexadecimal numbers of every length up to past 2^64, ending in
// every byte that is no digit of their base or at the end of the text, read
// at every alignment, against a reading digit by digit.
TEST(NumberScanTest, OctalAndHexadecimalOnRandomNumbers) {
  std::mt19937_64 random(7);
  const auto digitValue = [](unsigned char c) {
    if (c >= '0' && c <= '9') return static_cast<unsigned>(c - '0');
    if (c >= 'a' && c <= 'z') return static_cast<unsigned>(c - 'a' + 10);
    if (c >= 'A' && c <= 'Z') return static_cast<unsigned>(c - 'A' + 10);
    return 99u;
  };
  for (const unsigned base : {8u, 16u}) {
    const std::string digits = base == 8 ? "01234567" : "0123456789abcdefABCDEF";
    std::string enders;
    for (int byte = 0; byte < 256; ++byte) {
      if (digitValue(static_cast<unsigned char>(byte)) >= base) enders += static_cast<char>(byte);
    }
    for (int i = 0; i < 100000; ++i) {
      std::string text(random() % 8, '#');  // shifts the number's alignment
      const std::size_t start = text.size();
      text += base == 8 ? "0" : (random() % 2 ? "0x" : "0X");
      const std::size_t first = text.size();
      const int length = 1 + static_cast<int>(random() % 24);
      for (int d = 0; d < length; ++d) text += digits[random() % digits.size()];
      const std::size_t last = text.size();
      const bool ended = random() % 4 != 0;
      if (ended) text += enders[random() % enders.size()];
      text += std::string(random() % 10, '7');
      const std::string_view field =
          std::string_view(text).substr(start, (ended ? text.size() : last) - start);
      std::uint64_t expected = 0;
      for (std::size_t at = first; at < last; ++at) {
        expected = expected * base + digitValue(static_cast<unsigned char>(text[at]));
      }
      const char* stop = nullptr;
      ASSERT_EQ(ScanfInteger(field.data(), field.data() + field.size(), &stop), expected)
          << field;
      ASSERT_EQ(stop, text.data() + last) << field;
    }
  }
}

TEST(NumberScanTest, AtoiRules) {
  const struct {
    const char* text;
    std::int32_t value;
  } cases[] = {
      {"60", 60},   {"  -3x", -3}, {"abc", 0}, {"7x", 7},
      {"", 0},      {"+12", 12},   {"0x10", 0}, {"010", 10},
      {"4294967297", 1},  // wraps modulo 2^32
      {"18446744073709551617", 1},  // also beyond 2^63, where strtol saturates
  };
  for (const auto& c : cases) EXPECT_EQ(AtoiValue(c.text), c.value) << c.text;
}

}  // namespace
}  // namespace convert

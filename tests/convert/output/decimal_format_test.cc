#include "convert/output/decimal_format.h"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>

namespace convert {
namespace {

std::string Fixed2(double value) {
  char text[kFixed2Room];
  return std::string(text, FormatFixed2(value, text));
}

// The two references the writer must agree with: "%.2f" of the C library
// and std::to_chars in fixed notation with two decimals.
void ExpectLikeReferences(double value) {
  char printed[400];
  std::snprintf(printed, sizeof printed, "%.2f", value);
  char converted[400];
  char* end = std::to_chars(converted, converted + sizeof converted,
                                  value, std::chars_format::fixed, 2).ptr;
  const std::string ours = Fixed2(value);
  EXPECT_EQ(ours, std::string(converted, end))
      << "bits " << std::bit_cast<std::uint64_t>(value);
  EXPECT_EQ(ours, printed) << "bits " << std::bit_cast<std::uint64_t>(value);
}

TEST(FormatFixed2Test, RoundsTiesOfTheBinaryValueToEven) {
  const struct {
    double value;
    const char* text;
  } cases[] = {
      {0.125, "0.12"},    // exact tie: down to the even digit
      {0.375, "0.38"},    // exact tie: up to the even digit
      {-0.125, "-0.12"},
      {2.675, "2.67"},    // the binary value lies below 2.675
      {1.005, "1.00"},    // below 1.005
      {0.015, "0.01"},    // below 0.015
      {0.995, "0.99"},    // below 0.995
      {9.995, "9.99"},    // below 9.995
      {99.995, "100.00"},  // above 99.995: carries into the integer part
      {1e15 + 0.005, "1000000000000000.00"},  // the sum rounds to 1e15
      {1e15 + 0.125, "1000000000000000.12"},
      {562949953421312.125, "562949953421312.12"},  // 2^49 + 1/8, a tie
      {562949953421312.375, "562949953421312.38"},
      {9007199254740991.0, "9007199254740991.00"},  // 2^53 - 1
      {9007199254740992.0, "9007199254740992.00"},  // 2^53: the other path
      {1e20, "100000000000000000000.00"},
      {0.0, "0.00"},
      {-0.0, "-0.00"},
      {-0.001, "-0.00"},
      {0.005, "0.01"},    // above 0.005
      {0.004999, "0.00"},
      {5e-324, "0.00"},   // smallest subnormal
      {2.2250738585072014e-308, "0.00"},
      {std::numeric_limits<double>::infinity(), "inf"},
      {-std::numeric_limits<double>::infinity(), "-inf"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Fixed2(c.value), c.text) << c.text;
    ExpectLikeReferences(c.value);
  }
  EXPECT_EQ(Fixed2(std::numeric_limits<double>::quiet_NaN()), "nan");
  ExpectLikeReferences(std::numeric_limits<double>::max());
  ExpectLikeReferences(-std::numeric_limits<double>::max());
  // The neighbours of ties round away from them.
  for (const double tie :
       {0.125, 0.375, 0.625, 0.875, 1e9 + 0.125, 4503599627370495.5}) {
    ExpectLikeReferences(std::nextafter(tie, 0.0));
    ExpectLikeReferences(std::nextafter(tie, 1e300));
  }
}

// Rounding that carries into one more integer digit, at every power of ten
// the integer path writes, and at the powers of two where the binary
// exponent changes.
TEST(FormatFixed2Test, CarriesIntoANewDigit) {
  EXPECT_EQ(Fixed2(9.999), "10.00");
  EXPECT_EQ(Fixed2(99999.999), "100000.00");
  double power = 1.0;
  for (int k = 0; k <= 16; ++k, power *= 10) {
    for (const double value :
         {power, power - 0.001, power - 0.005, power - 0.0049, power + 0.005,
          std::nextafter(power, 0.0), std::nextafter(power - 0.005, 0.0)}) {
      ExpectLikeReferences(value);
    }
  }
  for (int e = -10; e <= 53; ++e) {
    const double two = std::ldexp(1.0, e);
    ExpectLikeReferences(two);
    ExpectLikeReferences(std::nextafter(two, 0.0));
    ExpectLikeReferences(std::nextafter(two, 1e300));
  }
}

TEST(FormatFixed2Test, MatchesReferencesOnRandomValues) {
  std::mt19937_64 random(20120222);
  for (int i = 0; i < 200000; ++i) {
    // Any bit pattern: every exponent, subnormals, both signs.
    double value = std::bit_cast<double>(random());
    if (std::isnan(value)) continue;
    ExpectLikeReferences(value);
    // Rates as the conversion computes them: a difference over an interval.
    value = static_cast<double>(random() % 100000000000ull) /
            static_cast<double>(1 + random() % 3600);
    ExpectLikeReferences(value);
    // Odd multiples of 1/8, the only exact ties, at every magnitude they
    // have below 2^53, and their neighbours.
    const int bitsWide = 1 + static_cast<int>(random() % 52);
    const std::uint64_t odd = ((random() >> (64 - bitsWide)) << 1) | 1;
    value = std::ldexp(static_cast<double>(odd), -3);
    ExpectLikeReferences(value);
    ExpectLikeReferences(std::nextafter(value, 0.0));
    ExpectLikeReferences(std::nextafter(value, 1e300));
    // Hundredths near the integer-path limit and in the small range.
    ExpectLikeReferences(std::ldexp(static_cast<double>(random() >> 11),
                                    -static_cast<int>(random() % 70)));
    if (HasFailure()) break;
  }
}

}  // namespace
}  // namespace convert

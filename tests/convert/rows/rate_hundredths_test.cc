#include "convert/rows/rate_hundredths.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <random>
#include <string>

#include "convert/output/decimal_format.h"

namespace convert {
namespace {

// "%.2f" of the double quotient, through the general formatter.
std::string GeneralRate(std::int64_t delta, std::int32_t interval) {
  char text[kFixed2Room];
  return std::string(text, FormatFixed2(static_cast<double>(delta) / interval, text));
}

// Checks one delta: the integer path either agrees with the general
// formatter or declines, and it declines within its range only for
// quotients exactly halfway between two hundredths.
void Check(const RateHundredths& rates, std::int64_t delta, std::int32_t interval) {
  std::uint64_t hundredths = 0;
  const bool taken = rates.Get(delta, &hundredths);
  const std::int64_t twice = 200 * delta;
  const bool halfway = twice % interval == 0 && (twice / interval) % 2 == 1;
  if (!taken) {
    EXPECT_TRUE(halfway || delta > RateHundredths::kMaxDelta)
        << "declined " << delta << " / " << interval;
    return;
  }
  char text[32];
  const std::string fast(text, FormatHundredths(hundredths, text));
  ASSERT_EQ(fast, GeneralRate(delta, interval)) << delta << " / " << interval;
}

TEST(RateHundredthsTest, AgreesWithTheGeneralFormatterForEveryInterval) {
  std::mt19937_64 random(3);
  for (std::int32_t interval = 1; interval <= RateHundredths::kMaxInterval;
       ++interval) {
    const RateHundredths rates(interval);
    for (std::int64_t delta = 1; delta <= 64; ++delta) Check(rates, delta, interval);
    for (int n = 0; n < 64; ++n) {
      Check(rates, 1 + static_cast<std::int64_t>(random() % RateHundredths::kMaxDelta),
            interval);
    }
    // Around multiples of the interval and the top of the range.
    for (std::int64_t delta : {std::int64_t{interval} - 1, std::int64_t{interval},
                               std::int64_t{interval} + 1,
                               RateHundredths::kMaxDelta - 1,
                               RateHundredths::kMaxDelta}) {
      if (delta >= 1) Check(rates, delta, interval);
    }
  }
}

TEST(RateHundredthsTest, EveryDeltaAtCommonIntervals) {
  for (const std::int32_t interval : {1, 7, 15, 30, 40, 60, 300, 900, 3600}) {
    const RateHundredths rates(interval);
    for (std::int64_t delta = 1; delta <= 50000; ++delta) Check(rates, delta, interval);
  }
}

TEST(RateHundredthsTest, HalfwayQuotientsAndOutOfRangeAreDeclined) {
  std::uint64_t hundredths = 0;
  // 3 / 40 = 0.075 exactly: the double lies below it and prints 0.07.
  EXPECT_FALSE(RateHundredths(40).Get(3, &hundredths));
  EXPECT_EQ(GeneralRate(3, 40), "0.07");
  EXPECT_TRUE(RateHundredths(60).Get(16, &hundredths));
  EXPECT_EQ(hundredths, 27u);  // 0.2666...
  struct Case {
    std::int32_t interval;
    std::int64_t delta;
  };
  for (const Case c : {Case{0, 5}, Case{-60, 5}, Case{4097, 5}, Case{60, 0},
                       Case{60, -5}, Case{60, RateHundredths::kMaxDelta + 1},
                       Case{60, INT64_MAX}}) {
    EXPECT_FALSE(RateHundredths(c.interval).Get(c.delta, &hundredths))
        << c.delta << " / " << c.interval;
  }
  EXPECT_FALSE(RateHundredths().Get(5, &hundredths));
}

TEST(FormatHundredthsTest, MatchesPrintfOverEveryLength) {
  std::mt19937_64 random(8);
  auto check = [](std::uint64_t hundredths) {
    char text[32];
    char expected[48];
    std::snprintf(expected, sizeof expected, "%llu.%02llu",
                  static_cast<unsigned long long>(hundredths / 100),
                  static_cast<unsigned long long>(hundredths % 100));
    ASSERT_EQ(std::string(text, FormatHundredths(hundredths, text)), expected);
  };
  for (std::uint64_t h = 0; h < 2000000; h += 1 + h / 997) check(h);
  // Below 10^8 the digits are worked out in two groups of four side by
  // side: every value of each group, with the other group at values that
  // matter (zero, one digit, all nines).
  for (std::uint64_t group = 0; group < 10000; ++group) {
    for (const std::uint64_t other : {0, 1, 9, 10, 99, 100, 999, 1000, 9999}) {
      check(group * 10000 + other);
      check(other * 10000 + group);
    }
  }
  for (std::uint64_t h = 99999990; h < 100000010; ++h) check(h);
  for (int n = 0; n < 100000; ++n) check(random() >> (random() % 64));
  check(UINT64_MAX);
}

TEST(FormatHundredthsTest, WritesUnitsAndTwoDecimals) {
  struct Case {
    std::uint64_t hundredths;
    const char* text;
  };
  for (const Case c : {Case{0, "0.00"}, Case{5, "0.05"}, Case{99, "0.99"},
                       Case{100, "1.00"}, Case{123456, "1234.56"},
                       Case{2147483647, "21474836.47"}}) {
    char text[32];
    EXPECT_EQ(std::string(text, FormatHundredths(c.hundredths, text)), c.text);
  }
}

}  // namespace
}  // namespace convert

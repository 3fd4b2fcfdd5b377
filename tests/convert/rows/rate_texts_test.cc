#include "convert/rows/rate_texts.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "convert/output/decimal_format.h"

namespace convert {
namespace {

// "%.2f" of the double quotient, through the general formatter.
std::string GeneralRate(std::int64_t delta, std::int32_t interval) {
  char text[kFixed2Room];
  return std::string(text, FormatFixed2(static_cast<double>(delta) / interval, text));
}

std::string TextOf(std::uint64_t word) {
  char bytes[sizeof word];
  std::memcpy(bytes, &word, sizeof word);
  return std::string(bytes, static_cast<std::size_t>(RateTexts::Length(word)));
}

// Every text in the table is the rate the general formatter writes; the
// only deltas left out are the quotients exactly halfway between two
// hundredths, which the double decides.
TEST(RateTextsTest, EveryTextIsTheWrittenRate) {
  for (const std::int32_t interval : {1, 2, 3, 7, 60, 64, 300, 900, 4096}) {
    const RateTexts texts(interval);
    // An idle counter: a zero value field.
    ASSERT_EQ(TextOf(texts.Get(0)), "0") << interval;
    int halfway = 0;
    for (std::int64_t delta = 1; delta < RateTexts::kCount; ++delta) {
      const std::uint64_t text = texts.Get(delta);
      if (text == 0) {
        const std::int64_t twice = 200 * delta;
        ASSERT_TRUE(twice % interval == 0 && (twice / interval) % 2 == 1)
            << delta << " / " << interval << " left out";
        ++halfway;
        continue;
      }
      ASSERT_EQ(TextOf(text), GeneralRate(delta, interval)) << delta << " / " << interval;
    }
    // Halfway quotients exist only for some even intervals (a sixtieth of
    // a delta that ends in 0.005, say); an odd one has none.
    if (interval % 2 == 1) {
      EXPECT_EQ(halfway, 0) << interval;
    }
  }
  // The longest text, at one second: eight characters.
  EXPECT_EQ(TextOf(RateTexts(1).Get(RateTexts::kCount - 1)), "16383.00");
}

TEST(RateTextsTest, IntervalsOffTheIntegerPathHaveOnlyTheIdleText) {
  for (const std::int32_t interval : {0, -60, 4097, 86400}) {
    const RateTexts texts(interval);
    ASSERT_EQ(TextOf(texts.Get(0)), "0") << interval;
    for (std::int64_t delta = 1; delta < RateTexts::kCount; ++delta) {
      ASSERT_EQ(texts.Get(delta), 0u) << delta << " / " << interval;
    }
  }
}

// The cache makes a table again only when the interval changes, and a
// table handed out stays whole after the cache has moved on.
// The cache makes a table only once enough blocks of one interval asked
// for it, keeps it while the interval stays, and starts again at a change.
TEST(RateTextsTest, CacheMakesTheTableOfAnIntervalThatLastsAndKeepsIt) {
  RateTextCache cache;
  // The first blocks of an interval go without.
  const auto firstOf = [&](std::int32_t interval) {
    for (int block = 0; block < RateTextCache::kBlocksWithoutTable; ++block) {
      EXPECT_EQ(cache.For(interval), nullptr) << interval << ", block " << block;
    }
    return cache.For(interval);
  };
  const std::shared_ptr<const RateTexts> sixty = firstOf(60);
  ASSERT_NE(sixty, nullptr);
  EXPECT_EQ(cache.For(60), sixty);
  EXPECT_EQ(TextOf(sixty->Get(90)), "1.50");
  const std::shared_ptr<const RateTexts> five = firstOf(5);
  ASSERT_NE(five, nullptr);
  EXPECT_EQ(TextOf(five->Get(90)), "18.00");
  // Made again after the change, once it lasts.
  const std::shared_ptr<const RateTexts> again = firstOf(60);
  ASSERT_NE(again, nullptr);
  EXPECT_NE(again, sixty);
  EXPECT_EQ(TextOf(again->Get(90)), "1.50");
}

}  // namespace
}  // namespace convert

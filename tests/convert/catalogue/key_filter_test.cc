#include "convert/catalogue/key_filter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace convert {
namespace {

// Keys the second pass meets: device numbers, disk and port names, long
// names past the eight bytes hashed at a time, keys that are prefixes of
// one another or differ in their last byte only.
std::string KeyNumber(int n) {
  switch (n % 5) {
    case 0: return std::to_string(n);
    case 1: return "FA-" + std::to_string(n) + ":0";
    case 2: return "a-long-device-name-" + std::to_string(n);
    case 3: return "a-long-device-name-" + std::to_string(n - 1) + "x";
    default: return std::string(1 + n % 3, static_cast<char>('A' + n % 26));
  }
}

// A listed key is never turned away, whatever the filter's size; a key
// never added is turned away nearly always.
// The word of a key's first bytes: the first byte lowest, zeros above the
// last, whatever the count and whatever the bytes (those above 0x7F too).
TEST(KeyFilterTest, KeyWordHoldsTheBytesFirstLowest) {
  const std::string bytes = "\x01\xff" "ab\x80\x7f" "cd\xfe" "9";
  for (std::size_t offset = 0; offset + 8 <= bytes.size(); ++offset) {
    for (std::size_t n = 0; n <= 8; ++n) {
      std::uint64_t expected = 0;
      for (std::size_t i = 0; i < n; ++i) {
        expected |= std::uint64_t{static_cast<unsigned char>(bytes[offset + i])} << (8 * i);
      }
      EXPECT_EQ(KeyWord(bytes.data() + offset, n), expected)
          << "offset " << offset << ", " << n << " bytes";
    }
  }
}

TEST(KeyFilterTest, HoldsEveryKeyAddedAndTurnsAwayTheOthers) {
  for (const int listed : {1, 10, 200, 5000}) {
    KeyFilter filter(static_cast<std::size_t>(listed));
    for (int n = 0; n < listed; ++n) filter.Add(KeyNumber(2 * n));
    for (int n = 0; n < listed; ++n) {
      ASSERT_TRUE(filter.MayHold(KeyNumber(2 * n))) << KeyNumber(2 * n);
    }
    int maybes = 0;
    const int others = 100000;
    for (int n = 0; n < others; ++n) {
      // Odd numbers past the listed range: never added (the short
      // letter keys repeat, so those are left out).
      const std::string key = KeyNumber(2 * n + 1 + 2 * listed);
      if (key.size() <= 3) continue;
      if (filter.MayHold(key)) ++maybes;
    }
    EXPECT_LT(maybes, others / 200) << listed << " keys listed";
  }
}

TEST(KeyFilterTest, EmptyFilterHoldsNothingAndGrowsOnAdd) {
  KeyFilter filter;
  EXPECT_FALSE(filter.MayHold("0001"));
  EXPECT_FALSE(filter.MayHold(""));
  // Sized for none, it still holds what is added, the empty key included.
  for (const char* key : {"0001", "", "01-C0"}) filter.Add(key);
  for (const char* key : {"0001", "", "01-C0"}) EXPECT_TRUE(filter.MayHold(key)) << key;
}

}  // namespace
}  // namespace convert

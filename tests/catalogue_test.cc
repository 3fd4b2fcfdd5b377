#include "convert/catalogue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace convert {
namespace {

// Keys of many shapes: short and long (past the eight bytes the hash takes
// at a time), prefixes of one another, differing only in their last byte.
std::vector<std::string> VariedKeys(int count) {
  std::vector<std::string> keys;
  for (int n = 0; n < count; ++n) {
    std::string key = std::to_string(n);
    switch (n % 4) {
      case 1: key = "FA-" + key + ":0"; break;
      case 2: key = "a-long-device-name-" + key; break;
      case 3: key = "a-long-device-name-" + std::to_string(n - 1) + "x"; break;
      default: break;
    }
    keys.push_back(key);
  }
  keys.push_back("");
  keys.push_back("a-long-device-name-");
  return keys;
}

// Looks every key of `order` up and checks that each lands on the instance
// added with that key; unknown keys in between find nothing.
void ExpectLookups(TtpCategory& category, const std::vector<std::string>& keys,
                   const std::vector<int>& order, const char* what) {
  for (const int k : order) {
    const TtpInstance* found = FindInstance(category, keys[static_cast<std::size_t>(k)]);
    ASSERT_EQ(found, &category.instances[static_cast<std::size_t>(k)])
        << what << ": key '" << keys[static_cast<std::size_t>(k)] << "'";
    EXPECT_EQ(FindInstance(category, keys[static_cast<std::size_t>(k)] + "?"), nullptr)
        << what;
  }
}

TEST(InstanceLookupTest, FindsEachInstanceByExactKeyInAnyOrder) {
  TtpCategory category;
  category.metricCount = 3;
  const std::vector<std::string> keys = VariedKeys(5000);
  for (const std::string& key : keys) FindOrAddInstance(category, key);
  ASSERT_EQ(category.instanceCount, static_cast<int>(keys.size()));

  std::vector<int> natural(keys.size());
  for (std::size_t i = 0; i < natural.size(); ++i) natural[i] = static_cast<int>(i);
  std::vector<int> reversed(natural.rbegin(), natural.rend());
  std::vector<int> shuffled = natural;
  std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(7));
  // Rows dropped from a block: gaps of one to four instances.
  std::vector<int> gaps;
  for (std::size_t i = 0; i < natural.size(); i += 1 + i % 4) gaps.push_back(static_cast<int>(i));

  for (int round = 0; round < 2; ++round) {
    ExpectLookups(category, keys, natural, "natural order");
    ExpectLookups(category, keys, gaps, "with gaps");
    ExpectLookups(category, keys, reversed, "reversed");
    ExpectLookups(category, keys, shuffled, "shuffled");
  }
  EXPECT_EQ(FindInstance(category, "a-long-device-name"), nullptr);
  EXPECT_EQ(FindInstance(category, "FA-1:"), nullptr);
}

TEST(InstanceLookupTest, FindOrAddAddsOnlyUnknownKeys) {
  TtpCategory category;
  category.metricCount = 2;
  TtpInstance& a = FindOrAddInstance(category, "A");
  TtpInstance& b = FindOrAddInstance(category, "B");
  a.total[1] = 5.0;
  EXPECT_EQ(&FindOrAddInstance(category, "B"), &b);
  EXPECT_EQ(&FindOrAddInstance(category, "A"), &a);
  EXPECT_EQ(category.instanceCount, 2);
  // After A, B is tried first; a new key goes to the end, all zero.
  TtpInstance& c = FindOrAddInstance(category, "AB");
  EXPECT_EQ(category.instanceCount, 3);
  EXPECT_EQ(&category.instances[2], &c);
  EXPECT_EQ(c.key, "AB");
  for (int j = 0; j < 2; ++j) {
    EXPECT_EQ(c.previousRaw[j], 0);
    EXPECT_EQ(c.current[j], 0.0);
    EXPECT_EQ(c.total[j], 0.0);
  }
  EXPECT_EQ(a.total[1], 5.0);  // earlier instances stay where they were
  EXPECT_EQ(&FindOrAddInstance(category, "A"), &a);
}

}  // namespace
}  // namespace convert

#include "convert/catalogue/instance_lookup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace convert {
namespace {

// Gives `category` `count` plain metrics, so that its instances have
// arrays of that size.
void AddMetrics(TtpCategory& category, int count) {
  for (int m = 0; m < count; ++m) category.metrics.emplace_back();
}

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
void ExpectLookups(TtpCategory& category, InstanceLookup& lookup,
                   const std::vector<std::string>& keys,
                   const std::vector<int>& order, const char* what) {
  for (const int k : order) {
    const TtpInstance* found = lookup.FindInstance(keys[static_cast<std::size_t>(k)]);
    ASSERT_EQ(found, &category.instances[static_cast<std::size_t>(k)])
        << what << ": key '" << keys[static_cast<std::size_t>(k)] << "'";
    EXPECT_EQ(lookup.FindInstance(keys[static_cast<std::size_t>(k)] + "?"), nullptr)
        << what;
  }
}

TEST(InstanceLookupTest, FindsEachInstanceByExactKeyInAnyOrder) {
  TtpCategory category;
  AddMetrics(category, 3);
  InstanceLookup lookup(category);
  const std::vector<std::string> keys = VariedKeys(5000);
  for (const std::string& key : keys) lookup.FindOrAddInstance(key);
  ASSERT_EQ(category.instanceCount(), static_cast<int>(keys.size()));

  std::vector<int> natural(keys.size());
  for (std::size_t i = 0; i < natural.size(); ++i) natural[i] = static_cast<int>(i);
  std::vector<int> reversed(natural.rbegin(), natural.rend());
  std::vector<int> shuffled = natural;
  std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(7));
  // Rows dropped from a block: gaps of one to four instances.
  std::vector<int> gaps;
  for (std::size_t i = 0; i < natural.size(); i += 1 + i % 4) gaps.push_back(static_cast<int>(i));

  for (int round = 0; round < 2; ++round) {
    ExpectLookups(category, lookup, keys, natural, "natural order");
    ExpectLookups(category, lookup, keys, gaps, "with gaps");
    ExpectLookups(category, lookup, keys, reversed, "reversed");
    ExpectLookups(category, lookup, keys, shuffled, "shuffled");
  }
  EXPECT_EQ(lookup.FindInstance("a-long-device-name"), nullptr);
  EXPECT_EQ(lookup.FindInstance("FA-1:"), nullptr);
}

// Blocks as real archives have them: rows in the same order, shuffled,
// rows missing at random from each block, keys that appear only later in
// the day in the middle of a block: the lookup through the previous row
// finds exactly what the plain lookup finds, adding only unknown keys.
TEST(InstanceLookupTest, LookupByPreviousRowMatchesThePlainLookup) {
  const std::vector<std::string> keys = VariedKeys(3000);
  TtpCategory category;
  InstanceLookup lookup(category);
  std::mt19937 random(12);
  std::vector<std::string> block(keys.begin(), keys.begin() + 2000);
  for (int round = 0; round < 10; ++round) {
    std::vector<std::string> rows = block;
    if (round == 2) std::shuffle(block.begin(), block.end(), random);
    if (round == 3) block.erase(block.begin() + 100, block.begin() + 400);
    if (round == 4) block.insert(block.begin() + 7, keys.begin() + 2000, keys.end());
    if (round >= 5) {
      // About one row in ten missing, another each time.
      rows.clear();
      for (const std::string& key : block) {
        if (random() % 10 != 0) rows.push_back(key);
      }
    } else {
      rows = block;
    }
    const InstanceLookup::IfMissing ifMissing = round % 2 == 0
                                                    ? InstanceLookup::IfMissing::kAdd
                                                    : InstanceLookup::IfMissing::kLeave;
    lookup.BeginBlock();
    for (const std::string& key : rows) {
      const std::int32_t before = category.instanceCount();
      const FoundInstance row = lookup.FindInstanceOfRow(key, ifMissing);
      TtpInstance* const found = row.instance;
      if (found != nullptr) {
        ASSERT_EQ(&category.instances[static_cast<std::size_t>(row.index)], found)
            << key;
      }
      TtpInstance* const expected = lookup.FindInstance(key);
      if (ifMissing == InstanceLookup::IfMissing::kLeave && expected == nullptr) {
        EXPECT_EQ(found, nullptr) << key;
        continue;
      }
      ASSERT_NE(expected, nullptr) << key;
      EXPECT_EQ(found, expected) << key;
      EXPECT_EQ(found->key, key);
      EXPECT_LE(category.instanceCount(), before + 1);
    }
  }
  EXPECT_EQ(category.instanceCount(), static_cast<std::int32_t>(keys.size()));
}

// The expected row is known by its key's length and first bytes: a key of the same
// length that differs in any one byte (also past the eighth) at that place
// is another instance.
TEST(InstanceLookupTest, ExpectedRowTellsKeysThatDifferInOneByte) {
  for (std::size_t length = 1; length <= 12; ++length) {
    const std::string base = std::string("ABCDEFGHIJKL").substr(0, length);
    for (std::size_t at = 0; at < length; ++at) {
      std::string other = base;
      other[at] = 'z';
      TtpCategory category;
      InstanceLookup lookup(category);
      lookup.BeginBlock();
      ASSERT_NE(lookup.FindInstanceOfRow(base, InstanceLookup::IfMissing::kAdd).instance, nullptr);
      lookup.BeginBlock();
      TtpInstance* const second = lookup.FindInstanceOfRow(other, InstanceLookup::IfMissing::kAdd).instance;
      ASSERT_NE(second, nullptr);
      EXPECT_EQ(second->key, other) << "length " << length << ", byte " << at;
      EXPECT_EQ(category.instanceCount(), 2);
      lookup.BeginBlock();
      TtpInstance* const again = lookup.FindInstanceOfRow(base, InstanceLookup::IfMissing::kLeave).instance;
      ASSERT_NE(again, nullptr);
      EXPECT_EQ(again->key, base) << "length " << length << ", byte " << at;
    }
  }
}

TEST(InstanceLookupTest, FindOrAddAddsOnlyUnknownKeys) {
  TtpCategory category;
  AddMetrics(category, 2);
  InstanceLookup lookup(category);
  TtpInstance& a = lookup.FindOrAddInstance("A");
  TtpInstance& b = lookup.FindOrAddInstance("B");
  a.total[1] = 5.0;
  EXPECT_EQ(&lookup.FindOrAddInstance("B"), &b);
  EXPECT_EQ(&lookup.FindOrAddInstance("A"), &a);
  EXPECT_EQ(category.instanceCount(), 2);
  // After A, B is tried first; a new key goes to the end, all zero.
  TtpInstance& c = lookup.FindOrAddInstance("AB");
  EXPECT_EQ(category.instanceCount(), 3);
  EXPECT_EQ(&category.instances[2], &c);
  EXPECT_EQ(c.key, "AB");
  for (int j = 0; j < 2; ++j) {
    EXPECT_EQ(c.previousRaw[j], 0);
    EXPECT_EQ(c.current[j], 0.0);
    EXPECT_EQ(c.total[j], 0.0);
  }
  EXPECT_EQ(a.total[1], 5.0);  // earlier instances stay where they were
  EXPECT_EQ(&lookup.FindOrAddInstance("A"), &a);
}

}  // namespace
}  // namespace convert

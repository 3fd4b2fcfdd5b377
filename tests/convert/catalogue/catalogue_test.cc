#include "convert/catalogue/catalogue.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace convert {
namespace {

// Instances share the category's chunks of array memory: across many
// chunks, for an odd number of metrics (whose arrays do not fill a
// multiple of eight bytes), every instance's four arrays start zeroed,
// are aligned, and overlap no other instance's.
TEST(CatalogueTest, InstanceArraysAreZeroAlignedAndApart) {
  for (const int metrics : {1, 3, 40, 300}) {
    TtpCategory category;
    for (int m = 0; m < metrics; ++m) category.metrics.emplace_back();
    const int count = 3000;
    for (int i = 0; i < count; ++i) {
      TtpInstance& instance = AddInstance(category, std::to_string(i));
      for (int m = 0; m < metrics; ++m) {
        ASSERT_EQ(instance.previousRaw[m], 0);
        ASSERT_EQ(instance.current[m], 0.0);
        ASSERT_EQ(instance.total[m], 0.0);
        ASSERT_EQ(instance.rankNext[m], 0);
      }
      ASSERT_EQ(reinterpret_cast<std::uintptr_t>(instance.previousRaw) % 8, 0u);
      // Each element marked with its owner, to be checked once all exist.
      for (int m = 0; m < metrics; ++m) {
        instance.previousRaw[m] = i;
        instance.current[m] = i;
        instance.total[m] = -i;
        instance.rankNext[m] = i;
      }
    }
    ASSERT_EQ(category.instanceCount(), count);
    for (int i = 0; i < count; ++i) {
      const TtpInstance& instance = category.instances[static_cast<std::size_t>(i)];
      EXPECT_EQ(instance.key, std::to_string(i));
      for (int m = 0; m < metrics; ++m) {
        ASSERT_EQ(instance.previousRaw[m], i) << metrics << " metrics, instance " << i;
        ASSERT_EQ(instance.current[m], i);
        ASSERT_EQ(instance.total[m], -i);
        ASSERT_EQ(instance.rankNext[m], i);
      }
    }
  }
}

}  // namespace
}  // namespace convert

#include "convert/catalogue/zeroed_memory.h"

#include <gtest/gtest.h>

#include <memory>

namespace convert {
namespace {

TEST(ZeroedMemoryTest, AllocZeroedIsZeroFilled) {
  std::unique_ptr<void, FreeDeleter> block(AllocZeroed(4096));
  const unsigned char* bytes = static_cast<const unsigned char*>(block.get());
  for (int i = 0; i < 4096; ++i) ASSERT_EQ(bytes[i], 0) << i;
}

TEST(ZeroedMemoryDeathTest, AllocZeroedEndsProcessWithStatusZero) {
  // A size no allocator can satisfy.
  EXPECT_EXIT(
      {
        AllocZeroed(static_cast<std::size_t>(1) << 62);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace convert

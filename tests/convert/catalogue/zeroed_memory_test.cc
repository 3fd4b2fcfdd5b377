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

TEST(ZeroedMemoryTest, AllocZeroedThrowsTheSizeItCouldNotHave) {
  // A size no allocator can satisfy: the failure carries it to
  // ProcessEMCttp, which returns it with kMemoryExhausted.
  const std::size_t size = static_cast<std::size_t>(1) << 62;
  try {
    std::unique_ptr<void, FreeDeleter> block(AllocZeroed(size));
    ADD_FAILURE() << "a block of 2^62 bytes was handed out";
  } catch (const MemoryExhausted& failure) {
    EXPECT_EQ(failure.size(), size);
  }
}

}  // namespace
}  // namespace convert

// The processors a conversion sizes its pool by: the process's affinity,
// not the machine's count.
#include "platform/processors.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <bit>

#include "convert/work/work_pool.h"

namespace platform {
namespace {

TEST(ProcessorsWinTest, FollowTheProcessAffinity) {
  DWORD_PTR process = 0;
  DWORD_PTR system = 0;
  ASSERT_TRUE(GetProcessAffinityMask(GetCurrentProcess(), &process, &system));
  ASSERT_NE(process, 0u);
  EXPECT_GE(UsableProcessors(), std::popcount(static_cast<unsigned long long>(process)));

  // The lowest processor alone: the conversion would run without a pool.
  const DWORD_PTR lowest = process & (~process + 1);
  ASSERT_TRUE(SetProcessAffinityMask(GetCurrentProcess(), lowest));
  const int one = UsableProcessors();
  const int poolThreads = convert::WorkPool::DefaultThreads();
  ASSERT_TRUE(SetProcessAffinityMask(GetCurrentProcess(), process));
  EXPECT_EQ(one, 1);
  EXPECT_EQ(poolThreads, 0);
}

}  // namespace
}  // namespace platform

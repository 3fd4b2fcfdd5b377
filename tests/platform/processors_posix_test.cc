// The processors a conversion sizes its pool by: the affinity the process
// was started with, not the machine's count.
#include "platform/processors.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <thread>

#include "convert/work/work_pool.h"

namespace platform {
namespace {

// Holds the calling thread to the first `wanted` processors it may run on
// now; returns how many it was held to.
int HoldToFirst(int wanted) {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) return 0;
  cpu_set_t held;
  CPU_ZERO(&held);
  int count = 0;
  for (int cpu = 0; cpu < CPU_SETSIZE && count < wanted; ++cpu) {
    if (CPU_ISSET(cpu, &allowed)) {
      CPU_SET(cpu, &held);
      ++count;
    }
  }
  return sched_setaffinity(0, sizeof held, &held) == 0 ? count : 0;
}

TEST(ProcessorsPosixTest, FollowTheAffinityNotTheMachine) {
  const int all = UsableProcessors();
  ASSERT_GE(all, 1);
  EXPECT_LE(all, static_cast<int>(std::thread::hardware_concurrency()));

  // On Linux a thread's affinity is its own: a thread of the test holds
  // itself to fewer processors and leaves the others' alone.
  for (const int wanted : {1, 2}) {
    int held = 0;
    int seen = -1;
    int poolThreads = -1;
    std::thread narrowed([&] {
      held = HoldToFirst(wanted);
      seen = UsableProcessors();
      poolThreads = convert::WorkPool::DefaultThreads();
    });
    narrowed.join();
    ASSERT_GT(held, 0) << "affinity could not be set";
    EXPECT_EQ(seen, held);
    // One processor: the conversion runs alone; two: one thread beside it.
    EXPECT_EQ(poolThreads, held - 1);
  }
  EXPECT_EQ(UsableProcessors(), all);
}

}  // namespace
}  // namespace platform

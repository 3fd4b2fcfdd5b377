#include "convert/work/work_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace convert {
namespace {

using Clock = std::chrono::steady_clock;

// Waits, without running the pool's tasks, until `done` or until a
// deadline far beyond any wake-up; false at the deadline.
template <typename Done>
bool AwaitOutside(Done&& done) {
  const Clock::time_point deadline = Clock::now() + std::chrono::seconds(20);
  while (!done()) {
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(50));
  }
  return true;
}

// A burst of tasks, each held until every one of them runs: a pool that
// woke fewer threads than the burst needs (a wake-up lost in the hand-on
// from thread to thread) would hold them until the deadline. The owner
// runs none of them, so only the pool's threads can get them all going.
TEST(WorkPoolTest, ABurstOfTasksWakesEveryThread) {
  constexpr int kThreads = 4;
  WorkPool pool(kThreads);
  for (int burst = 0; burst < 300; ++burst) {
    std::atomic<int> running{0};
    std::atomic<int> finished{0};
    std::atomic<bool> allMet{true};
    // Bursts of every size up to the threads, from idle and from busy
    // pools alike.
    const int tasks = 1 + burst % kThreads;
    for (int t = 0; t < tasks; ++t) {
      pool.Submit([&] {
        ++running;
        if (!AwaitOutside([&] { return running.load() == tasks; })) allMet = false;
        ++finished;
      });
    }
    ASSERT_TRUE(AwaitOutside([&] { return finished.load() == tasks; }))
        << "burst " << burst << ": " << finished.load() << " of " << tasks
        << " tasks ended";
    ASSERT_TRUE(allMet.load()) << "burst " << burst;
  }
}

// Without threads the owner runs every task, in the order queued, while it
// waits; a task put first runs before those queued earlier.
TEST(WorkPoolTest, WithoutThreadsTheOwnerRunsTheTasksInOrder) {
  WorkPool pool(0);
  std::vector<int> order;
  for (int i = 1; i <= 3; ++i) pool.Submit([&order, i] { order.push_back(i); });
  pool.Submit([&order] { order.push_back(0); }, WorkPool::Order::kFirst);
  pool.WaitUntil([&] { return order.size() == 4; });
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3}));
  EXPECT_FALSE(pool.RunOne());
}

}  // namespace
}  // namespace convert

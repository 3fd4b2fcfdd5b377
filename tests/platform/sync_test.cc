// The lock and condition variable the engine's threads share: what the
// pool's hand-overs rely on, on whichever implementation this build has.
#include "platform/sync.h"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>

namespace platform {
namespace {

TEST(SyncTest, MutexExcludesAndTryLockFailsWhileHeld) {
  Mutex mutex;
  long counter = 0;
  {
    std::unique_lock<Mutex> held(mutex);
    std::thread other([&] { EXPECT_FALSE(mutex.try_lock()); });
    other.join();
  }
  ASSERT_TRUE(mutex.try_lock());
  mutex.unlock();

  // Unsynchronised increments would lose some of these.
  constexpr long kEach = 200000;
  const auto add = [&] {
    for (long i = 0; i < kEach; ++i) {
      std::lock_guard<Mutex> lock(mutex);
      ++counter;
    }
  };
  std::thread first(add);
  std::thread second(add);
  first.join();
  second.join();
  EXPECT_EQ(counter, 2 * kEach);
}

// Two threads hand a turn back and forth, each waiting for its own: a
// wake-up lost, or a wait that returned without the lock, hangs the test
// or breaks the count.
TEST(SyncTest, ConditionVariableHandsTurnsBackAndForth) {
  Mutex mutex;
  ConditionVariable changed;
  constexpr int kTurns = 20000;
  int turn = 0;  // even: the first thread's, odd: the second's
  int seenByFirst = 0;
  int seenBySecond = 0;
  const auto play = [&](int parity, int* seen) {
    for (;;) {
      std::unique_lock<Mutex> lock(mutex);
      changed.wait(lock, [&] { return turn >= kTurns || turn % 2 == parity; });
      if (turn >= kTurns) return;
      ++*seen;
      ++turn;
      lock.unlock();
      changed.notify_all();
    }
  };
  std::thread first(play, 0, &seenByFirst);
  std::thread second(play, 1, &seenBySecond);
  first.join();
  second.join();
  EXPECT_EQ(turn, kTurns);
  EXPECT_EQ(seenByFirst, kTurns / 2);
  EXPECT_EQ(seenBySecond, kTurns / 2);
}

TEST(SyncTest, NotifyOneWakesAWaiter) {
  Mutex mutex;
  ConditionVariable ready;
  bool go = false;
  bool woke = false;
  std::thread waiter([&] {
    std::unique_lock<Mutex> lock(mutex);
    ready.wait(lock, [&] { return go; });
    woke = true;
  });
  {
    std::lock_guard<Mutex> lock(mutex);
    go = true;
  }
  ready.notify_one();
  waiter.join();
  EXPECT_TRUE(woke);
}

}  // namespace
}  // namespace platform

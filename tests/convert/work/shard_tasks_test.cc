#include "convert/work/shard_tasks.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <mutex>
#include <new>
#include <random>
#include <stdexcept>
#include <thread>
#include <vector>

#include "convert/work/work_pool.h"
#include "platform/sync.h"

namespace convert {
namespace {

constexpr std::size_t kShards = 4;
constexpr std::size_t kDepth = 3;

struct Chunk {
  int id = 0;
  std::vector<bool> forShard = std::vector<bool>(kShards, false);
  int pending = 0;  // under the mutex
  bool throws = false;
};

// A stage as the interval records and the check's walk use ShardTasks:
// chunks sealed in turn, at most kDepth in flight, each shard's share of a
// chunk worked through by a task.
struct Stage {
  explicit Stage(int threads)
      : pool(threads),
        tasks(pool, mutex, kShards, kDepth,
              {[this](Chunk& chunk, std::size_t shard) { Work(chunk, shard); },
               [this](Chunk& chunk, std::size_t, std::exception_ptr failure) {
                 if (failure != nullptr) ++failures;
                 ++ended;
                 return --chunk.pending == 0;
               },
               [this] { ++completed; }}) {}

  ~Stage() {
    pool.WaitUntil([this] {
      std::lock_guard<platform::Mutex> lock(mutex);
      return tasks.Idle();
    });
  }

  void Work(Chunk& chunk, std::size_t shard) {
    // No two tasks of a shard at once, and its chunks in queued order.
    EXPECT_FALSE(running[shard].exchange(true)) << "shard " << shard;
    met[shard].push_back(chunk.id);
    running[shard] = false;
    if (chunk.throws) throw std::runtime_error("work failed");
  }

  void Seal(Chunk& chunk) {
    std::vector<std::size_t> start;
    {
      std::lock_guard<platform::Mutex> lock(mutex);
      for (std::size_t shard = 0; shard < kShards; ++shard) {
        if (!chunk.forShard[shard]) continue;
        ++chunk.pending;
        queued[shard].push_back(chunk.id);
        if (tasks.Enqueue(shard, &chunk)) start.push_back(shard);
      }
    }
    for (const std::size_t shard : start) tasks.Start(shard);
  }

  void WaitFor(const Chunk& chunk) {
    pool.WaitUntil([&] {
      std::lock_guard<platform::Mutex> lock(mutex);
      return chunk.pending == 0;
    });
  }

  WorkPool pool;
  platform::Mutex mutex;
  std::atomic<bool> running[kShards] = {};
  std::vector<int> met[kShards];     // a shard's task only
  std::vector<int> queued[kShards];  // the sealing thread only
  int failures = 0;                  // under the mutex
  int ended = 0;                     // under the mutex
  std::atomic<int> completed = 0;
  ShardTasks<Chunk> tasks;
};

// Every shard's share of every chunk is worked through once, in the order
// the chunks were queued for that shard, one task of a shard at a time,
// whatever the number of threads; a failure reaches `ended` and the work
// goes on; `after` follows the last share of each chunk.
TEST(ShardTasksTest, EachShardMeetsItsChunksInOrderOnce) {
  for (const int threads : {0, 1, 3, 7}) {
    Stage stage(threads);
    std::mt19937 random(static_cast<unsigned>(threads) + 11);
    Chunk ring[kDepth];
    int chunks = 0;
    int throwing = 0;
    for (int id = 0; id < 300; ++id) {
      Chunk& chunk = ring[id % kDepth];
      stage.WaitFor(chunk);  // its earlier use is done with it
      chunk.id = id;
      chunk.throws = id % 37 == 5;
      bool any = false;
      for (std::size_t shard = 0; shard < kShards; ++shard) {
        chunk.forShard[shard] = random() % 3 != 0;
        any = any || chunk.forShard[shard];
      }
      if (!any) chunk.forShard[id % kShards] = true;
      for (std::size_t shard = 0; shard < kShards; ++shard) {
        throwing += chunk.throws && chunk.forShard[shard];
      }
      ++chunks;
      stage.Seal(chunk);
      // Alone, the sealing thread works the chunk through itself.
      if (threads == 0) {
        while (stage.pool.RunOne()) {
        }
      }
    }
    for (const Chunk& chunk : ring) stage.WaitFor(chunk);
    // A chunk's `after` may still run once its last share has ended: the
    // tasks are idle only once it is done.
    stage.pool.WaitUntil([&] {
      std::lock_guard<platform::Mutex> lock(stage.mutex);
      return stage.tasks.Idle();
    });
    std::lock_guard<platform::Mutex> lock(stage.mutex);
    int shares = 0;
    for (std::size_t shard = 0; shard < kShards; ++shard) {
      EXPECT_EQ(stage.met[shard], stage.queued[shard]) << threads << " threads, shard " << shard;
      shares += static_cast<int>(stage.queued[shard].size());
    }
    EXPECT_EQ(stage.ended, shares) << threads << " threads";
    EXPECT_EQ(stage.failures, throwing) << threads << " threads";
    EXPECT_EQ(stage.completed, chunks) << threads << " threads";
  }
}

// Stop begins no queued chunk: each is handed back once, the share under
// way ends, and the tasks go idle.
TEST(ShardTasksTest, StopDropsTheChunksNotBegun) {
  Stage stage(1);
  platform::Mutex gate;
  platform::ConditionVariable opened;
  bool open = false;
  std::atomic<bool> holding = false;
  Chunk blocker;
  blocker.id = -1;
  blocker.forShard[0] = true;
  // The first chunk holds the one thread until the gate opens, so that
  // the chunks after it are still queued when Stop comes.
  ShardTasks<Chunk> tasks(
      stage.pool, stage.mutex, kShards, kDepth,
      {[&](Chunk& chunk, std::size_t) {
         if (chunk.id != -1) return;
         holding = true;
         std::unique_lock<platform::Mutex> lock(gate);
         opened.wait(lock, [&] { return open; });
       },
       [](Chunk& chunk, std::size_t, std::exception_ptr) { return --chunk.pending == 0; },
       nullptr});
  Chunk later[2];
  std::vector<std::size_t> start;
  {
    std::lock_guard<platform::Mutex> lock(stage.mutex);
    ++blocker.pending;
    if (tasks.Enqueue(0, &blocker)) start.push_back(0);
    for (Chunk& chunk : later) {
      for (std::size_t shard = 0; shard < 2; ++shard) {
        ++chunk.pending;
        if (tasks.Enqueue(shard, &chunk)) start.push_back(shard);
      }
    }
  }
  ASSERT_EQ(start, (std::vector<std::size_t>{0, 1}));
  tasks.Start(0);
  while (!holding) std::this_thread::yield();
  int dropped = 0;
  {
    std::lock_guard<platform::Mutex> lock(stage.mutex);
    tasks.Stop([&](Chunk& chunk, std::size_t) {
      --chunk.pending;
      ++dropped;
    });
    EXPECT_FALSE(tasks.Idle());
  }
  // Shard 1's task, still queued, finds nothing to do.
  tasks.Start(1);
  {
    std::lock_guard<platform::Mutex> lock(gate);
    open = true;
  }
  opened.notify_all();
  stage.pool.WaitUntil([&] {
    std::lock_guard<platform::Mutex> lock(stage.mutex);
    return tasks.Idle();
  });
  std::lock_guard<platform::Mutex> lock(stage.mutex);
  EXPECT_EQ(dropped, 4);
  EXPECT_EQ(blocker.pending, 0);
  EXPECT_EQ(later[0].pending, 0);
  EXPECT_EQ(later[1].pending, 0);
}

// A chunk's `after` (the interval records write the chunk there) holds up
// none of the shard's later chunks: while it runs, the next chunk's share
// of the same shard is worked through on another thread, and the tasks are
// not idle until it is done.
TEST(ShardTasksTest, AfterHoldsUpNoLaterChunkOfItsShard) {
  WorkPool pool(2);
  platform::Mutex mutex;
  platform::Mutex gate;
  platform::ConditionVariable changed;
  bool secondMet = false;        // under gate
  bool metDuringAfter = false;   // under gate
  Chunk chunks[2];
  ShardTasks<Chunk> tasks(
      pool, mutex, kShards, kDepth,
      {[&](Chunk& chunk, std::size_t) {
         if (chunk.id != 1) return;
         {
           std::lock_guard<platform::Mutex> lock(gate);
           secondMet = true;
         }
         changed.notify_all();
       },
       [](Chunk& chunk, std::size_t, std::exception_ptr) { return --chunk.pending == 0 && chunk.id == 0; },
       [&] {
         // Waits for the second chunk's share, with a deadline so that a
         // shard held up by this hook fails the test instead of hanging it.
         std::unique_lock<platform::Mutex> lock(gate);
         const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
         while (!secondMet && std::chrono::steady_clock::now() < deadline) {
           lock.unlock();
           std::this_thread::sleep_for(std::chrono::milliseconds(1));
           lock.lock();
         }
         metDuringAfter = secondMet;
       }});
  std::vector<std::size_t> start;
  {
    std::lock_guard<platform::Mutex> lock(mutex);
    for (int id = 0; id < 2; ++id) {
      chunks[id].id = id;
      ++chunks[id].pending;
      if (tasks.Enqueue(0, &chunks[id])) start.push_back(0);
    }
  }
  ASSERT_EQ(start, (std::vector<std::size_t>{0}));
  tasks.Start(0);
  pool.WaitUntil([&] {
    std::lock_guard<platform::Mutex> lock(mutex);
    return tasks.Idle();
  });
  std::lock_guard<platform::Mutex> lock(gate);
  EXPECT_TRUE(metDuringAfter);
  std::lock_guard<platform::Mutex> stageLock(mutex);
  EXPECT_EQ(chunks[0].pending, 0);
  EXPECT_EQ(chunks[1].pending, 0);
}

}  // namespace
}  // namespace convert

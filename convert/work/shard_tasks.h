// The work of a stage divided by shard, in chunks: each shard owns a share
// of the instances, and the chunks of rows the reading thread hands over
// are worked through one task per shard and chunk, a shard's chunks in the
// order they were queued. So no two threads ever touch one instance, the
// rows of an instance are met in their order, and a chunk waits for no
// other chunk beyond its own shard's.
//
// One chunk a task: a thread that runs queued tasks while it waits (the
// reading thread, for its next block) is held up by one chunk's share at
// most, not by every chunk queued for the shard. A shard's next chunk is
// queued as a task of its own once the one before has ended.
//
// What a task threw is handed to `ended`, on the thread that ran it, for
// the owner to throw again in the order of the work; no exception leaves a
// task. A task that cannot be queued for want of memory is run on the
// thread that queues it.
//
// Thread safety: the queues, the busy flags and the stop flag are guarded
// by the owner's mutex, given to the constructor, which also guards what
// `ended` touches: Enqueue, Stop and Idle expect it held by the caller;
// Start, and the hooks `work` and `after`, run without it. The owner must
// wait until Idle before this goes.
#ifndef VELM_CONVERT_WORK_SHARD_TASKS_H_
#define VELM_CONVERT_WORK_SHARD_TASKS_H_

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

#include "convert/work/work_pool.h"
#include "platform/sync.h"

namespace convert {

// Shards for `threads` threads besides the reading one: a few per thread,
// so that a thread done early finds another shard's work; a power of two,
// so that a row's shard is a mask, not a division. 1 without threads.
inline std::size_t ShardCountFor(int threads) {
  if (threads <= 0) return 1;
  return std::bit_ceil(2 * static_cast<std::size_t>(threads) + 2);
}

// The row text a chunk gathers before it is sealed, for `shards` shards:
// 256 KiB, or 32 KiB a shard once there are more than eight. Each shard's
// share of a chunk is one task, so with many processors a fixed chunk
// would be cut into tasks of a few dozen rows, each costing a wake-up and
// the pool's lock as much as its rows: on 15 processors, chunks of 256 KiB
// in 32 shards made a day of 1440 files 2.3 times slower than chunks of
// 1 MiB. With few shards the chunk stays small, so that the last chunks
// of a small day leave little to wait for.
inline std::size_t ChunkBytesFor(std::size_t shards) {
  constexpr std::size_t kLeast = 256 * 1024;
  constexpr std::size_t kPerShard = 32 * 1024;
  return shards * kPerShard > kLeast ? shards * kPerShard : kLeast;
}

// ChunkBytesFor, for chunks whose records are written to the interval
// file as they are evaluated: no more than 512 KiB until 16 KiB a shard is
// more. On 15 processors, chunks of 1 MiB in 32 shards, three in flight,
// left the file's writing waiting for the oldest chunk's shards on the
// days of large files; six of 512 KiB (as much text in flight) took those
// days 0.83 to 0.94 of their time, the days of 1440 files 0.98 to 1.03.
// (The check's walk, which writes nothing, was slower with them.)
inline std::size_t WrittenChunkBytesFor(std::size_t shards) {
  constexpr std::size_t kCapped = 512 * 1024;
  return std::min(ChunkBytesFor(shards), std::max(kCapped, shards * 16 * 1024));
}

// The rows that seal a chunk of `bytes` of text however short they are:
// one per 32 bytes.
inline std::size_t ChunkRowsFor(std::size_t bytes) { return bytes / 32; }

template <typename Chunk>
class ShardTasks {
 public:
  struct Hooks {
    // Works through `shard`'s share of `chunk`, on any thread, under no
    // lock. What it throws goes to `ended`.
    std::function<void(Chunk& chunk, std::size_t shard)> work;
    // `shard`'s share of `chunk` has ended, with `failure` (what `work`
    // threw; null when nothing). Called under the mutex; must not throw.
    // True asks for `after`.
    std::function<bool(Chunk& chunk, std::size_t shard, std::exception_ptr failure)> ended;
    // Run after an `ended` that returned true, under no lock (may be
    // empty); must not throw.
    std::function<void()> after;
  };

  // `shardCount` shards, each with room for `depth` queued chunks: a chunk
  // is queued at most once per shard, and no more than `depth` chunks are
  // in flight at once, so queuing never allocates. `pool` and `mutex` must
  // outlive this.
  ShardTasks(WorkPool& pool, platform::Mutex& mutex, std::size_t shardCount,
             std::size_t depth, Hooks hooks)
      : pool_(pool),
        mutex_(mutex),
        depth_(depth),
        hooks_(std::move(hooks)),
        queues_(shardCount, Queue{std::vector<Chunk*>(depth, nullptr)}),
        busy_(shardCount, 0) {}
  ShardTasks(const ShardTasks&) = delete;
  ShardTasks& operator=(const ShardTasks&) = delete;

  std::size_t shard_count() const { return queues_.size(); }

  // Queues `chunk` for `shard`; the mutex must be held. True when the
  // shard had no task: the caller then Starts it once the mutex is
  // released (Start takes locks of the pool's).
  bool Enqueue(std::size_t shard, Chunk* chunk) {
    Queue& queue = queues_[shard];
    queue.ring[(queue.first + queue.count++) % depth_] = chunk;
    if (busy_[shard] != 0) return false;
    busy_[shard] = 1;
    return true;
  }

  // Submits the task of a shard Enqueue found idle; the mutex must not be
  // held. With no room to queue the task, the shard's chunks are worked
  // through here, now.
  void Start(std::size_t shard) {
    try {
      pool_.Submit([this, shard] { Run(shard); });
    } catch (const std::bad_alloc&) {
      Run(shard);
    }
  }

  // From now on no chunk is begun; the mutex must be held. Each chunk
  // still queued is handed to `dropped` (with its shard) and forgotten;
  // the tasks under way end with the chunk they hold.
  template <typename Dropped>
  void Stop(Dropped&& dropped) {
    stopping_ = true;
    for (std::size_t shard = 0; shard < queues_.size(); ++shard) {
      Queue& queue = queues_[shard];
      for (; queue.count != 0; --queue.count) {
        dropped(*queue.ring[queue.first], shard);
        queue.first = (queue.first + 1) % depth_;
      }
    }
  }

  // True when no task runs or is queued; the mutex must be held.
  bool Idle() const {
    if (afters_ != 0) return false;
    for (const std::uint8_t busy : busy_) {
      if (busy != 0) return false;
    }
    return true;
  }

 private:
  struct Queue {
    std::vector<Chunk*> ring;  // depth_ entries
    std::size_t first = 0;
    std::size_t count = 0;
  };

  void Run(std::size_t shard) {
    Chunk* chunk = nullptr;
    {
      std::lock_guard<platform::Mutex> lock(mutex_);
      Queue& queue = queues_[shard];
      if (queue.count == 0 || stopping_) {
        busy_[shard] = 0;
        return;
      }
      chunk = queue.ring[queue.first];
      queue.first = (queue.first + 1) % depth_;
      --queue.count;
    }
    std::exception_ptr failure = CatchFailure([&] { hooks_.work(*chunk, shard); });
    bool after = false;
    bool more = false;
    {
      std::lock_guard<platform::Mutex> lock(mutex_);
      after = hooks_.ended(*chunk, shard, std::move(failure)) && hooks_.after;
      more = MoreFor(shard);
      // Counted until `after` is done, so that an owner waiting for Idle
      // does not go while it runs.
      if (after) ++afters_;
    }
    // The shard's next chunk goes to another thread before `after` runs
    // here: `after` writes what the chunks made (a tenth of a millisecond
    // and more), and every later chunk would otherwise wait for it in this
    // shard.
    if (more) Start(shard);
    if (after) {
      hooks_.after();
      std::lock_guard<platform::Mutex> lock(mutex_);
      --afters_;
    }
  }

  // Whether `shard` has a chunk to begin; if not, it is idle from now on.
  // The mutex must be held. While it has one, it stays busy until the task
  // for it runs.
  bool MoreFor(std::size_t shard) {
    const bool more = queues_[shard].count != 0 && !stopping_;
    if (!more) busy_[shard] = 0;
    return more;
  }

  WorkPool& pool_;
  platform::Mutex& mutex_;
  const std::size_t depth_;
  const Hooks hooks_;
  // Guarded by mutex_.
  std::vector<Queue> queues_;
  std::vector<std::uint8_t> busy_;  // a task runs or is queued
  std::size_t afters_ = 0;          // `after` hooks running
  bool stopping_ = false;
};

}  // namespace convert

#endif  // VELM_CONVERT_WORK_SHARD_TASKS_H_

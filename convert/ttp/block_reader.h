// The blocks of a file being read, each in a buffer of its own, read either
// when they are asked for or, with a WorkPool, up to four blocks ahead by
// tasks of the pool.
//
// Reading ahead lets the kernel's copy of the next blocks run on another
// processor while the current one is being worked through: the thread that
// asks for a block finds it read already. Two blocks ahead, rather than
// one, leave a block's time for the task's wake-up and the kernel's copy,
// which together take about as long as the reading of a block. Where it
// pays (platform::ReadingAtPlacesPays: POSIX), each block is read at its
// own place in the file (platform::ReadAt), so that several tasks can read
// the blocks ahead at once: one processor copying a day of large files out
// of the system's cache copies no faster than the reading thread works
// through them. Elsewhere one task at a time reads them in order. Blocks are handed over by exchanging
// buffers, never copied.
//
// The file to be read next can be opened and its first block read ahead
// too (Prefetch), while the current file is read: on a day of small files,
// whose every block is a first block, the kernel's copy and the opening
// would otherwise always fall to the thread that asks for the block.
//
// Thread safety: the public members are called by one thread, the reader's
// owner. The read-ahead tasks read the source (file_, memory_ and the
// other members set at its start, which nobody changes meanwhile) while
// readers_ is not 0, each at the place it claimed; a prefetch task that
// claimed the prefetch opens and reads the prefetched file until it is
// done. The tasks and the owner meet in free_, ahead_, nextPlace_,
// readers_, sourceEnded_, stopping_ and the prefetch members, under mutex_
// (free_ and nextPlace_ are the owner's alone, and taken without the lock,
// while nothing reads ahead).
#ifndef VELM_CONVERT_TTP_BLOCK_READER_H_
#define VELM_CONVERT_TTP_BLOCK_READER_H_

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "convert/work/work_pool.h"
#include "platform/platform.h"
#include "platform/sync.h"

namespace convert {

class BlockReader {
 public:
  using Buffer = std::unique_ptr<char[]>;

  // Bytes of the file in one block (the last one may be shorter).
  static constexpr std::size_t kBlockSize = std::size_t{1} << 18;
  // For StartMemory: reads of the bytes never fail.
  static constexpr std::size_t kNeverFails = static_cast<std::size_t>(-1);

  // Every buffer handed out holds `frontRoom` bytes for the caller before
  // the block's bytes, which start at buffer + frontRoom.
  explicit BlockReader(std::size_t frontRoom);
  // Stops reading (see Stop) and drops a prefetched block.
  ~BlockReader();
  BlockReader(const BlockReader&) = delete;
  BlockReader& operator=(const BlockReader&) = delete;

  // A buffer of the size every block's buffer has, for a caller that needs
  // one before the first block.
  Buffer NewBuffer() const;

  // From the next Start on, the blocks after the one handed out are read
  // ahead as a task of `pool` (null: every block is read when asked for).
  // The blocks are the same either way. The pool must outlive the reading;
  // set it while nothing is being read.
  // `help` is how the owner helps with the pool's queued tasks while it
  // waits for a block or a prefetch (see WorkPool::Help).
  // `blocksAhead` (1 to kMostAhead) is how many blocks are read ahead of
  // the one handed out at most, and `readersAtOnce` (1 to blocksAhead) how
  // many tasks read them at once at most (one where a file cannot be read
  // at places of its own, or that does not pay: platform::CanReadAt,
  // platform::ReadingAtPlacesPays).
  void SetReadAhead(WorkPool* pool, WorkPool::Help help = WorkPool::Help::kWhenQueued,
                    std::size_t blocksAhead = 2, std::size_t readersAtOnce = 1) {
    pool_ = pool;
    help_ = help;
    blocksAhead_ = blocksAhead < 1 ? 1 : blocksAhead > kMostAhead ? kMostAhead : blocksAhead;
    readersAtOnce_ = readersAtOnce < 1                ? 1
                     : readersAtOnce > blocksAhead_ ? blocksAhead_
                                                    : readersAtOnce;
  }
  bool reads_ahead() const { return pool_ != nullptr; }

  // Starts reading `file` from its start (a stream that is not read at
  // places, see SetReadAhead, from where it stands); a reading of an
  // earlier file is stopped first. The file is not owned: it must stay
  // open until Stop (or the destructor) returns. The stream's position is
  // left anywhere. When `file` is the one prefetched,
  // its first block is the one read then; a block prefetched from another
  // file is dropped (that file then stands past its first block: it is
  // not to be read again).
  void Start(std::FILE* file);

  // When reading ahead, opens `path` (platform::OpenForReading) and reads
  // its first block as a task of the pool, for the file to be read next;
  // `opened`, when not null, is taken as that file already opened (tests).
  // The reading to come takes the file with TakePrefetchedFile and starts
  // it (Start); when no thread has taken the task up by then, that thread
  // opens and reads it itself. Without a pool, does nothing (`opened` is
  // closed). A prefetch not taken is dropped first.
  void Prefetch(std::string_view path, platform::FilePtr opened = nullptr);

  // The file of the prefetch under way, once opened (this thread opens it
  // when no task has), for a Start with it to take its first block; null,
  // with the prefetch dropped, when the path did not open or nothing is
  // prefetched. Throws what opening it threw (memory running out).
  platform::FilePtr TakePrefetchedFile();

  // Drops the file and block prefetched and not taken (waiting for the
  // task under way to end).
  void DropPrefetch();

  // Whether a prefetch is under way or waiting to be taken.
  bool prefetching() const { return prefetching_; }

  // Starts reading `bytes` as if they were a file's, in blocks of
  // `blockSize` bytes (1 to kBlockSize; a value outside is taken as the
  // nearest end), so that a caller can be tried on any placement of block
  // ends without a file (fuzzing, tests). With `failAfter` up to
  // bytes.size(), the read after the first `failAfter` bytes fails as a
  // file's read can (see failed), so that a caller can be tried on a read
  // error at any byte. The bytes are not copied: they must stay unchanged
  // until Stop (or the destructor) returns. A reading of an earlier source
  // is stopped first. Reading ahead works as for a file.
  void StartMemory(std::string_view bytes, std::size_t blockSize,
                   std::size_t failAfter = kNeverFails);

  // Stops reading: no task touches the file after it returns. A block read
  // ahead and not taken is dropped.
  void Stop();

  // Closes `file`, which nothing reads any more: when reading ahead, as a
  // task of the pool, so that the system's closing (under Wine a call to
  // its server) stays off the reading thread; else, or without memory to
  // queue the task, here. A task dropped unrun closes it all the same.
  void CloseSoon(platform::FilePtr file);

  // Takes the next block of the file: stores its buffer in *block (which
  // must be empty) and returns the number of its bytes. Returns 0, leaving
  // *block empty, at the end of the file, after a read error (see failed)
  // and when not started; every later call then returns 0 too. A read that
  // fails after some bytes hands out those bytes first; nothing after the
  // failure is read, even where a new attempt might succeed. Throws
  // std::bad_alloc when memory for the block cannot be had (by the
  // read-ahead task too).
  std::size_t Next(Buffer* block);

  // True once Next has returned 0 because a read of the source failed
  // rather than at its end; false again at the next Start, StartMemory or
  // Stop.
  bool failed() const { return failed_; }

  // Gives back a buffer handed out by NewBuffer or Next (or an empty one),
  // for a later block. Its bytes may be overwritten from now on.
  void GiveBack(Buffer buffer);
  // The buffers made so far (NewBuffer, and a block read when none was
  // free): those given back are kept for reuse, so this is the most that
  // were ever out at once, the memory the reader keeps. Any thread.
  std::size_t buffers_made() const { return buffersMade_.load(std::memory_order_relaxed); }

 private:
  // Sets up the reading of a source just set (file_ or memory_) from its
  // first block (at `place`, past a block taken already), and starts
  // reading ahead when a pool is set.
  void StartSource(std::uint64_t place);
  // Queues tasks that read blocks ahead while there is room for them, up
  // to readersAtOnce_ of them at once, unless the source has ended.
  void KeepReadingAhead();
  // Reads the source's block at `place` into `into` (room for kBlockSize
  // bytes); returns its size. Sets *failed when the read failed after the
  // bytes returned. Several threads may read at once, at other places.
  std::size_t ReadBlockAt(std::uint64_t place, char* into, bool* failed) const;
  // Reads the block of `file` at `place` (from where the stream stands
  // when `file` cannot be read at places: then the blocks must be read in
  // order, one at a time) into `into`, as ReadBlockAt.
  static std::size_t ReadFileBlock(std::FILE* file, bool atPlaces, std::uint64_t place,
                                   char* into, bool* failed);
  // The bytes in a block of the source: fewer only in its last.
  std::size_t SourceBlockSize() const { return file_ != nullptr ? kBlockSize : memoryBlock_; }
  struct Ahead;
  // Whether nothing of the source comes after the block `ahead` read: a
  // failure (of the read, or to get a buffer), or a short block, the end.
  bool EndsSource(const Ahead& ahead) const;
  // Notes a block of `size` bytes handed out that the read found `failed`
  // after: after a failure, and after a short block, nothing more is read
  // (atEnd_, failNext_).
  void NoteBlockEnd(std::size_t size, bool failed);
  // A block read into a free buffer by `read(into, &failed)`, which
  // returns its size: the one routine of the read-ahead and prefetch tasks
  // and of the owner reading a prefetched block itself. A failure to get
  // a buffer is kept in the result, not thrown.
  template <typename Read>
  Ahead ReadInto(Read&& read);
  // Opens prefetchPath_ unless prefetchOpened_ holds the file, and reads
  // its first block into prefetched_ (done), by the thread that claimed
  // the prefetch.
  void OpenAndReadPrefetched();
  // Returns once the prefetched block is read: waits for the task reading
  // it, or reads it on this thread when no task has taken it up yet (with
  // `wanted` false, only makes sure no task will).
  void WaitForPrefetch(bool wanted);
  // A buffer from the free ones, or a new one.
  Buffer TakeFree();

  const std::size_t frontRoom_;
  mutable std::atomic<std::size_t> buffersMade_{0};
  WorkPool* pool_ = nullptr;  // owner only: reads ahead when set
  WorkPool::Help help_ = WorkPool::Help::kWhenQueued;  // owner only
  // The source: set by the owner while no read-ahead task is pending, and
  // read by the tasks (or by the owner on demand).
  std::FILE* file_ = nullptr;
  bool fileAtPlaces_ = false;  // file_ is read at places (ReadAt)
  // The bytes of a memory source (used when file_ is null) that read all
  // right, and the size of its blocks.
  std::string_view memory_;
  std::size_t memoryBlock_ = kBlockSize;
  bool memoryFails_ = false;  // the read after memory_'s last byte fails
  // The place of the next block to read: claimed by a task under mutex_,
  // or taken by the owner when nothing reads ahead.
  std::uint64_t nextPlace_ = 0;
  bool ended_ = false;  // the end or a failure was met (owner only)
  // The source's last block was handed out: the next Next ends it without
  // a read, at the end or (failNext_) at a failure (owner only).
  bool atEnd_ = false;
  bool failNext_ = false;
  bool failed_ = false;  // Next met the end at a failed read (owner only)

  platform::Mutex mutex_;
  std::vector<Buffer> free_;  // guarded by mutex_
  // Blocks read ahead of the one handed out at most (SetReadAhead): with
  // one, the reading thread came to wait for the next block on a quarter
  // of a large day's blocks (the task's wake-up and the kernel's copy take
  // about as long as the reading of a block).
  static constexpr std::size_t kMostAhead = 4;
  // Set by the owner with the pool, while nothing is read; read by the
  // read-ahead tasks.
  std::size_t blocksAhead_ = 2;
  std::size_t readersAtOnce_ = 1;

  struct Ahead {
    Buffer buffer;
    std::size_t size = 0;
    // The read failed after the `size` bytes: nothing comes after them.
    bool failed = false;
    bool done = false;  // read (a claimed entry of ahead_ is not yet)
    // Nothing of the source comes after it: a failure, the end, or a
    // short block.
    bool last = false;
    std::exception_ptr failure;  // no memory for the buffer
  };
  // The blocks claimed for reading ahead and not yet taken, in the order
  // of their places (at most blocksAhead_), guarded by mutex_; a task
  // claims the next place (nextPlace_) and an entry, reads the block
  // without the lock, and fills the entry in (done). Up to readersAtOnce_
  // tasks read (readers_, counted from their submission until they end),
  // while there is room, the source goes on (sourceEnded_: a task read its
  // last block) and Stop has not asked them to end (stopping_).
  // readsAhead_ (owner only): this reading's blocks come from ahead_.
  //
  // A ring of kMostAhead entries, so that a task, which cannot report a
  // failure to allocate, never allocates to hand a block over (a deque's
  // push there took a new node now and then, and a bad_alloc with no
  // memory left ended the process).
  class AheadRing {
   public:
    bool empty() const { return count_ == 0; }
    std::size_t size() const { return count_; }
    Ahead& front() { return items_[first_]; }
    // The entry that push_back returned the number of, until it is popped.
    Ahead& at(std::size_t slot) { return items_[slot]; }
    // Room for one more: size() < kMostAhead. Returns the entry's number.
    std::size_t push_back(Ahead ahead) {
      const std::size_t slot = (first_ + count_) % kMostAhead;
      items_[slot] = std::move(ahead);
      ++count_;
      return slot;
    }
    void pop_front() {
      items_[first_] = Ahead{};
      first_ = (first_ + 1) % kMostAhead;
      --count_;
    }
    // Calls take(ahead) for each entry in order, and leaves none.
    template <typename Take>
    void TakeAll(Take&& take) {
      while (count_ != 0) {
        take(front());
        pop_front();
      }
    }

   private:
    std::array<Ahead, kMostAhead> items_;
    std::size_t first_ = 0;
    std::size_t count_ = 0;
  };
  AheadRing ahead_;
  std::size_t readers_ = 0;
  bool sourceEnded_ = false;
  bool stopping_ = false;
  bool readsAhead_ = false;
  // A prefetch is under way or waiting (owner only), of the file
  // prefetchPath_ (set by the owner before the task is queued, read by the
  // claimer), which prefetchOpened_ holds once opened (guarded by mutex_;
  // until prefetched_ is done only the claimer touches the file), and its
  // first block, prefetched_: guarded by mutex_; there `failed` tells that
  // the read failed, after the bytes in the buffer or before any. The
  // work is done by whichever comes first, the task or the owner when it
  // needs the file (prefetchClaimed_); a task of an earlier generation
  // does nothing. prefetchTasks_ counts the tasks queued or running, which
  // the destructor waits for. prefetchFile_ is the file TakePrefetchedFile
  // handed out, for the Start with it (owner only).
  bool prefetching_ = false;
  std::string prefetchPath_;
  platform::FilePtr prefetchOpened_;
  std::FILE* prefetchFile_ = nullptr;
  Ahead prefetched_;
  bool prefetchClaimed_ = false;
  std::uint64_t prefetchGeneration_ = 0;
  int prefetchTasks_ = 0;
};

}  // namespace convert

#endif  // VELM_CONVERT_TTP_BLOCK_READER_H_

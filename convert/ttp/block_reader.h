// The blocks of a file being read, each in a buffer of its own, read either
// when they are asked for or, with a WorkPool, up to two blocks ahead by a
// task of the pool.
//
// Reading ahead lets the kernel's copy of the next blocks run on another
// processor while the current one is being worked through: the thread that
// asks for a block finds it read already. Two blocks ahead, rather than
// one, leave a block's time for the task's wake-up and the kernel's copy,
// which together take about as long as the reading of a block. Blocks are handed over by
// exchanging buffers, never copied.
//
// The file to be read next can be opened and its first block read ahead
// too (Prefetch), while the current file is read: on a day of small files,
// whose every block is a first block, the kernel's copy and the opening
// would otherwise always fall to the thread that asks for the block.
//
// Thread safety: the public members are called by one thread, the reader's
// owner. A read-ahead task reads the source (file_, memory_, readFailed_)
// while reading_ is set, and the owner does not touch those then; a
// prefetch task that claimed the prefetch opens and reads the prefetched
// file until it is done. The tasks and the owner meet in free_, ahead_,
// reading_, sourceEnded_, stopping_ and the prefetch members, under mutex_
// (free_ is the owner's alone, and taken without the lock, while nothing
// reads ahead).
#ifndef VELM_CONVERT_TTP_BLOCK_READER_H_
#define VELM_CONVERT_TTP_BLOCK_READER_H_

#include <array>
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
  // the one handed out at most.
  void SetReadAhead(WorkPool* pool, WorkPool::Help help = WorkPool::Help::kWhenQueued,
                    std::size_t blocksAhead = 2) {
    pool_ = pool;
    help_ = help;
    blocksAhead_ = blocksAhead < 1 ? 1 : blocksAhead > kMostAhead ? kMostAhead : blocksAhead;
  }
  bool reads_ahead() const { return pool_ != nullptr; }

  // Starts reading `file` from where it stands; a reading of an earlier
  // file is stopped first. The file is not owned: it must stay open until
  // Stop (or the destructor) returns. When `file` is the one prefetched,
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

 private:
  // Starts reading ahead, when a pool is set and the source goes on.
  void ReadAheadNext();
  // Queues a task that reads blocks ahead while there is room for them,
  // unless one is under way or the source has ended.
  void KeepReadingAhead();
  // Reads the source's next block into `into` (room for kBlockSize bytes);
  // returns its size, 0 at the end or after a read error (readFailed_).
  std::size_t ReadBlock(char* into);
  // Reads the next block of `file` into `into` (room for kBlockSize
  // bytes); returns its size. Sets *failed when the read failed (the
  // bytes before the failure are in `into`).
  static std::size_t ReadFileBlock(std::FILE* file, char* into, bool* failed);
  // Notes a block of `size` bytes handed out: a file's short block without
  // a failure is its last (atEnd_).
  void NoteShortBlock(std::size_t size);
  struct Ahead;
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
  WorkPool* pool_ = nullptr;  // owner only: reads ahead when set
  WorkPool::Help help_ = WorkPool::Help::kWhenQueued;  // owner only
  // The source: set by the owner while no read-ahead task is pending, read
  // and advanced by the one that is (or by the owner on demand).
  std::FILE* file_ = nullptr;
  // The bytes not yet handed out of a memory source (used when file_ is
  // null), and the size of its blocks.
  std::string_view memory_;
  std::size_t memoryBlock_ = kBlockSize;
  bool memoryFails_ = false;  // the read after memory_'s last byte fails
  // A read of the source failed: ReadBlock reads nothing more.
  bool readFailed_ = false;
  bool ended_ = false;  // the end or a failure was met (owner only)
  // The file's last block was handed out: the next Next ends it without a
  // read (owner only; see NoteShortBlock).
  bool atEnd_ = false;
  bool failed_ = false;  // Next met the end at a failed read (owner only)

  platform::Mutex mutex_;
  std::vector<Buffer> free_;  // guarded by mutex_
  // Blocks read ahead of the one handed out at most (SetReadAhead): with
  // one, the reading thread came to wait for the next block on a quarter
  // of a large day's blocks (the task's wake-up and the kernel's copy take
  // about as long as the reading of a block).
  static constexpr std::size_t kMostAhead = 4;
  // Set by the owner with the pool, while nothing is read; read by the
  // read-ahead task.
  std::size_t blocksAhead_ = 2;

  struct Ahead {
    Buffer buffer;
    std::size_t size = 0;
    bool failed = false;  // with size 0: the read failed
    bool done = false;
    // Nothing of the source comes after it (read ahead only): a failure,
    // the end, or a file's short block without a failure.
    bool last = false;
    std::exception_ptr failure;  // no memory for the buffer
  };
  // The blocks read ahead and not yet taken, in order (at most
  // kMostAhead), guarded by mutex_. One task at a time reads them
  // (reading_, set from its submission until it ends; only it touches the
  // source meanwhile); it reads while there is room and the source goes
  // on (sourceEnded_: it read the last block) and Stop has not asked it
  // to end (stopping_). readsAhead_ (owner only): this reading's blocks
  // come from ahead_.
  //
  // A ring of kMostAhead entries, so that the task, which cannot report a
  // failure to allocate, never allocates to hand a block over (a deque's
  // push there took a new node now and then, and a bad_alloc with no
  // memory left ended the process).
  class AheadRing {
   public:
    bool empty() const { return count_ == 0; }
    std::size_t size() const { return count_; }
    Ahead& front() { return items_[first_]; }
    // Room for one more: size() < kMostAhead.
    void push_back(Ahead ahead) {
      items_[(first_ + count_) % kMostAhead] = std::move(ahead);
      ++count_;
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
  bool reading_ = false;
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

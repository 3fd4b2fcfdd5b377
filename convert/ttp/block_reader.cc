#include "convert/ttp/block_reader.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <utility>

namespace convert {
namespace {

// With more threads than this, the next file's prefetch goes to the front
// of the pool's queue (see Prefetch).
constexpr int kThreadsForPrefetchFirst = 3;

// Whether `file`'s blocks are read at places of their own, where that can
// be done and pays; otherwise in order.
bool AtPlaces(std::FILE* file) {
  return platform::ReadingAtPlacesPays() && platform::CanReadAt(file);
}

}  // namespace

BlockReader::BlockReader(std::size_t frontRoom) : frontRoom_(frontRoom) {}

BlockReader::~BlockReader() {
  Stop();
  DropPrefetch();
  // A prefetch task that found its read taken or dropped may still be
  // queued: it looks at this reader when it runs.
  if (pool_ != nullptr) {
    pool_->WaitUntil([this] {
      std::lock_guard<platform::Mutex> lock(mutex_);
      return prefetchTasks_ == 0;
    });
  }
}

BlockReader::Buffer BlockReader::NewBuffer() const {
  Buffer buffer(new char[frontRoom_ + kBlockSize]);
  buffersMade_.fetch_add(1, std::memory_order_relaxed);
  return buffer;
}

BlockReader::Buffer BlockReader::TakeFree() {
  // Without reading ahead only the owner touches the free buffers: no lock
  // (a day read in tiny blocks from memory takes and gives one per block).
  std::unique_lock<platform::Mutex> lock(mutex_, std::defer_lock);
  if (pool_ != nullptr) lock.lock();
  if (free_.empty()) return NewBuffer();
  Buffer buffer = std::move(free_.back());
  free_.pop_back();
  return buffer;
}

void BlockReader::Start(std::FILE* file) {
  Stop();
  if (prefetching_ && prefetchFile_ != nullptr && prefetchFile_ == file) {
    // Its first block was read ahead, or is being read: it becomes the
    // block read ahead of this reading, once its task is done with the
    // file.
    WaitForPrefetch(true);
    file_ = file;
    fileAtPlaces_ = AtPlaces(file);
    {
      std::lock_guard<platform::Mutex> lock(mutex_);
      Ahead first = std::move(prefetched_);
      prefetched_ = Ahead{};
      first.last = EndsSource(first);
      sourceEnded_ = first.last;
      ahead_.push_back(std::move(first));
      nextPlace_ = kBlockSize;
    }
    prefetching_ = false;
    prefetchFile_ = nullptr;
    ended_ = false;
    readsAhead_ = true;
    KeepReadingAhead();
    return;
  }
  DropPrefetch();
  file_ = file;
  fileAtPlaces_ = AtPlaces(file);
  ended_ = file == nullptr;
  StartSource(0);
}

void BlockReader::Prefetch(std::string_view path, platform::FilePtr opened) {
  DropPrefetch();
  if (pool_ == nullptr) return;  // `opened` is closed here
  prefetchPath_.assign(path);
  std::uint64_t generation = 0;
  {
    std::lock_guard<platform::Mutex> lock(mutex_);
    generation = ++prefetchGeneration_;
    prefetched_ = Ahead{};
    prefetchOpened_ = std::move(opened);
    prefetchClaimed_ = false;
    ++prefetchTasks_;
  }
  prefetching_ = true;
  WorkPool* const pool = pool_;
  const auto read = [this, pool, generation] {
    // The owner may have opened and read the file itself, or dropped it,
    // before the task came to run: the task then does nothing.
    bool mine = false;
    {
      std::lock_guard<platform::Mutex> lock(mutex_);
      mine = generation == prefetchGeneration_ && !prefetchClaimed_;
      if (mine) prefetchClaimed_ = true;
    }
    if (mine) OpenAndReadPrefetched();
    {
      std::lock_guard<platform::Mutex> lock(mutex_);
      --prefetchTasks_;
    }
    // The owner may go as soon as it sees no prefetch task left: nothing
    // of the reader is touched after.
    pool->Notify();
  };
  try {
    // With a few threads, behind the queued work: a thread with nothing
    // else to do opens and reads it, and where the work keeps the other
    // threads busy, this one does when it needs the file, as it would have
    // without a prefetch (at the front, it held up the evaluation of the
    // next chunk: with one thread, 3 to 4 % more time on a day of small
    // files). With more, some are idle while this one reads, and at the
    // front the file is opened before it is needed rather than by this
    // thread (under Wine, the Windows build 8 % faster on 15 processors).
    pool_->Submit(read, pool_->threads() > kThreadsForPrefetchFirst
                            ? WorkPool::Order::kFirst
                            : WorkPool::Order::kLast);
  } catch (const std::bad_alloc&) {
    // No room to queue it: the file is opened and read when started.
    platform::FilePtr dropped;
    {
      std::lock_guard<platform::Mutex> lock(mutex_);
      --prefetchTasks_;
      dropped = std::move(prefetchOpened_);
    }
    prefetching_ = false;
  }
}

template <typename Read>
BlockReader::Ahead BlockReader::ReadInto(Read&& read) {
  Ahead result;
  result.failure = CatchFailure([&] {
    result.buffer = TakeFree();
    result.size = read(result.buffer.get() + frontRoom_, &result.failed);
  });
  result.done = true;
  return result;
}

void BlockReader::OpenAndReadPrefetched() {
  // Only the claimer touches the prefetched file until prefetched_ is done.
  std::FILE* file = nullptr;
  {
    std::lock_guard<platform::Mutex> lock(mutex_);
    file = prefetchOpened_.get();
  }
  platform::FilePtr opened;
  Ahead result;
  if (file == nullptr) {
    // Opened here, by a thread of the pool when the task got to it first:
    // the system's lookup of the path (under Wine, calls to its server)
    // stays off the reading thread.
    result.failure =
        CatchFailure([&] { opened = platform::OpenForReading(prefetchPath_); });
    file = opened.get();
  }
  if (file != nullptr) {
    result = ReadInto([file](char* into, bool* failed) {
      return ReadFileBlock(file, AtPlaces(file), 0, into, failed);
    });
  }
  result.done = true;
  std::lock_guard<platform::Mutex> lock(mutex_);
  if (opened) prefetchOpened_ = std::move(opened);
  prefetched_ = std::move(result);
}

void BlockReader::WaitForPrefetch(bool wanted) {
  if (!prefetching_) return;
  bool claimed = false;
  {
    std::lock_guard<platform::Mutex> lock(mutex_);
    claimed = !prefetchClaimed_;
    prefetchClaimed_ = true;
  }
  if (claimed) {
    // No thread has taken the task up yet: rather than wait behind the
    // queued work, this thread opens and reads the file now (when it is
    // wanted).
    if (wanted) OpenAndReadPrefetched();
    return;
  }
  pool_->WaitUntil(
      [this] {
        std::lock_guard<platform::Mutex> lock(mutex_);
        return prefetched_.done;
      },
      help_);
}

platform::FilePtr BlockReader::TakePrefetchedFile() {
  if (!prefetching_) return nullptr;
  WaitForPrefetch(true);
  platform::FilePtr file;
  std::exception_ptr failure;
  {
    std::lock_guard<platform::Mutex> lock(mutex_);
    file = std::move(prefetchOpened_);
    if (!file) failure = prefetched_.failure;
  }
  if (!file) {
    DropPrefetch();
    // The path did not open, or there was no memory to open it with.
    if (failure != nullptr) std::rethrow_exception(failure);
    return nullptr;
  }
  // Start(file) takes the block read with it.
  prefetchFile_ = file.get();
  return file;
}

void BlockReader::DropPrefetch() {
  if (!prefetching_) return;
  WaitForPrefetch(false);
  // A file taken by TakePrefetchedFile belongs to its taker; one still
  // here is closed as `dropped` goes, no task reading it any more.
  platform::FilePtr dropped;
  {
    std::lock_guard<platform::Mutex> lock(mutex_);
    if (prefetched_.buffer) free_.push_back(std::move(prefetched_.buffer));
    prefetched_ = Ahead{};
    dropped = std::move(prefetchOpened_);
  }
  prefetching_ = false;
  prefetchFile_ = nullptr;
}

void BlockReader::StartMemory(std::string_view bytes, std::size_t blockSize,
                              std::size_t failAfter) {
  Stop();
  memory_ = bytes.substr(0, failAfter);
  memoryFails_ = failAfter <= bytes.size();
  memoryBlock_ = std::clamp<std::size_t>(blockSize, 1, kBlockSize);
  ended_ = false;
  StartSource(0);
}

void BlockReader::StartSource(std::uint64_t place) {
  nextPlace_ = place;  // nothing reads ahead yet
  if (pool_ == nullptr || ended_) return;
  readsAhead_ = true;
  KeepReadingAhead();
}

void BlockReader::KeepReadingAhead() {
  std::size_t starting = 0;
  {
    std::lock_guard<platform::Mutex> lock(mutex_);
    if (sourceEnded_ || stopping_) return;
    const std::size_t room = blocksAhead_ > ahead_.size() ? blocksAhead_ - ahead_.size() : 0;
    // A stream without places is read in order: by one task at a time.
    const std::size_t most = file_ != nullptr && !fileAtPlaces_ ? 1 : readersAtOnce_;
    while (readers_ + starting < most && starting < room) ++starting;
    readers_ += starting;
  }
  WorkPool* const pool = pool_;
  const auto read = [this, pool] {
    for (;;) {
      std::uint64_t place = 0;
      std::size_t slot = 0;
      {
        std::lock_guard<platform::Mutex> lock(mutex_);
        if (stopping_ || sourceEnded_ || ahead_.size() >= blocksAhead_) {
          // The owner may go as soon as it sees the last reader end:
          // nothing of the reader is touched after it.
          --readers_;
          break;
        }
        place = nextPlace_;
        nextPlace_ += SourceBlockSize();
        slot = ahead_.push_back(Ahead{});
      }
      Ahead result = ReadInto([this, place](char* into, bool* failed) {
        return ReadBlockAt(place, into, failed);
      });
      result.last = EndsSource(result);
      {
        std::lock_guard<platform::Mutex> lock(mutex_);
        if (result.last) sourceEnded_ = true;
        ahead_.at(slot) = std::move(result);
      }
      pool->Notify();
    }
    pool->Notify();
  };
  for (std::size_t i = 0; i < starting; ++i) {
    try {
      // First in the queue: the reader waits for nothing else.
      pool_->Submit(read, WorkPool::Order::kFirst);
    } catch (const std::bad_alloc&) {
      // No room to queue it: the blocks are read by the tasks under way,
      // or when asked for.
      std::lock_guard<platform::Mutex> lock(mutex_);
      --readers_;
    }
  }
}

void BlockReader::Stop() {
  // A read under way touches the source: it ends first.
  if (readsAhead_) {
    {
      std::lock_guard<platform::Mutex> lock(mutex_);
      stopping_ = true;
    }
    pool_->WaitUntil([this] {
      std::lock_guard<platform::Mutex> lock(mutex_);
      return readers_ == 0;
    });
  }
  readsAhead_ = false;
  std::lock_guard<platform::Mutex> lock(mutex_);
  // Stop runs in destructors too: a buffer that finds no room among the
  // free ones is freed instead.
  ahead_.TakeAll([this](Ahead& ahead) {
    if (!ahead.buffer) return;
    try {
      free_.push_back(std::move(ahead.buffer));
    } catch (const std::bad_alloc&) {
    }
  });
  stopping_ = false;
  sourceEnded_ = false;
  file_ = nullptr;
  fileAtPlaces_ = false;
  memory_ = {};
  memoryFails_ = false;
  nextPlace_ = 0;
  ended_ = true;
  failed_ = false;
  atEnd_ = false;
  failNext_ = false;
}

void BlockReader::CloseSoon(platform::FilePtr file) {
  if (!file || pool_ == nullptr) return;  // closed here
  try {
    auto held = std::make_shared<platform::FilePtr>(std::move(file));
    pool_->Submit([held] { held->reset(); });
  } catch (const std::bad_alloc&) {
    // Closed here, as `file` or `held` goes.
  }
}

std::size_t BlockReader::ReadBlockAt(std::uint64_t place, char* into, bool* failed) const {
  if (file_ != nullptr) return ReadFileBlock(file_, fileAtPlaces_, place, into, failed);
  if (place >= memory_.size()) {
    *failed = memoryFails_;
    return 0;
  }
  const std::size_t size =
      std::min<std::size_t>(memoryBlock_, memory_.size() - static_cast<std::size_t>(place));
  std::memcpy(into, memory_.data() + place, size);
  // A short block is the last: the read after its bytes fails, when the
  // bytes end at a failure.
  if (size < memoryBlock_ && memoryFails_) *failed = true;
  return size;
}

std::size_t BlockReader::ReadFileBlock(std::FILE* file, bool atPlaces, std::uint64_t place,
                                       char* into, bool* failed) {
  if (atPlaces) return platform::ReadAt(file, place, into, kBlockSize, failed);
  const std::size_t size = std::fread(into, 1, kBlockSize, file);
  // A short read is the end of the file or a failure; the bytes before a
  // failure were read all right and are handed out first.
  if (size < kBlockSize && std::ferror(file) != 0) *failed = true;
  return size;
}

std::size_t BlockReader::Next(Buffer* block) {
  if (ended_) return 0;
  if (atEnd_) {
    // The last block was handed out: nothing after it is read, even where
    // a new attempt after a failure might succeed (a flaky device), as
    // what it gave would not follow what came before.
    ended_ = true;
    failed_ = failNext_;
    return 0;
  }
  if (readsAhead_) {
    pool_->WaitUntil(
        [this] {
          std::lock_guard<platform::Mutex> lock(mutex_);
          return ahead_.empty() ? readers_ == 0 : ahead_.front().done;
        },
        help_);
    Ahead ahead;
    bool took = false;
    {
      std::lock_guard<platform::Mutex> lock(mutex_);
      if (!ahead_.empty()) {
        ahead = std::move(ahead_.front());
        ahead_.pop_front();
        took = true;
      }
    }
    if (took) {
      if (ahead.failure != nullptr) std::rethrow_exception(ahead.failure);
      if (ahead.size == 0) {
        ended_ = true;
        failed_ = ahead.failed;
        GiveBack(std::move(ahead.buffer));
        return 0;
      }
      *block = std::move(ahead.buffer);
      NoteBlockEnd(ahead.size, ahead.failed);
      // The room this block leaves is read into by the tasks under way,
      // or by new ones.
      KeepReadingAhead();
      return ahead.size;
    }
    // Nothing read ahead and no task reading (none could be queued): the
    // block is read here, as without a pool, until a task can be queued.
    readsAhead_ = false;
  }
  Buffer buffer = TakeFree();
  bool failed = false;
  const std::size_t size = ReadBlockAt(nextPlace_, buffer.get() + frontRoom_, &failed);
  nextPlace_ += SourceBlockSize();
  if (size == 0) {
    ended_ = true;
    failed_ = failed;
    GiveBack(std::move(buffer));
    return 0;
  }
  *block = std::move(buffer);
  NoteBlockEnd(size, failed);
  if (!atEnd_) StartSource(nextPlace_);
  return size;
}

bool BlockReader::EndsSource(const Ahead& ahead) const {
  return ahead.failure != nullptr || ahead.failed || ahead.size < SourceBlockSize();
}

void BlockReader::NoteBlockEnd(std::size_t size, bool failed) {
  // A read gives fewer bytes than asked for only at the source's end or at
  // a failure: after a short block the next read would give nothing, and
  // is not made (on a day of small files that is a task and a call into
  // the system per file).
  if (failed || size < SourceBlockSize()) {
    atEnd_ = true;
    failNext_ = failed;
  }
}

void BlockReader::GiveBack(Buffer buffer) {
  if (!buffer) return;
  std::unique_lock<platform::Mutex> lock(mutex_, std::defer_lock);
  if (pool_ != nullptr) lock.lock();
  free_.push_back(std::move(buffer));
}

}  // namespace convert

#include "convert/second_pass.h"

#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <vector>

#include "convert/ttp/line_reader.h"
#include "convert/ttp_reader.h"
#include "platform/sync.h"

namespace convert {
namespace {

// An open file of the day and its scan.
struct Slot {
  LineReader reader;
  int index = 0;  // of the file open in reader
  // The file opened (when the scan's task opens it: set before done).
  bool opened = false;
  SecondPassScan scan;
  // What ended the scan early, for the calling thread to throw again; set
  // before done.
  std::exception_ptr failure;
  bool done = false;  // guarded by ScanPipeline::mutex_
};

// The files opened and not yet applied.
class ScanPipeline {
 public:
  ScanPipeline(const ConversionState& state, WorkPool& pool)
      : state_(state), pool_(pool) {
    // Enough open files that every thread, this one included, has one to
    // scan while the oldest is applied; one when this thread scans alone,
    // as each file is then closed before the next one opens. Each holds
    // two blocks of its file and its scan: twice as many (30 files with
    // 14 threads) took half again the day's peak memory, for a few per
    // cent of speed on some days.
    const std::size_t slots =
        pool.threads() == 0 ? 1 : static_cast<std::size_t>(pool.threads()) + 2;
    for (std::size_t i = 0; i < slots; ++i) {
      pool_slots_.push_back(std::make_unique<Slot>());
      free_.push_back(pool_slots_.back().get());
    }
  }

  // Waits for the scans under way: they read the slots.
  ~ScanPipeline() {
    pool_.WaitUntil([this] {
      std::lock_guard<platform::Mutex> lock(mutex_);
      return scanning_ == 0;
    });
  }

  ScanPipeline(const ScanPipeline&) = delete;
  ScanPipeline& operator=(const ScanPipeline&) = delete;

  // See RunSecondPass.
  ConversionResult Run(DayFileSource& files, ConversionState& state,
                       SummaryWriter& summary) {
    int next = files.NextCandidate(0);
    // With threads, and a source that allows it, each file is opened and
    // closed by the task that scans it: on a day of many small files the
    // system's opening and closing (under Wine, calls to its server) would
    // otherwise be most of what this thread does.
    const bool opensInTask = pool_.threads() > 0 && files.OpensOnAnyThread();
    const auto openMore = [&] {
      while (!free_.empty() && next < kTtpFilesPerDay) {
        const int index = next;
        next = files.NextCandidate(index + 1);
        Slot* const slot = free_.back();
        if (!opensInTask && !files.Open(index, slot->reader)) continue;
        free_.pop_back();
        slot->index = index;
        slot->opened = !opensInTask;
        slot->done = false;
        slot->failure = nullptr;
        order_.push_back(slot);
        {
          std::lock_guard<platform::Mutex> lock(mutex_);
          ++scanning_;
        }
        const auto scan = [this, slot, opensInTask, &files] {
          if (opensInTask) {
            OpenAndScan(files, *slot);
          } else {
            Scan(*slot);
          }
        };
        try {
          pool_.Submit(scan);
        } catch (const std::bad_alloc&) {
          scan();  // no room to queue it: scanned here, now
        }
      }
    };
    openMore();
    while (!order_.empty()) {
      Slot* const oldest = order_.front();
      // Rather than wait, this thread scans files nobody has taken yet.
      pool_.WaitUntil([&] {
        std::lock_guard<platform::Mutex> lock(mutex_);
        return oldest->done;
      });
      order_.pop_front();
      if (oldest->failure) std::rethrow_exception(oldest->failure);
      free_.push_back(oldest);
      if (!oldest->opened) {
        // It could not be opened: passed over, as in the first pass.
        openMore();
        continue;
      }
      ApplySecondPassScan(oldest->scan, state, summary);
      oldest->reader.Close();
      // A failed read ends the pass after what was read before it, in file
      // order as the other failures; later files' scans are dropped.
      if (oldest->scan.readFailed) {
        state.failedPath = TtpFileName(state.request, oldest->index);
        return kTtpFileReadFailed;
      }
      openMore();
    }
    return kConversionSucceeded;
  }

 private:
  void Scan(Slot& slot) {
    std::exception_ptr failure = CatchFailure(
        [&] { ScanTtpSecondPass(slot.reader, state_, &slot.scan); });
    Done(slot, std::move(failure));
  }

  // Opens the slot's file, scans it and closes it (the scan keeps what it
  // needs of the lines).
  void OpenAndScan(DayFileSource& files, Slot& slot) {
    std::exception_ptr failure = CatchFailure([&] {
      slot.opened = files.Open(slot.index, slot.reader);
      if (!slot.opened) return;
      ScanTtpSecondPass(slot.reader, state_, &slot.scan);
      CloseInTurn(slot.reader.ReleaseFile());
    });
    Done(slot, std::move(failure));
  }

  // Closes `file` on the pool, one file at a time, in a task that closes
  // every file queued meanwhile.
  void CloseInTurn(platform::FilePtr file) {
    if (!file) return;
    bool start = false;
    {
      std::lock_guard<platform::Mutex> lock(mutex_);
      toClose_.push_back(std::move(file));
      start = !closing_;
      if (start) {
        closing_ = true;
        ++scanning_;
      }
    }
    if (!start) return;
    const auto close = [this] {
      for (;;) {
        platform::FilePtr next;
        {
          std::lock_guard<platform::Mutex> lock(mutex_);
          if (toClose_.empty()) {
            closing_ = false;
            --scanning_;
            return;
          }
          next = std::move(toClose_.front());
          toClose_.pop_front();
        }
        next.reset();
      }
    };
    try {
      pool_.Submit(close);
    } catch (const std::bad_alloc&) {
      close();
    }
  }

  void Done(Slot& slot, std::exception_ptr failure) {
    std::lock_guard<platform::Mutex> lock(mutex_);
    slot.failure = std::move(failure);
    slot.done = true;
    --scanning_;
  }

  const ConversionState& state_;
  WorkPool& pool_;
  // Calling thread only.
  std::vector<std::unique_ptr<Slot>> pool_slots_;
  std::vector<Slot*> free_;
  std::deque<Slot*> order_;  // open, not yet applied: in index order

  platform::Mutex mutex_;
  // Scans submitted and not yet done, and the closing task while it runs
  // (mutex_): the slots and the files go only once it is 0.
  int scanning_ = 0;
  std::deque<platform::FilePtr> toClose_;  // mutex_
  bool closing_ = false;                   // mutex_: a task closes them
};

}  // namespace

ConversionResult RunSecondPass(DayFileSource& files, WorkPool& pool,
                               ConversionState& state, SummaryWriter& summary) {
  ScanPipeline pipeline(state, pool);
  return pipeline.Run(files, state, summary);
}

}  // namespace convert

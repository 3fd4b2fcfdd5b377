#include "convert/second_pass.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "convert/ttp/line_reader.h"
#include "convert/ttp/ttp_reader.h"

namespace convert {
namespace {

constexpr int kMostHelperThreads = 8;

// An open file of the day and its scan.
struct Slot {
  explicit Slot(ReadMode mode) : reader(mode) {}
  LineReader reader;
  int index = 0;  // of the file open in reader
  SecondPassScan scan;
  // What ended the scan early, for the calling thread to throw again; set
  // before done.
  std::exception_ptr failure;
  bool done = false;  // guarded by ScanPipeline::mutex_
};

// The files opened and not yet applied, and the threads that scan them.
class ScanPipeline {
 public:
  ScanPipeline(const ConversionState& state, int helperThreads, ReadMode mode)
      : state_(state) {
    // Enough open files that every thread has one to scan while the
    // oldest waits to be applied; one when this thread scans alone, as
    // each file is then closed before the next one opens. Made before any
    // helper starts, so that running out of memory here leaves no thread
    // behind.
    const std::size_t slots =
        helperThreads == 0 ? 1 : 2 * (static_cast<std::size_t>(helperThreads) + 1);
    const ReadMode slotMode = helperThreads == 0 ? mode : ReadMode::kOnDemand;
    for (std::size_t i = 0; i < slots; ++i) {
      pool_.push_back(std::make_unique<Slot>(slotMode));
      free_.push_back(pool_.back().get());
    }
    for (int started = 0; started < helperThreads; ++started) {
      try {
        helpers_.emplace_back([this] { HelperLoop(); });
      } catch (const std::system_error&) {
        break;  // no more threads to be had: go on with those running
      } catch (const std::bad_alloc&) {
        break;  // nor memory for one
      }
    }
  }

  // Stops the helpers once their scans are done; files not yet scanned
  // are closed unread.
  ~ScanPipeline() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
      queued_.clear();
    }
    workAvailable_.notify_all();
    for (std::thread& helper : helpers_) helper.join();
  }

  ScanPipeline(const ScanPipeline&) = delete;
  ScanPipeline& operator=(const ScanPipeline&) = delete;

  // See RunSecondPass.
  ConversionResult Run(DayFileSource& files, ConversionState& state,
                       SummaryWriter& summary) {
    int next = files.NextCandidate(0);
    const auto openMore = [&] {
      while (!free_.empty() && next < kTtpFilesPerDay) {
        const int index = next;
        next = files.NextCandidate(index + 1);
        Slot* const slot = free_.back();
        if (!files.Open(index, slot->reader)) continue;
        free_.pop_back();
        slot->index = index;
        slot->done = false;
        slot->failure = nullptr;
        order_.push_back(slot);
        {
          std::lock_guard<std::mutex> lock(mutex_);
          queued_.push_back(slot);
        }
        workAvailable_.notify_one();
      }
    };
    openMore();
    while (!order_.empty()) {
      Slot* const oldest = order_.front();
      {
        std::unique_lock<std::mutex> lock(mutex_);
        while (!oldest->done) {
          // Rather than wait, this thread scans the oldest file nobody
          // has taken (the one to apply next, when no helper took it).
          if (!queued_.empty()) {
            ScanOne(lock);
          } else {
            scanDone_.wait(lock);
          }
        }
      }
      order_.pop_front();
      if (oldest->failure) std::rethrow_exception(oldest->failure);
      ApplySecondPassScan(oldest->scan, state, summary);
      oldest->reader.Close();
      free_.push_back(oldest);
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
  // Takes the oldest queued slot and scans it on the calling thread.
  // Expects the lock held and queued_ not empty; holds it again on return.
  void ScanOne(std::unique_lock<std::mutex>& lock) {
    Slot* const slot = queued_.front();
    queued_.pop_front();
    lock.unlock();
    // An exception must not leave a helper (it would end the process): it
    // waits in the slot for the thread that applies the scans.
    try {
      ScanTtpSecondPass(slot->reader, state_, &slot->scan);
    } catch (...) {
      slot->failure = std::current_exception();
    }
    lock.lock();
    slot->done = true;
  }

  void HelperLoop() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      workAvailable_.wait(lock, [this] { return stopping_ || !queued_.empty(); });
      if (stopping_) return;
      ScanOne(lock);
      scanDone_.notify_all();
    }
  }

  const ConversionState& state_;
  // Calling thread only.
  std::vector<std::unique_ptr<Slot>> pool_;
  std::vector<Slot*> free_;
  std::deque<Slot*> order_;  // open, not yet applied: in index order
  std::vector<std::thread> helpers_;

  std::mutex mutex_;
  // Guarded by mutex_, with every Slot::done.
  std::condition_variable workAvailable_;  // queued_ grew, or stopping_
  std::condition_variable scanDone_;       // a slot became done
  std::deque<Slot*> queued_;  // open, not yet taken by any thread: in order
  bool stopping_ = false;
};

}  // namespace

ConversionResult RunSecondPass(DayFileSource& files, ReadMode mode,
                               int helperThreads, ConversionState& state,
                               SummaryWriter& summary) {
  ScanPipeline pipeline(state, std::clamp(helperThreads, 0, kMostHelperThreads),
                        mode);
  return pipeline.Run(files, state, summary);
}

}  // namespace convert

#include "convert/rows/row_batches.h"

#include <algorithm>
#include <exception>
#include <new>
#include <system_error>
#include <utility>

#include "convert/rows/prefetch.h"
#include "convert/rows/sample_evaluation.h"
#include "convert/ttp/line_reader.h"

namespace convert {
namespace {

// A batch is handed over once its rows hold this much text or this many
// rows: large enough that handing over costs little against evaluating,
// small enough that the threads share a block evenly.
constexpr std::size_t kBatchTextBytes = 256 * 1024;
constexpr std::size_t kBatchRows = 4096;
// A row piece holds at most this many characters.
constexpr std::size_t kLongestRow = kMaxLinePiece + 1;

constexpr int kMostWorkerThreads = 64;

// How many rows ahead an instance's values are fetched into the cache.
constexpr std::size_t kPrefetchRowsAhead = 2;

// Room made with each batch for the blocks it holds (see Keep): a batch of
// rows spans a few blocks.
constexpr std::size_t kKeptBlocksPerBatch = 8;

}  // namespace

RowBatchEvaluator::RowBatchEvaluator() { SetWorkerThreads(0); }

RowBatchEvaluator::~RowBatchEvaluator() {
  {
    // Batches no thread has taken are dropped; those under evaluation are
    // finished before the workers stop.
    std::lock_guard<std::mutex> lock(mutex_);
    waiting_.clear();
  }
  StopWorkers();
}

int RowBatchEvaluator::DefaultWorkerThreads() {
  const unsigned processors = std::thread::hardware_concurrency();
  if (processors < 2) return 0;  // unknown, or one: the reader alone
  return static_cast<int>(std::min(processors - 1, 3u));
}

int RowBatchEvaluator::SetWorkerThreads(int count) {
  if (filling_ != nullptr) Drain();
  StopWorkers();
  count = std::clamp(count, 0, kMostWorkerThreads);
  stopping_ = false;
  for (int started = 0; started < count; ++started) {
    try {
      workers_.emplace_back([this] { WorkerLoop(); });
    } catch (const std::system_error&) {
      break;  // no more threads to be had: go on with those running
    } catch (const std::bad_alloc&) {
      break;  // nor memory for one
    }
  }
  // Enough batches that the workers never run out of rows while the reader
  // evaluates a batch itself (which it does when none is free): every
  // small block (a director category of two rows) takes a batch of its
  // own, so eight per thread leave several full ones in the queue. Each
  // holds up to kBatchTextBytes of rows and their records. One batch is
  // enough to go on with (slower: the threads take turns), so only the
  // first one has to be had.
  const std::size_t wanted = 8 * (workers_.size() + 1);
  try {
    pool_.reserve(wanted);
    free_.reserve(wanted);  // so that no push_back below can fail
    while (pool_.size() < wanted) {
      auto batch = std::make_unique<Batch>();
      batch->text.reserve(kBatchTextBytes + kLongestRow);
      // A batch's records are about as long as its rows, mostly shorter.
      batch->records.Reserve(kBatchTextBytes + kLongestRow);
      batch->kept.reserve(kKeptBlocksPerBatch);
      pool_.push_back(std::move(batch));
      free_.push_back(pool_.back().get());
    }
  } catch (const std::bad_alloc&) {
    if (pool_.empty()) throw;
  }
  return static_cast<int>(workers_.size());
}

void RowBatchEvaluator::StopWorkers() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  workAvailable_.notify_all();
  for (std::thread& worker : workers_) worker.join();
  workers_.clear();
}

void RowBatchEvaluator::WorkerLoop() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    workAvailable_.wait(lock, [this] { return stopping_ || FrontCanStart(); });
    if (!HelpOne(lock)) {
      if (stopping_) return;  // and nothing left that may start
      continue;
    }
    batchDone_.notify_one();
  }
}

void RowBatchEvaluator::BeginBlock(const RowContext& context, CpcWriter& cpc) {
  // A batch holds the rows of one block: those of the last block go first.
  if (filling_ == nullptr || !filling_->rows.empty()) Submit();
  cpc_ = &cpc;
  blockLastBatch_ = &lastBatches_[context.category];
  filling_->context = context;
  filling_->writeRecords =
      context.mode == RowMode::kFirstPass && cpc.records() != nullptr;
}

void RowBatchEvaluator::AddRow(FoundInstance found, std::string_view fields) {
  AddRowAt(found, nullptr, fields);
}

void RowBatchEvaluator::AddKeptRow(FoundInstance found, std::string_view fields) {
  AddRowAt(found, fields.data(), fields);
}

void RowBatchEvaluator::Keep(LineReader& reader, BlockReader::Buffer block) {
  // Nothing reads the block when no row is waiting in the batch being
  // filled and none is in flight; the blocks that batch held are then free
  // too (a stretch of the file whose rows are all passed over keeps none).
  bool unread = filling_ == nullptr;
  if (!unread && filling_->rows.empty()) {
    std::lock_guard<std::mutex> lock(mutex_);
    unread = inFlight_.empty();
  }
  try {
    if (unread) {
      if (filling_ != nullptr) ReleaseKept(*filling_);
      reader.TakeBack(std::move(block));
      return;
    }
    // Held by the batch being filled: every row of the block is in it or
    // in a batch written before it.
    if (filling_->kept.size() == filling_->kept.capacity()) {
      filling_->kept.reserve(2 * filling_->kept.capacity() + 1);
    }
  } catch (const std::bad_alloc&) {
    // No memory to keep it: rows may still read the block, so it is left
    // allocated rather than freed under them.
    static_cast<void>(block.release());
    return;
  }
  filling_->kept.push_back(KeptBlock{&reader, std::move(block)});  // room made
}

void RowBatchEvaluator::Forget(const LineReader& reader) {
  for (const std::unique_ptr<Batch>& batch : pool_) {
    for (KeptBlock& kept : batch->kept) {
      if (kept.reader == &reader) kept.reader = nullptr;
    }
  }
}

void RowBatchEvaluator::ReleaseKept(Batch& batch) {
  for (KeptBlock& kept : batch.kept) {
    if (kept.reader == nullptr) continue;  // freed with the entry
    try {
      kept.reader->TakeBack(std::move(kept.block));
    } catch (const std::bad_alloc&) {
      // The reader could not take it back: freed instead (nothing reads it).
    }
  }
  batch.kept.clear();
}

void RowBatchEvaluator::AddRowAt(FoundInstance found, const char* kept,
                                 std::string_view fields) {
  // An earlier row of this instance may still wait or be under evaluation
  // in an earlier batch (the same device in the block before, still in
  // flight, or a key that appears twice in a block): this batch must not
  // start before that one is done. The reader goes on meanwhile.
  std::vector<std::uint64_t>& lastBatch = *blockLastBatch_;
  const std::size_t index = static_cast<std::size_t>(found.index);
  if (index >= lastBatch.size()) lastBatch.resize(index + 1, 0);
  const std::uint64_t last = lastBatch[index];
  if (last >= oldestUnwritten_ && last != filling_->serial &&
      last > filling_->dependsOn) {
    filling_->dependsOn = last;
  }
  Batch& batch = *filling_;
  batch.rows.push_back(Row{found.instance, kept, batch.text.size(), fields.size()});
  if (kept == nullptr) batch.text.append(fields);
  batch.rowBytes += fields.size();
  lastBatch[index] = batch.serial;
  if (batch.rowBytes >= kBatchTextBytes || batch.rows.size() >= kBatchRows) {
    ContinueBlock();
  }
}

void RowBatchEvaluator::ContinueBlock() {
  const RowContext context = filling_->context;
  const bool writeRecords = filling_->writeRecords;
  Submit();
  filling_->context = context;
  filling_->writeRecords = writeRecords;
}

void RowBatchEvaluator::EndBlock() {
  // Handed over now, so that the workers have it while this thread reads
  // on to the next block.
  if (!filling_->rows.empty()) Submit();
}

TextSink* RowBatchEvaluator::RecordsBetweenBlocks(CpcWriter& cpc) {
  if (cpc.records() == nullptr) return nullptr;
  cpc_ = &cpc;
  if (filling_ == nullptr || !filling_->rows.empty()) Submit();
  return &filling_->before;
}

void RowBatchEvaluator::Finish() { Drain(); }

void RowBatchEvaluator::Submit() {
  std::unique_lock<std::mutex> lock(mutex_);
  if (filling_ != nullptr && FillingHoldsSomething()) {
    Batch* const batch = filling_;
    filling_ = nullptr;
    batch->done = false;
    inFlight_.push_back(batch);
    waiting_.push_back(batch);
    if (workers_.empty()) {
      HelpOne(lock);
    } else {
      lock.unlock();
      workAvailable_.notify_one();
      lock.lock();
    }
    WriteFinished(lock);
  }
  if (filling_ != nullptr) return;  // the filling batch is still empty
  // Every batch in flight: the reader is ahead of the evaluation, so it
  // evaluates too (or waits for the oldest batch when all are taken).
  while (free_.empty()) {
    if (!HelpOne(lock)) {
      batchDone_.wait(lock, [this] { return inFlight_.front()->done; });
    }
    WriteFinished(lock);
  }
  filling_ = free_.back();
  free_.pop_back();
  filling_->serial = nextSerial_++;
  filling_->dependsOn = 0;
  filling_->context = RowContext();
  filling_->writeRecords = false;
  filling_->before.Clear();
  filling_->text.clear();
  filling_->rowBytes = 0;
  filling_->rows.clear();
}

bool RowBatchEvaluator::FrontCanStart() const {
  if (waiting_.empty()) return false;
  const std::uint64_t dependsOn = waiting_.front()->dependsOn;
  // Batches written are no longer in flight; those in flight are in
  // serial order.
  for (const Batch* batch : inFlight_) {
    if (batch->serial > dependsOn) break;
    if (!batch->done) return false;
  }
  return true;
}

bool RowBatchEvaluator::HelpOne(std::unique_lock<std::mutex>& lock) {
  if (!FrontCanStart()) return false;
  Batch* const batch = waiting_.front();
  waiting_.pop_front();
  lock.unlock();
  // An exception must not leave a worker (it would end the process) nor
  // skip the batches before this one: it waits in the batch for the thread
  // that writes the records.
  try {
    Evaluate(*batch);
  } catch (...) {
    batch->failure = std::current_exception();
  }
  lock.lock();
  batch->done = true;
  // A batch that waited for this one may start now.
  if (!waiting_.empty()) workAvailable_.notify_all();
  return true;
}

void RowBatchEvaluator::WriteFinished(std::unique_lock<std::mutex>& lock) {
  while (!inFlight_.empty() && inFlight_.front()->done) {
    Batch* const batch = inFlight_.front();
    if (batch->failure) std::rethrow_exception(batch->failure);
    inFlight_.pop_front();
    // Only this thread writes and frees batches: no lock needed for that,
    // and the workers go on meanwhile.
    lock.unlock();
    if (cpc_ != nullptr) {
      cpc_->WriteRecords(batch->before);
      if (batch->writeRecords) cpc_->WriteRecords(batch->records);
    }
    ReleaseKept(*batch);
    oldestUnwritten_ = batch->serial + 1;
    free_.push_back(batch);
    lock.lock();
  }
}

void RowBatchEvaluator::Drain() {
  if (filling_ != nullptr && FillingHoldsSomething()) Submit();
  std::unique_lock<std::mutex> lock(mutex_);
  WriteFinished(lock);
  while (!inFlight_.empty()) {
    if (!HelpOne(lock)) {
      batchDone_.wait(lock, [this] { return inFlight_.front()->done; });
    }
    WriteFinished(lock);
  }
}

void RowBatchEvaluator::Evaluate(Batch& batch) {
  batch.records.Clear();
  TextSink* const out = batch.writeRecords ? &batch.records : nullptr;
  // A large day's instances do not fit in the caches, and each row reads
  // and writes its instance's raw readings, values and totals: these are
  // asked for a few rows ahead, so that they arrive while earlier rows are
  // evaluated. (The three arrays lie one after another in the instance's
  // block.)
  constexpr std::size_t kRowsAhead = kPrefetchRowsAhead;
  const std::size_t bytes = static_cast<std::size_t>(batch.context.metricCount) *
                            (sizeof(std::int64_t) + 2 * sizeof(double));
  const std::size_t count = batch.rows.size();
  for (std::size_t r = 0; r < count; ++r) {
    const Row& row = batch.rows[r];
    if (r + kRowsAhead < count) {
      PrefetchForWrite(batch.rows[r + kRowsAhead].instance->previousRaw, bytes);
    }
    const char* const fields =
        row.kept != nullptr ? row.kept : batch.text.data() + row.offset;
    EvaluateRowFields(batch.context, *row.instance,
                      std::string_view(fields, row.length), out);
  }
}

}  // namespace convert

#include "convert/interval_records.h"

#include <algorithm>
#include <exception>
#include <new>
#include <utility>

#include "convert/rows/prefetch.h"
#include "convert/rows/row_fields.h"
#include "convert/rows/row_lookup.h"

namespace convert {
namespace {

// Chunks in flight at most: every shard has work in each, so a few keep
// every thread busy while the reader fills one and one waits to be
// written; more only hold the reader's blocks longer (on a day of 16,000
// devices, 31 chunks of 1 MiB took twice the memory of 8 and no less
// time).
constexpr std::size_t kMostChunks = 8;
// And at most about this much row text in flight, but never fewer than
// three chunks. The chunks, with the blocks they hold and their records,
// are kept for reuse once made, and all of them are made at the first
// fills of a day (see Filling): a rare hold-up of the writing late in a
// long day would otherwise make a whole day's peak memory grow with its
// number of files. Fewer hold up the reading thread on days of large
// files, whose records take the writing thread most of the reading
// thread's time: with three, it waited for room a quarter of its time on
// a day of 16,000 devices (the oldest chunk evaluated, its writing not
// done), with five almost never.
constexpr std::size_t kMostBytesInFlight = std::size_t{3} << 20;
constexpr std::size_t kFewestChunks = 3;

// Consecutive instance indices that fall to one shard: rows mostly come in
// the order of their instances, so the records of a shard are put back in
// runs of about this many rows, and a shard's task reads the instances'
// values in runs this long. Long runs keep the processor's fetching ahead
// of the reads (on a large category, groups of 16 cost a sixth of the
// evaluation's time); short ones share a small category among the shards.
// A category's groups are as long as its first block allows while leaving
// each shard a few of them, from 2^4 to 2^12 instances.
constexpr unsigned kFewestGroupShift = 4;
constexpr unsigned kMostGroupShift = 12;
constexpr std::size_t kGroupsPerShard = 4;

// A chunk that holds this many of the reader's blocks is sealed.
constexpr std::size_t kMostKeptBlocks = 8;

// The reader's blocks that the chunks may hold at once before a new chunk
// waits for the oldest to be evaluated (at most this many and the last
// chunk's, kMostKeptBlocks). The reader keeps every block it ever had for
// reuse, so the most held at once is memory for the rest of the day; with
// rows sparse in their blocks (untidy days) and no bound, that most came
// from whichever hold-up of the evaluation was the longest, and grew with
// the length of the day.
constexpr std::size_t kMostHeldBlocks = 8;

// How many rows ahead an instance's values are fetched into the cache.
constexpr std::size_t kPrefetchRowsAhead = 2;

// How far ahead of its end the reading thread fetches a shard's list of
// rows, and the chunk's order, for writing: a few cache lines.
constexpr std::size_t kRowsWrittenAhead = 8;
constexpr std::size_t kPiecesWrittenAhead = 8;

}  // namespace

IntervalRecords::IntervalRecords(CpcWriter& cpc, WorkPool& pool)
    : cpc_(cpc),
      pool_(pool),
      shardCount_(ShardCountFor(pool.threads())),
      chunkBytes_(WrittenChunkBytesFor(shardCount_)),
      chunkRows_(ChunkRowsFor(chunkBytes_)),
      // With one or two threads: each evaluating a chunk while the reader
      // fills another and one waits to be written.
      mostChunks_(std::min({2 * static_cast<std::size_t>(pool.threads()) + 3, kMostChunks,
                            std::max(kFewestChunks, kMostBytesInFlight / chunkBytes_)})),
      writeRowAt_(shardCount_, 0),
      writeByteAt_(shardCount_, 0),
      writeEvaluated_(shardCount_, 0),
      // A chunk is queued once per shard at most, and there are never more
      // than mostChunks_.
      shardTasks_(pool, mutex_, shardCount_, mostChunks_,
                  {[this](Chunk& chunk, std::size_t shard) { Evaluate(chunk, shard); },
                   [this](Chunk& chunk, std::size_t shard, std::exception_ptr failure) {
                     if (failure != nullptr && chunk.failure == nullptr) {
                       chunk.failure = std::move(failure);
                     }
                     chunk.shards[shard].evaluated = true;
                     --chunk.pending;
                     // A shard of the oldest chunk writes what is ready;
                     // the others are reached when their chunk is.
                     return &chunk == inFlight_.front();
                   },
                   [this] { WriteReady(); }}) {
  startShards_.reserve(shardCount_);
}

IntervalRecords::~IntervalRecords() {
  {
    std::lock_guard<platform::Mutex> lock(mutex_);
    shardTasks_.Stop([](Chunk&, std::size_t) {});
  }
  // The tasks under way (or queued, which then find nothing to do) read
  // this: they end before it goes.
  pool_.WaitUntil([this] {
    std::lock_guard<platform::Mutex> lock(mutex_);
    return !writing_ && shardTasks_.Idle();
  });
  // The blocks still held go back to their readers.
  for (const std::unique_ptr<Chunk>& chunk : chunks_) {
    chunk->kept.GiveBackAll();
  }
}

IntervalRecords::Chunk& IntervalRecords::Filling() {
  if (filling_ != nullptr) return *filling_;
  Reclaim();
  BoundHeldBlocks();
  // Each of the first fills takes a new chunk, up to the bound: every day
  // long enough fills them all early, so that the memory they keep (their
  // record buffers, the blocks their rows held) is that of a short day.
  // Made only when none was free, a day's chunks were as many as were
  // ever in flight at once: three on one quarter of a day of 1440 files,
  // six on the whole day, which took 1.12 to 1.14 times the memory.
  if (chunks_.size() < mostChunks_) {
    // The thread that writes a chunk hands it back through written_, in a
    // task that has no way to report a failure: written_ has room for every
    // chunk before the chunk exists, so that handing back takes no memory.
    {
      std::lock_guard<platform::Mutex> lock(mutex_);
      written_.reserve(chunks_.size() + 1);
    }
    reclaimed_.reserve(chunks_.size() + 1);
    evaluated_.reserve(chunks_.size() + 1);
    free_.reserve(chunks_.size() + 1);
    chunks_.push_back(std::make_unique<Chunk>(shardCount_));
    free_.push_back(chunks_.back().get());
  }
  if (free_.empty()) {
    // The reader is ahead of the evaluation: it waits until a chunk is
    // written, helping only when no thread of the pool is free to (the
    // reader is the day's limit, and a shard's evaluation would hold it
    // up longer than a free thread takes to wake).
    pool_.WaitUntil(
        [this] {
          std::lock_guard<platform::Mutex> lock(mutex_);
          return !written_.empty() || failure_ != nullptr;
        },
        WorkPool::Help::kWhenNoThreadIsFree);
    {
      std::lock_guard<platform::Mutex> lock(mutex_);
      ThrowIfFailed();
    }
    Reclaim();
  }
  filling_ = free_.back();
  free_.pop_back();
  Chunk& chunk = *filling_;
  chunk.blocks.clear();
  chunk.between.Clear();
  chunk.betweenInOrder = 0;
  chunk.order.clear();
  for (ShardWork& work : chunk.shards) {
    work.rows.clear();
    work.evaluated = false;
  }
  chunk.rows = 0;
  chunk.rowBytes = 0;
  chunk.failure = nullptr;
  if (blockOpen_) {
    // The open block goes on in this chunk.
    chunk.blocks.push_back(Block{blockContext_, blockWrites_});
    block_ = 0;
  }
  return chunk;
}

TextSink* IntervalRecords::Between() {
  if (cpc_.records() == nullptr) return nullptr;
  return &Filling().between;
}

void IntervalRecords::OrderBetween(Chunk& chunk) {
  const std::size_t size = chunk.between.view().size();
  if (size == chunk.betweenInOrder) return;
  chunk.order.push_back(Piece{-1, 0, size});
  chunk.betweenInOrder = size;
}

void IntervalRecords::BeginBlock(const RowContext& context,
                                 std::int32_t rowsHint) {
  const std::size_t rows = rowsHint > 0 ? static_cast<std::size_t>(rowsHint) : 0;
  const std::size_t perGroup = rows / (kGroupsPerShard * shardCount_);
  unsigned shift = kFewestGroupShift;
  while (shift < kMostGroupShift && (std::size_t{2} << shift) <= perGroup) ++shift;
  groupShift_ = shift;
  blockContext_ = context;
  blockWrites_ = context.mode == RowMode::kFirstPass && cpc_.records() != nullptr;
  blockOpen_ = true;
  Chunk& chunk = Filling();
  block_ = static_cast<std::uint32_t>(chunk.blocks.size());
  chunk.blocks.push_back(Block{blockContext_, blockWrites_});
}

void IntervalRecords::AddRow(FoundInstance found, std::string_view fields) {
  Chunk& chunk = Filling();
  OrderBetween(chunk);
  const std::size_t shard =
      (static_cast<std::size_t>(found.index) >> groupShift_) & (shardCount_ - 1);
  std::vector<Row>& rows = chunk.shards[shard].rows;
  rows.push_back(
      Row{found.instance, fields.data(), static_cast<std::uint32_t>(fields.size()),
          block_});
  // The shard's list was last read by the thread that evaluated it: its
  // lines a few rows on are fetched for writing now (see prefetch.h).
  if (rows.size() + kRowsWrittenAhead <= rows.capacity()) {
    PrefetchLineForWrite(rows.data() + rows.size() + kRowsWrittenAhead);
  }
  if (!chunk.order.empty() && chunk.order.back().shard == static_cast<std::int32_t>(shard)) {
    ++chunk.order.back().count;
  } else {
    chunk.order.push_back(Piece{static_cast<std::int32_t>(shard), 1, 0});
    if (chunk.order.size() + kPiecesWrittenAhead <= chunk.order.capacity()) {
      PrefetchLineForWrite(chunk.order.data() + chunk.order.size() + kPiecesWrittenAhead);
    }
  }
  ++chunk.rows;
  chunk.rowBytes += fields.size();
  if (chunk.rowBytes >= chunkBytes_ || chunk.rows >= chunkRows_) Seal();
}

void IntervalRecords::Seal() {
  if (filling_ == nullptr) return;
  Chunk* const chunk = filling_;
  filling_ = nullptr;
  OrderBetween(*chunk);
  std::vector<std::size_t>& start = startShards_;  // room for every shard
  start.clear();
  {
    std::lock_guard<platform::Mutex> lock(mutex_);
    ThrowIfFailed();
    chunk->pending = 0;
    for (std::size_t shard = 0; shard < shardCount_; ++shard) {
      if (chunk->shards[shard].rows.empty()) continue;
      ++chunk->pending;
      if (shardTasks_.Enqueue(shard, chunk)) start.push_back(shard);
    }
    inFlight_.push_back(chunk);
  }
  for (const std::size_t shard : start) shardTasks_.Start(shard);
  // Alone, the reading thread evaluates each chunk as it is sealed.
  if (pool_.threads() == 0) {
    while (pool_.RunOne()) {
    }
  }
  WriteReady();
}

void IntervalRecords::Evaluate(Chunk& chunk, std::size_t shard) {
  ShardWork& work = chunk.shards[shard];
  work.records.Clear();
  work.ends.clear();
  work.ends.reserve(work.rows.size());
  const std::size_t count = work.rows.size();
  for (std::size_t r = 0; r < count; ++r) {
    const Row& row = work.rows[r];
    const Block& block = chunk.blocks[row.block];
    // A large day's instances do not fit in the caches, and each row reads
    // and writes its instance's raw readings, values and totals: these are
    // asked for a few rows ahead. (The three arrays lie one after another.)
    if (r + kPrefetchRowsAhead < count) {
      const Row& ahead = work.rows[r + kPrefetchRowsAhead];
      PrefetchForWrite(ahead.instance->previousRaw,
                       static_cast<std::size_t>(
                           chunk.blocks[ahead.block].context.metricCount) *
                           (sizeof(std::int64_t) + 2 * sizeof(double)));
    }
    EvaluateRowFields(block.context, *row.instance,
                      std::string_view(row.fields, row.length),
                      block.writeRecords ? &work.records : nullptr);
    work.ends.push_back(static_cast<std::uint32_t>(work.records.view().size()));
  }
}

void IntervalRecords::WriteReady() {
  std::unique_lock<platform::Mutex> lock(mutex_);
  if (writing_) return;  // that thread writes this too
  writing_ = true;
  while (!inFlight_.empty() && failure_ == nullptr) {
    Chunk* const chunk = inFlight_.front();
    if (chunk->failure != nullptr) {
      // Nothing from here on is written: the failure goes to the reading
      // thread, after the records before it.
      failure_ = chunk->failure;
      break;
    }
    for (std::size_t shard = 0; shard < shardCount_; ++shard) {
      writeEvaluated_[shard] = chunk->shards[shard].evaluated ? 1 : 0;
    }
    const std::size_t pieceBefore = writeChunk_ == chunk ? writePiece_ : 0;
    const int pendingBefore = chunk->pending;
    lock.unlock();
    // The file's buffer may grow: no memory for it fails the conversion,
    // after the records before (a task lets no exception out).
    bool whole = false;
    std::exception_ptr failure =
        CatchFailure([&] { whole = WriteFrom(*chunk, writeEvaluated_); });
    lock.lock();
    if (failure != nullptr) {
      failure_ = std::move(failure);
      break;
    }
    if (!whole) {
      // The rest waits for a shard still being evaluated. One that ended
      // meanwhile found this thread writing and left its records to it;
      // one that ends later finds none and writes them itself.
      if (writePiece_ == pieceBefore && chunk->pending == pendingBefore) break;
      continue;
    }
    writeChunk_ = nullptr;
    inFlight_.pop_front();
    written_.push_back(chunk);
  }
  writing_ = false;
  lock.unlock();
  pool_.Notify();
}

bool IntervalRecords::WriteFrom(const Chunk& chunk,
                                const std::vector<std::uint8_t>& evaluated) {
  if (writeChunk_ != &chunk) {
    writeChunk_ = &chunk;
    writePiece_ = 0;
    writeBetweenAt_ = 0;
    writeReach_ = 0;
    writeReachRows_ = 0;
    std::fill(writeRowAt_.begin(), writeRowAt_.end(), 0);
    std::fill(writeByteAt_.begin(), writeByteAt_.end(), 0);
  }
  // How far the evaluated shards reach, from where the last look stopped
  // (shards only ever become evaluated, so the reach only grows). Short of
  // the end, the records are written once they are a quarter of the
  // chunk's rows or more: each write is a call into the system, and a
  // chunk has a shard or two's records ready at every shard's end.
  std::size_t reach = writeReach_;
  std::size_t rows = writeReachRows_;
  for (; reach < chunk.order.size(); ++reach) {
    const Piece& entry = chunk.order[reach];
    if (entry.shard < 0) continue;
    if (evaluated[static_cast<std::size_t>(entry.shard)] == 0) break;
    rows += entry.count;
  }
  writeReach_ = reach;
  writeReachRows_ = rows;
  const bool whole = reach == chunk.order.size();
  if (!whole && rows < chunk.rows / 4 + 1) return false;
  writeReachRows_ = 0;  // the rows up to the reach are written now

  std::vector<std::string_view>& pieces = writePieces_;
  pieces.clear();
  pieces.reserve(reach - writePiece_);
  const std::string_view between = chunk.between.view();
  for (std::size_t piece = writePiece_; piece < reach; ++piece) {
    const Piece& entry = chunk.order[piece];
    if (entry.shard < 0) {
      pieces.push_back(between.substr(writeBetweenAt_, entry.end - writeBetweenAt_));
      writeBetweenAt_ = entry.end;
      continue;
    }
    const std::size_t shard = static_cast<std::size_t>(entry.shard);
    const ShardWork& work = chunk.shards[shard];
    const std::size_t last = writeRowAt_[shard] + entry.count - 1;
    const std::size_t end = work.ends[last];
    pieces.push_back(work.records.view().substr(writeByteAt_[shard], end - writeByteAt_[shard]));
    writeRowAt_[shard] = last + 1;
    writeByteAt_[shard] = end;
  }
  writePiece_ = reach;
  // The pieces go to the file from the buffers they were made in, not
  // copied into the file's buffer first.
  cpc_.WriteRecords(pieces);
  return whole;
}

void IntervalRecords::Reclaim() {
  {
    std::lock_guard<platform::Mutex> lock(mutex_);
    // Copied, not swapped: written_ keeps its room (see Filling).
    reclaimed_.assign(written_.begin(), written_.end());
    written_.clear();
    // The oldest chunks in flight that are evaluated whole, up to the
    // first that is not: the rows in their blocks are all theirs or in
    // chunks before them (a block is held by the last chunk with rows in
    // it, or after them), and writing reads only the records, so their
    // blocks can go back before they are written. Held until written, a
    // hold-up of the writing also held the reader's blocks, and the most
    // ever held at once, which the reader keeps for reuse, grew with the
    // length of the day.
    evaluated_.clear();
    for (Chunk* const chunk : inFlight_) {
      if (chunk->pending != 0) break;
      evaluated_.push_back(chunk);
    }
  }
  for (Chunk* const chunk : evaluated_) chunk->kept.GiveBackAll();
  for (Chunk* const chunk : reclaimed_) {
    chunk->kept.GiveBackAll();
    free_.push_back(chunk);
  }
}

void IntervalRecords::BoundHeldBlocks() {
  for (;;) {
    std::size_t held = 0;
    for (const std::unique_ptr<Chunk>& chunk : chunks_) held += chunk->kept.size();
    if (held <= kMostHeldBlocks) return;
    // The blocks of a chunk go back once it and every chunk before it are
    // evaluated (see Reclaim): wait for that of the oldest that holds any.
    const Chunk* holder = nullptr;
    {
      std::lock_guard<platform::Mutex> lock(mutex_);
      for (const Chunk* const chunk : inFlight_) {
        if (chunk->kept.size() != 0) {
          holder = chunk;
          break;
        }
      }
    }
    if (holder == nullptr) return;  // none in flight holds any
    pool_.WaitUntil([this, holder] {
      std::lock_guard<platform::Mutex> lock(mutex_);
      if (failure_ != nullptr) return true;
      for (const Chunk* const chunk : inFlight_) {
        if (chunk->pending != 0) return false;
        if (chunk == holder) break;
      }
      return true;
    });
    {
      std::lock_guard<platform::Mutex> lock(mutex_);
      ThrowIfFailed();
    }
    Reclaim();
  }
}

void IntervalRecords::ThrowIfFailed() {
  // Expects mutex_ held.
  if (failure_ != nullptr) std::rethrow_exception(failure_);
}

void IntervalRecords::Finish() {
  Seal();
  pool_.WaitUntil([this] {
    std::lock_guard<platform::Mutex> lock(mutex_);
    return inFlight_.empty() || failure_ != nullptr;
  });
  {
    std::lock_guard<platform::Mutex> lock(mutex_);
    ThrowIfFailed();
  }
  Reclaim();
  blockOpen_ = false;
}

void IntervalRecords::Keep(LineReader& reader, BlockReader::Buffer block) {
  // The rows of the block are in the chunk being filled or in chunks handed
  // over before it: the block is held by the chunk written last of those,
  // and goes back once that one is written. With none, nothing reads it.
  // This runs in the reader's destructor too, unwinding included, so it
  // neither waits nor throws: a block that cannot be held for want of
  // memory is left allocated rather than freed under rows that read it.
  Chunk* holder = filling_ != nullptr && filling_->rows != 0 ? filling_ : nullptr;
  if (holder == nullptr) {
    std::lock_guard<platform::Mutex> lock(mutex_);
    if (!inFlight_.empty()) holder = inFlight_.back();
  }
  if (holder == nullptr) {
    // The blocks a chunk with no rows held are free too (a stretch of the
    // file whose rows are all passed over keeps none).
    if (filling_ != nullptr) {
      filling_->kept.GiveBackAll();
    }
    GiveBackTo(&reader, std::move(block));
    return;
  }
  // Only this thread touches a chunk's held blocks: the writer leaves them
  // to Reclaim.
  KeptBlocks& kept = holder->kept;
  kept.Hold(reader, std::move(block));
  // A chunk spans a block or two of a file. Held blocks are memory the
  // reader cannot read into: a chunk that holds many (small blocks) is
  // handed over early, so that they go back. Not while unwinding, when
  // handing over could throw again.
  if (holder == filling_ && kept.size() >= kMostKeptBlocks &&
      std::uncaught_exceptions() == 0) {
    try {
      Seal();
    } catch (...) {
      // A failure of the evaluation is thrown again by Finish.
    }
  }
}

void IntervalRecords::ForgetReader(const LineReader& reader) {
  for (const std::unique_ptr<Chunk>& chunk : chunks_) {
    chunk->kept.Forget(reader);
  }
}

}  // namespace convert

#include "convert/check/field_walk.h"

#include <exception>
#include <new>
#include <utility>

#include "convert/rows/comma_search.h"
#include "convert/rows/prefetch.h"
#include "convert/ttp/line_scan.h"
#include "convert/ttp/number_scan.h"

namespace convert {
namespace {

// A chunk that holds this many of the reader's blocks is sealed.
constexpr std::size_t kMostKeptBlocks = 8;

Tally& FaultIn(RowFaultTallies& faults, RowFault fault) {
  return faults[static_cast<int>(fault)];
}

}  // namespace

bool HoldsNumber(const char* begin, const char* end) {
  const char* p = begin;
  while (p < end && IsCSpace(*p)) ++p;
  if (p < end && (*p == '+' || *p == '-')) ++p;
  return p < end && static_cast<unsigned char>(*p - '0') < 10;
}

void WalkRowFields(const FieldKind* kinds, std::int32_t metricCount,
                   std::int64_t* previousRaw, std::string_view fields,
                   bool afterBaseline, const FilePlace& place,
                   RowFaultTallies& faults) {
  const char* cursor = fields.data();
  const char* const end = cursor + fields.size();
  bool missing = false;
  for (std::int32_t j = 0; j < metricCount; ++j) {
    const FieldKind kind = kinds[j];
    if (!TakesField(kind)) continue;
    // The field after the next comma, as the evaluation finds it; none
    // when the row has no further comma.
    const char* start = end;
    if (cursor < end && *cursor == ',') {
      start = cursor + 1;
    } else {
      const char* const comma = FindComma(cursor, end);
      if (comma < end) {
        start = comma + 1;
      } else if (!missing) {
        missing = true;
        FaultIn(faults, RowFault::kFieldsMissing).Add(place);
      }
    }
    cursor = start;
    if (!ReadsNumber(kind)) continue;
    // Most fields begin with their first digit.
    const bool number =
        !missing && ((start < end && static_cast<unsigned char>(*start - '0') < 10) ||
                     HoldsNumber(start, end));
    if (!missing && !number) FaultIn(faults, RowFault::kNotANumber).Add(place);
    // Only a counter's reading is compared with the next one: a value's
    // number is not needed, and the next field is found from the comma
    // after its start as well as after its digits (a number holds none).
    if (!IsRate(kind)) continue;
    const std::uint64_t scanned = ScanRowField(start, end, &cursor);
    const std::int64_t raw =
        Is32Bit(kind) ? static_cast<std::int64_t>(static_cast<std::uint32_t>(scanned))
                      : static_cast<std::int64_t>(scanned);
    if (afterBaseline && number && IsRate(kind)) {
      const std::int64_t delta = static_cast<std::int64_t>(
          static_cast<std::uint64_t>(raw) - static_cast<std::uint64_t>(previousRaw[j]));
      if (delta < 0) FaultIn(faults, RowFault::kCounterBack).Add(place);
    }
    previousRaw[j] = raw;
  }
}

FieldWalk::FieldWalk(WorkPool& pool)
    : pool_(pool),
      shardCount_(ShardCountFor(pool.threads())),
      // With eight chunks in the ring (kChunks) and up to eight shards,
      // chunks of 256 KiB leave little to wait for at the end of a small
      // day, and large days lose nothing to the hand-overs (chunks of a
      // megabyte, four in the ring, took a fifth longer on a day of 96
      // files of 180 kB, and about 4 % longer under Wine).
      chunkBytes_(ChunkBytesFor(shardCount_)),
      chunkRows_(ChunkRowsFor(chunkBytes_)),
      tallies_(shardCount_),
      // A chunk is queued once per shard at most, and the ring holds
      // kChunks.
      shardTasks_(pool, mutex_, shardCount_, kChunks,
                  {[this](Chunk& chunk, std::size_t shard) { Walk(chunk, shard); },
                   [this](Chunk& chunk, std::size_t, std::exception_ptr failure) {
                     if (failure && !failure_) failure_ = std::move(failure);
                     --chunk.pending;
                     --pendingWalks_;
                     return false;
                   },
                   nullptr}) {
  for (Chunk& chunk : chunks_) {
    chunk.shards.resize(shardCount_);
    chunk.kept.Reserve(kMostKeptBlocks + 1);
  }
  startShards_.reserve(shardCount_);
}

FieldWalk::~FieldWalk() {
  // Walks not yet begun are dropped; those under way read a chunk, its
  // blocks and the tallies, and every queued task reaches this object:
  // all end before it goes. Waiting runs the queued tasks, which then find
  // nothing to do.
  try {
    {
      std::lock_guard<platform::Mutex> lock(mutex_);
      shardTasks_.Stop([this](Chunk& chunk, std::size_t) {
        --chunk.pending;
        --pendingWalks_;
      });
    }
    WaitForWalks();
  } catch (...) {
    // Only a failure to wait on a mutex lands here; nothing is left to do.
  }
  for (Chunk& chunk : chunks_) chunk.kept.GiveBackAll();
}

void FieldWalk::BeginBlock(std::size_t category, const FieldKind* kinds,
                           std::int32_t metricCount, bool afterBaseline,
                           std::int32_t file) {
  block_ = Block{category, kinds, metricCount, afterBaseline, file};
  blockInChunk_ = false;
}

void FieldWalk::Finish(std::vector<CategoryCheck>& categories) {
  if (chunks_[filling_].rows != 0) Seal();
  WaitForWalks();
  Reclaim(true);
  ThrowIfFailed();
  for (const std::vector<RowFaultTallies>& shard : tallies_) {
    for (std::size_t c = 0; c < shard.size() && c < categories.size(); ++c) {
      for (int kind = 0; kind < kRowFaultKinds; ++kind) {
        categories[c].faults[kind].Merge(shard[c][kind]);
      }
    }
  }
  tallies_.assign(shardCount_, {});
}

void FieldWalk::Keep(LineReader& reader, BlockReader::Buffer block) {
  // The pieces of the block are rows of the chunk being filled or of the
  // ones sealed before it: the filling chunk holds it when it has rows,
  // else the one sealed last, which is taken back only after every chunk
  // before it. With no walk left, nothing reads it. Memory for the list is
  // made before the block is taken: a block that cannot be held is left
  // allocated rather than freed under rows that read it.
  Chunk& filling = chunks_[filling_];
  Chunk* holder = &filling;
  if (filling.rows == 0) {
    bool walked = false;
    {
      std::lock_guard<platform::Mutex> lock(mutex_);
      walked = pendingWalks_ == 0;
    }
    if (walked) {
      // A long stretch without rows holds no blocks.
      Reclaim(false);
      GiveBackTo(&reader, std::move(block));
      return;
    }
    holder = &chunks_[(filling_ + kChunks - 1) % kChunks];
  }
  KeptBlocks& kept = holder->kept;
  kept.Hold(reader, std::move(block));
  // Held blocks are memory the reader cannot read into: a chunk that holds
  // many (rows of few bytes among long stretches of other lines) is handed
  // over early. Not while unwinding, when handing over could throw again.
  if (holder == &filling && kept.size() >= kMostKeptBlocks &&
      std::uncaught_exceptions() == 0) {
    try {
      Seal();
    } catch (...) {
      // A failed walk is thrown again by Finish.
    }
  }
}

void FieldWalk::ForgetReader(const LineReader& reader) {
  for (Chunk& chunk : chunks_) chunk.kept.Forget(reader);
}

bool FieldWalk::ChunkWalked(const Chunk& chunk) {
  std::lock_guard<platform::Mutex> lock(mutex_);
  return chunk.pending == 0;
}

void FieldWalk::Seal() {
  ThrowIfFailed();
  Chunk& sealed = chunks_[filling_];
  // Queued per shard in sealing order: a shard's task walks its rows of
  // this chunk after those of every chunk sealed before.
  startShards_.clear();  // room reserved for every shard
  {
    std::lock_guard<platform::Mutex> lock(mutex_);
    for (std::size_t shard = 0; shard < shardCount_; ++shard) {
      if (sealed.shards[shard].empty()) continue;
      ++sealed.pending;
      ++pendingWalks_;
      if (shardTasks_.Enqueue(shard, &sealed)) startShards_.push_back(shard);
    }
  }
  ++sealed_;
  for (const std::size_t shard : startShards_) shardTasks_.Start(shard);
  filling_ = (filling_ + 1) % kChunks;
  // The next chunk of the ring is the oldest one in flight when every
  // chunk is: it is taken back once walked.
  if (sealed_ == kChunks) {
    Chunk& oldest = chunks_[filling_];
    pool_.WaitUntil([&] { return ChunkWalked(oldest); });
  }
  Reclaim(false);
  blockInChunk_ = false;
}

void FieldWalk::Reclaim(bool wait) {
  // The oldest sealed chunk is the one after the filling one, and so on in
  // ring order; only an unbroken run of walked chunks from the oldest on
  // goes back, so that a block goes back after every chunk before its
  // holder too.
  while (sealed_ != 0) {
    Chunk& oldest = chunks_[(filling_ + kChunks - sealed_) % kChunks];
    if (wait) {
      pool_.WaitUntil([&] { return ChunkWalked(oldest); });
    } else if (!ChunkWalked(oldest)) {
      return;
    }
    oldest.kept.GiveBackAll();
    oldest.blocks.clear();
    for (std::vector<Row>& rows : oldest.shards) rows.clear();
    oldest.rows = 0;
    oldest.rowBytes = 0;
    --sealed_;
  }
}

void FieldWalk::WaitForWalks() {
  pool_.WaitUntil([this] {
    std::lock_guard<platform::Mutex> lock(mutex_);
    return pendingWalks_ == 0 && shardTasks_.Idle();
  });
}

void FieldWalk::ThrowIfFailed() {
  std::exception_ptr failure;
  {
    std::lock_guard<platform::Mutex> lock(mutex_);
    failure = failure_;
  }
  if (failure) std::rethrow_exception(failure);
}

void FieldWalk::Walk(const Chunk& chunk, std::size_t shard) {
  std::vector<RowFaultTallies>& tallies = tallies_[shard];
  for (const Row& row : chunk.shards[shard]) {
    const Block& block = chunk.blocks[row.block];
    if (block.category >= tallies.size()) tallies.resize(block.category + 1);
    WalkRowFields(block.kinds, block.metricCount, row.instance->previousRaw,
                  std::string_view(row.fields, row.length), block.afterBaseline,
                  FilePlace{block.file, row.line}, tallies[block.category]);
  }
}

}  // namespace convert

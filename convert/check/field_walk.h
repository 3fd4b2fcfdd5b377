// The check's walk of the data rows' fields: where a conversion reads a 0
// (fields missing, a field without a number, a counter below its previous
// reading), counted per category with the first place met.
//
// The reading thread finds each row's instance, as the first pass does,
// and hands the row over (AddRow); the fields are walked on a WorkPool's
// threads. Rows are gathered into chunks of 256 KiB or more
// (ChunkBytesFor), and a sealed chunk is walked by shard (ShardTasks): each shard owns a share of the
// instances (groups of consecutive instance indices, dealt round) and one
// task at a time walks a shard's rows of one chunk after another, in row
// order; so
// the readings of one instance are met in the order the conversion meets
// them, and no two threads touch one instance. A few chunks are in flight
// while the reading thread fills the next, so that it waits only when the
// walk falls that far behind. What is found does not depend on the number
// of threads: counts add up, and the first place of a fault is the
// earliest one of any shard.
//
// The rows are not copied: they lie in the blocks of the check's
// LineReader, whose BlockKeeper this is. A block the reader is done with is
// held by the chunk being filled (or, when that has no rows yet, by the one
// sealed last) and given back once that chunk and every chunk before it
// are walked.
//
// Thread safety: the public members are called by the reading thread
// alone, which also fills the chunks, holds and gives back the blocks and
// takes back the walked chunks. A sealed chunk's rows and blocks are only
// read until it is walked. The tallies of shard s (tallies_[s]) are
// written by the one task that walks shard s at a time, and read by the
// reading thread only once no walk is queued or under way. Chunk::pending,
// pendingWalks_, shardTasks_'s queues and failure_ are guarded by mutex_.
#ifndef VELM_CONVERT_CHECK_FIELD_WALK_H_
#define VELM_CONVERT_CHECK_FIELD_WALK_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <mutex>
#include <string_view>
#include <vector>

#include "convert/catalogue/catalogue.h"
#include "convert/check/day_check.h"
#include "convert/rows/prefetch.h"
#include "convert/rows/row_context.h"
#include "convert/ttp/block_reader.h"
#include "convert/ttp/line_reader.h"
#include "convert/work/shard_tasks.h"
#include "convert/work/work_pool.h"
#include "platform/sync.h"

namespace convert {

// Whether the number field starting at `begin` (up to `end`) holds a
// number: the number scanner reads one when, after white space and a sign,
// a decimal digit comes (then "0x" and the octal forms are numbers too).
// Without one the conversion reads 0.
bool HoldsNumber(const char* begin, const char* end);

using RowFaultTallies = std::array<Tally, kRowFaultKinds>;

// Walks the fields of one data row as the first pass evaluates them:
// `fields` from the comma after the key on, `kinds` the category's field
// kinds (metricCount of them), `previousRaw` the instance's previous raw
// readings (a counter's updated as the evaluation updates it; the others
// are left as they are). Counter readings are
// compared only `afterBaseline` (the file's first sample is its baseline).
// Adds each kFieldsMissing, kNotANumber and kCounterBack met to `faults`
// at `place`.
void WalkRowFields(const FieldKind* kinds, std::int32_t metricCount,
                   std::int64_t* previousRaw, std::string_view fields,
                   bool afterBaseline, const FilePlace& place,
                   RowFaultTallies& faults);

class FieldWalk final : public BlockKeeper {
 public:
  // The rows are walked by `pool`'s threads and by the calling thread;
  // `pool` must outlive this.
  explicit FieldWalk(WorkPool& pool);
  // Waits for the walk under way; rows not yet walked are dropped, and the
  // blocks still held are given back.
  ~FieldWalk();
  FieldWalk(const FieldWalk&) = delete;
  FieldWalk& operator=(const FieldWalk&) = delete;

  // A DATA block's rows follow: of the category reported at `category`
  // (an index of DayCheck::categories), with `kinds` (metricCount field
  // kinds, unchanged until Finish), in file `file`, after the file's
  // baseline sample or not.
  void BeginBlock(std::size_t category, const FieldKind* kinds,
                  std::int32_t metricCount, bool afterBaseline,
                  std::int32_t file);

  // Adds a row of the block begun last: the instance found for it (and its
  // index in the category), its fields from the comma after the key on,
  // and its line. The fields are read where they lie: in a block of a
  // LineReader whose keeper this is, or in memory that stays unchanged
  // until Finish returns. Nothing else may touch the instance's previous
  // readings until then.
  // Throws std::bad_alloc when memory runs out, or what a walk threw.
  // (Inline: the reading thread hands over every row of the day.)
  void AddRow(TtpInstance* instance, std::int32_t index,
              std::string_view fields, std::int64_t line) {
    Chunk& chunk = chunks_[filling_];
    if (!blockInChunk_) {
      chunk.blocks.push_back(block_);
      blockInChunk_ = true;
    }
    const std::size_t shard =
        (static_cast<std::size_t>(index) >> kGroupShift) & (shardCount_ - 1);
    std::vector<Row>& rows = chunk.shards[shard];
    rows.push_back(Row{instance, fields.data(), static_cast<std::uint32_t>(fields.size()),
                       static_cast<std::uint32_t>(chunk.blocks.size() - 1), line});
    // The shard's list was last read by the thread that walked it: its
    // lines a few rows on are fetched for writing now (see prefetch.h).
    if (rows.size() + kRowsWrittenAhead <= rows.capacity()) {
      PrefetchLineForWrite(rows.data() + rows.size() + kRowsWrittenAhead);
    }
    chunk.rowBytes += fields.size();
    if (++chunk.rows >= chunkRows_ || chunk.rowBytes >= chunkBytes_) Seal();
  }

  // Walks every row added and adds what was found to `categories` (indexed
  // as BeginBlock's `category`). Throws again what a walk threw (memory
  // running out); then nothing is added.
  void Finish(std::vector<CategoryCheck>& categories);

  // BlockKeeper; reading thread only. Keep neither waits nor throws while
  // an exception unwinds (a reader's destructor calls it).
  void Keep(LineReader& reader, BlockReader::Buffer block) override;
  void ForgetReader(const LineReader& reader) override;

 private:
  struct Block {
    std::size_t category;
    const FieldKind* kinds;
    std::int32_t metricCount;
    bool afterBaseline;
    std::int32_t file;
  };
  struct Row {
    TtpInstance* instance;
    const char* fields;
    std::uint32_t length;
    std::uint32_t block;  // index in Chunk::blocks
    std::int64_t line;
  };
  struct Chunk {
    std::vector<Block> blocks;
    std::vector<std::vector<Row>> shards;  // each shard's rows, in order
    std::size_t rows = 0;
    std::size_t rowBytes = 0;
    KeptBlocks kept;
    int pending = 0;  // shards of it not yet walked (mutex_)
  };

  // Chunks in the ring: the one being filled and those in flight.
  static constexpr std::size_t kChunks = 8;
  // Consecutive instance indices that fall to one shard: the rows of a
  // block mostly come in instance order, so a shard's walk reads instances
  // in runs.
  static constexpr unsigned kGroupShift = 4;
  // How far ahead of its end the reading thread fetches a shard's list of
  // rows for writing: a few cache lines.
  static constexpr std::size_t kRowsWrittenAhead = 8;

  // Hands the filling chunk over to be walked and moves on to the next one
  // of the ring, waiting for its walk when it is still in flight.
  void Seal();
  // Takes back the oldest sealed chunks whose walks have ended (all of
  // them with `wait`, once they have): their blocks go back.
  void Reclaim(bool wait);
  // Returns once no walk is queued or under way (running walks meanwhile).
  void WaitForWalks();
  void ThrowIfFailed();
  // Walks `shard`'s rows of `chunk` (a task of shardTasks_).
  void Walk(const Chunk& chunk, std::size_t shard);
  bool ChunkWalked(const Chunk& chunk);

  WorkPool& pool_;
  const std::size_t shardCount_;
  const std::size_t chunkBytes_;  // a chunk is sealed at this much text
  const std::size_t chunkRows_;   // or at this many rows

  // Reading thread only.
  std::array<Chunk, kChunks> chunks_;
  std::size_t filling_ = 0;  // index in chunks_
  std::size_t sealed_ = 0;   // chunks sealed and not yet taken back
  Block block_{};            // of the block begun last
  bool blockInChunk_ = false;  // block_ is the filling chunk's last block
  std::vector<std::size_t> startShards_;  // Seal's: shards whose task it starts

  // Per shard, per category (see the thread safety note).
  std::vector<std::vector<RowFaultTallies>> tallies_;

  platform::Mutex mutex_;
  int pendingWalks_ = 0;  // shard walks of sealed chunks not yet ended
  std::exception_ptr failure_;  // what ended a walk first
  ShardTasks<Chunk> shardTasks_;
};

}  // namespace convert

#endif  // VELM_CONVERT_CHECK_FIELD_WALK_H_

// The records of the interval CPC file in the order the first pass meets
// them, with the rows evaluated on several threads.
//
// The first pass reports, in file order, the records that come between
// the rows (header, META, CONFIG, interval time, block opening and
// closing: written into Between()) and the rows of its DATA blocks
// (AddRow). This is the one place that decides where each record goes:
// nothing else writes to the file.
//
// Rows are gathered into chunks of a few hundred kilobytes (more with many
// threads, at most 512 KiB up to 32 shards: WrittenChunkBytesFor). A sealed chunk
// is evaluated by shard (ShardTasks): each shard owns a share of the
// instances (groups of consecutive instance indices, dealt round), and one
// task at a time evaluates a shard's rows of one chunk after another, in
// row order; so the rows of an instance are evaluated in their order, and
// no two threads ever touch one instance, with no waiting of one chunk for
// another beyond its own shard. Each shard writes its rows' instance
// records into a
// buffer of its own; the chunk is written by putting them back in row
// order among the records between the rows, as far as its shards are
// evaluated, so that its writing runs beside the evaluation of its last
// shards. The bytes written are those of
// evaluating row after row on one thread, whatever the number of threads.
//
// The rows are not copied: they lie in the blocks of the first pass's
// LineReader, whose BlockKeeper this is. A block the reader is done with
// is held by the chunk being filled and given back to the reader once that
// chunk and every chunk before it are evaluated (its rows are in it or in
// chunks before it; the writing reads only the records), or written. A new
// chunk is not begun while the chunks hold more than a few blocks, so that
// the blocks a reader ever needs, which it keeps, stay few.
//
// Thread safety: the public members are called by the reading thread
// alone, which also fills the chunks and takes them back once written.
// A sealed chunk's rows, contexts and order are only read until it is
// written; ShardWork::records and ::ends are written by the one task that
// evaluates that shard of that chunk, and read by the writing thread once
// ShardWork::evaluated is set. Chunk::pending, Chunk::failure,
// ShardWork::evaluated, inFlight_, written_, shardTasks_'s queues,
// writing_ and failure_ are guarded by mutex_. The file is written by one thread at a
// time: the one that set writing_.
#ifndef VELM_CONVERT_INTERVAL_RECORDS_H_
#define VELM_CONVERT_INTERVAL_RECORDS_H_

#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

#include "convert/catalogue/catalogue.h"
#include "convert/catalogue/instance_lookup.h"
#include "convert/output/cpc_writer.h"
#include "convert/output/text_writer.h"
#include "convert/rows/row_context.h"
#include "convert/ttp/block_reader.h"
#include "convert/ttp/line_reader.h"
#include "convert/work/shard_tasks.h"
#include "convert/work/work_pool.h"
#include "platform/sync.h"

namespace convert {

class IntervalRecords final : public BlockKeeper {
 public:
  // Records go to `cpc`, which must be open (or interval output disabled:
  // then nothing is written, but the rows are still evaluated). Rows are
  // evaluated by `pool`'s threads and by the calling thread. Both must
  // outlive this.
  IntervalRecords(CpcWriter& cpc, WorkPool& pool);
  // Waits for the tasks under way; what is not yet written is dropped.
  ~IntervalRecords();
  IntervalRecords(const IntervalRecords&) = delete;
  IntervalRecords& operator=(const IntervalRecords&) = delete;

  // Where a record that comes between the rows is written, in its place
  // after the rows added so far; null while interval output is disabled.
  // Valid until the next call of any other member.
  TextSink* Between();

  // A DATA block's rows follow, to be evaluated for `context` (a copy is
  // kept; its category and field kinds must stay as they are until
  // Finish). Their records are written when the context's mode is
  // kFirstPass and interval output is enabled. `rowsHint`, the rows the
  // category's first block announced (0: unknown), sizes the shares of the
  // category's instances; it must be the same for every block of a
  // category, and it changes no byte written.
  void BeginBlock(const RowContext& context, std::int32_t rowsHint = 0);

  // Adds a row of the block begun last: `found` (an instance of the
  // block's category and its index there) and its fields, from the comma
  // after the key on. The fields are read where they lie: in a block of a
  // LineReader whose keeper this is, or in memory that stays unchanged
  // until Finish returns. Nothing but the evaluation may touch the
  // instance's values until then.
  void AddRow(FoundInstance found, std::string_view fields);

  // Evaluates every row added, writes every record, and returns when all
  // are written. Throws again what an evaluation threw (memory running
  // out), once the records before it are written; after that this is only
  // fit to be destroyed.
  void Finish();

  // BlockKeeper; reading thread only.
  void Keep(LineReader& reader, BlockReader::Buffer block) override;
  void ForgetReader(const LineReader& reader) override;

 private:
  struct Row {
    TtpInstance* instance;
    const char* fields;
    std::uint32_t length;
    std::uint32_t block;  // index in Chunk::blocks
  };
  // A shard's rows of one chunk and their records. Each on cache lines of
  // its own: the task evaluating a shard moves its records' end and its
  // list of ends at every row, and with the shards side by side in their
  // vector those stores took the lines from under the tasks of the
  // neighbouring shards, on other processors, a tenth of all the
  // evaluation's time.
  struct alignas(64) ShardWork {
    std::vector<Row> rows;
    RecordBuffer records;
    std::vector<std::uint32_t> ends;  // per row: end of its record
    bool evaluated = false;           // its records may be written (mutex_)
  };
  // One entry of a chunk's order: a stretch of the records between the
  // rows (shard < 0, up to `end` in Chunk::between), or `count` rows of
  // shard `shard` in a row.
  struct Piece {
    std::int32_t shard;
    std::uint32_t count;
    std::size_t end;
  };
  struct Block {
    RowContext context;
    bool writeRecords;
  };
  struct Chunk {
    explicit Chunk(std::size_t shards) : shards(shards) {}
    std::vector<Block> blocks;
    RecordBuffer between;
    std::size_t betweenInOrder = 0;  // bytes of `between` in `order`
    std::vector<Piece> order;
    std::vector<ShardWork> shards;
    KeptBlocks kept;
    std::size_t rows = 0;
    std::size_t rowBytes = 0;
    int pending = 0;              // shards not yet evaluated (mutex_)
    std::exception_ptr failure;   // what ended an evaluation (mutex_)
  };

  // The chunk being filled, after the reading thread took back those
  // written; waits (helping) while every chunk is in flight.
  Chunk& Filling();
  // Puts the records between the rows written since the last piece into
  // the order.
  void OrderBetween(Chunk& chunk);
  // Hands the filling chunk over for evaluation and writing.
  void Seal();
  // Evaluates `shard`'s rows of `chunk` (a task of shardTasks_).
  void Evaluate(Chunk& chunk, std::size_t shard);
  // Writes what is ready at the front of inFlight_, unless another thread
  // is writing: the records of the oldest chunk in order as far as its
  // shards are evaluated, and each chunk in turn once it is written whole.
  void WriteReady();
  // Writes `chunk`'s records from writePiece_ on, in order, as far as the
  // shards marked in `evaluated` allow, when that reaches the end of its
  // order (then true) or a quarter of its rows at least.
  bool WriteFrom(const Chunk& chunk, const std::vector<std::uint8_t>& evaluated);
  // Takes back the written chunks, and gives back to their readers the
  // blocks of those written and of the oldest evaluated whole.
  void Reclaim();
  // Waits, while the chunks hold more of the reader's blocks than
  // kMostHeldBlocks, for those of the oldest chunk that holds any to go
  // back (Reclaim); throws what ended an evaluation.
  void BoundHeldBlocks();
  void ThrowIfFailed();

  CpcWriter& cpc_;
  WorkPool& pool_;
  const std::size_t shardCount_;  // a power of two
  const std::size_t chunkBytes_;  // a chunk is sealed at this much text
  const std::size_t chunkRows_;   // or at this many rows
  const std::size_t mostChunks_;

  // Reading thread only.
  std::vector<std::unique_ptr<Chunk>> chunks_;  // every chunk, owned
  std::vector<Chunk*> free_;
  std::vector<Chunk*> reclaimed_;  // Reclaim's copy of written_
  // Reclaim's list of the chunks in flight whose blocks go back.
  std::vector<Chunk*> evaluated_;
  Chunk* filling_ = nullptr;
  std::uint32_t block_ = 0;  // index of the open block in filling_->blocks
  bool blockOpen_ = false;
  RowContext blockContext_;  // of the open block, for the next chunk
  bool blockWrites_ = false;
  // log2 of the consecutive instance indices that fall to one shard in
  // the open block (from the rows its category's first block announced).
  unsigned groupShift_ = 4;
  // Seal's list of the shards whose task it starts, kept from one chunk to
  // the next.
  std::vector<std::size_t> startShards_;

  // How far the oldest chunk in flight is written: the next entry of its
  // order, where that is in the records between the rows and in each
  // shard's rows and records; the records gathered to be handed to the
  // file at once, and a copy of which shards are evaluated. The writing
  // thread's (the one that set writing_).
  const Chunk* writeChunk_ = nullptr;
  std::size_t writePiece_ = 0;
  // How far the last look found the shards evaluated, and the rows from
  // writePiece_ to there.
  std::size_t writeReach_ = 0;
  std::size_t writeReachRows_ = 0;
  std::size_t writeBetweenAt_ = 0;
  std::vector<std::size_t> writeRowAt_;
  std::vector<std::size_t> writeByteAt_;
  std::vector<std::string_view> writePieces_;
  std::vector<std::uint8_t> writeEvaluated_;

  platform::Mutex mutex_;
  std::deque<Chunk*> inFlight_;  // sealed, not yet written: in order
  // Written, not yet reclaimed (Reclaim); always has room for every chunk.
  std::vector<Chunk*> written_;
  bool writing_ = false;
  std::exception_ptr failure_;  // the first chunk that failed, in order
  ShardTasks<Chunk> shardTasks_;
};

}  // namespace convert

#endif  // VELM_CONVERT_INTERVAL_RECORDS_H_

// The first pass's reports to the interval records, made by a task of the
// pool from what the reading thread relays.
//
// Reading a day is two kinds of work in turn: finding the lines, keys and
// instances of the rows, and handing each row and record over to
// IntervalRecords (gathering the rows into chunks, sealing them, holding
// and giving back the reader's blocks). Both ran on the reading thread,
// the first pass's limit whenever the pool has threads to spare. Through a
// relay the reading thread only notes each report in a batch; a task of
// the pool takes the batches in order and makes the very calls on the
// records that the reading thread would have made, in the same order, so
// the records and the bytes written are the same.
//
// Thread safety: the reporting members (Between, BeginBlock, AddRow, Keep,
// ForgetReader, Finish), Start, the constructor and the destructor are
// called by the reading thread alone. From Start until Finish or
// ForgetReader (or the destructor) returns, the records are called only by
// the replaying task; afterwards the reading thread calls them itself,
// through the relay, which then hands every report straight on. filling_,
// batches_, betweenStart_, betweenOpen_, relaying_ and readingThread_ are
// the reading thread's (readingThread_ is read by the task, set before it
// is queued); a batch handed over is the replaying task's from when it
// leaves ready_ until it is back in free_. ready_, free_, replaying_,
// ended_, dropping_ and failure_ are guarded by mutex_.
#ifndef VELM_CONVERT_RECORDS_RELAY_H_
#define VELM_CONVERT_RECORDS_RELAY_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <string_view>
#include <thread>
#include <vector>

#include "convert/catalogue/instance_lookup.h"
#include "convert/interval_records.h"
#include "convert/output/text_writer.h"
#include "convert/rows/prefetch.h"
#include "convert/rows/row_context.h"
#include "convert/ttp/block_reader.h"
#include "convert/ttp/line_reader.h"
#include "convert/work/work_pool.h"
#include "platform/sync.h"

namespace convert {

class RecordsRelay final : public BlockKeeper {
 public:
  // Reports go to `records` (made by the replaying task once Start is
  // called, straight on before); `enabled` must be whether interval output
  // is (the records' Between is null otherwise). Both must outlive this.
  // A reader whose keeper this is must read ahead on a pool
  // (BlockReader::SetReadAhead): the records give its blocks back from
  // the replaying task's thread.
  RecordsRelay(IntervalRecords& records, WorkPool& pool, bool enabled);
  // Ends the replaying (what is not replayed is dropped) and waits for it.
  ~RecordsRelay();
  RecordsRelay(const RecordsRelay&) = delete;
  RecordsRelay& operator=(const RecordsRelay&) = delete;

  // Queues the task that replays the reports; from now on they are
  // relayed. The task takes one of the pool's threads until Finish. When
  // the pool has no threads, or the task cannot be queued, reports go
  // straight on. Throws
  // std::bad_alloc when the first batch cannot be made.
  void Start();

  // As IntervalRecords::Between: where a record between the rows goes, in
  // its place after the rows reported so far; null while interval output
  // is disabled. Valid until the next call of any other member.
  TextSink* Between();
  // As IntervalRecords::BeginBlock.
  void BeginBlock(const RowContext& context, std::int32_t rowsHint = 0);
  // As IntervalRecords::AddRow: the row's bytes must stay where they are
  // until the records are finished. May throw again what the replaying
  // threw (memory running out).
  void AddRow(FoundInstance found, std::string_view fields) {
    if (!relaying_) {
      records_.AddRow(found, fields);
      return;
    }
    Command& command = Next();
    command.kind = Kind::kRow;
    command.length = static_cast<std::uint32_t>(fields.size());
    command.index = found.index;
    command.fields = fields.data();
    command.instance = found.instance;
    // The batch was last read by the replaying thread: its lines a few
    // commands on are fetched for writing now (see prefetch.h). Without
    // this the relay cost the reading thread more than it took off it.
    PrefetchLineForWrite(&command + kWrittenAhead);
    Added();
  }

  // Waits until every report is replayed and the task has ended; from then
  // on reports go straight to the records, on this thread. Throws again
  // what the replaying threw (memory running out), after the reports
  // before it are made; the blocks it did not reach are held by the
  // records all the same.
  void Finish();

  // BlockKeeper: the block is kept in its place among the reports. Never
  // throws.
  void Keep(LineReader& reader, BlockReader::Buffer block) override;
  // Ends the replaying first, dropping what it has not reached (a reader
  // going while reports are relayed is one unwinding).
  void ForgetReader(const LineReader& reader) override;

 private:
  // Commands in a batch: about a tenth of a millisecond of reading.
  static constexpr std::size_t kCommandsPerBatch = 2048;
  // Batches at most, made as the replaying falls behind: a small day takes
  // one or two.
  static constexpr std::size_t kBatches = 6;
  // How many commands ahead the reading thread fetches the batch's lines.
  static constexpr std::size_t kWrittenAhead = 8;
  // Blocks kept in a batch at most before it is handed over.
  static constexpr std::size_t kKeptPerBatch = 64;

  enum class Kind : std::uint8_t { kRow, kBetween, kBeginBlock };
  // One report. kRow: the row (instance, index, fields and their length);
  // kBetween: `length` bytes of the batch's text from `offset`;
  // kBeginBlock: the batch's context `index`, with `length` the rows hint.
  struct Command {
    Kind kind;
    std::uint32_t length;
    std::int32_t index;
    const char* fields;
    union {
      TtpInstance* instance;
      std::size_t offset;
    };
  };
  // A block kept after the batch's first `before` commands.
  struct KeptBlock {
    LineReader* reader;
    BlockReader::Buffer block;
    std::size_t before;
  };
  // A batch, and its commands, each on cache lines of their own. The two
  // threads share only the batch handed over: the reading thread stores to
  // the one it fills at every row, and the replaying thread reads the one
  // it replays at every row. Next to each other, or next to the reading
  // thread's other data (a category's lookup, made after the first
  // batches), a line held by both went back and forth between their
  // processors at every row: on a day of untidy one-minute files the
  // first pass took half again as long, or not, by where the allocator
  // had put them.
  struct alignas(64) Commands {
    Command items[kCommandsPerBatch + kWrittenAhead];
  };
  struct alignas(64) Batch {
    std::unique_ptr<Commands> commands;
    std::size_t used = 0;
    std::vector<RowContext> contexts;
    std::array<KeptBlock, kKeptPerBatch> kept;
    std::size_t keptCount = 0;
    RecordBuffer text;  // of the records between the rows
  };

  // The next command of the filling batch, after the text written between
  // the rows has been made a command of its own; Added hands the batch
  // over once it is full, so that the filling batch always has room.
  Command& Next() {
    if (betweenOpen_) CloseBetween();
    return filling_->commands->items[filling_->used];
  }
  void Added() {
    if (++filling_->used == kCommandsPerBatch) HandOver();
  }
  // Ends the text written since Between as a command of its own.
  void CloseBetween();
  // Hands the filling batch over and takes a free one (or a new one, up to
  // kBatches), waiting for one when none is left.
  void HandOver();
  // A new batch, owned by batches_.
  Batch* NewBatch();
  // The replaying task: the batches in order until Finish, or until it is
  // told to stop, or a replay fails (on the reading thread: those handed
  // over).
  void Replay();
  // Makes the batch's reports on the records, and clears it.
  void ReplayBatch(Batch& batch);
  // Stops the replaying at its next batch, dropping the rest, and waits
  // for its task to end; reports go straight on afterwards.
  void EndRelaying();
  // Waits for the task told to end (ended_) to end, then hands the blocks
  // it did not reach to the records; reports go straight on afterwards.
  void StopRelaying();
  // Hands the blocks that the replaying did not reach to the records,
  // which hold them for the rows they were given (the task has ended), and
  // clears the batches.
  void KeepUnreplayedBlocks();
  // Expects mutex_ held.
  void ThrowIfFailed();

  IntervalRecords& records_;
  WorkPool& pool_;
  const bool enabled_;

  std::vector<std::unique_ptr<Batch>> batches_;  // every batch, owned
  bool relaying_ = false;
  std::thread::id readingThread_;  // the one that called Start
  Batch* filling_ = nullptr;
  std::size_t betweenStart_ = 0;  // of the text Between handed out last
  bool betweenOpen_ = false;      // ... which may still be written to

  // On lines of their own: the replaying thread takes the lock at every
  // batch, the reading thread reads its own members above at every row.
  alignas(64) platform::Mutex mutex_;
  std::deque<Batch*> ready_;    // handed over, in order
  std::vector<Batch*> free_;    // room for every batch
  bool replaying_ = false;      // a task is queued or replaying
  bool ended_ = false;          // nothing more comes: the task ends
  bool dropping_ = false;       // ... dropping what it has not reached
  std::exception_ptr failure_;  // what the replaying threw
};

}  // namespace convert

#endif  // VELM_CONVERT_RECORDS_RELAY_H_

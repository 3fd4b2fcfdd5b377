// Evaluation of the first pass's data rows in batches, on worker threads
// beside the thread that reads the file.
//
// The reading thread finds (or adds) each row's instance and hands the rest
// of the row over; batches of rows are evaluated on whichever thread is
// free, and their instance records reach the interval CPC file in the order
// of the rows, together with the records written between blocks. The bytes
// written are those of evaluating row after row.
//
// A row is copied into its batch, or, when the evaluator is the block keeper
// of the LineReader the row came from (AddKeptRow), read where it lies: the
// evaluator holds each block the reader is done with in the batch being
// filled, and gives it back once that batch is written. Copying the rows was
// a tenth of the reading thread's time, and that thread sets the pace.
//
// What makes this safe: a row touches only its own instance; the rows of one
// instance are evaluated in their order (a batch holds rows in order, and a
// batch with a row whose instance has a row in an unfinished earlier batch
// is not started before that batch is done);
// each batch keeps its own copy of the block's RowContext; and the catalogue
// does not change shape (no metric is added) until Finish returns.
//
// Thread safety: every public member is called by one thread, the reading
// thread (the one that reads the TTP files), which also writes the records
// to the file. Worker threads only evaluate batches. A batch belongs to the
// reading thread while it is free or filling; once submitted, its rows,
// text and context are only read, and its records written, by the one
// thread that took it from waiting_ under mutex_; `done` (and `failure`
// before it), set under mutex_, hands it back to the reading thread.
#ifndef VELM_CONVERT_ROWS_ROW_BATCHES_H_
#define VELM_CONVERT_ROWS_ROW_BATCHES_H_

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include "convert/catalogue/catalogue.h"
#include "convert/catalogue/instance_lookup.h"
#include "convert/output/cpc_writer.h"
#include "convert/rows/row_context.h"
#include "convert/output/text_writer.h"
#include "convert/ttp/block_reader.h"
#include "convert/ttp/line_reader.h"

namespace convert {

class RowBatchEvaluator : public BlockKeeper {
 public:
  // Starts with no worker thread: every batch is evaluated on the calling
  // thread.
  RowBatchEvaluator();
  // Stops and joins the workers. Rows added since the last Finish and not
  // yet taken by a thread are dropped unevaluated, records not yet written
  // are lost.
  ~RowBatchEvaluator();
  RowBatchEvaluator(const RowBatchEvaluator&) = delete;
  RowBatchEvaluator& operator=(const RowBatchEvaluator&) = delete;

  // Finishes what was added (see Finish), then runs `count` worker
  // threads (0 to 64) from now on. Threads that cannot be started are done
  // without: the work is then shared by fewer, down to the calling thread
  // alone; so are batches beyond the first that memory cannot be had for.
  // Returns the number running.
  int SetWorkerThreads(int count);

  // The number of processors less one, at most 3: the workers that speed
  // up a conversion on this machine.
  static int DefaultWorkerThreads();

  // Opens a block: its rows are evaluated for `context`, and in the
  // kFirstPass mode their records are written to `cpc` (nothing is written
  // while cpc's interval output is disabled). The category, its metrics and
  // `cpc` must stay as they are until Finish returns.
  void BeginBlock(const RowContext& context, CpcWriter& cpc);

  // Adds the row of `found` (an instance of the block's category and its
  // index there) whose fields (from the comma after the key on) are
  // `fields`. The text is copied; the instance must stay where it is until
  // Finish returns, and nothing but the evaluation may touch its values
  // meanwhile.
  void AddRow(FoundInstance found, std::string_view fields);
  // AddRow for fields that lie in a block of a LineReader whose block
  // keeper is this evaluator: they are read where they are, not copied.
  void AddKeptRow(FoundInstance found, std::string_view fields);

  // BlockKeeper. A block the reading thread's LineReader is done with is
  // held by the batch being filled, and given back when that batch is
  // written: the rows of the block are in it or in batches written before
  // it. Reading thread only.
  void Keep(LineReader& reader, BlockReader::Buffer block) override;
  void Forget(const LineReader& reader) override;

  // Closes the block. Its rows may still be under evaluation afterwards;
  // their records keep their place.
  void EndBlock();

  // Where a record that belongs between blocks (block opening and closing,
  // interval time, configuration) is written so that it keeps its place
  // among the instance records still being prepared; null while cpc's
  // interval output is disabled. Valid until the next call of any other
  // member.
  TextSink* RecordsBetweenBlocks(CpcWriter& cpc);

  // Evaluates every row added so far and writes all records before it
  // returns. Call it before the catalogue changes shape, before anything is
  // written to `cpc` directly, and before the values are read.
  void Finish();

  // Failures: an exception (memory running out) in the evaluation of a
  // batch, on whichever thread, is thrown again on the calling thread, by
  // the call that would have written that batch's records; the records of
  // the batches before it are written first. After that the evaluator is
  // only fit to be destroyed.

 private:
  struct Row {
    TtpInstance* instance;
    const char* kept;    // the fields where they are; null: in Batch::text
    std::size_t offset;  // of the fields in Batch::text
    std::size_t length;
  };
  // A block of a LineReader held until the batch is written; reader null
  // once the reader is gone (the block is then freed).
  struct KeptBlock {
    LineReader* reader;
    BlockReader::Buffer block;
  };
  // The fields below `done` belong to the reading thread while the batch
  // is free or filling, and are only read by the evaluating thread after it
  // took the batch from waiting_; `records` is written by that thread.
  struct Batch {
    std::uint64_t serial = 0;  // 1 for the first batch, then counting up
    // Every batch up to this serial must be done before this one starts (0:
    // none): it holds rows of instances whose earlier rows are in them.
    std::uint64_t dependsOn = 0;
    RowContext context;        // of the block the rows belong to
    bool writeRecords = false; // the rows' records go to the file
    RecordBuffer before;       // records that come before the rows'
    std::string text;          // the rows' fields copied, one after another
    std::size_t rowBytes = 0;  // of the rows' fields, copied or kept
    std::vector<Row> rows;
    RecordBuffer records;      // the rows' instance records (evaluating thread)
    // Blocks whose rows this batch or earlier ones read (reading thread).
    std::vector<KeptBlock> kept;
    bool done = false;         // guarded by mutex_
    // What ended the evaluation early, for the calling thread to throw
    // again; set before done.
    std::exception_ptr failure;
  };

  // Hands the filling batch over for evaluation (when it holds anything)
  // and takes a free one to fill next, evaluating or waiting while none is
  // free.
  void Submit();
  // Submits the filling batch, letting the new filling batch go on with
  // the same block.
  void ContinueBlock();
  bool FillingHoldsSomething() const {
    return !filling_->rows.empty() || !filling_->before.view().empty() ||
           !filling_->kept.empty();
  }
  // Adds a row whose fields are at `kept` (null: copied into the batch).
  void AddRowAt(FoundInstance found, const char* kept, std::string_view fields);
  // Gives the blocks `batch` kept back to their readers. Reading thread.
  static void ReleaseKept(Batch& batch);
  // Evaluates every row of `batch` into batch.records.
  void Evaluate(Batch& batch);
  // True when the oldest waiting batch may start: every batch it depends
  // on is done. Expects the lock held.
  bool FrontCanStart() const;
  // Takes the oldest waiting batch and evaluates it on the calling thread;
  // false when none waits or it may not start yet. Expects the lock held,
  // and holds it again on return.
  bool HelpOne(std::unique_lock<std::mutex>& lock);
  // Writes the records of the finished batches at the front of inFlight_
  // and frees them.
  void WriteFinished(std::unique_lock<std::mutex>& lock);
  // Submits the filling batch, then evaluates or waits until every batch
  // is finished and written.
  void Drain();
  void WorkerLoop();
  void StopWorkers();

  // Reading thread only.
  CpcWriter* cpc_ = nullptr;
  std::vector<std::unique_ptr<Batch>> pool_;  // every batch, owned
  std::vector<Batch*> free_;
  Batch* filling_ = nullptr;
  std::uint64_t nextSerial_ = 1;
  // Serial of the oldest batch not yet written: an instance whose last
  // batch is older than this is free to be taken into a new batch.
  std::uint64_t oldestUnwritten_ = 1;
  // Per category, by instance index: the serial of the last batch that took
  // a row of the instance; 0 before any. The current block's category's
  // list is blockLastBatch_.
  std::unordered_map<const TtpCategory*, std::vector<std::uint64_t>>
      lastBatches_;
  std::vector<std::uint64_t>* blockLastBatch_ = nullptr;
  // Started and joined by the reading thread.
  std::vector<std::thread> workers_;

  std::mutex mutex_;
  // Guarded by mutex_, with every Batch::done.
  // waiting_ grew, a batch became done, or stopping_
  std::condition_variable workAvailable_;
  std::condition_variable batchDone_;      // a batch became done
  std::deque<Batch*> waiting_;   // submitted, not yet taken by any thread
  std::deque<Batch*> inFlight_;  // submitted, not yet written; in order
  bool stopping_ = false;
};

}  // namespace convert

#endif  // VELM_CONVERT_ROWS_ROW_BATCHES_H_

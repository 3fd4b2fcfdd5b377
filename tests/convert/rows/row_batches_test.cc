#include "convert/rows/row_batches.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "convert/output/cpc_writer.h"
#include "convert/rows/sample_evaluation.h"
#include "convert/ttp/line_reader.h"
#include "tests/test_support.h"

namespace convert {
namespace {

using testing_support::ReadFileBytes;
using testing_support::TempDir;

// A day's worth of blocks for one category: a baseline block and two later
// ones, each with thousands of rows (several batches), counters whose rates
// are not whole (so that totals depend on the order of their sums), keys
// that appear twice in a block (next to each other, a few rows apart across
// a batch boundary, thousands of rows apart), rows without a key, and keys
// that first appear in a later block.
std::vector<std::vector<std::string>> MakeBlocks() {
  std::mt19937_64 random(11);
  std::vector<std::vector<std::string>> blocks(3);
  // A batch takes at most 4,096 rows: blocks of 10,000 rows span three.
  std::vector<std::uint64_t> counter(10000, 0);
  for (std::size_t b = 0; b < blocks.size(); ++b) {
    const int keys = b == 0 ? 9000 : 10000;
    for (int k = 0; k < keys; ++k) {
      counter[static_cast<std::size_t>(k)] += random() % 1000003;
      const std::string row = "K" + std::to_string(k) + "," +
                              std::to_string(counter[static_cast<std::size_t>(k)]) +
                              "," + std::to_string(random() % 100) + "," +
                              std::to_string(random());
      blocks[b].push_back(row);
      if (k == 7) blocks[b].push_back(row + "1");  // twice in one batch
      // Right after the previous batch was handed over: still in flight.
      if (k == 4110) blocks[b].push_back(blocks[b][4090] + "2");
      if (k == 8210) blocks[b].push_back(blocks[b][8190] + "3");
    }
    blocks[b].push_back(",123,4,5");             // no key: passed over
    blocks[b].push_back(blocks[b][5] + "9");     // far from its first row
  }
  return blocks;
}

struct Conversion {
  TempDir dir;
  ConversionState state;
  TtpCategory* category = nullptr;

  explicit Conversion(bool output) {
    state.headerFacts.intervalSeconds = 60;
    state.cpc.set_enabled(output);
    if (output) {
      EXPECT_TRUE(state.cpc.Create(dir.Join("out.cpc")));
    }
    category = &AddCategory(state.catalogue, "Disks");
    const char* names[] = {"reads per sec", "queue", "Kbytes read per sec"};
    for (int m = 0; m < 3; ++m) {
      TtpMetric metric;
      metric.name = names[m];
      metric.valueType = ValueType::LongLong;
      metric.convertToRate = m != 1;
      AddMetric(state.catalogue, *category, std::move(metric));
    }
  }

  std::string Output() {
    if (!state.cpc.is_open()) return "";
    EXPECT_TRUE(state.cpc.Close());
    return ReadFileBytes(dir.Join("out.cpc"));
  }
};

// Evaluates the blocks row by row, as the second pass and the tests do.
void EvaluateOneByOne(Conversion& c,
                      const std::vector<std::vector<std::string>>& blocks) {
  for (std::size_t b = 0; b < blocks.size(); ++b) {
    c.state.timestampCount = b == 0 ? 1 : 2;
    if (TextSink* out = c.state.cpc.records()) WriteBlockOpening(*out, *c.category);
    for (const std::string& row : blocks[b]) {
      EvaluateDataRow(Pass::kFirst, c.state, *c.category, row);
    }
    if (TextSink* out = c.state.cpc.records()) WriteBlockClosing(*out, *c.category);
  }
}

// Hands the blocks' rows to the evaluator, block by block, without
// finishing. `workers`: the worker count for each block in turn (the last
// one goes on for the blocks after it). With `kept`, a LineReader over the
// blocks' text whose block keeper is the evaluator, the rows are read from
// it and handed over where they lie (AddKeptRow); otherwise copied.
void AddBlocksInBatches(Conversion& c,
                        const std::vector<std::vector<std::string>>& blocks,
                        const std::vector<int>& workers, LineReader* kept) {
  RowBatchEvaluator& rows = c.state.rowEvaluator;
  for (std::size_t b = 0; b < blocks.size(); ++b) {
    if (b < workers.size()) {
      EXPECT_EQ(rows.SetWorkerThreads(workers[b]), workers[b]);
    }
    c.state.timestampCount = b == 0 ? 1 : 2;
    // The block records keep their place among the rows' records.
    if (TextSink* out = rows.RecordsBetweenBlocks(c.state.cpc)) {
      WriteBlockOpening(*out, *c.category);
    }
    CategoryReading& reading = ReadingOf(c.state, *c.category);
    reading.lookup.BeginBlock();
    rows.BeginBlock(MakeRowContext(Pass::kFirst, c.state, *c.category, reading),
                    c.state.cpc);
    for (const std::string& text : blocks[b]) {
      std::string_view row = text;
      if (kept != nullptr) {
        ASSERT_TRUE(kept->ReadLine(&row));
        row.remove_suffix(1);  // the LF
        ASSERT_EQ(row, text);
      }
      std::string_view fields;
      const FoundInstance found =
          FindRowInstance(Pass::kFirst, *c.category, reading, row, &fields);
      if (found.instance == nullptr) continue;
      if (kept != nullptr) {
        rows.AddKeptRow(found, fields);
      } else {
        rows.AddRow(found, fields);
      }
    }
    rows.EndBlock();
    if (TextSink* out = rows.RecordsBetweenBlocks(c.state.cpc)) {
      WriteBlockClosing(*out, *c.category);
    }
  }
}

void EvaluateInBatches(Conversion& c,
                       const std::vector<std::vector<std::string>>& blocks,
                       const std::vector<int>& workers) {
  AddBlocksInBatches(c, blocks, workers, nullptr);
  c.state.rowEvaluator.Finish();
}

// EvaluateInBatches with the rows read from a LineReader over the blocks'
// text, in blocks of `blockSize` bytes, and handed over where they lie: the
// evaluator keeps each block the reader is done with. The reader goes
// either after Finish or, with `readerGoesFirst`, before it, while rows of
// its last block may still be under evaluation.
void EvaluateKeptInBatches(Conversion& c,
                           const std::vector<std::vector<std::string>>& blocks,
                           int workers, std::size_t blockSize, bool readerGoesFirst) {
  std::string text;
  for (const std::vector<std::string>& block : blocks) {
    for (const std::string& row : block) text += row + "\n";
  }
  auto reader = std::make_unique<LineReader>();
  reader->SetBlockKeeper(&c.state.rowEvaluator);
  reader->OpenMemory(text, blockSize);
  AddBlocksInBatches(c, blocks, {workers}, reader.get());
  if (readerGoesFirst) reader.reset();
  c.state.rowEvaluator.Finish();
}

// The instances' keys and the exact bits of their values.
std::string Values(const TtpCategory& category) {
  std::string all;
  for (const TtpInstance& instance : category.instances) {
    all += instance.key;
    for (std::int32_t m = 0; m < category.metricCount(); ++m) {
      char bits[3 * sizeof(double)];
      std::memcpy(bits, &instance.previousRaw[m], sizeof(double));
      std::memcpy(bits + 8, &instance.current[m], sizeof(double));
      std::memcpy(bits + 16, &instance.total[m], sizeof(double));
      all.append(bits, sizeof bits);
    }
  }
  return all;
}

TEST(RowBatchEvaluatorTest, SameBytesAndTotalsAsRowByRowWithAnyWorkerCount) {
  const std::vector<std::vector<std::string>> blocks = MakeBlocks();
  for (const bool output : {true, false}) {
    Conversion expected(output);
    EvaluateOneByOne(expected, blocks);
    const std::string expectedValues = Values(*expected.category);
    const std::string expectedOutput = expected.Output();
    if (output) {
      ASSERT_GT(expectedOutput.size(), 500000u);
    }
    for (const int workers : {0, 1, 3}) {
      SCOPED_TRACE(testing::Message() << "workers " << workers << ", output "
                                      << output);
      Conversion batched(output);
      EvaluateInBatches(batched, blocks, {workers});
      EXPECT_EQ(batched.category->instanceCount(), expected.category->instanceCount());
      EXPECT_TRUE(Values(*batched.category) == expectedValues);
      EXPECT_TRUE(batched.Output() == expectedOutput);
    }
  }
}

TEST(RowBatchEvaluatorTest, WorkerCountCanChangeBetweenBlocks) {
  const std::vector<std::vector<std::string>> blocks = MakeBlocks();
  Conversion expected(true);
  EvaluateOneByOne(expected, blocks);
  Conversion batched(true);
  EvaluateInBatches(batched, blocks, {2, 1, 0});
  EXPECT_TRUE(Values(*batched.category) == Values(*expected.category));
  EXPECT_TRUE(batched.Output() == expected.Output());
}

// Rows read where they lie in the line reader's blocks, which the evaluator
// holds until their rows are written: blocks far smaller than a batch (each
// batch holds many) and far larger, any worker count, and the reader gone
// before the last rows are evaluated. A block given back too early would be
// read into again under rows still waiting.
TEST(RowBatchEvaluatorTest, RowsReadWhereTheyLieInKeptBlocks) {
  const std::vector<std::vector<std::string>> blocks = MakeBlocks();
  Conversion expected(true);
  EvaluateOneByOne(expected, blocks);
  const std::string expectedValues = Values(*expected.category);
  const std::string expectedOutput = expected.Output();
  for (const int workers : {0, 1, 3}) {
    for (const std::size_t blockSize : {std::size_t{1000}, BlockReader::kBlockSize}) {
      for (const bool readerGoesFirst : {false, true}) {
        SCOPED_TRACE(testing::Message() << "workers " << workers << ", blocks of "
                                        << blockSize << ", reader first "
                                        << readerGoesFirst);
        Conversion batched(true);
        EvaluateKeptInBatches(batched, blocks, workers, blockSize, readerGoesFirst);
        EXPECT_TRUE(Values(*batched.category) == expectedValues);
        EXPECT_TRUE(batched.Output() == expectedOutput);
      }
    }
  }
}

}  // namespace
}  // namespace convert

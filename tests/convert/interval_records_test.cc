#include "convert/interval_records.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "convert/output/cpc_writer.h"
#include "tests/convert/rows/evaluate_row.h"
#include "convert/work/work_pool.h"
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

// Evaluates the blocks row by row, straight to the file: the reference.
void EvaluateOneByOne(Conversion& c,
                      const std::vector<std::vector<std::string>>& blocks) {
  for (std::size_t b = 0; b < blocks.size(); ++b) {
    const std::int32_t timestamps = b == 0 ? 1 : 2;
    const bool written = timestamps > 1;
    TextSink* const out = c.state.cpc.records();
    if (written && out != nullptr) WriteBlockOpening(*out, *c.category);
    for (const std::string& row : blocks[b]) {
      EvaluateDataRow(Pass::kFirst, timestamps, c.state, *c.category, row);
    }
    if (written && out != nullptr) WriteBlockClosing(*out, *c.category);
  }
}

// Reports the blocks' rows and block records to `records` as the first
// pass does, block by block (the first one the baseline), and finishes.
// With `reader`, a LineReader over the blocks' text whose block keeper is
// `records`, the rows are read from it and handed over where they lie;
// otherwise from the strings. With `readerGoesFirst` the reader is
// destroyed before Finish, while rows of its last block may still wait;
// else `blocksMade`, when not null, receives the blocks it made.
void EvaluateThrough(Conversion& c, IntervalRecords& records,
                     const std::vector<std::vector<std::string>>& blocks,
                     std::unique_ptr<LineReader> reader = nullptr,
                     bool readerGoesFirst = false, std::size_t* blocksMade = nullptr) {
  for (std::size_t b = 0; b < blocks.size(); ++b) {
    const RowMode mode = ModeOfRows(Pass::kFirst, b == 0 ? 1 : 2);
    const bool written = mode == RowMode::kFirstPass;
    if (TextSink* out = records.Between(); written && out != nullptr) {
      WriteBlockOpening(*out, *c.category);
    }
    CategoryReading& reading = ReadingOf(c.state, *c.category);
    reading.lookup.BeginBlock();
    records.BeginBlock(MakeBlockContext(mode, c.state, *c.category, reading));
    for (const std::string& text : blocks[b]) {
      std::string_view row = text;
      if (reader != nullptr) {
        ASSERT_TRUE(reader->ReadLine(&row));
        row.remove_suffix(1);  // the LF
        ASSERT_EQ(row, text);
      }
      std::string_view fields;
      const FoundInstance found =
          FindRowInstance(Pass::kFirst, *c.category, reading, row, &fields);
      if (found.instance != nullptr) records.AddRow(found, fields);
    }
    if (TextSink* out = records.Between(); written && out != nullptr) {
      WriteBlockClosing(*out, *c.category);
    }
  }
  if (readerGoesFirst) reader.reset();
  records.Finish();
  if (blocksMade != nullptr && reader != nullptr) *blocksMade = reader->blocks_made();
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

// Rows of one instance in several chunks and several times in one chunk,
// instances added while earlier rows are under evaluation, keyless rows:
// with any number of threads the file holds the bytes of evaluating row
// after row, and every instance the same values to the bit (a total is a
// sum whose order matters).
TEST(IntervalRecordsTest, SameBytesAndValuesAsRowByRowWithAnyThreadCount) {
  const std::vector<std::vector<std::string>> blocks = MakeBlocks();
  for (const bool output : {true, false}) {
    Conversion expected(output);
    EvaluateOneByOne(expected, blocks);
    const std::string expectedValues = Values(*expected.category);
    const std::string expectedOutput = expected.Output();
    if (output) {
      ASSERT_GT(expectedOutput.size(), 500000u);
    }
    for (const int threads : {0, 1, 3, 7}) {
      SCOPED_TRACE(testing::Message() << "threads " << threads << ", output "
                                      << output);
      Conversion sharded(output);
      WorkPool pool(threads);
      IntervalRecords records(sharded.state.cpc, pool);
      EvaluateThrough(sharded, records, blocks);
      EXPECT_EQ(sharded.category->instanceCount(), expected.category->instanceCount());
      EXPECT_TRUE(Values(*sharded.category) == expectedValues);
      EXPECT_TRUE(sharded.Output() == expectedOutput);
    }
  }
}

// Rows read where they lie in the line reader's blocks, which the records
// hold until their rows are written: blocks far smaller than a chunk (each
// chunk holds many) and far larger, any thread count, and the reader gone
// before the last rows are evaluated. A block given back too early would
// be read into again under rows still waiting.
TEST(IntervalRecordsTest, RowsReadWhereTheyLieInKeptBlocks) {
  const std::vector<std::vector<std::string>> blocks = MakeBlocks();
  std::string text;
  for (const std::vector<std::string>& block : blocks) {
    for (const std::string& row : block) text += row + "\n";
  }
  Conversion expected(true);
  EvaluateOneByOne(expected, blocks);
  const std::string expectedValues = Values(*expected.category);
  const std::string expectedOutput = expected.Output();
  for (const int threads : {0, 1, 3}) {
    for (const std::size_t blockSize : {std::size_t{1000}, BlockReader::kBlockSize}) {
      for (const bool readerGoesFirst : {false, true}) {
        SCOPED_TRACE(testing::Message() << "threads " << threads << ", blocks of "
                                        << blockSize << ", reader first "
                                        << readerGoesFirst);
        Conversion sharded(true);
        WorkPool pool(threads);
        IntervalRecords records(sharded.state.cpc, pool);
        auto reader = std::make_unique<LineReader>();
        reader->SetBlockKeeper(&records);
        reader->OpenMemory(text, blockSize);
        EvaluateThrough(sharded, records, blocks, std::move(reader), readerGoesFirst);
        EXPECT_TRUE(Values(*sharded.category) == expectedValues);
        EXPECT_TRUE(sharded.Output() == expectedOutput);
      }
    }
  }
}

// Rows sparse in small blocks (each row among lines that are passed
// over), so that every chunk is sealed for the blocks it holds, while the
// pool's threads are all busy elsewhere and the reading thread alone
// evaluates, when it has to: the blocks the chunks hold stay bounded, so
// the reader makes no more than a few, where it made one for every block of
// every chunk in flight (some sixty). The bytes stay those of row by row.
TEST(IntervalRecordsTest, BlocksHeldStayFewWhenTheEvaluationFallsBehind) {
  std::vector<std::vector<std::string>> blocks = MakeBlocks();
  std::string text;
  std::vector<std::vector<std::string>> sparse(blocks.size());
  for (std::size_t b = 0; b < blocks.size(); ++b) {
    for (const std::string& row : blocks[b]) {
      sparse[b].push_back(row);
      for (int junk = 0; junk < 8; ++junk) sparse[b].push_back(",123,4,5");
    }
    for (const std::string& row : sparse[b]) text += row + "\n";
  }
  Conversion expected(true);
  EvaluateOneByOne(expected, sparse);
  const std::string expectedOutput = expected.Output();

  constexpr int kThreads = 3;
  std::atomic<int> busy{0};
  std::atomic<bool> release{false};
  WorkPool pool(kThreads);
  // The busy tasks end before the pool waits for them, however the test
  // ends.
  struct ReleaseAtEnd {
    std::atomic<bool>& flag;
    ~ReleaseAtEnd() { flag = true; }
  } releaseAtEnd{release};
  for (int t = 0; t < kThreads; ++t) {
    pool.Submit([&] {
      ++busy;
      while (!release.load()) std::this_thread::yield();
    });
  }
  // Every thread holds a task before the reading starts: the reading
  // thread, helping, never takes one of these.
  while (busy.load() < kThreads) std::this_thread::yield();

  Conversion sharded(true);
  std::size_t made = 0;
  {
    IntervalRecords records(sharded.state.cpc, pool);
    auto reader = std::make_unique<LineReader>();
    reader->SetBlockKeeper(&records);
    reader->OpenMemory(text, 1000);
    EvaluateThrough(sharded, records, sparse, std::move(reader), false, &made);
  }
  // Eight held when a chunk is begun, eight more by the chunk being
  // filled, the block being read and one more.
  EXPECT_LE(made, 18u);
  EXPECT_TRUE(sharded.Output() == expectedOutput);
}

}  // namespace
}  // namespace convert

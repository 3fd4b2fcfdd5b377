#include "convert/records_relay.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "convert/interval_records.h"
#include "convert/ttp/line_reader.h"
#include "convert/work/work_pool.h"
#include "tests/convert/interval_records_fixture.h"

namespace convert {
namespace {

using namespace interval_records_fixture;  // the fixture of these tests

// The blocks' rows, one per line, as a file holds them.
std::string TextOf(const std::vector<std::vector<std::string>>& blocks) {
  std::string text;
  for (const std::vector<std::string>& block : blocks) {
    for (const std::string& row : block) text += row + "\n";
  }
  return text;
}

// Reports the blocks through a relay to records on `pool`, from a reader
// of `text` in blocks of `blockSize` that reads ahead on the pool and
// whose keeper the relay is; the reader goes before the relay finishes
// with `readerGoesFirst`. Finishes the records.
void ConvertThroughRelay(Conversion& c, WorkPool& pool,
                         const std::vector<std::vector<std::string>>& blocks,
                         const std::string& text, std::size_t blockSize,
                         bool readerGoesFirst) {
  IntervalRecords records(c.state.cpc, pool);
  RecordsRelay relay(records, pool, c.state.cpc.enabled());
  auto reader = std::make_unique<LineReader>();
  reader->SetBlockKeeper(&relay);
  reader->SetReadAhead(&pool);
  reader->OpenMemory(text, blockSize);
  relay.Start();
  EvaluateThrough(c, relay, blocks, std::move(reader), readerGoesFirst);
  records.Finish();
}

// Rows by the thousand (a batch holds 2,048 reports, and the reader runs
// up to six batches ahead), blocks of a few rows (a batch is handed over
// once it keeps 64 blocks) and blocks of many thousands, records between
// the rows, instances added while earlier rows are under evaluation: the
// records made from the relayed reports hold the bytes and values of
// evaluating row after row, whatever the threads. Without a thread in the
// pool nothing is relayed (nobody would replay), and the bytes are the
// same.
TEST(RecordsRelayTest, RecordsMadeFromRelayedReportsAreTheSame) {
  const std::vector<std::vector<std::string>> blocks = MakeBlocks();
  const std::string text = TextOf(blocks);
  Conversion expected(true);
  EvaluateOneByOne(expected, blocks);
  const std::string expectedValues = Values(*expected.category);
  const std::string expectedOutput = expected.Output();
  for (const int threads : {0, 1, 3, 7}) {
    for (const std::size_t blockSize :
         {std::size_t{120}, std::size_t{1000}, BlockReader::kBlockSize}) {
      SCOPED_TRACE(testing::Message() << "threads " << threads << ", blocks of "
                                      << blockSize);
      Conversion relayed(true);
      WorkPool pool(threads);
      ConvertThroughRelay(relayed, pool, blocks, text, blockSize, false);
      EXPECT_TRUE(Values(*relayed.category) == expectedValues);
      EXPECT_TRUE(relayed.Output() == expectedOutput);
    }
  }
}

// With interval output disabled the records between the rows are not
// relayed (Between is null), and the values are still those of row after
// row.
TEST(RecordsRelayTest, ValuesWithIntervalOutputDisabled) {
  const std::vector<std::vector<std::string>> blocks = MakeBlocks();
  Conversion expected(false);
  EvaluateOneByOne(expected, blocks);
  Conversion relayed(false);
  WorkPool pool(3);
  ConvertThroughRelay(relayed, pool, blocks, TextOf(blocks), 1000, false);
  EXPECT_TRUE(Values(*relayed.category) == Values(*expected.category));
  EXPECT_EQ(relayed.Output(), "");
}

// A reader that goes while its reports are still relayed (as one does
// when the reading thread unwinds) ends the relaying: what was not
// replayed is dropped, the blocks it kept are held by the records for the
// rows they were given, and the records written are a prefix of the whole
// run's. (Run under the sanitizers, a block freed under a row still to be
// evaluated is a use after free.)
TEST(RecordsRelayTest, ReaderGoingWhileRelayedDropsTheRest) {
  const std::vector<std::vector<std::string>> blocks = MakeBlocks();
  const std::string text = TextOf(blocks);
  Conversion expected(true);
  EvaluateOneByOne(expected, blocks);
  const std::string expectedOutput = expected.Output();
  for (const int threads : {1, 3}) {
    for (const std::size_t blockSize : {std::size_t{120}, BlockReader::kBlockSize}) {
      SCOPED_TRACE(testing::Message() << "threads " << threads << ", blocks of "
                                      << blockSize);
      Conversion relayed(true);
      WorkPool pool(threads);
      ConvertThroughRelay(relayed, pool, blocks, text, blockSize, true);
      const std::string output = relayed.Output();
      EXPECT_EQ(expectedOutput.compare(0, output.size(), output), 0);
    }
  }
}

}  // namespace
}  // namespace convert

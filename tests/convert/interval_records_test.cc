#include "convert/interval_records.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "convert/output/cpc_writer.h"
#include "convert/work/work_pool.h"
#include "convert/ttp/line_reader.h"
#include "tests/convert/interval_records_fixture.h"

namespace convert {
namespace {

using namespace interval_records_fixture;  // the fixture of these tests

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

}  // namespace
}  // namespace convert

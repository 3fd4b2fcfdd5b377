/*
 * Checks the summary text byte for byte by writing it to files in a temporary directory and
 * reading them back. Block reports and interval markers go through Written, which gives a callback
 * a writer on a fresh file, while the file-level tests run WriteSummaryFile on a ConversionState
 * whose archive folder is empty. Catalogues are built by hand with AddFilledCategory, and their
 * rank chains are set up by RankTopMetrics or InitRankChains before WriteBlockReport walks them.
 * Expected texts are spelled with plain newlines and go through WithCrLf before they are compared.
 */
#include "convert/output/summary_writer.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "convert/catalogue/catalogue.h"
#include "convert/conversion_state.h"
#include "convert/driver.h"
#include "convert/output/ranking.h"
#include "tests/test_support.h"

namespace convert {
namespace {

using testing_support::FileExists;
using testing_support::ReadFileBytes;
using testing_support::TempDir;
using testing_support::WithCrLf;
using testing_support::WriteFileBytes;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// What `write` puts into a fresh summary file.
std::string Written(std::int32_t topCount, std::int32_t baseMinute,
                    const std::function<void(SummaryWriter&)>& write) {
  TempDir dir;
  const std::string path = dir.Join("summary.txt");
  SummaryWriter summary;
  // EXPECT rather than ASSERT, because a fatal assertion needs a function that returns void.
  EXPECT_TRUE(summary.file.Create(path));
  summary.topCount = topCount;
  summary.baseMinute = baseMinute;
  write(summary);
  // Closing comes before reading back, so that buffered text has reached the file and a late write
  // error is noticed.
  EXPECT_TRUE(summary.file.Close());
  return ReadFileBytes(path);
}

// One row of test data: `total` decides the ranking, `current` is what a report prints. Either
// list may be left short or empty; the remaining metrics then keep what AddInstance gave them.
struct InstanceValues {
  const char* key;
  std::vector<double> current;  // by metric index
  std::vector<double> total;
};

// Builds a category whose metric indices follow the order of `metrics`. Callers may keep the
// returned reference while they add further categories, as the two-director test does, so it
// relies on the catalogue leaving existing categories where they are.
TtpCategory& AddFilledCategory(TtpCatalogue& catalogue, const char* name,
                               const std::vector<std::string>& metrics,
                               const std::vector<InstanceValues>& instances) {
  TtpCategory& category = AddCategory(catalogue, name);
  for (const std::string& metric : metrics) {
    TtpMetric definition;
    definition.name = metric;
    AddMetric(catalogue, category, definition);
  }
  for (const InstanceValues& values : instances) {
    TtpInstance& instance = AddInstance(category, values.key);
    for (std::size_t j = 0; j < values.current.size(); ++j) {
      instance.current[j] = values.current[j];
    }
    for (std::size_t j = 0; j < values.total.size(); ++j) {
      instance.total[j] = values.total[j];
    }
  }
  return category;
}

// A ranked catalogue with one category per report form.
class BlockReportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Day totals rank "ios per sec" 0B, 0C, 0A and "reads per sec"
    // 0A, 0C, 0B; "read hits per sec" is not the metric row 8004 names.
    AddFilledCategory(catalogue_, "Devices",
                      {"ios per sec", "reads per sec", "read hits per sec"},
                      {{"0A", {25, 20, 1}, {40, 30, 0}},
                       {"0B", {40, 5, 2}, {90, 10, 0}},
                       {"0C", {50, 8, 3}, {90, 20, 0}}});
    // Category order differs from the row's name order; four of the row's
    // eight names are missing.
    AddFilledCategory(
        catalogue_, "System",
        {"Kbytes read per sec", "writes per sec", "ios per sec",
         "reads per sec"},
        {{"SYS-1", {-3, 0, 100.5, 0.004}, {}}, {"SYS-2", {7, 1, 2, 3}, {}}});
    // Lacks the row's first name, has the later ones.
    AddFilledCategory(catalogue_, "Dir-SA", {"reads per sec", "writes per sec"},
                      {{"SA-1", {1, 2}, {}}});
    // Lacks the row's middle name.
    AddFilledCategory(catalogue_, "Dir-DA", {"writes per sec", "ios per sec"},
                      {{"DA-1", {kNaN, 2.675}, {}}, {"DA-2", {0.005, 1e6}, {}}});
    AddFilledCategory(catalogue_, "Space", {"Mbytes unused", "Mbytes used"},
                      {{"S1", {10, 90.125}, {}}});
    // Has an instance and a metric, but no record kind names this category, so its report is
    // empty.
    AddFilledCategory(catalogue_, "Dir-Unknown", {"ios per sec"},
                      {{"U1", {5}, {}}});
    // The opposite case: a kind exists for the category, but there is no instance to list.
    AddFilledCategory(catalogue_, "Disks", {"read commands per sec"}, {});
    // Comes last because the chains are built from the instances and totals present at this point.
    RankTopMetrics(catalogue_);
  }

  // The base minute is 0 because block lines carry no time.
  std::string Report(const char* category, std::int32_t topCount) {
    TtpCategory* found = FindCategory(catalogue_, category);
    EXPECT_NE(found, nullptr);
    return Written(topCount, 0, [&](SummaryWriter& summary) {
      WriteBlockReport(summary, *found, WrittenSummaryRows(*found));
    });
  }

  TtpCatalogue catalogue_;
};

// Order comes from the day totals, printed values from the current interval. In record 8001, 0B
// and 0C both total 90, so 0B stays first as the earlier one although its current 40 is below 0C's
// 50; 0A, with total 40, comes third.
TEST_F(BlockReportTest, RankedRowsListTopInstancesInDayOrder) {
  struct Case {
    std::int32_t topCount;
    const char* expected;
  };
  // A count of 0 or less lists nothing, and 5 is more than the three instances, so the chain's end
  // stops the list.
  const Case cases[] = {
      {0, ""},
      {-1, ""},
      {1, "8001~0B~40.00\n8002~0A~20.00\n"},
      {2, "8001~0B~40.00\n8001~0C~50.00\n8002~0A~20.00\n8002~0C~8.00\n"},
      {5,
       "8001~0B~40.00\n8001~0C~50.00\n8001~0A~25.00\n"
       "8002~0A~20.00\n8002~0C~8.00\n8002~0B~5.00\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Report("Devices", c.topCount), WithCrLf(c.expected))
        << "top " << c.topCount;
  }
}

TEST_F(BlockReportTest, FixedRowsListEveryInstanceWhateverTheTopCount) {
  struct Case {
    const char* category;
    const char* expected;
  };
  // SYS-1 holds -3, 0, 100.5, 0.004 and prints the values at indices 2, 3, 1, 0. A missing first
  // name silences the whole row (Dir-SA), while a missing later name only drops its field (Dir-DA
  // prints two values). 0.005 is stored slightly above 0.005, so it rounds up to 0.01.
  const Case cases[] = {
      // No key; fields in the row's order; 0.004 -> 0.00, 0 and below -> 0.
      {"System", "8000~100.50~0.00~0~0\n8000~2.00~3.00~1.00~7.00\n"},
      {"Dir-SA", ""},
      // NaN -> 0; 2.675 is stored below 2.675 and rounds down.
      {"Dir-DA", "8012~DA-1~2.67~0\n8012~DA-2~1000000.00~0.01\n"},
      // 90.125 is exact: the tie rounds to even, as "%.2f" does.
      {"Space", "8023~S1~90.12~10.00\n"},
      {"Dir-Unknown", ""},
      {"Disks", ""},
  };
  for (const Case& c : cases) {
    // 0 would silence a ranked row; here it must change nothing.
    for (const std::int32_t topCount : {0, 1, 10}) {
      EXPECT_EQ(Report(c.category, topCount), WithCrLf(c.expected))
          << c.category << " top " << topCount;
    }
  }
}

// Both categories report as record 8011 but hold "ios per sec" at different indices, 0 and 2.
// Positions resolved for one category and reused for the other would swap the first and last
// fields.
TEST(BlockReportResolutionTest, EachCategoryUsesItsOwnMetricPositions) {
  TtpCatalogue catalogue;
  TtpCategory& fibre = AddFilledCategory(
      catalogue, "Dir-Fibre", {"ios per sec", "reads per sec", "writes per sec"},
      {{"FA-1", {1, 2, 3}, {}}});
  TtpCategory& remote = AddFilledCategory(
      catalogue, "Dir-RA1", {"writes per sec", "reads per sec", "ios per sec"},
      {{"RA-1", {3, 2, 1}, {}}});
  // Natural order is enough here: a fixed row lists every instance, so no chain needs sorting.
  InitRankChains(catalogue);
  const std::string written = Written(10, 0, [&](SummaryWriter& summary) {
    WriteBlockReport(summary, fibre, WrittenSummaryRows(fibre));
    WriteBlockReport(summary, remote, WrittenSummaryRows(remote));
    // The next interval's values, reported through the same writer.
    fibre.instances[0].current[0] = 4;
    // Index 0 is "writes per sec" here, so the 6 lands in the last field, while the 4 set at index
    // 0 of `fibre` lands in the first.
    remote.instances[0].current[0] = 6;
    WriteBlockReport(summary, fibre, WrittenSummaryRows(fibre));
    WriteBlockReport(summary, remote, WrittenSummaryRows(remote));
  });
  EXPECT_EQ(written, WithCrLf("8011~FA-1~1.00~2.00~3.00\n"
                              "8011~RA-1~1.00~2.00~3.00\n"
                              "8011~FA-1~4.00~2.00~3.00\n"
                              "8011~RA-1~1.00~2.00~6.00\n"));
}

// Only hour and minute count. With base 480 (8:00), 8:00:59 gives 0 because seconds are dropped,
// 7:59 gives -1, and 23:59:59 on the next day gives 1439 - 480 = 959, with no extra 1440 for the
// later date.
TEST(IntervalMarkerTest, MinutesFromTheBaseMinuteMayBeNegative) {
  const std::string written = Written(10, 480, [](SummaryWriter& summary) {
    for (const Timestamp& now : {
             Timestamp{2024, 3, 15, 8, 0, 59},
             Timestamp{2024, 3, 15, 8, 5, 0},
             Timestamp{2024, 3, 15, 7, 59, 0},
             Timestamp{2024, 3, 15, 0, 0, 0},
             Timestamp{2024, 3, 16, 23, 59, 59},
         }) {
      WriteIntervalMarker(summary, now);
    }
  });
  EXPECT_EQ(written, WithCrLf("110~0\n110~5\n110~-1\n110~-480\n110~959\n"));
}

// A state whose archive folder holds no TTP file, so the second pass reads
// nothing and the file is its header and trailer.
void PrepareEmptyArchive(ConversionState& state, const TempDir& dir,
                         std::string summaryPath) {
  state.request.summaryPath = std::move(summaryPath);
  state.request.archiveDirectory = dir.path();
  // The header does not show these two: the second case below prints the host from its facts and
  // the date from its current timestamp.
  state.request.host = "SYM01";
  state.request.date = "20240315";
}

TEST(WriteSummaryFileTest, WritesHeaderRecordsFromTheFirstPass) {
  struct Case {
    const char* name;
    HeaderFacts facts;
    StartTime start;
    Timestamp current;
    const char* records;
  };
  // Times are written seconds first: 7:45:30 becomes 30~45~7. StartTime has no date, so record 100
  // takes day, month and year from `current`, as record 101 does. The facts 2 and 1 join into 2.1,
  // and an empty text leaves an empty field, so the tildes stay the same in number.
  const Case cases[] = {
      {"captured_start",
       {"Symmetrix", "SYM01", 2, 1, 300, "M100"},
       {true, 7, 45, 30},
       {2024, 3, 15, 23, 59, 58},
       "100~30~45~7~15~3~2024~~~~~300\n"
       "101~58~59~23~15~3~2024~~~~\n"
       "200~EMC Symmetrix~2.1~SYM01~M100~~~NOLT Dovurud~9.2\n"},
      // No file had two timestamps, none at all was read: the start time is
      // zero and the date is the requested one.
      {"nothing_captured",
       {"Clariion", "APM00", 0, 0, 60, ""},
       {},
       {2012, 11, 5, 0, 0, 0},
       "100~0~0~0~5~11~2012~~~~~60\n"
       "101~0~0~0~5~11~2012~~~~\n"
       "200~EMC Clariion~0.0~APM00~~~~NOLT Dovurud~9.2\n"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const std::string path = dir.Join("perf.txt");
    WriteFileBytes(path, std::string(5000, 'x'));  // replaced, not appended
    ConversionState state;
    PrepareEmptyArchive(state, dir, path);
    // Built from the request, so PrepareEmptyArchive has to run first.
    ArchiveDayFiles files(state.request);
    WorkPool pool(0);
    // Stands in for the first pass, which is not run here: these three members are all the header
    // records vary with.
    state.headerFacts = c.facts;
    state.startTime = c.start;
    state.currentTimestamp = c.current;
    EXPECT_EQ(WriteSummaryFile(state, files, pool), kConversionSucceeded) << c.name;
    EXPECT_EQ(ReadFileBytes(path),
              WithCrLf(std::string("PERF-VERSION V9.2\nHEADER_START\n"
                                   "META_START\nMETA_END\n"
                                   "CLASSIFICATION_START\nCLASSIFICATION_END\n"
                                   "HEADER_END\nDATA_START\n") +
                       c.records + "DATA_END\n"))
        << c.name;
  }
}

// The parent folder "missing" does not exist and is not created on demand, so opening the file
// fails.
TEST(WriteSummaryFileTest, FileThatCannotBeCreatedGivesMinus3) {
  TempDir dir;
  const std::string path = dir.Join("missing/perf.txt");
  ConversionState state;
  PrepareEmptyArchive(state, dir, path);
  ArchiveDayFiles files(state.request);
  WorkPool pool(0);
  EXPECT_EQ(WriteSummaryFile(state, files, pool), kSummaryFileNotCreated);
  EXPECT_FALSE(FileExists(path));
}

// On Linux this device opens normally but refuses written data as if the disk were full, so
// creation succeeds and the error comes later. With so little text it may only show when the
// buffer is flushed, and it must still reach the result.
TEST(WriteSummaryFileTest, FailedWriteGivesMinus6) {
  if (!FileExists("/dev/full")) GTEST_SKIP() << "needs /dev/full";
  TempDir dir;
  ConversionState state;
  PrepareEmptyArchive(state, dir, "/dev/full");
  ArchiveDayFiles files(state.request);
  WorkPool pool(0);
  EXPECT_EQ(WriteSummaryFile(state, files, pool), kSummaryFileWriteFailed);
}

}  // namespace
}  // namespace convert

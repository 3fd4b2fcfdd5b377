#include "convert/output/summary_records.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

namespace convert {
namespace {

std::size_t NameCount(const SummaryRecordDef& row) {
  std::size_t count = 0;
  while (count < 32 && row.metricNames[count] != nullptr) ++count;
  return count;
}

// The shape of the table as the summary file's reader relies on it.
TEST(SummaryRecordsTest, ThirtyRowsThenTerminatingRow) {
  std::size_t rows = 0;
  while (kSummaryRecords[rows].title != nullptr) ++rows;
  ASSERT_EQ(rows, 30u);
  const SummaryRecordDef& end = kSummaryRecords[rows];
  EXPECT_EQ(end.recordId, 0);
  EXPECT_EQ(end.listing, SummaryListing::kAll);
  EXPECT_EQ(end.category, nullptr);
  EXPECT_EQ(end.metricNames[0], nullptr);

  std::set<int> ids;
  std::size_t ranked = 0;
  std::size_t longest = 0;
  std::set<std::string> rankedCategories;
  std::set<std::string> fixedCategories;
  for (std::size_t i = 0; i < rows; ++i) {
    const SummaryRecordDef& row = kSummaryRecords[i];
    ids.insert(row.recordId);
    const std::size_t names = NameCount(row);
    longest = names > longest ? names : longest;
    // Every slot after the first empty one is empty as well.
    for (std::size_t slot = names; slot < 32; ++slot) {
      EXPECT_EQ(row.metricNames[slot], nullptr) << "row " << i;
    }
    if (row.listing == SummaryListing::kTop) {
      ++ranked;
      EXPECT_EQ(names, 1u) << "row " << i;
      rankedCategories.insert(row.category);
    } else {
      EXPECT_EQ(row.listing, SummaryListing::kAll) << "row " << i;
      fixedCategories.insert(row.category);
    }
  }
  EXPECT_EQ(ids.size(), 24u);
  EXPECT_EQ(*ids.begin(), 8000);
  EXPECT_EQ(*ids.rbegin(), 8023);
  EXPECT_EQ(ranked, 19u);
  EXPECT_EQ(longest, 8u);
  EXPECT_EQ(rankedCategories, (std::set<std::string>{"Devices", "Disks"}));
  for (const std::string& category : fixedCategories) {
    EXPECT_EQ(rankedCategories.count(category), 0u) << category;
  }
  EXPECT_EQ(fixedCategories.size(), 11u);
}

TEST(SummaryRecordsTest, NamesTheAgentMatchesExactly) {
  struct Expected {
    std::size_t row;
    int recordId;
    const char* category;
    const char* title;
    const char* firstName;
    const char* lastName;
  };
  const Expected cases[] = {
      {0, 8000, "System", "EMC System Record", "ios per sec",
       "deferred writes per sec"},
      {1, 8001, "Devices", "LU Top Oveall I/O Rate", "ios per sec",
       "ios per sec"},
      {4, 8004, "Devices", "LU Top Read Hits", "read hits sec",
       "read hits sec"},
      {10, 8010, "Devices", "LU Top Average Write Time",
       "sampled average write time (ms)", "sampled average write time (ms)"},
      {14, 8011, "Dir-SA", "Front-end Director", "ios per sec",
       "writes per sec"},
      {18, 8012, "Dir-DA", "Back-end Director", "ios per sec",
       "writes per sec"},
      {23, 8017, "Disks", "PD Top XOR Write Commands",
       "XOR write commands per sec", "XOR write commands per sec"},
      {28, 8022, "Dir-Port", "Director Port", "ios per sec",
       "throughput in Kbytes per sec"},
      {29, 8023, "Space", "Storage Space", "Mbytes used", "Mbytes unused"},
  };
  for (const Expected& c : cases) {
    const SummaryRecordDef& row = kSummaryRecords[c.row];
    EXPECT_EQ(row.recordId, c.recordId) << c.row;
    EXPECT_STREQ(row.category, c.category) << c.row;
    EXPECT_STREQ(row.title, c.title) << c.row;
    EXPECT_STREQ(row.metricNames[0], c.firstName) << c.row;
    EXPECT_STREQ(row.metricNames[NameCount(row) - 1], c.lastName) << c.row;
  }
  // Row ids ascend with the table, the seven front-end rows sharing one.
  for (std::size_t i = 1; i < 30; ++i) {
    EXPECT_GE(kSummaryRecords[i].recordId, kSummaryRecords[i - 1].recordId);
  }
}

}  // namespace
}  // namespace convert

namespace convert {
namespace {

// The one reading of the table: kinds that name the category exactly, in
// table order, with each name the category has turned into its index and
// the first name's index kept apart (-1 when the category lacks it).
TEST(ResolveSummaryRowsTest, KindsOfTheCategoryWithTheirNamesResolved) {
  using enum SummaryListing;
  const SummaryRecordDef table[] = {
      {"both names", 1, kTop, "Here", {"a", "missing", "b"}},
      {"other category", 2, kTop, "Elsewhere", {"a"}},
      {"first name missing", 3, kAll, "Here", {"missing", "b"}},
      {"case differs", 4, kAll, "here", {"a"}},
      {"no names", 5, kAll, "Here", {}},
      {nullptr, 0, kAll, nullptr, {}},
  };
  TtpCatalogue catalogue;
  TtpCategory& here = AddCategory(catalogue, "Here");
  for (const char* name : {"b", "x", "a"}) {
    TtpMetric metric;
    metric.name = name;
    AddMetric(catalogue, here, metric);
  }
  const std::vector<SummaryReportRow> rows = ResolveSummaryRows(here, table);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].recordId, 1);
  EXPECT_EQ(rows[0].listing, kTop);
  EXPECT_EQ(rows[0].firstMetric, 2);
  EXPECT_EQ(rows[0].fields, (std::vector<std::int32_t>{2, 0}));
  EXPECT_EQ(rows[1].recordId, 3);
  EXPECT_EQ(rows[1].listing, kAll);
  EXPECT_EQ(rows[1].firstMetric, -1);
  EXPECT_EQ(rows[1].fields, (std::vector<std::int32_t>{0}));
  EXPECT_EQ(rows[2].recordId, 5);
  EXPECT_EQ(rows[2].firstMetric, -1);
  EXPECT_TRUE(rows[2].fields.empty());
  EXPECT_TRUE(ResolveSummaryRows(here, nullptr).empty());
}

}  // namespace
}  // namespace convert

// The table of summary record kinds. Its names are matched byte for byte
// against the categories and metrics a day's files define, and a name that
// matches nothing reports nothing, without a word: so each name is checked
// against a day as the archives have it (the generated day, whose
// categories are those of the fixture day), and a whole conversion of such
// a day must report every kind its categories have, with every field. Last,
// the one reading of the table (ResolveSummaryRows) on a table of its own.
#include "convert/output/summary_records.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "convert/conversion.h"
#include "convert/driver.h"
#include "tests/convert/memory_day.h"
#include "tests/test_support.h"
#include "tools/generator/categories.h"
#include "tools/generator/options.h"

namespace convert {
namespace {

std::size_t NameCount(const SummaryRecordDef& row) {
  std::size_t count = 0;
  while (count < kSummaryRecordNameSlots && row.metricNames[count] != nullptr) ++count;
  return count;
}

std::vector<const SummaryRecordDef*> Rows() {
  std::vector<const SummaryRecordDef*> rows;
  for (const SummaryRecordDef* row = kSummaryRecords; row->title != nullptr; ++row) {
    rows.push_back(row);
  }
  return rows;
}

const ttp_generator::CategoryDef* FindCategoryDef(
    const std::vector<ttp_generator::CategoryDef>& categories, std::string_view name) {
  for (const auto& category : categories) {
    if (category.name == name) return &category;
  }
  return nullptr;
}

// What the summary writer relies on: names listed from the first slot on,
// one name for a ranked kind (its ranking metric), ranked and fixed kinds
// on categories of their own, record ids in table order, and the
// terminating row.
TEST(SummaryRecordsTest, TableShape) {
  const std::vector<const SummaryRecordDef*> rows = Rows();
  ASSERT_FALSE(rows.empty());
  const SummaryRecordDef& end = kSummaryRecords[rows.size()];
  EXPECT_EQ(end.recordId, 0);
  EXPECT_EQ(end.category, nullptr);
  EXPECT_EQ(end.metricNames[0], nullptr);

  std::set<std::string> rankedCategories, fixedCategories;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const SummaryRecordDef& row = *rows[i];
    ASSERT_NE(row.category, nullptr) << "row " << i;
    const std::size_t names = NameCount(row);
    EXPECT_GE(names, 1u) << "row " << i;
    for (std::size_t slot = names; slot < kSummaryRecordNameSlots; ++slot) {
      EXPECT_EQ(row.metricNames[slot], nullptr) << "row " << i;
    }
    if (row.listing == SummaryListing::kTop) {
      EXPECT_EQ(names, 1u) << "row " << i;
      rankedCategories.insert(row.category);
    } else {
      EXPECT_EQ(row.listing, SummaryListing::kAll) << "row " << i;
      fixedCategories.insert(row.category);
    }
    if (i > 0) {
      EXPECT_GE(row.recordId, rows[i - 1]->recordId) << "row " << i;
    }
  }
  for (const std::string& category : fixedCategories) {
    EXPECT_EQ(rankedCategories.count(category), 0u) << category;
  }
}

// Every category a day has is reported, and every metric name a kind lists
// is one its category has: a misspelt name fails here. The front-end
// director categories a generated day lacks (Escon, Ficon, the second RA)
// are reported with the metrics of Dir-Fibre's kind, which is checked.
TEST(SummaryRecordsTest, EveryNameIsOneADayHas) {
  const std::vector<ttp_generator::CategoryDef> day =
      ttp_generator::BuildCategories(ttp_generator::Options{});
  const std::vector<const SummaryRecordDef*> rows = Rows();
  const auto fibre = std::find_if(rows.begin(), rows.end(), [](const SummaryRecordDef* row) {
    return std::string_view(row->category) == "Dir-Fibre";
  });
  ASSERT_NE(fibre, rows.end());

  std::set<std::string> reported;
  for (const SummaryRecordDef* row : rows) {
    SCOPED_TRACE(testing::Message() << "record " << row->recordId << " on " << row->category);
    const ttp_generator::CategoryDef* category = FindCategoryDef(day, row->category);
    if (category == nullptr) {
      EXPECT_EQ(row->recordId, (*fibre)->recordId);
      EXPECT_TRUE(std::string_view(row->category).starts_with("Dir-"));
      ASSERT_EQ(NameCount(*row), NameCount(**fibre));
      for (std::size_t slot = 0; slot < NameCount(*row); ++slot) {
        EXPECT_STREQ(row->metricNames[slot], (*fibre)->metricNames[slot]);
      }
      continue;
    }
    reported.insert(category->name);
    for (std::size_t slot = 0; slot < NameCount(*row); ++slot) {
      const std::string_view name = row->metricNames[slot];
      EXPECT_TRUE(std::any_of(category->metrics.begin(), category->metrics.end(),
                              [&](const ttp_generator::MetricDef& metric) {
                                return metric.name == name;
                              }))
          << "no metric \"" << name << "\"";
    }
  }
  for (const auto& category : day) {
    EXPECT_EQ(reported.count(category.name), 1u) << category.name << " is not reported";
  }
}

// A whole conversion of a generated day: each record kind whose category
// the day has writes lines, each with every value the kind lists (System's
// without a key, the others' after the instance's key).
TEST(SummaryRecordsTest, AConvertedDayReportsEveryKindWithEveryField) {
  ttp_generator::Options options;
  options.indices = {0};
  options.timestamps = 3;
  options.devices = 12;
  options.disks = 4;
  testing_support::TempDir dir;
  const ConversionRequest request = RequestFor(options, dir);
  MemoryDay files(GenerateDay(options));
  ASSERT_EQ(ConvertDay(request, files), kConversionSucceeded);

  // Per record id: the number of fields after the id of each report line.
  std::map<int, std::set<std::size_t>> fieldCounts;
  const std::string summary = testing_support::ReadFileBytes(request.summaryPath);
  std::size_t at = 0;
  for (std::size_t end; (end = summary.find("\r\n", at)) != std::string::npos; at = end + 2) {
    const std::string line = summary.substr(at, end - at);
    const std::size_t tilde = line.find('~');
    if (tilde == std::string::npos) continue;
    const int id = std::atoi(line.substr(0, tilde).c_str());
    if (id < 8000) continue;  // header records and interval markers
    fieldCounts[id].insert(static_cast<std::size_t>(
        std::count(line.begin(), line.end(), '~')));
  }

  const std::vector<ttp_generator::CategoryDef> day = ttp_generator::BuildCategories(options);
  for (const SummaryRecordDef* row : Rows()) {
    if (FindCategoryDef(day, row->category) == nullptr) continue;
    SCOPED_TRACE(testing::Message() << "record " << row->recordId << " on " << row->category);
    const bool keyed = std::string_view(row->category) != "System";
    EXPECT_EQ(fieldCounts[row->recordId],
              std::set<std::size_t>{NameCount(*row) + (keyed ? 1 : 0)});
  }
}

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

/*
 * Checks how ReadMetricBlock turns a METRIC header and the definition lines after it into a
 * category of the catalogue. Each test passes block texts to the fixture's Read, which writes a
 * file, reads its header line and hands over the rest. Blocks read within one test share a
 * catalogue, so ids run on, categories pile up and the derived columns found earlier stay in
 * place.
 */
#include "convert/ttp/metric_block.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "convert/catalogue/catalogue.h"
#include "convert/ttp/line_reader.h"
#include "convert/ttp/line_utils.h"
#include "tests/test_support.h"

namespace convert {
namespace {

using testing_support::TempDir;
using testing_support::WithCrLf;
using testing_support::WriteFileBytes;

// Reads METRIC blocks from a file of the given text; the header line is the
// file's first line, as the TTP reader hands it over (trimmed).
class MetricBlockTest : public ::testing::Test {
 protected:
  // Builds one category from `text`; *lastLine receives the line that ended
  // the block, copied.
  TtpCategory& Read(const std::string& text, std::string* lastLine = nullptr) {
    // The counter gives each block its own file, so a test can call Read repeatedly.
    const std::string path = dir_.Join("block" + std::to_string(files_++) + ".ttp");
    WriteFileBytes(path, WithCrLf(text));
    // EXPECT rather than ASSERT, since gtest's ASSERT macros return without a value and cannot be
    // used in a function that returns one.
    EXPECT_TRUE(reader_.Open(path));
    std::string_view header;
    EXPECT_TRUE(reader_.ReadLine(&header));
    header = TrimLine(header);
    std::string_view last;
    // The reference has to survive later calls: the Devices test compares the first category's
    // address after reading a second one, so adding a category must not move the earlier ones.
    TtpCategory& category = ReadMetricBlock(catalogue_, reader_, header, &last);
    if (lastLine != nullptr) *lastLine = std::string(last);
    return category;
  }

  TempDir dir_;
  int files_ = 0;
  LineReader reader_;
  TtpCatalogue catalogue_;
};

struct DefinitionCase {
  const char* line;
  // When false, the line must add no metric and the members below are not compared.
  bool isMetric;
  const char* name;
  ValueType type;
  bool rate;
  bool derived;
};

// The type is Int unless a type word is recognised, and a recognised word needs a comma after it:
// "last,longlong" stays Int, while ",longlong,x" gives LongLong.
TEST_F(MetricBlockTest, DefinitionLineTokens) {
  const std::vector<DefinitionCase> cases = {
      {"ios per sec,longlong,ConvertToRate,IO/sec", true, "ios per sec",
       ValueType::LongLong, true, false},
      {"count,int,Count", true, "count", ValueType::Int, false, false},
      {"temp,float,C", true, "temp", ValueType::Float, false, false},
      {"label,string,text", true, "label", ValueType::String, false, false},
      {"both,longlong,float,x", true, "both", ValueType::LongLong, false, false},
      {"fs,float,string,x", true, "fs", ValueType::Float, false, false},
      // A type word or flag that is the line's last field is not a token.
      {"last,longlong", true, "last", ValueType::Int, false, false},
      {"r,int,ConvertToRate", true, "r", ValueType::Int, false, false},
      // Tokens are case-sensitive.
      {"c,LongLong,convertToRate,x", true, "c", ValueType::Int, false, false},
      {"avg,float,Derived,ConvertToRate,ms", true, "avg", ValueType::Float, true,
       true},
      {"no comma at all", true, "no comma at all", ValueType::Int, false, false},
      // No first field: the name is empty, not the previous line's name.
      {",longlong,x", true, "", ValueType::LongLong, false, false},
      // Key declarations are never metrics, whatever else they hold.
      {"Device ID,string,Key,", false, "", ValueType::Int, false, false},
      {"x,longlong,ConvertToRate,string,Key", false, "", ValueType::Int, false,
       false},
  };
  for (const DefinitionCase& c : cases) {
    // The "previous" metric comes first so that a name or flag carried over from one line to the
    // next would show up. It also puts the tested metric at index 1.
    const std::string text =
        std::string("<METRIC: a,b,c,Cat>\nprevious,int,\n") + c.line + "\n<END>\n";
    TtpCategory& category = Read(text);
    // Has to be an ASSERT: with too few metrics, the access to metrics[1] below would run past the
    // end.
    ASSERT_EQ(category.metricCount(), c.isMetric ? 2 : 1) << c.line;
    if (!c.isMetric) continue;
    const TtpMetric& metric = category.metrics[1];
    EXPECT_EQ(metric.name, c.name) << c.line;
    EXPECT_EQ(metric.valueType, c.type) << c.line;
    EXPECT_EQ(metric.convertToRate, c.rate) << c.line;
    EXPECT_EQ(metric.derived, c.derived) << c.line;
    EXPECT_FALSE(metric.ranked) << c.line;
  }
}

// Categories and metrics draw ids from one counter. The first category takes 10000 and its three
// metrics 10001 to 10003, so the second starts at 10004. The key line and the blank line use up
// neither an id nor an index.
TEST_F(MetricBlockTest, IdsAndIndicesSkipLinesThatDefineNoMetric) {
  std::string last;
  TtpCategory& first = Read(
      "<METRIC: Symmetrix,1,Disk Metrics,  Disks \t>\n"
      "Disk ID,string,Key,\n"
      "   \n"
      "reads,int,\n"
      "writes,int,\n"
      "busy,longlong,ConvertToRate,\n"
      "  <END>  \n"
      "after,int,\n",
      &last);
  EXPECT_EQ(first.name, "Disks");  // the fourth field, trimmed
  EXPECT_EQ(first.id, 10000);
  ASSERT_EQ(first.metricCount(), 3);
  EXPECT_EQ(first.metrics[0].id, 10001);
  EXPECT_EQ(first.metrics[2].id, 10003);
  // An index counts metrics from 0 within the category, so "busy" is 2 although it stands on the
  // fifth line after the header.
  EXPECT_EQ(FindMetricIndex(first, "busy"), 2);
  EXPECT_EQ(last, "<END>");

  TtpCategory& second = Read("<METRIC: a,b,c,System>\nios,longlong,\n<END>\n");
  EXPECT_EQ(second.id, 10004);
  EXPECT_EQ(second.metrics[0].id, 10005);
  EXPECT_EQ(catalogue_.nextId, 10006);
  EXPECT_TRUE(second.isSystem);
}

TEST_F(MetricBlockTest, BlockEndsAtEndOfFileOrAtAnyLineHoldingEnd) {
  std::string last;
  // Without an "<END>", the last line read is both a metric and the line handed back.
  TtpCategory& cut = Read("<METRIC: a,b,c,Cut>\none,int,\ntwo,int,", &last);
  EXPECT_EQ(cut.metricCount(), 2);  // keeps what was read
  EXPECT_EQ(last, "two,int,");

  TtpCategory& empty = Read("<METRIC: a,b,c,Empty>", &last);
  EXPECT_EQ(empty.metricCount(), 0);
  // With nothing after the header, the header itself comes back as the last line.
  EXPECT_EQ(last, "<METRIC: a,b,c,Empty>");

  TtpCategory& trailing =
      Read("<METRIC: a,b,c,T>\none,int,\nx<END> <TIMESTAMP: 20120315, 000000>\n",
           &last);
  EXPECT_EQ(trailing.metricCount(), 1);
  // The ending line defines no metric but is returned whole, so that the caller can still find
  // another keyword in it, such as this timestamp.
  EXPECT_EQ(last, "x<END> <TIMESTAMP: 20120315, 000000>");
}

TEST_F(MetricBlockTest, HeaderWithoutFourthFieldNamesNoEarlierCategory) {
  Read("<METRIC: a,b,c,Devices>\n<END>\n");
  // Neither header reaches a fourth field: both categories are named "",
  // not "Devices".
  EXPECT_EQ(Read("<METRIC: a,b,c>\n<END>\n").name, "");
  EXPECT_EQ(Read("<METRIC: a,b,c,>\n<END>\n").name, "");
  EXPECT_EQ(Read("x <METRIC: a,b,c,Disks>\n<END>\n").name, "");
  // A header that yields no name still adds a category: one for Devices and three named "".
  EXPECT_EQ(catalogue_.categories.size(), 4u);
}

TEST_F(MetricBlockTest, DevicesRecordsDerivedColumnsFromFirstBlockThatHasThem) {
  Read("<METRIC: a,b,c,devices>\n"
       "sampled reads per sec,longlong,ConvertToRate,\n<END>\n");
  EXPECT_EQ(catalogue_.derivedColumns.reads, -1);  // name differs in case

  TtpCategory& devices = Read(
      "<METRIC: a,b,c,Devices>\n"
      "Device ID,string,Key,\n"
      "sampled average read time (ms),longlong,Derived,\n"
      "sampled reads per sec,longlong,ConvertToRate,\n"
      "sampled read time per sec,longlong,ConvertToRate,\n"
      "<END>\n");
  const DerivedColumns& columns = catalogue_.derivedColumns;
  // These are metric indices, so the key line before them is not counted; -1 marks a column not
  // found yet.
  EXPECT_EQ(columns.avgReadTime, 0);
  EXPECT_EQ(columns.reads, 1);
  EXPECT_EQ(columns.readTime, 2);
  EXPECT_EQ(columns.writes, -1);

  TtpCategory& second = Read(
      "<METRIC: a,b,c,Devices>\n"
      "sampled reads per sec,longlong,ConvertToRate,\n"
      "x,int,\n"
      "sampled writes per sec,longlong,ConvertToRate,\n"
      "<END>\n");
  EXPECT_EQ(columns.reads, 1);   // already set: stays
  // The index is the position in the second block, although reads still refers to the first.
  EXPECT_EQ(columns.writes, 2);  // set from the second block
  // Lookups by name find the first Devices category only.
  EXPECT_EQ(FindCategory(catalogue_, "Devices"), &devices);
  EXPECT_NE(&second, &devices);
}

// Goes past 256 so that an index or count kept in eight bits would fail. The category takes id
// 10000, so metric i has id 10001 + i, and the last one, 299, has 10300.
TEST_F(MetricBlockTest, CategoryWithMoreThan256Metrics) {
  std::string text = "<METRIC: a,b,c,Wide>\n";
  for (int i = 0; i < 300; ++i) text += "m" + std::to_string(i) + ",int,\n";
  text += "<END>\n";
  TtpCategory& wide = Read(text);
  ASSERT_EQ(wide.metricCount(), 300);
  EXPECT_EQ(wide.metrics[299].name, "m299");
  EXPECT_EQ(wide.metrics[299].id, 10300);
}

}  // namespace
}  // namespace convert

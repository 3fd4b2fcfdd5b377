#include "tests/convert/rows/evaluate_row.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "tests/test_support.h"

namespace convert {
namespace {

using testing_support::ReadFileBytes;
using testing_support::TempDir;
using testing_support::WithCrLf;

struct MetricDef {
  const char* name;
  ValueType type = ValueType::LongLong;
  bool rate = false;
  bool derived = false;
};

MetricDef Rate(const char* name) { return {name, ValueType::LongLong, true, false}; }
MetricDef Plain(const char* name, ValueType type = ValueType::LongLong) {
  return {name, type, false, false};
}
MetricDef Derived(const char* name) { return {name, ValueType::LongLong, false, true}; }

// The Devices metrics of the two derived averages, the read average before
// its operands (reads, read time) and the write average after its own
// (writes, write time), followed by `more`.
std::vector<MetricDef> DevicesWithAverages(const std::vector<MetricDef>& more) {
  std::vector<MetricDef> metrics = {
      Derived("sampled average read time (ms)"), Rate("sampled reads per sec"),
      Rate("sampled read time per sec"),         Rate("sampled writes per sec"),
      Rate("sampled write time per sec"),        Derived("sampled average write time (ms)")};
  metrics.insert(metrics.end(), more.begin(), more.end());
  return metrics;
}

// One conversion state with interval output to a temporary file and a 60
// second interval; rows are evaluated as baseline rows (after their file's first
// timestamp) or as rows after the baseline (after its second).
class EvaluationTest : public ::testing::Test {
 protected:
  EvaluationTest() {
    state_.headerFacts.intervalSeconds = 60;
    state_.cpc.set_enabled(true);
    EXPECT_TRUE(state_.cpc.Create(dir_.Join("out.cpc")));
  }

  TtpCategory& Category(const char* name, const std::vector<MetricDef>& metrics) {
    TtpCategory& category = AddCategory(state_.catalogue, name);
    for (const MetricDef& def : metrics) {
      TtpMetric metric;
      metric.name = def.name;
      metric.valueType = def.type;
      metric.convertToRate = def.rate;
      metric.derived = def.derived;
      AddMetric(state_.catalogue, category, std::move(metric));
    }
    return category;
  }

  // The instance of `category` with this key, or null.
  TtpInstance* FindInstance(TtpCategory& category, std::string_view key) {
    return ReadingOf(state_, category).lookup.FindInstance(key);
  }
  TtpInstance& FindOrAddInstance(TtpCategory& category, std::string_view key) {
    return ReadingOf(state_, category).lookup.FindOrAddInstance(key);
  }

  void Baseline(TtpCategory& category, std::string_view row) {
    EvaluateDataRow(Pass::kFirst, 1, state_, category, row);
  }
  void After(TtpCategory& category, std::string_view row) {
    EvaluateDataRow(Pass::kFirst, 2, state_, category, row);
  }
  void Second(TtpCategory& category, std::string_view row) {
    EvaluateDataRow(Pass::kSecond, 2, state_, category, row);
  }

  // Everything written so far (the writer is closed).
  std::string Output() {
    EXPECT_TRUE(state_.cpc.Close());
    return ReadFileBytes(dir_.Join("out.cpc"));
  }

  TempDir dir_;
  ConversionState state_;
};

TEST_F(EvaluationTest, BaselineThenRatesPlainValuesAndTotals) {
  TtpCategory& disks = Category("Disks", {Rate("ios"), Plain("wp", ValueType::Int)});
  Baseline(disks, "D1,300,5");
  TtpInstance* d1 = FindInstance(disks, "D1");
  ASSERT_NE(d1, nullptr);
  EXPECT_EQ(d1->previousRaw[0], 300);
  EXPECT_EQ(d1->current[0], 0.0);
  EXPECT_EQ(d1->total[0], 0.0);

  After(disks, "D1,3300,7");
  EXPECT_DOUBLE_EQ(d1->current[0], 50.0);
  EXPECT_DOUBLE_EQ(d1->total[0], 50.0);
  EXPECT_EQ(d1->current[1], 7.0);
  EXPECT_EQ(d1->previousRaw[0], 3300);

  After(disks, "D1,3000,7");  // counter went back: negative rate, field ~0
  EXPECT_DOUBLE_EQ(d1->current[0], -5.0);
  EXPECT_DOUBLE_EQ(d1->total[0], 45.0);
  EXPECT_DOUBLE_EQ(d1->total[1], 14.0);

  After(disks, "D1,3000,8");  // an idle counter: rate +0, total as it was
  EXPECT_EQ(d1->current[0], 0.0);
  EXPECT_FALSE(std::signbit(d1->current[0]));
  EXPECT_DOUBLE_EQ(d1->total[0], 45.0);

  After(disks, "D2,120,1");  // first seen after the baseline: rated from 0
  EXPECT_DOUBLE_EQ(FindInstance(disks, "D2")->total[0], 2.0);

  EXPECT_EQ(Output(), WithCrLf("4~D1~1\n6~50.00~7\n"
                               "4~D1~1\n6~0~7\n"
                               "4~D1~1\n6~0~8\n"
                               "4~D2~1\n6~2.00~1\n"));
}

TEST_F(EvaluationTest, DisabledOutputStillKeepsTotals) {
  state_.cpc.set_enabled(false);
  TtpCategory& system = Category("System", {Rate("ios")});
  Baseline(system, "SYS,100");
  After(system, "SYS,700");
  EXPECT_DOUBLE_EQ(FindInstance(system, "SYS")->total[0], 10.0);
  EXPECT_EQ(Output(), "");
}

struct NumberCase {
  const char* intField;
  const char* longField;
  const char* written;   // the record's values line
  double intValue;       // current of the int metric
};

TEST_F(EvaluationTest, NumberFormsOfPlainIntAndLongLongFields) {
  const std::vector<NumberCase> cases = {
      {"-1", "-1", "6~4294967295~-1", 4294967295.0},
      {"-5", "-5", "6~4294967291~-5", 4294967291.0},
      {"0x10", "0X1f", "6~16~31", 16.0},
      {"010", "-0x10", "6~8~-16", 8.0},
      {"12abc", "7 8", "6~12~7", 12.0},
      {"", "", "6~0~0", 0.0},
      {"  +9", "\t3", "6~9~3", 9.0},
      {"09", "0x", "6~0~0", 0.0},
      {"4294967296", "18446744073709551615", "6~0~-1", 0.0},
      {"4294967303", "18446744073709551617", "6~7~1", 7.0},
      {"0.5", "2.5", "6~0~2", 0.0},
  };
  TtpCategory& system =
      Category("System", {Plain("i", ValueType::Int), Plain("ll")});
  std::string expected;
  for (const NumberCase& c : cases) {
    After(system, std::string("SYS,") + c.intField + "," + c.longField);
    EXPECT_EQ(FindInstance(system, "SYS")->current[0], c.intValue) << c.intField;
    expected += std::string(c.written) + "\n";
  }
  // System records carry no key record.
  EXPECT_EQ(Output(), WithCrLf(expected));
}

TEST_F(EvaluationTest, DevicesRowsWithoutFirstValueAreDropped) {
  TtpCategory& devices = Category("Devices", {Rate("ios"), Plain("n", ValueType::Int)});
  TtpCategory& disks = Category("Disks", {Rate("ios"), Plain("n", ValueType::Int)});
  const char* const zeroRows[] = {"K,0,5", "K,0.5,5", "K,-0,5", "K,abc,5",
                                  "K,,5",  "K,0x0,5", "K",      "K, 0"};
  for (const char* row : zeroRows) {
    After(devices, row);
    EXPECT_EQ(devices.instanceCount(), 0) << row;
    After(disks, row);  // the same row elsewhere is evaluated
  }
  EXPECT_EQ(disks.instanceCount(), 1);

  // A dropped row leaves the instance's readings as they were.
  Baseline(devices, "D,100,1");
  After(devices, "D,0,9");
  After(devices, "D,160,2");
  const TtpInstance* d = FindInstance(devices, "D");
  EXPECT_DOUBLE_EQ(d->total[0], 1.0);
  EXPECT_DOUBLE_EQ(d->total[1], 2.0);
  EXPECT_TRUE(Output().ends_with(WithCrLf("4~D~1\n6~1.00~2\n")));
}

TEST_F(EvaluationTest, RateEdgeCases) {
  TtpCategory& system = Category("System", {Rate("ll"), {"i", ValueType::Int, true}});
  TtpInstance& sys = FindOrAddInstance(system, "SYS");

  // A non-positive interval gives no rate (no division by zero).
  for (const std::int32_t interval : {0, -60}) {
    state_.headerFacts.intervalSeconds = interval;
    Baseline(system, "SYS,100,100");
    After(system, "SYS,400,400");
    EXPECT_EQ(sys.current[0], 0.0) << interval;
    EXPECT_EQ(sys.total[0], 0.0) << interval;
  }

  // A tiny positive rate shows as 0.00.
  state_.headerFacts.intervalSeconds = 250;
  Baseline(system, "SYS,100,100");
  After(system, "SYS,101,101");
  EXPECT_DOUBLE_EQ(sys.current[0], 0.004);

  // The 64-bit difference wraps instead of overflowing.
  state_.headerFacts.intervalSeconds = 60;
  Baseline(system, "SYS,9223372036854775807,4294967295");
  After(system, "SYS,-9223372036854775808,0");
  EXPECT_DOUBLE_EQ(sys.current[0], 1.0 / 60);
  // An int counter of 0 after 4294967295 (its -1) is a negative rate.
  EXPECT_DOUBLE_EQ(sys.current[1], -4294967295.0 / 60);

  EXPECT_EQ(Output(), WithCrLf("6~0~0\n6~0~0\n6~0.00~0.00\n6~0.02~0\n"));
}

// Rates whose two decimals the integer path leaves to the double: deltas
// beyond its range, intervals beyond its range, and quotients halfway
// between two hundredths (the double's own value decides, ties to even).
TEST_F(EvaluationTest, RateFieldsOffTheIntegerPath) {
  const struct {
    std::int32_t interval;
    std::int64_t delta;
    const char* written;  // the record's values line
  } cases[] = {
      {60, 6000000000, "6~100000000.00"},  // delta beyond the integer path
      {5000, 1, "6~0.00"},                 // interval beyond it
      {5000, 7500, "6~1.50"},
      {8, 1, "6~0.12"},  // 0.125: halfway, to even
      {8, 3, "6~0.38"},  // 0.375: halfway, to even
      {40, 1, "6~0.03"},  // 0.025 is stored above the halfway point
  };
  TtpCategory& system = Category("System", {Rate("r")});
  std::string expected;
  for (const auto& c : cases) {
    state_.headerFacts.intervalSeconds = c.interval;
    Baseline(system, "SYS,1000");
    After(system, "SYS," + std::to_string(1000 + c.delta));
    EXPECT_DOUBLE_EQ(FindInstance(system, "SYS")->current[0],
                     static_cast<double>(c.delta) / c.interval)
        << c.written;
    expected += std::string(c.written) + "\n";
  }
  EXPECT_EQ(Output(), WithCrLf(expected));
}

// A block's rates are written from the table of small deltas' texts once
// its interval has lasted a few blocks, and worked out field by field
// before: both ways write the same text for every delta the table holds,
// at the table's edges, for idle and falling counters and halfway rates.
TEST_F(EvaluationTest, RatesFromTheTableAndWorkedOutAreTheSame) {
  TtpCategory& disks = Category("Disks", {Rate("r"), Rate("s"), Plain("p")});
  CategoryReading& reading = ReadingOf(state_, disks);
  TtpInstance& instance = FindOrAddInstance(disks, "K");
  for (const std::int32_t interval : {1, 8, 59, 60, 300}) {
    RowContext context = MakeRowContext(RowMode::kFirstPass, interval,
                                        state_.catalogue.derivedColumns, disks,
                                        reading);
    RowContext withTable = context;
    withTable.rateTexts = std::make_shared<const RateTexts>(interval);
    RecordBuffer worked, tabled;
    for (std::int64_t delta = -3; delta < RateTexts::kCount + 3; delta += 1) {
      const std::string fields = "," + std::to_string(1000000 + delta) + "," +
                                 std::to_string(1000000 + 2 * delta) + ",7";
      for (auto [out, with] : {std::pair{&worked, &context}, {&tabled, &withTable}}) {
        instance.previousRaw[0] = instance.previousRaw[1] = 1000000;
        EvaluateRowFields(*with, instance, fields, out);
      }
    }
    EXPECT_TRUE(worked.view() == tabled.view()) << "interval " << interval;
    EXPECT_NE(worked.view().find("~1.00~2.00~7"), std::string_view::npos);
  }
}

// A row of 150 rates: each gets its own value, total and text, in order.
TEST_F(EvaluationTest, RowOfManyRatesGivesEachItsValueAndTotal) {
  constexpr int kRates = 150;
  std::vector<std::string> names;
  for (int i = 0; i < kRates; ++i) names.push_back("r" + std::to_string(i));
  std::vector<MetricDef> defs;
  for (const std::string& name : names) defs.push_back(Rate(name.c_str()));
  TtpCategory& wide = Category("System", defs);
  std::string baseline = "SYS";
  std::string row = "SYS";
  std::string expected = "6";
  for (int i = 0; i < kRates; ++i) {
    baseline += ",1000";
    row += "," + std::to_string(1000 + 60 * i);  // rate i
    expected += i == 0 ? "~0" : "~" + std::to_string(i) + ".00";
  }
  Baseline(wide, baseline);
  After(wide, row);
  const TtpInstance& sys = *FindInstance(wide, "SYS");
  for (int i = 0; i < kRates; ++i) {
    EXPECT_DOUBLE_EQ(sys.current[i], i) << i;
    EXPECT_DOUBLE_EQ(sys.total[i], i) << i;
  }
  EXPECT_EQ(Output(), WithCrLf(expected + "\n"));
}

TEST_F(EvaluationTest, FloatAndStringFieldsArePassedOver) {
  TtpCategory& mixed =
      Category("Mixed", {Plain("a", ValueType::Int), Plain("f", ValueType::Float),
                         Plain("s", ValueType::String), Plain("b", ValueType::Int)});
  TtpCategory& texts =
      Category("Texts", {Plain("f", ValueType::Float), Plain("s", ValueType::String)});
  Baseline(mixed, "K,1,2.5,hello,4");
  After(mixed, "K,2,3.5,world,8");
  After(texts, "T,1.5,x");
  const TtpInstance* k = FindInstance(mixed, "K");
  EXPECT_EQ(k->previousRaw[1], 0);
  EXPECT_EQ(k->previousRaw[2], 0);
  EXPECT_EQ(k->current[1], 0.0);
  EXPECT_EQ(k->total[2], 0.0);
  EXPECT_EQ(k->current[3], 8.0);
  // The category of only passed-over metrics still gets its instance.
  EXPECT_NE(FindInstance(texts, "T"), nullptr);
  EXPECT_EQ(Output(), WithCrLf("4~K~1\n6~2~8\n4~T~1\n6\n"));
}


// The search for the next comma goes eight bytes at a time: a field passed
// over, a key, or the tail an odd number leaves behind, of every length
// around a word, must end at its own comma and never at one further on.
TEST_F(EvaluationTest, FieldsEndAtTheirCommaWhateverTheirLength) {
  TtpCategory& mixed =
      Category("Mixed", {Plain("s", ValueType::String), Plain("a", ValueType::Int),
                         Plain("b"), Plain("t", ValueType::String)});
  std::string expected;
  for (int length = 0; length <= 20; ++length) {
    const std::string text(static_cast<std::size_t>(length), 'x');
    const std::string key = "K" + std::string(static_cast<std::size_t>(length), 'k');
    // The odd number's tail: blanks, a hex number, then junk of the length.
    const std::string odd = " 0x1F" + std::string(static_cast<std::size_t>(length), '?');
    After(mixed, key + "," + text + "," + odd + "," + std::to_string(length) + "," + text);
    const TtpInstance* instance = FindInstance(mixed, key);
    ASSERT_NE(instance, nullptr) << length;
    EXPECT_EQ(instance->current[1], 31.0) << length;
    EXPECT_EQ(instance->current[2], static_cast<double>(length)) << length;
    expected += "4~" + key + "~1\n6~31~" + std::to_string(length) + "\n";
  }
  // The last field passed over has no comma after it, nor has the row.
  After(mixed, "L,xxxxxxxxxxxxxxxxxxxxxxx");
  EXPECT_EQ(FindInstance(mixed, "L")->current[1], 0.0);
  expected += "4~L~1\n6~0~0\n";
  EXPECT_EQ(Output(), WithCrLf(expected));
}
// Devices with the derived averages before (read) and after (write) their
// operands: fields reads, read time, writes, write time.
TEST_F(EvaluationTest, DerivedAveragesUseOperandsAsTheyStand) {
  TtpCategory& devices =
      Category("Devices", DevicesWithAverages({Derived("other derived")}));
  Baseline(devices, "D,60,300,60,600");
  After(devices, "D,120,600,180,1200");
  After(devices, "D,240,1500,240,1260");
  TtpInstance& d = *FindInstance(devices, "D");
  // First pass: totals grow, the averages' current values stay 0.
  EXPECT_DOUBLE_EQ(d.total[0], 5.0);
  EXPECT_DOUBLE_EQ(d.total[5], 6.0);
  EXPECT_EQ(d.current[0], 0.0);
  EXPECT_EQ(d.current[5], 0.0);
  EXPECT_EQ(Output(), WithCrLf("4~D~1\n6~0~1.00~5.00~2.00~10.00~5.00~0\n"
                               "4~D~1\n6~5.00~2.00~15.00~1.00~1.00~1.00~0\n"));

  // Second pass: the averages' current values are set, totals stay.
  Second(devices, "D,360,2700,300,1380");
  EXPECT_DOUBLE_EQ(d.current[0], 15.0 / 2.0);  // read operands of the last row
  EXPECT_DOUBLE_EQ(d.current[5], 2.0);         // write operands of this row
  EXPECT_DOUBLE_EQ(d.total[0], 5.0);
  EXPECT_DOUBLE_EQ(d.total[1], 3.0);
}

TEST_F(EvaluationTest, DerivedAverageOutsideDevicesOrWithoutOperandsIsZero) {
  // Not Devices: the averages' names at the recorded positions give "~0".
  TtpCategory& devices = Category(
      "Devices", {Rate("sampled reads per sec"), Rate("sampled read time per sec"),
                  Derived("sampled average read time (ms)"),
                  Derived("sampled average write time (ms)")});
  TtpCategory& other = Category(
      "Other", {Rate("sampled reads per sec"), Rate("sampled read time per sec"),
                Derived("sampled average read time (ms)")});
  Baseline(other, "O,60,60");
  After(other, "O,120,360");
  EXPECT_EQ(FindInstance(other, "O")->total[2], 0.0);

  // Devices lacks the write operands (-1): the write average is 0.
  Baseline(devices, "D,60,60");
  After(devices, "D,120,360");
  const TtpInstance& d = *FindInstance(devices, "D");
  EXPECT_DOUBLE_EQ(d.total[2], 5.0);
  EXPECT_EQ(d.total[3], 0.0);
  EXPECT_EQ(Output(), WithCrLf("4~O~1\n6~1.00~5.00~0\n"
                               "4~D~1\n6~1.00~5.00~5.00~0\n"));
}

// A second Devices METRIC block can record derived columns that the first
// lacks; DATA rows always go to the first, where those positions mean
// another metric or lie outside the instance's arrays.
struct SecondBlockCase {
  const char* what;
  std::vector<MetricDef> first;
  std::vector<MetricDef> second;
  const char* key;
  const char* baseline;
  const char* after;
  const char* written;
  int derivedIndex;
};

TEST_F(EvaluationTest, DerivedColumnsOfASecondDevicesBlockAreNotApplied) {
  const MetricDef reads = Rate("sampled reads per sec");
  const MetricDef readTime = Rate("sampled read time per sec");
  const MetricDef average = Derived("sampled average read time (ms)");
  const std::vector<SecondBlockCase> cases = {
      {"own position names another metric",
       {reads, readTime, Derived("custom")}, {Rate("a"), Rate("b"), average},
       "S1", "S1,60,60", "S1,120,360", "4~S1~1\n6~1.00~5.00~0\n", 2},
      {"operand outside the arrays",
       {readTime, average}, {Rate("x"), Rate("y"), Rate("z"), reads},
       "S2", "S2,60", "S2,360", "4~S2~1\n6~5.00~0\n", 1},
      {"operand position of another metric",
       {readTime, average}, {reads},
       "S3", "S3,60", "S3,360", "4~S3~1\n6~5.00~0\n", 1},
  };
  std::string expected;
  for (const SecondBlockCase& c : cases) {
    state_.catalogue.derivedColumns = DerivedColumns{};
    TtpCategory& devices = Category("Devices", c.first);
    Category("Devices", c.second);
    Baseline(devices, c.baseline);
    After(devices, c.after);
    TtpInstance& instance = *FindInstance(devices, c.key);
    EXPECT_EQ(instance.total[c.derivedIndex], 0.0) << c.what;
    Second(devices, c.after);
    EXPECT_EQ(instance.current[c.derivedIndex], 0.0) << c.what;
    expected += c.written;
  }
  EXPECT_EQ(Output(), WithCrLf(expected));
}

// A category's rows follow the derived columns as they stand at each row,
// also when they change after its first rows.
TEST_F(EvaluationTest, DerivedAveragesFollowChangedColumns) {
  TtpCategory& devices = Category(
      "Devices", {Rate("sampled reads per sec"), Rate("sampled read time per sec"),
                  Derived("sampled average read time (ms)")});
  const DerivedColumns recorded = state_.catalogue.derivedColumns;
  Baseline(devices, "D,60,60");
  After(devices, "D,120,360");  // 1 read/s, 5 ms/s: average 5
  state_.catalogue.derivedColumns = DerivedColumns{};
  After(devices, "D,240,960");  // no columns: the average is not computed
  state_.catalogue.derivedColumns = recorded;
  state_.catalogue.derivedColumns.reads = 1;  // an operand at the wrong metric
  After(devices, "D,360,1560");
  state_.catalogue.derivedColumns = recorded;
  After(devices, "D,420,1620");  // 1 read/s, 1 ms/s: average 1
  EXPECT_DOUBLE_EQ(FindInstance(devices, "D")->total[2], 6.0);
  EXPECT_EQ(Output(), WithCrLf("4~D~1\n6~1.00~5.00~5.00\n"
                               "4~D~1\n6~2.00~10.00~0\n"
                               "4~D~1\n6~2.00~10.00~0\n"
                               "4~D~1\n6~1.00~1.00~1.00\n"));
}

TEST_F(EvaluationTest, RowsWithoutKeyOrWithMissingFields) {
  TtpCategory& disks =
      Category("Disks", {Rate("r"), Plain("p", ValueType::Int), Plain("q")});
  Baseline(disks, "K,100,1,2");
  // No key: passed over in both passes, never taken for K.
  After(disks, ",400,9,9");
  Second(disks, ",400,9,9");
  EXPECT_EQ(disks.instanceCount(), 1);
  TtpInstance& k = *FindInstance(disks, "K");
  EXPECT_EQ(k.previousRaw[0], 100);
  EXPECT_EQ(k.total[0], 0.0);

  // Fewer fields than metrics: the missing ones read as empty.
  After(disks, "K,160");
  EXPECT_EQ(k.previousRaw[1], 0);
  EXPECT_EQ(k.current[2], 0.0);
  // A key without any field: every value 0.
  After(disks, "L");
  EXPECT_EQ(Output(), WithCrLf("4~K~1\n6~1.00~0~0\n4~L~1\n6~0~0~0\n"));
}

TEST_F(EvaluationTest, CategoryWithMoreThan256Metrics) {
  std::vector<std::string> names;
  for (int i = 0; i < 300; ++i) names.push_back("m" + std::to_string(i));
  std::vector<MetricDef> defs;
  for (const std::string& name : names) defs.push_back(Plain(name.c_str()));
  TtpCategory& wide = Category("System", defs);
  std::string row = "SYS";
  std::string expected = "6";
  for (int i = 0; i < 300; ++i) {
    row += "," + std::to_string(i * 3);
    expected += "~" + std::to_string(i * 3);
  }
  After(wide, row);
  EXPECT_EQ(FindInstance(wide, "SYS")->current[299], 897.0);
  EXPECT_EQ(Output(), WithCrLf(expected + "\n"));
}

TEST_F(EvaluationTest, SecondPassFindsWithoutAddingAndWritesNothing) {
  TtpCategory& disks = Category("Disks", {Rate("r")});
  Baseline(disks, "K,100");
  After(disks, "K,160");
  const std::string firstPassOutput = WithCrLf("4~K~1\n6~1.00\n");

  Second(disks, "NEW,500");
  EXPECT_EQ(FindInstance(disks, "NEW"), nullptr);
  // Rated against the reading the first pass left.
  Second(disks, "K,280");
  TtpInstance& k = *FindInstance(disks, "K");
  EXPECT_DOUBLE_EQ(k.current[0], 2.0);
  EXPECT_DOUBLE_EQ(k.total[0], 1.0);
  EXPECT_EQ(k.previousRaw[0], 280);
  // A second-pass baseline row only stores the reading.
  EvaluateDataRow(Pass::kSecond, 1, state_, disks, "K,1000");
  EXPECT_EQ(k.previousRaw[0], 1000);
  EXPECT_DOUBLE_EQ(k.current[0], 2.0);
  EXPECT_EQ(Output(), firstPassOutput);
}

TEST_F(EvaluationTest, SecondPassEvaluatesOnlyItsLeadingMetrics) {
  TtpCategory& disks = Category("Disks", {Rate("r"), Rate("s"), Plain("t")});
  Baseline(disks, "K,60,60,1");
  After(disks, "K,120,180,2");
  ReadingOf(state_, disks).secondPass.metricCount = 2;
  Second(disks, "K,240,300,3");
  TtpInstance& k = *FindInstance(disks, "K");
  EXPECT_DOUBLE_EQ(k.current[0], 2.0);
  EXPECT_DOUBLE_EQ(k.current[1], 2.0);
  EXPECT_EQ(k.previousRaw[2], 2);  // left as the first pass left it
  EXPECT_DOUBLE_EQ(k.current[2], 2.0);
  // The first pass evaluates every metric whatever the limit.
  After(disks, "K,300,360,4");
  EXPECT_EQ(k.previousRaw[2], 4);
  ReadingOf(state_, disks).secondPass.metricCount = 0;
  Second(disks, "K,900,900,9");
  EXPECT_EQ(k.previousRaw[0], 300);
}

// The second pass reads a row's numbers on one thread and evaluates them
// on another: both steps together must leave an instance exactly as the
// evaluation of the row's text does, in the baseline and after it, with
// the second pass's metric limit, whatever forms the numbers take.
TEST_F(EvaluationTest, RowNumbersEvaluateAsTheRowTextDoes) {
  TtpCategory& devices = Category(
      "Devices", DevicesWithAverages({Plain("float", ValueType::Float),
                                      Plain("int", ValueType::Int),
                                      Plain("string", ValueType::String), Plain("ll")}));
  ASSERT_EQ(devices.metricCount(), 10);
  CategoryReading& reading = ReadingOf(state_, devices);
  TtpInstance& byText = FindOrAddInstance(devices, "T");
  TtpInstance& byNumbers = FindOrAddInstance(devices, "N");
  struct Step {
    std::int32_t timestampCount;
    std::int32_t secondPassMetrics;  // -1: all
    const char* fields;              // from the key's comma on
  };
  const std::vector<Step> steps = {
      {1, -1, ",60,300,60,600,1.5,-1,abc,7"},
      {2, -1, ",120,0x400,180,1200,2.5,0x10,x y,-0x10"},
      {2, 4, ",  +240,01750,240,1260,,4294967303,,18446744073709551617"},
      {2, -1, ",240"},                      // the rest missing: read as 0
      {1, 3, ",9,12abc,junk,0x,09,7 8,,"},  // a baseline ignores the limit
      {2, 0, ",999,999,999,999"},           // nothing evaluated
      {2, -1, ",,,,,,,,,,,,extra,fields"},
      {2, 7, ",-5,-9223372036854775808,1e9,99999999999999999999,-,+,s,9,9"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.fields);
    reading.secondPass.metricCount = step.secondPassMetrics;
    const RowContext context = MakeBlockContext(
        ModeOfRows(Pass::kSecond, step.timestampCount), state_, devices, reading);
    EvaluateRowFields(context, byText, step.fields, nullptr);
    std::vector<std::int64_t> numbers(static_cast<std::size_t>(
        NumbersOfRow(context.fieldKinds, context.metricCount)));
    ReadRowNumbers(context.fieldKinds, context.metricCount, step.fields,
                   numbers.data());
    EvaluateRowNumbers(context, byNumbers, numbers.data());
    for (std::int32_t j = 0; j < devices.metricCount(); ++j) {
      EXPECT_EQ(byNumbers.previousRaw[j], byText.previousRaw[j]) << j;
      // Bit for bit: the summary writes these values.
      EXPECT_EQ(std::bit_cast<std::uint64_t>(byNumbers.current[j]),
                std::bit_cast<std::uint64_t>(byText.current[j]))
          << j;
      EXPECT_EQ(byNumbers.total[j], byText.total[j]) << j;
    }
    if (&step == &steps[2]) {
      // Not vacuous: the rows reach the averages (from the current values
      // the step before left) and other bases, and the limit holds.
      EXPECT_DOUBLE_EQ(byNumbers.current[0], (0x400 - 300) / 60.0);
      EXPECT_EQ(byNumbers.previousRaw[2], 01750);
      EXPECT_EQ(byNumbers.previousRaw[9], -16);
    }
  }
}

TEST_F(EvaluationTest, SecondPassPassesOverInstancesTheSummaryDoesNotRead) {
  TtpCategory& disks = Category("Disks", {Rate("r")});
  Baseline(disks, "A,60");
  Baseline(disks, "B,60");
  After(disks, "A,120");
  After(disks, "B,180");
  // The summary reads B (instance 1) only.
  SecondPassSelection& selection = ReadingOf(state_, disks).secondPass;
  selection.SelectOnly(disks, {0, 1});
  Second(disks, "A,600");
  Second(disks, "B,600");
  const TtpInstance& a = *FindInstance(disks, "A");
  const TtpInstance& b = *FindInstance(disks, "B");
  EXPECT_EQ(a.previousRaw[0], 120);
  EXPECT_DOUBLE_EQ(a.current[0], 1.0);
  EXPECT_EQ(b.previousRaw[0], 600);
  EXPECT_DOUBLE_EQ(b.current[0], 7.0);
  // The first pass takes every instance whatever the selection.
  After(disks, "A,180");
  EXPECT_EQ(a.previousRaw[0], 180);
}

}  // namespace
}  // namespace convert

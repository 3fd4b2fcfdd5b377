// The check of a day: damaged days, each with the line of the report that
// names its fault, and a clean day that the report calls clean.
#include "app/check_mode.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "convert/check/day_check.h"
#include "convert/driver.h"
#include "tests/convert/memory_day.h"
#include "tests/convert/memory_day_files.h"
#include "tests/test_support.h"
#include "tools/generator/options.h"

namespace app {
namespace {

using convert::DayCheck;
using convert::DayTexts;
using convert::MemoryDay;

constexpr std::string_view kHost = "000190101234";
constexpr std::string_view kDate = "20120222";

// One file of a small day: header, a Devices METRIC block (two counters and
// a plain value) and one sample per entry of `steps` (minutes after
// midnight), each with a block of two devices whose counters grow by 60 a
// minute.
std::string DayFile(const std::vector<int>& steps, int interval = 60,
                    std::string_view serial = kHost) {
  std::string text =
      "<VERSION: 5.2>\n"
      "<Symmetrix: " + std::string(serial) + ">\n"
      "<TIME INTERVAL>\n" + std::to_string(interval) + "\n<END>\n"
      "<UCFG: System>\n1.Model = VS-4800\n2.MicrocodeVersion = 5\n"
      "3.MicrocodePatchLvl = 42\n<END>\n"
      "<METRIC: 2,1,4,Devices>\n"
      "device id,string,Key\n"
      "ios per sec,longlong,ConvertToRate,\n"
      "reads per sec,longlong,ConvertToRate,\n"
      "write pending count,int,\n"
      "<END>\n";
  for (const int step : steps) {
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, "<TIMESTAMP: %s, %02d%02d00>\n",
                  std::string(kDate).c_str(), step / 60, step % 60);
    const std::string ios = std::to_string(1000 + 60 * step);
    const std::string reads = std::to_string(500 + 30 * step);
    text += stamp;
    text += "<DATA: 2,1,4,Devices, 2>\n";
    text += "0001," + ios + "," + reads + ",3\n";
    text += "0002," + ios + "," + reads + ",4\n";
    text += "<END>\n";
  }
  return text;
}

// Three files of four samples, each beginning where the one before ended:
// minutes 0 to 9 without a gap.
DayTexts CleanDay() {
  return {{0, DayFile({0, 1, 2, 3})},
          {1, DayFile({3, 4, 5, 6})},
          {2, DayFile({6, 7, 8, 9})}};
}

// Replaces the first `from` in the text of file `index` with `to`.
void Replace(DayTexts& day, int index, std::string_view from, std::string_view to) {
  for (auto& [file, text] : day) {
    if (file != index) continue;
    const std::size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
  }
}

// The 1-based number of the line of file `index` that begins with `start`
// (the first, or the `nth`).
std::int64_t LineOf(const DayTexts& day, int index, std::string_view start,
                    int nth = 1) {
  for (const auto& [file, text] : day) {
    if (file != index) continue;
    std::int64_t line = 1;
    for (std::size_t at = 0; at < text.size();) {
      const std::size_t end = text.find('\n', at);
      if (text.compare(at, start.size(), start) == 0 && --nth == 0) return line;
      if (end == std::string::npos) break;
      at = end + 1;
      ++line;
    }
  }
  return -1;
}

struct Checked {
  DayCheck check;
  std::string report;
};

Checked CheckOf(const DayTexts& day, bool verbose = false) {
  MemoryDay files(day);
  convert::ConversionRequest request;
  request.host = std::string(kHost);
  request.date = std::string(kDate);
  request.archiveDirectory = "D:\\emc\\Symmetrix";
  Checked checked;
  checked.check = convert::CheckDay(request, files, {});
  CheckReportInput input;
  input.values.host = kHost;
  input.values.date = kDate;
  input.values.emcDataDirectory = "D:\\emc";
  input.values.dataDirectory = "C:\\agent";
  input.values.verbose = verbose;
  input.archiveDirectory = request.archiveDirectory;
  input.foundBy = 2;
  input.probePath = "D:\\emc\\Symmetrix\\000190101234";
  input.cpcFileName = "C:\\agent\\tuvo_000190101234_2012Feb22_1.cpc";
  checked.report = FormatCheckReport(input, checked.check);
  return checked;
}

// The report's first line that holds `label`; empty when none does.
std::string LineWith(const std::string& report, std::string_view label) {
  std::size_t at = report.find(label);
  if (at == std::string::npos) return {};
  const std::size_t begin = report.rfind('\n', at);
  const std::size_t end = report.find('\n', at);
  return report.substr(begin == std::string::npos ? 0 : begin + 1,
                       end - (begin == std::string::npos ? 0 : begin + 1));
}

void ExpectHolds(const std::string& text, const std::vector<std::string>& pieces) {
  for (const std::string& piece : pieces) {
    EXPECT_NE(text.find(piece), std::string::npos)
        << "'" << piece << "' not in: " << text;
  }
}

TEST(CheckModeTest, CleanDayIsClean) {
  const Checked checked = CheckOf(CleanDay());
  EXPECT_EQ(checked.check.result, convert::kConversionSucceeded);
  EXPECT_TRUE(checked.check.Clean());
  ExpectHolds(LineWith(checked.report, "  conversion "),
              {"would succeed; the day is clean"});
  ExpectHolds(LineWith(checked.report, "missing indices"), {"3-1439"});
  ExpectHolds(LineWith(checked.report, "first sample"), {"00:00:00", "20120222_0.ttp:"});
  ExpectHolds(LineWith(checked.report, "last sample"), {"00:09:00", "20120222_2.ttp:"});
  ExpectHolds(LineWith(checked.report, "  gaps"), {" 0"});
  ExpectHolds(LineWith(checked.report, "steps back, repeats"), {" 0"});
  ExpectHolds(LineWith(checked.report, "  serial"), {"000190101234  matches -host"});
  ExpectHolds(LineWith(checked.report, "  instances"), {" 2"});
  ExpectHolds(LineWith(checked.report, "  rows"),
              {"24  in 12 blocks; none passed over or read as 0"});
  // Every line fits a terminal.
  std::size_t start = 0;
  for (std::size_t end; (end = checked.report.find('\n', start)) != std::string::npos;
       start = end + 1) {
    EXPECT_LT(end - start, 100u) << checked.report.substr(start, end - start);
  }
}

// A damaged day: how it is made from the clean one, the label of the
// report line that names the fault, what that line holds, and whether a
// conversion of the day would still succeed.
struct DamagedDay {
  std::string name;
  std::function<void(DayTexts&)> damage;
  std::string label;
  // Pieces of the line, made from the damaged day (At names a line).
  std::function<std::vector<std::string>(const DayTexts&)> pieces;
  bool succeeds = true;
};

// "<file name>:<line>" of the `nth` line of file `index` that begins with
// `start`.
std::string At(const DayTexts& day, int index, std::string_view start, int nth = 1) {
  return "20120222_" + std::to_string(index) + ".ttp:" +
         std::to_string(LineOf(day, index, start, nth));
}

TEST(CheckModeTest, DamagedDaysNameTheirFaults) {
  const std::vector<DamagedDay> days = {
      {"missing file: its index",
       [](DayTexts& day) { day.erase(day.begin() + 1); },
       "missing indices",
       [](const DayTexts&) { return std::vector<std::string>{"1, 3-1439"}; }},
      {"missing file: the gap it leaves",
       [](DayTexts& day) { day.erase(day.begin() + 1); },
       "00:03:00 -> 00:06:00",
       [](const DayTexts& day) {
         return std::vector<std::string>{"(180 s)", At(day, 0, "<TIMESTAMP", 4),
                                         At(day, 2, "<TIMESTAMP"), "next file"};
       }},
      {"file cut off in a block",
       [](DayTexts& day) {
         std::string& text = day[1].second;
         text.resize(text.rfind("0002,"));
       },
       "<DATA: 2,1,4,Devices",
       [](const DayTexts& day) {
         return std::vector<std::string>{At(day, 1, "<DATA", 4)};
       }},
      {"file that ends early: the gap after it",
       [](DayTexts& day) {
         std::string& text = day[1].second;
         text.resize(text.rfind("<TIMESTAMP"));
       },
       "00:05:00 -> 00:06:00",
       [](const DayTexts&) { return std::vector<std::string>{"next file"}; }},
      {"serial mismatch",
       [](DayTexts& day) { day[0].second = DayFile({0, 1, 2, 3}, 60, "000190109999"); },
       "  serial",
       [](const DayTexts& day) {
         return std::vector<std::string>{"000190109999  differs from -host 000190101234",
                                         At(day, 0, "<Symmetrix")};
       },
       false},
      {"serial mismatch: the conversion's message",
       [](DayTexts& day) { day[0].second = DayFile({0, 1, 2, 3}, 60, "000190109999"); },
       "not reached",
       [](const DayTexts&) { return std::vector<std::string>{"1-2"}; },
       false},
      {"keyless rows",
       [](DayTexts& day) { Replace(day, 1, "0002,", ",2,"); },
       "  no key",
       [](const DayTexts& day) {
         return std::vector<std::string>{"1  rows passed over", At(day, 1, ",2,")};
       }},
      {"first value unreadable",
       [](DayTexts& day) { Replace(day, 2, "0001,1360", "0001,x1360"); },
       "first value unreadable",
       [](const DayTexts& day) {
         return std::vector<std::string>{"1  rows passed over", At(day, 2, "0001,x")};
       }},
      {"unreadable field",
       [](DayTexts& day) { Replace(day, 1, ",680,3", ",n/a,3"); },
       "field not a number",
       [](const DayTexts& day) {
         return std::vector<std::string>{"1  fields read as 0", At(day, 1, "0001,1360,n/a")};
       }},
      {"fields missing",
       [](DayTexts& day) { Replace(day, 1, "0002,1240,620,4", "0002,1240"); },
       "fields missing",
       [](const DayTexts& day) {
         return std::vector<std::string>{"1  rows", At(day, 1, "0002,1240\n")};
       }},
      {"counter steps back",
       [](DayTexts& day) { Replace(day, 1, "0002,1300,", "0002,1000,"); },
       "counter below previous",
       [](const DayTexts& day) {
         return std::vector<std::string>{"1  fields, rate read as 0",
                                         At(day, 1, "0002,1000,")};
       }},
      {"time gap",
       [](DayTexts& day) { day[2].second = DayFile({6, 7, 9, 10}); },
       "00:07:00 -> 00:09:00",
       [](const DayTexts& day) {
         return std::vector<std::string>{"(120 s)", At(day, 2, "<TIMESTAMP", 2),
                                         At(day, 2, "<TIMESTAMP", 3)};
       }},
      {"repeated sample",
       [](DayTexts& day) { day[2].second = DayFile({6, 7, 7, 8}); },
       "00:07:00 -> 00:07:00",
       [](const DayTexts& day) {
         return std::vector<std::string>{"(0 s)", At(day, 2, "<TIMESTAMP", 3)};
       }},
      {"file with another interval",
       [](DayTexts& day) { day[1].second = DayFile({3, 4, 5, 6}, 300); },
       "other intervals",
       [](const DayTexts&) { return std::vector<std::string>{"20120222_1.ttp 300 s"}; }},
      {"blocks of a category the first file does not define",
       [](DayTexts& day) { Replace(day, 2, "<DATA: 2,1,4,Devices", "<DATA: 2,1,4,Disks"); },
       "unknown category",
       [](const DayTexts& day) {
         return std::vector<std::string>{"1  blocks of 'Disks' passed over",
                                         At(day, 2, "<DATA")};
       }},
      {"no file",
       [](DayTexts& day) { day.clear(); },
       "  conversion ",
       [](const DayTexts&) { return std::vector<std::string>{"would fail"}; },
       false},
  };
  for (const DamagedDay& damaged : days) {
    SCOPED_TRACE(damaged.name);
    DayTexts day = CleanDay();
    damaged.damage(day);
    const Checked checked = CheckOf(day);
    EXPECT_EQ(checked.check.result == convert::kConversionSucceeded, damaged.succeeds);
    EXPECT_FALSE(checked.check.Clean());
    const std::string line = LineWith(checked.report, damaged.label);
    ASSERT_FALSE(line.empty()) << checked.report;
    ExpectHolds(line, damaged.pieces(day));
  }
}

TEST(CheckModeTest, AFailedReadEndsTheCheckWhereItEndsTheConversion) {
  MemoryDay files(CleanDay(), 64);
  files.FailAt(1, 200, 1);
  convert::ConversionRequest request;
  request.host = std::string(kHost);
  request.date = std::string(kDate);
  request.archiveDirectory = "D:\\emc";
  const DayCheck check = convert::CheckDay(request, files, {});
  EXPECT_EQ(check.result, convert::kTtpFileReadFailed);
  EXPECT_EQ(check.detail.failedPath,
            "D:\\emc\\000190101234\\interval\\20120222_1.ttp");
  EXPECT_EQ(check.stoppedAt.file, 1);
  ASSERT_EQ(check.files.size(), 1440u);
  EXPECT_EQ(check.files[1], convert::DayFileState::kRead);
  EXPECT_EQ(check.files[2], convert::DayFileState::kNotReached);
  // Only what was read before the failure counts: file 0's four samples.
  EXPECT_EQ(check.samples, 4);
  EXPECT_FALSE(check.Clean());
}

TEST(CheckModeTest, LongListsAreCutUnlessVerbose) {
  // Every other index of the first 30: 15 missing ranges.
  DayTexts day;
  for (int index = 0; index < 30; index += 2) {
    day.emplace_back(index, DayFile({index * 3, index * 3 + 1, index * 3 + 2, index * 3 + 3}));
  }
  const std::string cut = CheckOf(day).report;
  ExpectHolds(cut, {"and 5 more (-verb lists all)"});
  EXPECT_EQ(cut.find("29-1439"), std::string::npos);
  const std::string full = CheckOf(day, true).report;
  ExpectHolds(full, {"27, 29-1439"});
  EXPECT_EQ(full.find("more (-verb"), std::string::npos);
}

TEST(CheckModeTest, InstancesThatJoinLateOrStopEarly) {
  DayTexts day = CleanDay();
  // 0003 appears in the second file only; 0002 is gone from the last.
  Replace(day, 1, "0002,1240,620,4\n", "0002,1240,620,4\n0003,1,1,1\n");
  for (int n = 0; n < 4; ++n) Replace(day, 2, "0002,", "0009,");
  const Checked checked = CheckOf(day);
  const DayCheck& check = checked.check;
  ASSERT_EQ(check.categories.size(), 1u);
  EXPECT_EQ(check.categories[0].instances, 4);
  EXPECT_EQ(check.categories[0].joinedLater, 2);   // 0003, 0009
  EXPECT_EQ(check.categories[0].stoppedEarly, 2);  // 0002, 0003
  ExpectHolds(LineWith(checked.report, "  instances"),
              {"4  2 joined after the first file, 2 stopped before the last"});
  // Coming and going is no fault.
  EXPECT_TRUE(check.Clean());
}

}  // namespace
}  // namespace app

namespace app {
namespace {

// The check and the conversion must find the same instances in the same
// rows: an untidy generated day (rows missing, devices joining late, odd
// number forms, junk fields, messy lines) is checked and converted, and
// each ranked summary kind, with a top count above any category's size,
// lists every instance its category has in the first interval.
TEST(CheckModeTest, FindsTheInstancesTheConversionFinds) {
  ttp_generator::Options options;
  options.indices = {0, 1, 2, 5};
  options.timestamps = 3;
  options.devices = 300;
  options.disks = 40;
  options.missingRowsPercent = 10;
  options.lateDevicesPercent = 20;
  options.numberFormsPercent = 25;
  options.junkFieldsPercent = 2;
  options.messyLinesPercent = 5;
  const DayTexts day = convert::GenerateDay(options);
  const testing_support::TempDir dir;
  convert::ConversionRequest request = convert::RequestFor(options, dir);
  request.topCount = 100000;

  MemoryDay checked(day);
  const DayCheck check = convert::CheckDay(request, checked, {});
  MemoryDay converted(day);
  ASSERT_EQ(convert::ConvertDay(request, converted), convert::kConversionSucceeded);

  // Report lines of the summary's first interval, by record id.
  const std::string summary = testing_support::ReadFileBytes(request.summaryPath);
  std::map<std::string, std::int64_t> linesOf;
  bool inFirstInterval = false;
  std::size_t at = 0;
  while (at < summary.size()) {
    std::size_t end = summary.find('\n', at);
    if (end == std::string::npos) end = summary.size();
    const std::string line = summary.substr(at, end - at);
    at = end + 1;
    if (line.starts_with("110~")) {
      if (inFirstInterval) break;
      inFirstInterval = true;
    } else if (inFirstInterval) {
      ++linesOf[line.substr(0, line.find('~'))];
    }
  }
  std::map<std::string, std::int64_t> instancesOf;
  for (const convert::CategoryCheck& category : check.categories) {
    instancesOf[category.name] = category.instances;
  }
  ASSERT_GT(instancesOf["Devices"], options.devices / 2);
  EXPECT_EQ(linesOf["8001"], instancesOf["Devices"]);  // ios per sec
  EXPECT_EQ(linesOf["8013"], instancesOf["Disks"]);    // read commands
  EXPECT_GT(check.categories.size(), 2u);
}

}  // namespace
}  // namespace app

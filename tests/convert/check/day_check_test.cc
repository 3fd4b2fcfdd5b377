// The check of a day read with any number of threads: the fields of the
// rows are walked by shares of the instances on several threads, and what
// is found must not depend on how many.
#include "convert/check/day_check.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/convert/memory_day.h"
#include "tests/convert/memory_day_files.h"
#include "tools/generator/options.h"

namespace convert {
namespace {

// The `nth` line (1-based) after the last line of `text` that starts with
// `start`, as its offset; npos when there is none.
std::size_t LineAfterLast(const std::string& text, const std::string& start, int nth) {
  std::size_t at = text.rfind("\n" + start);
  for (int n = 0; at != std::string::npos && n < nth; ++n) at = text.find('\n', at + 1);
  return at == std::string::npos ? at : at + 1;
}

std::int64_t LineNumberAt(const std::string& text, std::size_t offset) {
  std::int64_t line = 1;
  for (std::size_t i = 0; i < offset; ++i) line += text[i] == '\n';
  return line;
}

void ExpectSameTally(const Tally& got, const Tally& want, const std::string& what) {
  EXPECT_EQ(got.count, want.count) << what;
  EXPECT_EQ(got.first.file, want.first.file) << what;
  EXPECT_EQ(got.first.line, want.first.line) << what;
}

// An untidy day of several thousand devices, so that its rows fill many
// chunks and every shard has rows, with a counter that steps back near the
// end: checked on 0 threads (one walk of every row in order) and on 1, 3
// and 7, every finding must be the same.
TEST(DayCheckTest, FindingsDoNotDependOnTheThreads) {
  ttp_generator::Options options;
  options.indices = {0, 1, 2, 3};
  options.timestamps = 8;
  options.devices = 6000;
  options.disks = 400;
  options.missingRowsPercent = 10;
  options.lateDevicesPercent = 20;
  options.numberFormsPercent = 25;
  options.junkFieldsPercent = 2;
  options.messyLinesPercent = 5;
  DayTexts day = GenerateDay(options);
  // The first counter of a Devices row of the last block read as 1: below
  // its previous reading.
  std::string& last = day.back().second;
  const std::size_t row = LineAfterLast(last, "<DATA: 2, 1, 16, Devices", 1000);
  ASSERT_NE(row, std::string::npos);
  const std::size_t value = last.find(',', row) + 1;
  last.replace(value, last.find(',', value) - value, "1");
  const FilePlace stepBack{day.back().first, LineNumberAt(last, row)};

  ConversionRequest request;
  request.host = options.host;
  request.date = options.date;
  std::vector<DayCheck> checks;
  for (const int threads : {0, 1, 3, 7}) {
    request.workerThreads = threads;
    MemoryDay files(day);
    checks.push_back(CheckDay(request, files, {}));
    ASSERT_EQ(checks.back().result, kConversionSucceeded) << threads;
  }
  const DayCheck& serial = checks[0];
  const CategoryCheck* found = nullptr;
  for (const CategoryCheck& category : serial.categories) {
    if (category.name == "Devices") found = &category;
  }
  ASSERT_NE(found, nullptr);
  const CategoryCheck& devices = *found;
  EXPECT_GT(devices.rows, 130000);  // more chunks of rows than the walk's ring holds
  EXPECT_GT(devices.FaultOf(RowFault::kNotANumber).count, 0);
  const Tally& back = devices.FaultOf(RowFault::kCounterBack);
  EXPECT_EQ(back.count, 1);
  EXPECT_EQ(back.first.file, stepBack.file);
  EXPECT_EQ(back.first.line, stepBack.line);

  const int threadCounts[] = {0, 1, 3, 7};
  for (std::size_t run = 1; run < checks.size(); ++run) {
    const DayCheck& check = checks[run];
    const std::string with = std::to_string(threadCounts[run]) + " threads, ";
    ASSERT_EQ(check.categories.size(), serial.categories.size());
    for (std::size_t c = 0; c < serial.categories.size(); ++c) {
      const CategoryCheck& got = check.categories[c];
      const CategoryCheck& want = serial.categories[c];
      const std::string what = with + want.name;
      EXPECT_EQ(got.name, want.name) << what;
      EXPECT_EQ(got.rows, want.rows) << what;
      EXPECT_EQ(got.instances, want.instances) << what;
      EXPECT_EQ(got.joinedLater, want.joinedLater) << what;
      EXPECT_EQ(got.idleRows, want.idleRows) << what;
      for (int kind = 0; kind < kRowFaultKinds; ++kind) {
        ExpectSameTally(got.faults[kind], want.faults[kind],
                        what + ", fault " + std::to_string(kind));
      }
    }
  }
}

}  // namespace
}  // namespace convert

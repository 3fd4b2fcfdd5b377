// A read of a day's file that fails, at any byte, in either pass, through
// the whole conversion: the result, the file it names, and what the two
// output files keep.
#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "convert/conversion.h"
#include "convert/day_files.h"
#include "convert/driver.h"
#include "convert/ttp/block_reader.h"
#include "convert/ttp/line_reader.h"
#include "tests/convert/memory_day.h"
#include "tests/test_support.h"

namespace convert {
namespace {

using testing_support::FileExists;
using testing_support::ReadFileBytes;
using testing_support::TempDir;
using testing_support::WithCrLf;
using testing_support::WriteFileBytes;

// The day's `files` from memory in blocks of `blockSize` bytes, the read
// of file `failing` failing after its first `failAfter` bytes at its
// `opening`th opening: 1 in the first pass, 2 in the second only.
MemoryDay FailingDay(const DayTexts& files, std::size_t blockSize,
                     int failing = -1, std::size_t failAfter = 0, int opening = 1) {
  MemoryDay day(files, blockSize);
  day.FailAt(failing, failAfter, opening);
  return day;
}

// The header lines, a System and a Devices category, and `samples`.
std::string FirstFile(const std::string& samples) {
  return WithCrLf(
      "<VERSION: 2.1>\n<Symmetrix: SYM01>\n<TIME INTERVAL>\n300\n<END>\n"
      "<METRIC: a,b,c,System>\nsystem,string,Key\n"
      "ios per sec,longlong,ConvertToRate,\n<END>\n"
      "<METRIC: a,b,c,Devices>\ndevice,string,Key\n"
      "ios per sec,longlong,ConvertToRate,\n"
      "reads per sec,longlong,ConvertToRate,\n<END>\n" + samples);
}

// A TIMESTAMP line and its DATA blocks: System reads `system`, the devices
// 0A and 0B read `devices`.
std::string Sample(const char* time, int system, const char* devices) {
  return std::string("<TIMESTAMP: 20240315, ") + time + ">\n" +
         "<DATA: a, b, c, System, 1>\nSYS," + std::to_string(system) +
         "\n<END>\n<DATA: a, b, c, Devices, 2>\n" + devices + "<END>\n";
}

// Two files of 15 March 2024: the first with the catalogue, a later one
// with its own header lines.
DayTexts TwoFiles() {
  return {
      {0, FirstFile(Sample("080000", 100, "0A,1000,1000\n0B,1000,1000\n") +
                    Sample("080500", 700, "0A,5500,4000\n0B,16000,2500\n"))},
      {9, WithCrLf("<VERSION: 2.1>\n<Symmetrix: SYM01>\n" +
                   Sample("090000", 3000, "0A,40000,13000\n0B,45000,5000\n") +
                   "<TIMESTAMP: 20240315, 090500>\n<DATA: a, b, c, Devices, 2>\n"
                   "0A,41500,13600\n 0B, 52000,5350\n<END>\n")},
  };
}

// What a conversion left: its result and detail, and both files ("" for
// one not created, with `summaryMade` false).
struct Outcome {
  ConversionResult result = 0;
  ConversionDetail detail;
  std::string cpc;
  std::string summary;
  bool summaryMade = false;
};

// Converts the day of `day` with `workers` worker threads, into `dir`.
Outcome Convert(const TempDir& dir, int workers, MemoryDay&& day) {
  std::filesystem::remove(dir.Join("data/tuvo_SYM01_2024Mar15_1.cpc"));
  std::filesystem::remove(dir.Join("perf.txt"));
  ConversionRequest request;
  request.host = "SYM01";
  request.date = "20240315";
  request.archiveDirectory = "D:\\ttp";
  request.dataDirectory = dir.Join("data");
  request.summaryPath = dir.Join("perf.txt");
  request.topCount = 1;
  request.workerThreads = workers;
  Outcome outcome;
  outcome.result = ConvertDay(request, day, &outcome.detail);
  outcome.cpc = ReadFileBytes(dir.Join("data/tuvo_SYM01_2024Mar15_1.cpc"));
  outcome.summaryMade = FileExists(request.summaryPath);
  outcome.summary = ReadFileBytes(request.summaryPath);
  return outcome;
}

bool StartsWith(const std::string& text, const std::string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

// Whether `records` are only what the end of a file writes where a read
// failure writes nothing: the closing record of a DATA block, the header
// record of an interval section, or the META records of a METRIC block,
// each cut off there.
bool OnlyEndOfFileRecords(const std::string& records) {
  static const std::regex kEndOfFile(
      "(3~[0-9]+\r\n|<HEADER>[^\n]*\n|<META>~[^<]*<ENDMETA>\r\n)?");
  return std::regex_match(records, kEndOfFile);
}

// The offset after the last LF before `offset`: where the line that the
// byte at `offset` belongs to starts.
std::size_t LineStart(const std::string& text, std::size_t offset) {
  const std::size_t lf = offset == 0 ? std::string::npos : text.rfind('\n', offset - 1);
  return lf == std::string::npos ? 0 : lf + 1;
}

// For every byte of a day's first file, and every line start of the
// other, a read failing there in the first pass ends the conversion with
// kTtpFileReadFailed naming the file; no summary file is begun, and the
// interval CPC file holds what the whole lines before the failure give: a
// prefix of the whole run's, which a partial line does not change, and
// which lacks only the records that the end of a file cut there would
// write (the closing record of a DATA block, the META records of a METRIC
// block, the header record). Failing in the second pass only, the interval
// CPC file is whole and the summary file a proper prefix of the whole
// run's (no DATA_END), the same for a partial line. With the conversion's
// thread alone and with three workers.
TEST(ReadFailureConversionTest, FailureAtEveryByteOfAFileKeepsAPrefix) {
  TempDir dir;
  WriteFileBytes(dir.Join("data/.keep"), "");
  const DayTexts files = TwoFiles();
  for (const int workers : {0, 3}) {
    const Outcome whole = Convert(dir, workers, FailingDay(files, 7));
    ASSERT_EQ(whole.result, kConversionSucceeded);
    ASSERT_NE(whole.summary.find("8001~0B~"), std::string::npos);
    ASSERT_NE(whole.cpc.find("6~"), std::string::npos);
    for (const std::size_t which : {std::size_t{0}, files.size() - 1}) {
      const auto& [failing, text] = files[which];
      const std::string path =
          "D:\\ttp\\SYM01\\interval\\20240315_" + std::to_string(failing) + ".ttp";
      // The files up to the failing one, which is cut at a line start.
      DayTexts cut(files.begin(), files.begin() + static_cast<std::ptrdiff_t>(which) + 1);
      std::map<std::size_t, std::string> cpcAt, summaryAt;  // by offset
      for (std::size_t offset = 0; offset <= text.size(); ++offset) {
        const std::size_t lineStart = LineStart(text, offset);
        // The later file at its line starts only: its partial lines are
        // read as the first file's.
        if (which != 0 && lineStart != offset) continue;
        const std::string what = std::to_string(workers) + " workers, file " +
                                 std::to_string(failing) + " failing after " +
                                 std::to_string(offset) + " bytes";
        const std::size_t blockSize = 1 + offset % 13;

        const Outcome first =
            Convert(dir, workers, FailingDay(files, blockSize, failing, offset, 1));
        ASSERT_EQ(first.result, kTtpFileReadFailed) << what;
        EXPECT_EQ(first.detail.failedPath, path) << what;
        EXPECT_FALSE(first.summaryMade) << what;
        ASSERT_TRUE(StartsWith(whole.cpc, first.cpc)) << what;
        cpcAt[offset] = first.cpc;
        if (lineStart != offset) {
          EXPECT_EQ(first.cpc, cpcAt[lineStart]) << what << ": a partial line";
        } else {
          cut.back().second = text.substr(0, offset);
          const Outcome ended = Convert(dir, workers, FailingDay(cut, blockSize));
          ASSERT_EQ(ended.result, kConversionSucceeded) << what;
          ASSERT_TRUE(StartsWith(ended.cpc, first.cpc)) << what;
          EXPECT_TRUE(OnlyEndOfFileRecords(ended.cpc.substr(first.cpc.size())))
              << what << ": the file cut there writes " << ended.cpc.substr(first.cpc.size());
          if (offset == text.size()) {
            EXPECT_EQ(first.cpc, ended.cpc) << what;
          }
        }

        const Outcome second =
            Convert(dir, workers, FailingDay(files, blockSize, failing, offset, 2));
        ASSERT_EQ(second.result, kTtpFileReadFailed) << what;
        EXPECT_EQ(second.detail.failedPath, path) << what;
        EXPECT_EQ(second.cpc, whole.cpc) << what;
        ASSERT_TRUE(second.summaryMade) << what;
        ASSERT_TRUE(StartsWith(whole.summary, second.summary)) << what;
        EXPECT_LT(second.summary.size(), whole.summary.size()) << what;
        summaryAt[offset] = second.summary;
        if (lineStart != offset) {
          EXPECT_EQ(second.summary, summaryAt[lineStart]) << what << ": a partial line";
        }
      }
      // The last file read whole before its failure: everything but the
      // closing line.
      if (which == files.size() - 1) {
        EXPECT_EQ(summaryAt[text.size()] + "DATA_END\r\n", whole.summary)
            << workers << " workers";
      }
    }
  }
}

}  // namespace
}  // namespace convert

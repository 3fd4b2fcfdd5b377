// The summary file of a whole conversion, from TTP input through
// ProcessEMCttp.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "convert/conversion.h"
#include "convert/day_files.h"
#include "convert/driver.h"
#include "convert/ttp/line_reader.h"
#include "tests/convert/memory_day.h"
#include "tests/test_support.h"
#include "tools/generator/options.h"

namespace convert {
namespace {

using testing_support::ReadFileBytes;
using testing_support::TempDir;
using testing_support::WithCrLf;
using testing_support::WriteFileBytes;

// One file of 15 March 2024 with three Devices readings five minutes apart.
// Raw counters grow so that, over 300 seconds, "ios per sec" is 15, 50, 40
// and "reads per sec" 10, 5, 12 for 0A, 0B, 0C in the first interval, and
// 25, 40, 50 and 20, 5, 8 in the second.
constexpr const char* kDayFile =
    "<VERSION: 2.1>\n"
    "<Symmetrix: SYM01>\n"
    "<TIMEZONE: 1:0>\n"
    "<TIME INTERVAL>\n"
    "300\n"
    "<END>\n"
    "<UCFG: System>\n"
    "1.Model = M100\n"
    "1.MicrocodeVersion = 5771\n"
    "1.MicrocodePatchLvl = 12\n"
    "<END>\n"
    "<METRIC: a,b,c,Devices>\n"
    "device,string,Key\n"
    "ios per sec,longlong,ConvertToRate,\n"
    "reads per sec,longlong,ConvertToRate,\n"
    "<END>\n"
    "<TIMESTAMP: 20240315, 080000>\n"
    "<DATA: a, b, c, Devices, 3>\n"
    "0A,1000,1000\n"
    "0B,1000,1000\n"
    "0C,1000,1000\n"
    "<END>\n"
    "<TIMESTAMP: 20240315, 080500>\n"
    "<DATA: a, b, c, Devices, 3>\n"
    "0A,5500,4000\n"
    "0B,16000,2500\n"
    "0C,13000,4600\n"
    "<END>\n"
    "<TIMESTAMP: 20240315, 081000>\n"
    "<DATA: a, b, c, Devices, 3>\n"
    "0A,13000,10000\n"
    "0B,28000,4000\n"
    "0C,28000,7000\n"
    "<END>\n";

// The request for 15 March 2024 of host SYM01 in `dir`'s archive, both
// files asked for: the summary as perf.txt, the interval file in data/
// (created here).
ConversionRequest DayRequest(const TempDir& dir, std::int32_t topCount = 10) {
  WriteFileBytes(dir.Join("data/.keep"), "");
  ConversionRequest request;
  request.summaryPath = dir.Join("perf.txt");
  request.host = "SYM01";
  request.archiveDirectory = dir.path();
  request.date = "20240315";
  request.dataDirectory = dir.Join("data");
  request.topCount = topCount;
  return request;
}

TEST(SummaryFileConversionTest, ReproducesTheTwoIntervalDay) {
  TempDir dir;
  WriteFileBytes(dir.Join("SYM01/interval/20240315_0.ttp"), WithCrLf(kDayFile));
  ConversionRequest request = DayRequest(dir, 2);

  ASSERT_EQ(ProcessEMCttp(request), kConversionSucceeded);
  // The day's order, not the interval's: 0C outruns 0B in the second
  // interval and still comes second.
  EXPECT_EQ(ReadFileBytes(request.summaryPath),
            WithCrLf("PERF-VERSION V9.2\n"
                     "HEADER_START\n"
                     "META_START\n"
                     "META_END\n"
                     "CLASSIFICATION_START\n"
                     "CLASSIFICATION_END\n"
                     "HEADER_END\n"
                     "DATA_START\n"
                     "100~0~0~8~15~3~2024~~~~~300\n"
                     "101~0~10~8~15~3~2024~~~~\n"
                     "200~EMC Symmetrix~2.1~SYM01~M100~~~NOLT Dovurud~9.2\n"
                     "110~0\n"
                     "8001~0B~50.00\n"
                     "8001~0C~40.00\n"
                     "8002~0A~10.00\n"
                     "8002~0C~12.00\n"
                     "110~5\n"
                     "8001~0B~40.00\n"
                     "8001~0C~50.00\n"
                     "8002~0A~20.00\n"
                     "8002~0C~8.00\n"
                     "DATA_END\n"));
}

// A file of the day with a System block after each of its timestamps; the
// System counter reads `raws[i]` at `times[i]`.
std::string SystemFile(const std::vector<const char*>& times,
                       const std::vector<int>& raws) {
  std::string text =
      "<VERSION: 2.1>\n<Symmetrix: SYM01>\n<TIME INTERVAL>\n300\n<END>\n"
      "<UCFG: System>\n1.Model = M100\n1.MicrocodeVersion = 1\n"
      "1.MicrocodePatchLvl = 1\n<END>\n"
      "<METRIC: a,b,c,System>\nsystem,string,Key\n"
      "ios per sec,longlong,ConvertToRate,\n<END>\n";
  for (std::size_t i = 0; i < times.size(); ++i) {
    text += std::string("<TIMESTAMP: 20240315, ") + times[i] + ">\n";
    text += "<DATA: a, b, c, System, 1>\nSYS," + std::to_string(raws[i]) +
            "\n<END>\n";
  }
  return WithCrLf(text);
}

TEST(SummaryFileConversionTest, ReadsTheDaysFilesAgainInIndexOrder) {
  TempDir dir;
  // File 3 supplies the start time; file 5 has a single timestamp and gives
  // nothing; file 700 lies before the start time and the first pass ends on
  // its last timestamp.
  WriteFileBytes(dir.Join("SYM01/interval/20240315_3.ttp"),
                 SystemFile({"080000", "080500"}, {100, 700}));
  WriteFileBytes(dir.Join("SYM01/interval/20240315_5.ttp"),
                 SystemFile({"090000"}, {50}));
  WriteFileBytes(dir.Join("SYM01/interval/20240315_700.ttp"),
                 SystemFile({"075000", "075500"}, {5000, 5900}));
  // Fixed kinds are listed whatever the top count.
  ConversionRequest request = DayRequest(dir, 0);

  ASSERT_EQ(ProcessEMCttp(request), kConversionSucceeded);
  EXPECT_EQ(ReadFileBytes(request.summaryPath),
            WithCrLf("PERF-VERSION V9.2\n"
                     "HEADER_START\n"
                     "META_START\n"
                     "META_END\n"
                     "CLASSIFICATION_START\n"
                     "CLASSIFICATION_END\n"
                     "HEADER_END\n"
                     "DATA_START\n"
                     "100~0~0~8~15~3~2024~~~~~300\n"
                     "101~0~55~7~15~3~2024~~~~\n"
                     "200~EMC Symmetrix~2.1~SYM01~M100~~~NOLT Dovurud~9.2\n"
                     "110~0\n"
                     "8000~2.00\n"
                     "110~-10\n"
                     "8000~3.00\n"
                     "DATA_END\n"));
}

// The day's files from memory, through a source that names the indices it
// has: both passes open just those, in index order, and both files come out
// as the archive's files give them.
TEST(SummaryFileConversionTest, SourceThatNamesItsFilesGivesTheArchivesBytes) {
  const std::vector<std::pair<int, std::string>> files = {
      {3, SystemFile({"080000", "080500"}, {100, 700})},
      {4, SystemFile({"090000"}, {50})},
      {700, SystemFile({"075000", "075500", "080000"}, {5000, 5900, 6000})},
      {1439, SystemFile({"230000", "230500"}, {1, 2})}};
  TempDir dir;
  for (const auto& [index, text] : files) {
    WriteFileBytes(dir.Join("SYM01/interval/20240315_" + std::to_string(index) + ".ttp"),
                   text);
  }
  ConversionRequest request = DayRequest(dir);
  ASSERT_EQ(ProcessEMCttp(request), kConversionSucceeded);
  const std::string summary = ReadFileBytes(request.summaryPath);
  const std::string cpc = ReadFileBytes(dir.Join("data/tuvo_SYM01_2024Mar15_1.cpc"));
  ASSERT_NE(summary.find("8000~"), std::string::npos);

  for (const int workers : {0, 1}) {
    request.summaryPath = dir.Join("memory.txt");
    request.dataDirectory = dir.Join("memory");
    WriteFileBytes(dir.Join("memory/.keep"), "");
    request.workerThreads = workers;
    MemoryDay day(files, 7);  // small blocks: pieces across block ends
    ASSERT_EQ(ConvertDay(request, day), kConversionSucceeded);
    EXPECT_EQ(ReadFileBytes(request.summaryPath), summary) << workers << " workers";
    EXPECT_EQ(ReadFileBytes(dir.Join("memory/tuvo_SYM01_2024Mar15_1.cpc")), cpc);
    EXPECT_EQ(day.asked, (std::vector<int>{3, 4, 700, 1439, 3, 4, 700, 1439}));
  }
}

// The second pass's files are scanned on the worker threads as well, a few
// files ahead, and applied in file order: with any number of threads the
// summary is the one the conversion's thread alone writes. The day has
// more files than are open at once, rows that shift from block to block,
// devices that join late, odd number forms, a file cut off inside a DATA
// block, a block of a category the catalogue lacks, and a file with no
// timestamp.
TEST(SummaryFileConversionTest, SecondPassOnSeveralThreadsWritesTheSameBytes) {
  ttp_generator::Options options;
  options.indices.clear();
  for (int index = 0; index < 14; ++index) options.indices.push_back(index);
  options.timestamps = 3;
  options.devices = 40;
  options.disks = 8;
  options.missingRowsPercent = 20;
  options.lateDevicesPercent = 30;
  options.numberFormsPercent = 20;
  options.junkFieldsPercent = 5;
  options.messyLinesPercent = 10;
  DayTexts files = GenerateDay(options);
  std::string& cutOff = files[4].second;
  cutOff.resize(cutOff.find("\n", cutOff.rfind("Devices")) + 40);
  std::string& unknown = files[7].second;
  unknown.insert(unknown.rfind("<TIMESTAMP:"), "<DATA: 1, 1, 2, Nowhere, 1>\r\nX,5,6\r\n<END>\r\n");
  std::string& noTimestamp = files[9].second;
  noTimestamp.resize(noTimestamp.find("<TIMESTAMP:"));

  TempDir dir;
  ConversionRequest request = RequestFor(options, dir);
  for (const std::int32_t top : {3, 1000}) {
    request.topCount = top;
    std::string alone;
    for (const int workers : {0, 1, 3}) {
      request.workerThreads = workers;
      MemoryDay day(files, 7);  // small blocks: pieces across block ends
      ASSERT_EQ(ConvertDay(request, day), kConversionSucceeded);
      const std::string summary = ReadFileBytes(request.summaryPath);
      if (workers == 0) {
        alone = summary;
        // Interval markers of every file but the one without timestamps,
        // and report lines between them.
        EXPECT_GT(summary.size(), 10000u) << top;
        EXPECT_NE(summary.find("110~"), std::string::npos) << top;
      } else {
        EXPECT_EQ(summary, alone) << workers << " workers, top " << top;
      }
    }
  }
}

// The second pass evaluates a row only up to the last metric the summary
// reads; here the derived average's operands come after it and after a
// metric no report reads, and the average takes them as they stand: from
// the first pass's last row in the first interval, from the row before in
// the second.
TEST(SummaryFileConversionTest, DerivedAverageOperandsAfterTheAverage) {
  TempDir dir;
  WriteFileBytes(
      dir.Join("SYM01/interval/20240315_0.ttp"),
      WithCrLf("<Symmetrix: SYM01>\n<TIME INTERVAL>\n60\n<END>\n"
               "<METRIC: a,b,c,Devices>\n"
               "device,string,Key\n"
               "sampled average read time (ms),longlong,Derived,\n"
               "ios per sec,longlong,ConvertToRate,\n"
               "other per sec,longlong,ConvertToRate,\n"
               "sampled read time per sec,longlong,ConvertToRate,\n"
               "sampled reads per sec,longlong,ConvertToRate,\n"
               "tail per sec,longlong,ConvertToRate,\n"
               "<END>\n"
               "<TIMESTAMP: 20240315, 080000>\n"
               "<DATA: a, b, c, Devices, 1>\nD1,60,7,600,60,1\n<END>\n"
               "<TIMESTAMP: 20240315, 080100>\n"
               "<DATA: a, b, c, Devices, 1>\nD1,120,7,1200,120,1\n<END>\n"
               "<TIMESTAMP: 20240315, 080200>\n"
               "<DATA: a, b, c, Devices, 1>\nD1,240,7,3000,240,1\n<END>\n"));
  ConversionRequest request = DayRequest(dir, 1);

  ASSERT_EQ(ProcessEMCttp(request), kConversionSucceeded);
  const std::string summary = ReadFileBytes(request.summaryPath);
  const std::string reports = summary.substr(summary.find("110~0"));
  // First pass: read time 10 then 30 per second, reads 1 then 2 per second.
  EXPECT_EQ(reports, WithCrLf("110~0\n"
                              "8001~D1~1.00\n"
                              "8009~D1~15.00\n"
                              "110~1\n"
                              "8001~D1~2.00\n"
                              "8009~D1~10.00\n"
                              "DATA_END\n"));
}

}  // namespace
}  // namespace convert

// The interval CPC file as a whole conversion writes it: ProcessEMCttp on a
// temporary archive (archive folder, host folder, interval subfolder).
#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <sys/resource.h>
#include <unistd.h>
#endif

#include <csignal>
#include <string>

#include "convert/conversion.h"
#include "tests/test_support.h"

namespace convert {
namespace {

using testing_support::FileExists;
using testing_support::ReadFileBytes;
using testing_support::TempDir;
using testing_support::WithCrLf;
using testing_support::WriteFileBytes;

constexpr const char* kHost = "000123456789";
constexpr const char* kDate = "20120315";

// A day's archive under a temporary folder, and the request that converts
// it with the interval CPC file in <tmp>/data.
class ArchiveFixture : public ::testing::Test {
 protected:
  ArchiveFixture() {
    request_.host = kHost;
    request_.date = kDate;
    request_.archiveDirectory = dir_.path();
    request_.dataDirectory = dir_.path() + "/data";
    WriteFileBytes(dir_.Join("data/.keep"), "");
  }

  // Writes TTP file `index` of the day, in the folder of the request's host,
  // with CR LF line ends.
  void WriteTtp(int index, const std::string& text) {
    WriteFileBytes(dir_.Join(request_.host + "/interval/" + kDate + "_" +
                             std::to_string(index) + ".ttp"),
                   WithCrLf(text));
  }

  std::string CpcPath() const {
    return dir_.Join("data/tuvo_000123456789_2012Mar15_1.cpc");
  }

  TempDir dir_;
  ConversionRequest request_;
};

// A first file's header and METRIC blocks: System with two longlong rates,
// Devices with three longlong rates, the derived average read time and a
// plain int.
const char* const kSystemAndDevicesHead =
    "<VERSION: 5.2>\n"
    "<Symmetrix: 000123456789>\n"
    "<TIMEZONE: -5:0>\n"
    "<TIME INTERVAL>\n"
    "60\n"
    "<END>\n"
    "<UCFG: System>\n"
    "1.Model = DMX-3\n"
    "1.MicrocodeVersion = 5773\n"
    "1.MicrocodePatchLvl = 123\n"
    "<END>\n"
    "<METRIC: Symmetrix,1,System Metrics,System>\n"
    "Symmetrix ID,string,Key,\n"
    "ios per sec,longlong,ConvertToRate,IO/sec\n"
    "reads per sec,longlong,ConvertToRate,IO/sec\n"
    "<END>\n"
    "<METRIC: Symmetrix,1,Device Metrics,Devices>\n"
    "Device ID,string,Key,\n"
    "ios per sec,longlong,ConvertToRate,IO/sec\n"
    "sampled reads per sec,longlong,ConvertToRate,IO/sec\n"
    "sampled read time per sec,longlong,ConvertToRate,ms\n"
    "sampled average read time (ms),longlong,Derived,ms\n"
    "write pending count,int,Count\n"
    "<END>\n";

std::string TimestampBlocks(const char* time, const char* systemRow,
                            const std::string& deviceRows) {
  return std::string("<TIMESTAMP: 20120315, ") + time + ">\n" +
         "<DATA: Symmetrix, 1, 000123456789, System, 1>\n" + systemRow + "\n" +
         "<END>\n" +
         "<DATA: Symmetrix, 1, 000123456789, Devices, 2>\n" + deviceRows +
         "<END>\n";
}

TEST_F(ArchiveFixture, SystemAndDevicesOverThreeTimestampsByteForByte) {
  WriteTtp(0, std::string(kSystemAndDevicesHead) +
                  TimestampBlocks("081500", "SYS,1000,600",
                                  "0A0,300,200,1000,5\n0A1,40,10,30,0\n") +
                  TimestampBlocks("081600", "SYS,7000,3600",
                                  "0A0,3300,2000,10000,7\n0A1,0,10,30,0\n") +
                  TimestampBlocks("081700", "SYS,7600,3900",
                                  "0A0,3900,2300,10600,9\n0A1,60,40,90,3\n"));

  ASSERT_EQ(ProcessEMCttp(request_), kConversionSucceeded);

  const std::string lines01to25 =
      "<HEADER>~9~2~000123456789~60~0~13~2012~3~15~0~0\n"
      "<META>~10000~System~2~0\n"
      "10001~ios per sec\n"
      "10002~reads per sec\n"
      "<ENDMETA>\n"
      "<META>~10003~Devices~5~1\n"
      "10004~ios per sec\n"
      "10005~sampled reads per sec\n"
      "10006~sampled read time per sec\n"
      "10007~sampled average read time (ms)\n"
      "10008~write pending count\n"
      "<ENDMETA>\n"
      "<CONFIG>\n"
      "<ENDCONFIG>\n"
      "1~8~15~0\n"
      "2~10000\n"
      "5~10001~10002\n"
      "6~100.00~50.00\n"
      "3~10000\n"
      "2~10003\n"
      "5~10004~10005~10006~10007~10008\n"
      "4~0A0~1\n"
      "6~50.00~30.00~150.00~5.00~7\n"
      "3~10003\n"
      "1~8~16~0\n";
  // After 08:17: 0A0 against its 08:16 row; 0A1 has no accepted row before
  // (its zero rows were dropped, its 08:15 row was a baseline row), so it is
  // rated against its 08:15 readings.
  const std::string afterwards =
      "2~10000\n"
      "5~10001~10002\n"
      "6~10.00~5.00\n"
      "3~10000\n"
      "2~10003\n"
      "5~10004~10005~10006~10007~10008\n"
      "4~0A0~1\n"
      "6~10.00~5.00~10.00~2.00~9\n"
      "4~0A1~1\n"
      "6~0.33~0.50~1.00~2.00~3\n"
      "3~10003\n";
  EXPECT_EQ(ReadFileBytes(CpcPath()), WithCrLf(lines01to25 + afterwards));
}

TEST_F(ArchiveFixture, LaterFilesAddIntervalsButNoCatalogue) {
  // File 100 is the day's first file; file 700 repeats the header with
  // another interval length and a METRIC block that is not taken.
  WriteTtp(100, std::string(kSystemAndDevicesHead) +
                    TimestampBlocks("081500", "SYS,1000,600", "0A0,300,200,1000,5\n") +
                    TimestampBlocks("081600", "SYS,7000,3600", "0A0,3300,2000,10000,7\n"));
  WriteTtp(700,
           "<VERSION: 6.0>\n"
           "<Symmetrix: 000123456789>\n"
           "<TIME INTERVAL>\n"
           "30\n"
           "<END>\n"
           "<METRIC: Symmetrix,1,Disk Metrics,Disks>\n"
           "reads,int,\n"
           "<END>\n" +
               TimestampBlocks("113000", "SYS,100,10", "") +
               TimestampBlocks("113030", "SYS,400,40", "") +
               "<DATA: Symmetrix, 1, 000123456789, Disks, 1>\nD1,5\n<END>\n");

  ASSERT_EQ(ProcessEMCttp(request_), kConversionSucceeded);
  const std::string cpc = ReadFileBytes(CpcPath());
  const std::string tail =
      "1~8~15~0\r\n2~10000\r\n5~10001~10002\r\n6~100.00~50.00\r\n3~10000\r\n"
      "2~10003\r\n5~10004~10005~10006~10007~10008\r\n4~0A0~1\r\n"
      "6~50.00~30.00~150.00~5.00~7\r\n3~10003\r\n"
      // File 700: its own baseline, then rates over its 30 seconds; its
      // empty Devices block still opens and closes; Disks is unknown.
      "1~11~30~0\r\n2~10000\r\n5~10001~10002\r\n6~10.00~1.00\r\n3~10000\r\n"
      "2~10003\r\n5~10004~10005~10006~10007~10008\r\n3~10003\r\n";
  ASSERT_GE(cpc.size(), tail.size());
  EXPECT_EQ(cpc.substr(cpc.size() - tail.size()), tail);
  // One header record (first file's interval), two categories only.
  EXPECT_EQ(cpc.find("<HEADER>~9~2~000123456789~60~"), 0u);
  EXPECT_EQ(cpc.find("<HEADER>", 1), std::string::npos);
  EXPECT_EQ(cpc.find("Disks"), std::string::npos);
  EXPECT_EQ(cpc.find("<META>~10009"), std::string::npos);
}

TEST_F(ArchiveFixture, SerialMismatchStopsAndKeepsWhatWasWritten) {
  // The interval section comes before the system line, so the header record
  // is already written when the serial (differing in letter case) is met.
  request_.host = "000123456789AB";
  WriteTtp(0,
           "<TIME INTERVAL>\n60\n<END>\n"
           "<Symmetrix: 000123456789ab>\n"
           "<METRIC: a,b,c,System>\nx,longlong,\n<END>\n");
  WriteTtp(1, "<TIME INTERVAL>\n60\n<END>\n");

  EXPECT_EQ(ProcessEMCttp(request_), kIdMismatch);
  EXPECT_EQ(ReadFileBytes(dir_.Join("data/tuvo_000123456789AB_2012Mar15_1.cpc")),
            WithCrLf("<HEADER>~9~2~000123456789AB~60~0~13~2012~3~15~0~0\n"));
}

TEST_F(ArchiveFixture, FirstFileWithOneTimestampGivesCatalogueAndConfigOnly) {
  WriteTtp(3, std::string(kSystemAndDevicesHead) +
                  TimestampBlocks("081500", "SYS,1000,600", "0A0,300,200,1000,5\n"));
  // A later file with a single timestamp adds nothing either.
  WriteTtp(4, TimestampBlocks("090000", "SYS,5000,900", "0A0,900,300,1000,5\n"));

  ASSERT_EQ(ProcessEMCttp(request_), kConversionSucceeded);
  const std::string cpc = ReadFileBytes(CpcPath());
  EXPECT_TRUE(cpc.ends_with("<ENDMETA>\r\n<CONFIG>\r\n<ENDCONFIG>\r\n")) << cpc;
}

#if !defined(_WIN32)
// A failed write to the interval CPC file (here: past the file-size limit)
// is reported as kCpcFileWriteFailed, not as success. The conversion runs in
// a child process so that the limit does not reach the test runner.
TEST_F(ArchiveFixture, WriteFailureIsReported) {
  WriteTtp(0, std::string(kSystemAndDevicesHead) +
                  TimestampBlocks("081500", "SYS,1000,600", "0A0,300,200,1000,5\n") +
                  TimestampBlocks("081600", "SYS,7000,3600", "0A0,3300,2000,10000,7\n"));
  auto convert_with_limit = [this] {
    std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit = {64, 64};
    setrlimit(RLIMIT_FSIZE, &limit);
    const ConversionResult result = ProcessEMCttp(request_);
    _exit(result == kCpcFileWriteFailed ? 0 : 10 + (result & 0x7f));
  };
  EXPECT_EXIT(convert_with_limit(), ::testing::ExitedWithCode(0), "");
  // Without a limit the same archive converts.
  EXPECT_EQ(ProcessEMCttp(request_), kConversionSucceeded);
  EXPECT_TRUE(FileExists(CpcPath()));
}
#endif  // file-size limits are a POSIX facility

}  // namespace
}  // namespace convert

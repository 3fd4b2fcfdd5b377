// The check mode through the built executable: the settings and the
// archive as a conversion finds them, a report on standard output, no file
// written anywhere, and the exit status and message a conversion would end
// with.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/test_support.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ProgramLaunch;
using testing_support::ProgramRun;
using testing_support::TempDir;
using testing_support::WithCrLf;
using testing_support::WriteFileBytes;

constexpr const char* kExe = VELM_CONVERT_TTP_EXE;

// A file of host SYM1: a System category over two timestamps from
// `minute` on.
std::string DayFile(int minute, const std::string& serial = "SYM1") {
  // With two-digit minutes the text takes 120 characters and its terminator; snprintf would
  // silently cut a longer one.
  char stamps[128];
  std::snprintf(stamps, sizeof stamps,
                "<TIMESTAMP: 20120222, 00%02d00>\n"
                "<DATA: Symmetrix,1,System Metrics,System, 1>\nSYM1,100\n<END>\n"
                "<TIMESTAMP: 20120222, 00%02d00>\n",
                minute, minute + 1);
  // The serial goes only into the second line; the rows keep SYM1 whatever it is. The counter
  // rises from 100 to 160 between the two timestamps.
  return "<VERSION: 5.2>\n<Symmetrix: " + serial +
         ">\n<TIME INTERVAL>\n60\n<END>\n"
         "<METRIC: Symmetrix,1,System Metrics,System>\n"
         "Symmetrix ID,string,Key,\nios per sec,longlong,ConvertToRate,\n<END>\n" +
         stamps + "<DATA: Symmetrix,1,System Metrics,System, 1>\nSYM1,160\n<END>\n";
}

class CheckModeProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(workDir_);
    fs::create_directories(dataDir_);
    fs::create_directories(interval_);
    // The paths go in unchanged; backslashes in them would have to be doubled, as registry exports
    // escape them inside quoted strings.
    WriteFileBytes(settingsFile_,
                   "Windows Registry Editor Version 5.00\r\n\r\n"
                   "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quorvex\\RIREririv]\r\n"
                   "\"DataDirectory\"=\"" + dataDir_ + "\"\r\n"
                   "\"EMCDataDirectory\"=\"" + archive_ + "\"\r\n");
  }

  // The index only names the file and is independent of the minutes inside: the mismatch test
  // stores minute 0 under index 3.
  void WriteTtp(int index, const std::string& text) {
    WriteFileBytes(interval_ + "/20120222_" + std::to_string(index) + ".ttp",
                   WithCrLf(text));
  }

  // The program starts inside workDir_, so a file written to a relative path lands in a folder
  // that Written counts.
  ProgramRun Run(std::vector<std::string> args) {
    ProgramLaunch launch;
    launch.program = kExe;
    launch.args = std::move(args);
    launch.workDir = workDir_;
    launch.envName = "VELM_CONVERT_TTP_REGISTRY";
    launch.envValue = settingsFile_;
    launch.timeoutSeconds = 20;
    return testing_support::RunProgramCaptured(launch);
  }

  // Entries under the data and work folders: the check writes none.
  std::size_t Written() const {
    // Only direct entries count. The settings file, the archive and summary.txt lie outside both
    // folders, so the count starts at 0 and the summary needs its own check.
    std::size_t count = 0;
    for (const std::string& folder : {dataDir_, workDir_}) {
      for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder)) ++count;
    }
    return count;
  }

  // Must stay the first member: the paths below are initialised from it in declaration order, and
  // interval_ in turn needs archive_.
  TempDir dir_;
  const std::string settingsFile_ = dir_.Join("settings.reg");
  const std::string workDir_ = dir_.Join("work");
  const std::string dataDir_ = dir_.Join("data");
  const std::string archive_ = dir_.Join("archive");
  const std::string interval_ = archive_ + "/SYM1/interval";
};

TEST_F(CheckModeProgramTest, ReportsTheDayAndWritesNothing) {
  WriteTtp(0, DayFile(0));
  WriteTtp(1, DayFile(1));
  // A name of the day that is a folder, not a file.
  fs::create_directories(interval_ + "/20120222_5.ttp");
  const ProgramRun run = Run({"--check", "-host", "SYM1", "-date", "20120222",
                              "-perf", dir_.Join("summary.txt"), "-top", "3"});
  // Exit status 1 means success here and 0 means failure, the reverse of the usual convention.
  EXPECT_EQ(run.exitStatus, 1) << run.out;
  EXPECT_EQ(run.err, "");
  // The folder counts as a present name but not as a file read: indices 0, 1 and 5 make 3 names,
  // which leaves 2-4 and 6-1439 missing, 3 + 1434 = 1437 of 1440. Each piece is searched for on
  // its own, so their order is not tested.
  for (const std::string& piece : std::vector<std::string>{
           "  found by              probe 1 of 3: " + archive_ + "\\SYM1\n",
           "  names present                 3  of 1440\n",
           "  files read                    2\n",
           "  missing indices       2-4, 6-1439\n",
           "  not readable          20120222_5.ttp\n",
           "  interval CPC file     " + dataDir_ + "\\tuvo_SYM1_2012Feb22_1.cpc\n",
           "  conversion            would succeed, with the faults above\n"}) {
    EXPECT_NE(run.out.find(piece), std::string::npos) << piece << "\n" << run.out;
  }
  EXPECT_EQ(Written(), 0u);
  EXPECT_FALSE(fs::exists(dir_.Join("summary.txt")));

  // The same command line without --check converts.
  const ProgramRun converted = Run({"-host", "SYM1", "-date", "20120222"});
  EXPECT_EQ(converted.exitStatus, 1) << converted.out;
  EXPECT_EQ(converted.out, "");
  // The one new entry also shows that Written notices an output, which gives the zero above its
  // meaning.
  EXPECT_EQ(Written(), 1u);
}

TEST_F(CheckModeProgramTest, EndsAsAFailingConversionWouldWithItsMessage) {
  // The interval folder exists but is still empty at this point, so the host is found and the day
  // has no data.
  const std::string noData =
      "velm_convert_ttp: ProcessEMCttp failed, no ttp data found for this date "
      "'20120222': data dir '" + archive_ + "\\SYM1' \n\n";
  ProgramRun run = Run({"-host", "SYM1", "-date", "20120222", "--check"});
  EXPECT_EQ(run.exitStatus, 0);
  // Without this guard a shorter output would make the unsigned subtraction below wrap, and substr
  // would throw instead of the test reporting a failure.
  ASSERT_GE(run.out.size(), noData.size()) << run.out;
  EXPECT_EQ(run.out.substr(run.out.size() - noData.size()), noData);

  WriteTtp(3, DayFile(0, "SYM2"));
  run = Run({"--check", "-host", "SYM1", "-date", "20120222", "-verb"});
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_NE(run.out.find("SYM2  differs from -host SYM1: a conversion stops at "
                         "20120222_3.ttp:2"),
            std::string::npos)
      << run.out;
  const std::string mismatch = "velm_convert_ttp: ProcessEMCttp failed, id mismatch\n\n";
  // Compares the tail only: the report comes first, and the conversion's message must be the very
  // last output.
  EXPECT_EQ(run.out.substr(run.out.size() - mismatch.size()), mismatch);
  EXPECT_EQ(Written(), 0u);
}

}  // namespace

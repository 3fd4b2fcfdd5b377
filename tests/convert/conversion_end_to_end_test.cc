// A whole run of the built executable on a small archive of several files:
// settings file, archive discovery, both output files compared byte for
// byte with the expected files kept beside the archive.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/test_support.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ProgramRun;
using testing_support::ReadFileBytes;
using testing_support::TempDir;

const std::string kFixture = std::string(VELM_TEST_FIXTURES) + "/day";
constexpr const char* kHost = "000190101234";
constexpr const char* kCpcName = "tuvo_000190101234_2012Feb22_1.cpc";

// The archive holds files 0, 7 and 12 of 20120222 for one host under
// archive/Symmetrix/, so discovery finds it at its second probe.
class ConversionEndToEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::copy(kFixture + "/archive", dir_.Join("archive"),
             fs::copy_options::recursive);
    fs::create_directories(dir_.Join("data"));
    // Settings as exported on Windows: paths with backslashes (which the
    // export doubles in its quoted strings).
    std::string data = dir_.Join("data");
    std::string archive = dir_.Join("archive");
    for (std::string* path : {&data, &archive}) {
      for (char& c : *path) {
        if (c == '/') c = '\\';
      }
    }
    testing_support::WriteProgramSettings(dir_.Join("settings.reg"), data.c_str(),
                                          archive.c_str());
  }

  ProgramRun Run(std::vector<std::string> args) {
    return testing_support::RunProgramCaptured(testing_support::ConverterLaunch(
        std::move(args), dir_.path(), dir_.Join("settings.reg")));
  }

  TempDir dir_;
};

TEST_F(ConversionEndToEndTest, BothOutputsMatchTheExpectedFiles) {
  const ProgramRun run = Run({"-host", kHost, "-date", "20120222", "-perf",
                              dir_.Join("summary.txt"), "-top", "3"});
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "");

  const std::string cpc = ReadFileBytes(dir_.Join("data/") + kCpcName);
  const std::string summary = ReadFileBytes(dir_.Join("summary.txt"));
  EXPECT_EQ(cpc, ReadFileBytes(kFixture + "/expected/" + kCpcName));
  EXPECT_EQ(summary, ReadFileBytes(kFixture + "/expected/summary.txt"));
  // Guard against an expected file that is itself empty or lost.
  EXPECT_GT(cpc.size(), 1000u);
  EXPECT_GT(summary.size(), 1000u);
}

TEST_F(ConversionEndToEndTest, SecondRunReplacesBothOutputs) {
  const std::string summaryPath = dir_.Join("summary.txt");
  testing_support::WriteFileBytes(summaryPath, std::string(200000, 'x'));
  testing_support::WriteFileBytes(dir_.Join("data/") + kCpcName,
                                  std::string(200000, 'x'));
  for (int run = 0; run < 2; ++run) {
    ASSERT_EQ(Run({"-host", kHost, "-date", "20120222", "-perf", summaryPath,
                   "-top", "3"})
                  .exitStatus,
              1);
  }
  EXPECT_EQ(ReadFileBytes(summaryPath),
            ReadFileBytes(kFixture + "/expected/summary.txt"));
  EXPECT_EQ(ReadFileBytes(dir_.Join("data/") + kCpcName),
            ReadFileBytes(kFixture + "/expected/" + kCpcName));
}

TEST_F(ConversionEndToEndTest, SummaryFileFailuresAreReported) {
  // A folder that does not exist: the summary file cannot be created (-3),
  // while the interval CPC file is whole.
  const std::string missing = dir_.Join("no/such/folder/summary.txt");
  ProgramRun run = Run({"-host", kHost, "-date", "20120222", "-perf", missing});
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.out, "velm_convert_ttp: ProcessEMCttp failed, error opening perf file: '" +
                         missing + "'\n\n");
  EXPECT_EQ(ReadFileBytes(dir_.Join("data/") + kCpcName),
            ReadFileBytes(kFixture + "/expected/" + kCpcName));

  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
  run = Run({"-host", kHost, "-date", "20120222", "-perf", "/dev/full"});
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.out,
            "velm_convert_ttp: ProcessEMCttp failed, error writing perf file: "
            "'/dev/full'\n\n");
}

TEST_F(ConversionEndToEndTest, SerialThatDiffersFromTheHostIsAnIdMismatch) {
  // The archive's serial compared with a host spelled in other letters.
  fs::rename(dir_.Join("archive/Symmetrix/000190101234"),
             dir_.Join("archive/Symmetrix/X00190101234"));
  const ProgramRun run = Run({"-host", "X00190101234", "-date", "20120222",
                              "-perf", dir_.Join("summary.txt")});
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.out, "velm_convert_ttp: ProcessEMCttp failed, id mismatch\n\n");
  EXPECT_FALSE(fs::exists(dir_.Join("summary.txt")));
}

}  // namespace

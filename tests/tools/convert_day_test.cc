// The velm_convert_day tool, which the output comparison and the benchmark
// run on older engines too: the values it passes on reach the engine (the
// fixture day's expected files are those of three listed instances, not the
// default ten), with any number of workers, and its exit status tells a
// failed conversion from a successful one.
#include <gtest/gtest.h>

#include <algorithm>

#include <string>

#include "tests/test_support.h"

namespace {

using testing_support::ProgramLaunch;
using testing_support::ProgramRun;
using testing_support::ReadFileBytes;
using testing_support::TempDir;

const std::string kFixture = std::string(VELM_TEST_FIXTURES) + "/day";
constexpr const char* kCpcName = "tuvo_000190101234_2012Feb22_1.cpc";

ProgramRun RunConvertDay(const TempDir& dir, std::vector<std::string> args) {
  ProgramLaunch launch;
  launch.program = VELM_CONVERT_DAY_EXE;
  launch.args = std::move(args);
  launch.workDir = dir.path();
  return testing_support::RunProgramCaptured(launch);
}

TEST(ConvertDayTest, ConvertsTheFixtureDayWithAnyNumberOfWorkers) {
  const std::string expectedCpc = ReadFileBytes(kFixture + "/expected/" + kCpcName);
  const std::string expectedSummary = ReadFileBytes(kFixture + "/expected/summary.txt");
  ASSERT_GT(expectedCpc.size(), 1000u);
  ASSERT_GT(expectedSummary.size(), 1000u);
  for (const char* workers : {"0", "3"}) {
    SCOPED_TRACE(std::string("workers ") + workers);
    TempDir dir;
    const ProgramRun run = RunConvertDay(
        dir, {"--archive", kFixture + "/archive/Symmetrix", "--host", "000190101234",
              "--date", "20120222", "--data", dir.path(), "--perf",
              dir.Join("summary.txt"), "--top", "3", "--workers", workers});
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(ReadFileBytes(dir.Join(kCpcName)), expectedCpc);
    EXPECT_EQ(ReadFileBytes(dir.Join("summary.txt")), expectedSummary);
  }
}

TEST(ConvertDayTest, FailedConversionPrintsItsResult) {
  // The archive folder is one level too high: no TTP file is found (-4).
  TempDir dir;
  const ProgramRun run = RunConvertDay(
      dir, {"--archive", kFixture + "/archive", "--host", "000190101234", "--date",
            "20120222", "--data", dir.path()});
  EXPECT_EQ(run.exitStatus, 1);
  // Standard output is a text stream: CR LF on Windows.
  std::string out = run.out;
  out.erase(std::remove(out.begin(), out.end(), '\r'), out.end());
  EXPECT_EQ(out, "-4\n");
}

}  // namespace

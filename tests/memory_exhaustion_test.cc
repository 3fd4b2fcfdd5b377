// Memory running out, through the built program: a generated day converted
// under address-space limits stepped from far too little to enough. Every
// run must end either with exit status 1 and both files whole, or with the
// allocator's message, exit status 0 and files that hold a prefix of what a
// whole run writes; never with a signal.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "tests/test_support.h"

// The sanitizers reserve terabytes of address space for their shadow
// memory at start-up, so a sanitized program cannot start under a limit of
// a few megabytes at all. The program is built with the same options as
// this test.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define VELM_SANITIZED_BUILD 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || \
    __has_feature(memory_sanitizer)
#define VELM_SANITIZED_BUILD 1
#endif
#endif

namespace {

using testing_support::FileExists;
using testing_support::ProgramLaunch;
using testing_support::ProgramRun;
using testing_support::ReadFileBytes;
using testing_support::TempDir;

constexpr long long kMiB = 1024 * 1024;
const std::string kHost = "000190101234";
const std::string kCpcName = "tuvo_000190101234_2012Feb22_1.cpc";

class MemoryExhaustionTest : public ::testing::Test {
 protected:
  void SetUp() override {
#if defined(_WIN32)
    GTEST_SKIP() << "Windows has no address-space limit to run a program under";
#elif defined(VELM_SANITIZED_BUILD)
    GTEST_SKIP() << "a sanitized program cannot start under a small "
                    "address-space limit (its shadow memory needs terabytes)";
#endif
    // Large enough that the conversion needs tens of megabytes and runs
    // out in every stage; small enough for some forty runs.
    ProgramLaunch generate;
    generate.program = VELM_TTP_GENERATE_EXE;
    generate.args = {"--out", dir_.Join("archive"), "--host", kHost,
                     "--files", "3", "--devices", "3000", "--disks", "200",
                     "--metrics", "30"};
    ASSERT_EQ(testing_support::RunProgramCaptured(generate).exitStatus, 0);
    testing_support::WriteProgramSettings(settings_, dir_.Join("data").c_str(),
                                          dir_.Join("archive").c_str());
  }

  // Converts the day with -perf under `limit` bytes of address space (none
  // when negative), in a fresh data folder.
  ProgramRun Run(long long limit) {
    std::filesystem::remove_all(dir_.Join("data"));
    std::filesystem::create_directories(dir_.Join("data"));
    ProgramLaunch launch = testing_support::ConverterLaunch(
        {"-host", kHost, "-date", "20120222", "-perf", summary_}, dir_.path(), settings_);
    launch.addressSpaceLimit = limit;
    return testing_support::RunProgramCaptured(launch);
  }

  // Checks the day (--check) under `limit` bytes of address space (none
  // when negative).
  ProgramRun RunCheck(long long limit) {
    ProgramLaunch launch = testing_support::ConverterLaunch(
        {"--check", "-host", kHost, "-date", "20120222"}, dir_.path(), settings_);
    launch.addressSpaceLimit = limit;
    return testing_support::RunProgramCaptured(launch);
  }

  // The smallest limit, in whole MiB, under which the system's loader can
  // map the program's libraries: under less, the program never starts, and
  // those runs tell nothing about it.
  long long FirstStartingLimit() {
    long long limit = kMiB;
    for (;; limit += kMiB) {
      EXPECT_LT(limit, 64 * kMiB) << "the program never started";
      if (limit >= 64 * kMiB) return limit;
      const ProgramRun run = Run(limit);
      if (run.exitStatus != 127 ||
          run.err.find("error while loading shared libraries") == std::string::npos) {
        return limit;
      }
    }
  }

  TempDir dir_;
  const std::string settings_ = dir_.Join("settings.reg");
  const std::string cpc_ = dir_.Join("data/" + kCpcName);
  const std::string summary_ = dir_.Join("data/summary.txt");
};

// True when `file` exists and holds a prefix of `whole` (or all of it);
// a file that does not exist counts as an empty prefix.
bool IsPrefixOf(const std::string& file, const std::string& whole) {
  if (!FileExists(file)) return true;
  const std::string bytes = ReadFileBytes(file);
  return whole.compare(0, bytes.size(), bytes) == 0;
}

TEST_F(MemoryExhaustionTest, EveryAddressSpaceLimitEndsTheDefinedWay) {
  const ProgramRun whole = Run(-1);
  ASSERT_EQ(whole.exitStatus, 1) << whole.out << whole.err;
  const std::string wholeCpc = ReadFileBytes(cpc_);
  const std::string wholeSummary = ReadFileBytes(summary_);
  ASSERT_FALSE(wholeCpc.empty());
  ASSERT_FALSE(wholeSummary.empty());

  long long limit = FirstStartingLimit();
  const std::regex message("Valloc ERROR allocating memory \\([0-9]+\\)\n");
  int messages = 0;
  int successesInARow = 0;
  bool partialCpcKept = false;
  // Stepped up until several limits in a row are enough: where the threads
  // start (or do not) moves the point of failure back and forth.
  for (; successesInARow < 4; limit += kMiB) {
    ASSERT_LT(limit, 1024 * kMiB) << "never enough memory";
    const ProgramRun run = Run(limit);
    const std::string at = std::to_string(limit / kMiB) + " MiB";
    ASSERT_EQ(run.signal, 0) << at << ": ended by a signal; " << run.err;
    EXPECT_EQ(run.err, "") << at;
    if (run.exitStatus == 1) {
      ++successesInARow;
      EXPECT_EQ(run.out, "") << at;
      EXPECT_TRUE(ReadFileBytes(cpc_) == wholeCpc) << at;
      EXPECT_TRUE(ReadFileBytes(summary_) == wholeSummary) << at;
      continue;
    }
    successesInARow = 0;
    ++messages;
    EXPECT_EQ(run.exitStatus, 0) << at << ": " << run.out;
    EXPECT_TRUE(std::regex_match(run.out, message)) << at << ": " << run.out;
    EXPECT_TRUE(IsPrefixOf(cpc_, wholeCpc)) << at;
    EXPECT_TRUE(IsPrefixOf(summary_, wholeSummary)) << at;
    const std::size_t cpcSize = ReadFileBytes(cpc_).size();
    if (cpcSize > 0 && cpcSize < wholeCpc.size()) partialCpcKept = true;
  }
  // The stepping went through failures, and in some of them the interval
  // CPC file kept what its writer had been handed (at least the header,
  // META and CONFIG records of a failure in the first data rows).
  EXPECT_GT(messages, 0);
  EXPECT_TRUE(partialCpcKept);
}

// The check reads the day with threads of its own: under every limit it
// ends with the report a check without a limit prints, or with the
// allocator's message and exit status 0; never with a signal, and it never
// writes a file.
TEST_F(MemoryExhaustionTest, EveryAddressSpaceLimitEndsTheCheckTheDefinedWay) {
  const ProgramRun whole = RunCheck(-1);
  ASSERT_EQ(whole.exitStatus, 1) << whole.out << whole.err;
  long long limit = FirstStartingLimit();
  // That probe converts: the check starts on an empty data folder.
  std::filesystem::remove_all(dir_.Join("data"));
  std::filesystem::create_directories(dir_.Join("data"));
  int messages = 0;
  int successesInARow = 0;
  for (; successesInARow < 4; limit += kMiB) {
    ASSERT_LT(limit, 1024 * kMiB) << "never enough memory";
    const ProgramRun run = RunCheck(limit);
    const std::string at = std::to_string(limit / kMiB) + " MiB";
    ASSERT_EQ(run.signal, 0) << at << ": ended by a signal; " << run.err;
    EXPECT_EQ(run.err, "") << at;
    if (run.exitStatus == 1) {
      ++successesInARow;
      EXPECT_EQ(run.out, whole.out) << at;
      continue;
    }
    successesInARow = 0;
    ++messages;
    EXPECT_EQ(run.exitStatus, 0) << at << ": " << run.out;
    EXPECT_NE(run.out.find("Valloc ERROR allocating memory ("), std::string::npos)
        << at << ": " << run.out;
  }
  EXPECT_GT(messages, 0);
  EXPECT_FALSE(FileExists(cpc_));
  EXPECT_FALSE(FileExists(summary_));
}

}  // namespace

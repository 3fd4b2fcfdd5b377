// The program runner of the tests, on the test program itself: Google Test
// echoes its filter on standard output, so the filter shows what reached
// the child through its command line or its environment.
#ifdef _WIN32
#include <windows.h>
#endif

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/test_support.h"

namespace testing_support {
namespace {

std::string ThisProgram() {
#ifdef _WIN32
  char path[MAX_PATH];
  const DWORD length = ::GetModuleFileNameA(nullptr, path, MAX_PATH);
  return std::string(path, length);
#else
  return std::filesystem::read_symlink("/proc/self/exe").string();
#endif
}

// Standard output of a program is a text stream: CR LF on Windows.
#ifdef _WIN32
constexpr const char* kLineEnd = "\r\n";
#else
constexpr const char* kLineEnd = "\n";
#endif

// Filters that select no test, so that the child runs none.
const char* const kAwkwardFilters[] = {
    "NoSuch.Test",
    "No Such.Test with blanks",
    "No\"Such\".Test",
    "No\\\"Such\\\\\".Test\\",  // backslashes before quotes and at the end
    "No\\Such\\\\.Test  \t",
};

TEST(RunProgramCapturedTest, ArgumentsReachTheChildUnchanged) {
  for (const char* filter : kAwkwardFilters) {
    ProgramLaunch launch;
    launch.program = ThisProgram();
    launch.args = {std::string("--gtest_filter=") + filter, "--gtest_color=no"};
    const ProgramRun run = RunProgramCaptured(launch);
    EXPECT_EQ(run.exitStatus, 0) << filter;
    EXPECT_NE(run.out.find(std::string("Note: Google Test filter = ") + filter +
                           kLineEnd),
              std::string::npos)
        << filter << "\n" << run.out;
  }
}

TEST(RunProgramCapturedTest, EnvironmentAndWorkingFolder) {
  TempDir dir;
  ProgramLaunch launch;
  launch.program = ThisProgram();
  launch.args = {"--gtest_output=json:report.json", "--gtest_color=no"};
  launch.workDir = dir.path();
  launch.envName = "GTEST_FILTER";
  launch.envValue = "From The.Environment";
  const ProgramRun run = RunProgramCaptured(launch);
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_NE(run.out.find(std::string("Note: Google Test filter = "
                                     "From The.Environment") +
                         kLineEnd),
            std::string::npos)
      << run.out;
  // The report lands in the working folder given, not in the test's own.
  EXPECT_TRUE(FileExists(dir.Join("report.json")));
  EXPECT_EQ(run.err, "");
}

}  // namespace
}  // namespace testing_support

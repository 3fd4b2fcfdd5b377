// The ttp_generate executable: its exit status and what it prints.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "tests/test_support.h"

#ifndef _WIN32
#include <sys/wait.h>
#endif

namespace {

using testing_support::ReadFileBytes;
using testing_support::TempDir;

int RunCommand(const std::string& command) {
#ifdef _WIN32
  // cmd drops the first and the last quote of a command that starts with
  // one; an extra pair keeps the quoted program path intact.
  return std::system(("\"" + command + "\"").c_str());
#else
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#endif
}

TEST(TtpGenerateExeTest, ExitStatusAndOutput) {
  TempDir dir;
  const std::string exe = std::string("\"") + VELM_TTP_GENERATE_EXE + "\"";
  const std::string out = dir.Join("out.txt"), err = dir.Join("err.txt");
  const std::string redirect = " >\"" + out + "\" 2>\"" + err + "\"";

  EXPECT_EQ(RunCommand(exe + " --out \"" + dir.Join("a") + "\" --devices 0" + redirect), 2);
  EXPECT_EQ(ReadFileBytes(out), "");
  EXPECT_NE(ReadFileBytes(err).find("usage: ttp_generate"), std::string::npos);

  EXPECT_EQ(RunCommand(exe + " --out \"" + dir.Join("a") + "\" --devices 4 --files 2" +
                redirect),
            0);
  EXPECT_EQ(ReadFileBytes(out), "");
  EXPECT_EQ(ReadFileBytes(err), "");
  EXPECT_TRUE(testing_support::FileExists(dir.Join("a/000190101234/interval/20120222_1.ttp")));

  EXPECT_EQ(RunCommand(exe + " --out \"" + dir.Join("b") + "\" --devices 4 --files 2 --verbose" +
                redirect),
            0);
  const std::string summary = ReadFileBytes(out);
  EXPECT_NE(summary.find("2 files"), std::string::npos) << summary;
  EXPECT_EQ(std::count(summary.begin(), summary.end(), '\n'), 1) << summary;
}

}  // namespace

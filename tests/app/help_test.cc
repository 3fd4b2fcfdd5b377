// Help and version for a person at the prompt: which command lines ask for
// them, and what the built program prints for them. Runs on both builds
// (under Wine for Windows); the settings play no part.
#include "app/help.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/test_support.h"

namespace app {
namespace {

using testing_support::ProgramRun;

// Standard output is a text stream: CR LF on Windows.
std::string AsPrinted(const std::string& text) {
#ifdef _WIN32
  return testing_support::WithCrLf(text);
#else
  return text;
#endif
}

Request Classify(std::vector<std::string> args) {
  args.insert(args.begin(), "velm_convert_ttp");
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  return ClassifyCommandLine(static_cast<int>(args.size()), argv.data());
}

ProgramRun RunProgram(std::vector<std::string> args) {
  testing_support::TempDir dir;
  return testing_support::RunProgramCaptured(
      testing_support::ConverterLaunch(std::move(args), dir.path()));
}

const std::vector<std::vector<std::string>> kUsageCommandLines = {
    {}, {"--help"}, {"-?"}, {"/?"}};

// Command lines that come near a request for help or the version but are
// conversions, as they were before help existed.
const std::vector<std::vector<std::string>> kNearMisses = {
    {"--help", "-verb"}, {"-help"},         {"--HELP"},      {"--help "},
    {"-?x"},             {"/?", "/?"},      {"/h"},          {"--version", "-verb"},
    {"--versions"},      {"-version"},      {""},            {"-verb"},
    {"-host", "SYM1"},   {"x", "--help"},
};

TEST(HelpTest, OnlyExactCommandLinesAskForHelpOrVersion) {
  for (const auto& args : kUsageCommandLines) {
    EXPECT_EQ(Classify(args), Request::kUsage) << testing::PrintToString(args);
  }
  EXPECT_EQ(Classify({"--version"}), Request::kVersion);
  for (const auto& args : kNearMisses) {
    EXPECT_EQ(Classify(args), Request::kConversion)
        << testing::PrintToString(args);
  }
  // A process started with no argv[0] at all has no arguments either.
  char* none[] = {nullptr};
  EXPECT_EQ(ClassifyCommandLine(0, none), Request::kUsage);
}

TEST(HelpTest, ProgramPrintsUsageOnStandardOutputWithStatusZero) {
  const ProgramRun first = RunProgram({});
  EXPECT_EQ(first.exitStatus, 0);
  EXPECT_EQ(first.err, "");
  EXPECT_EQ(first.out, AsPrinted(UsageText()));
  // What a person needs from it: every option, where the settings come
  // from, the exit status and the manual.
  for (const char* part :
       {"Usage: velm_convert_ttp -host <system id> -date <YYYYMMDD>", " -perf ",
        " -top ", " -verb ", "--check", "--version", "DataDirectory", "EMCDataDirectory",
        "HKEY_LOCAL_MACHINE\\SOFTWARE\\Quorvex\\RIREririv",
        "Exit status: 1 when the conversion succeeded", "Manual: "}) {
    EXPECT_NE(first.out.find(part), std::string::npos) << part;
  }
  for (const auto& args : kUsageCommandLines) {
    const ProgramRun run = RunProgram(args);
    EXPECT_EQ(run.exitStatus, 0) << testing::PrintToString(args);
    EXPECT_EQ(run.out, first.out) << testing::PrintToString(args);
    EXPECT_EQ(run.err, "") << testing::PrintToString(args);
  }
}

TEST(HelpTest, ProgramPrintsVersionLineAndPackageVersion) {
  const ProgramRun run = RunProgram({"--version"});
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.out, AsPrinted("V10.0-001:Feb 22 2012\n"
                               "velm_convert_ttp " VELM_PACKAGE_VERSION "\n"));
  EXPECT_EQ(run.err, "");
}

TEST(HelpTest, NearMissesRunAConversionAsBefore) {
  // None of them gives a date, so each conversion is refused with the
  // invalid-date message and status 0, whatever the settings are.
  const std::string refusal = AsPrinted(
      "velm_convert_ttp: ProcessEMCttp failed, invalid date '': expected "
      "YYYYMMDD\n\n");
  for (const auto& args : kNearMisses) {
    const ProgramRun run = RunProgram(args);
    const std::string what = testing::PrintToString(args);
    EXPECT_EQ(run.exitStatus, 0) << what;
    ASSERT_GE(run.out.size(), refusal.size()) << what;
    EXPECT_EQ(run.out.substr(run.out.size() - refusal.size()), refusal) << what;
    EXPECT_EQ(run.out.find("Usage:"), std::string::npos) << what;
  }
  // -verb still prints the version line first, as --version does.
  const ProgramRun verbose = RunProgram({"--version", "-verb"});
  EXPECT_EQ(verbose.out.rfind(AsPrinted("V10.0-001:Feb 22 2012\n"), 0), 0u)
      << verbose.out;
}

}  // namespace
}  // namespace app

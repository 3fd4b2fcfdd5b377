// The program run whole, through the built executable: settings file,
// options, messages on both streams, exit status and the files it leaves.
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

constexpr const char* kExe = VELM_CONVERT_TTP_EXE;

// A path spelled the Windows way, as a setting exported on Windows holds
// it; the program turns the backslashes back into '/' when it opens it.
std::string WindowsSpelling(std::string path) {
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return path;
}

class FrontEndTest : public ::testing::Test {
 protected:
  // Settings file with the two values; a value of nullptr is left out.
  void WriteSettings(const char* dataDirectory, const char* emcDataDirectory) {
    testing_support::WriteProgramSettings(settingsFile_, dataDirectory, emcDataDirectory);
  }

  // A TTP file of the day 20120222 for `host` under `archive` (relative to
  // the temporary folder).
  void WriteTtpFile(const std::string& archive, const std::string& host) {
    testing_support::WriteFileBytes(
        dir_.Join(archive + "/" + host + "/interval/20120222_0.ttp"),
        "VERSION 1\n");
  }

  ProgramRun Run(std::vector<std::string> args, bool mergeStreams = false) {
    ProgramLaunch launch =
        testing_support::ConverterLaunch(std::move(args), workDir_, settingsFile_);
    launch.mergeStreams = mergeStreams;
    return testing_support::RunProgramCaptured(launch);
  }

  bool DataDirectoryIsEmpty() const { return fs::is_empty(dataDir_); }

  TempDir dir_;
  const std::string settingsFile_ = dir_.Join("settings.reg");
  const std::string workDir_ = dir_.Join("work");
  const std::string dataDir_ = dir_.Join("data");
  const std::string archive_ = dir_.Join("archive");

  void SetUp() override {
    fs::create_directories(workDir_);
    fs::create_directories(dataDir_);
    fs::create_directories(archive_);
  }
};

const std::string kCpcName = "tuvo_SYM1_2012Feb22_1.cpc";

TEST_F(FrontEndTest, SuccessIsSilentWithExitStatusOne) {
  // One setting spelled the Windows way, the other the POSIX way.
  WriteSettings(WindowsSpelling(dataDir_).c_str(), archive_.c_str());
  WriteTtpFile("archive/Symmetrix", "SYM1");
  const ProgramRun run = Run({"-host", "SYM1", "-date", "20120222"});
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "");
  EXPECT_TRUE(testing_support::FileExists(dataDir_ + "/" + kCpcName));
}

TEST_F(FrontEndTest, HelpWordsAmongOptionsDoNotStopAConversion) {
  // Only a command line that is nothing but a request for help or the
  // version is one; beside real options these words are passed over.
  WriteSettings(dataDir_.c_str(), archive_.c_str());
  WriteTtpFile("archive", "SYM1");
  const std::vector<std::string> commandLines[] = {
      {"--help", "-host", "SYM1", "-date", "20120222"},
      {"-host", "SYM1", "-date", "20120222", "-?"},
      {"/?", "-host", "SYM1", "-date", "20120222"},
      {"--version", "-host", "SYM1", "-date", "20120222"},
  };
  for (const auto& args : commandLines) {
    fs::remove(dataDir_ + "/" + kCpcName);
    const ProgramRun run = Run(args);
    EXPECT_EQ(run.exitStatus, 1) << args[0];
    EXPECT_EQ(run.out, "") << args[0];
    EXPECT_EQ(run.err, "") << args[0];
    EXPECT_TRUE(testing_support::FileExists(dataDir_ + "/" + kCpcName)) << args[0];
  }
}

TEST_F(FrontEndTest, VerboseLinesOfASuccessfulRun) {
  WriteSettings(dataDir_.c_str(), archive_.c_str());
  WriteTtpFile("archive", "SYM1");
  const ProgramRun run =
      Run({"-verb", "-host", "SYM1", "-date", "20120222", "-top", "5"});
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(run.out, "V10.0-001:Feb 22 2012\n" + std::string(kExe) +
                         ": convert ttp to cpc : HOST: SYM1  Date: 20120222  "
                         "PERF : TOP: 5  Verbose: 1\n"
                         "checking " + archive_ + "\\SYM1 \n"
                         "TTP data archive directory found at " + archive_ + "\n");
  EXPECT_EQ(run.err, "");
}

TEST_F(FrontEndTest, CpcFileThatCannotBeCreated) {
  WriteSettings((dataDir_ + "/missing").c_str(), archive_.c_str());
  WriteTtpFile("archive", "SYM1");
  const ProgramRun run = Run({"-host", "SYM1", "-date", "20120222"});
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.out,
            "velm_convert_ttp: ProcessEMCttp failed, error opening cpc file.\n\n");
  EXPECT_EQ(run.err, "");
}

TEST_F(FrontEndTest, NoDataForTheDayNamesTheConfiguredList) {
  // The host folder exists under the second element only, which is never
  // searched: discovery fails, and the message names the whole list.
  const std::string list = WindowsSpelling(archive_) + "," + dataDir_;
  WriteSettings(dataDir_.c_str(), list.c_str());
  WriteTtpFile("data", "SYM1");
  const ProgramRun run = Run({"-host", "SYM1", "-date", "20120222"});
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.out,
            "velm_convert_ttp: ProcessEMCttp failed, no ttp data found for this "
            "date '20120222': data dir '" + list + "\\SYM1' \n\n");
  EXPECT_EQ(run.err, "Unable to find ttp archive directory \n");
  EXPECT_FALSE(testing_support::FileExists(dataDir_ + "/" + kCpcName));
}

TEST_F(FrontEndTest, FailedDiscoveryUsesTheWholeListAsArchive) {
  // Relative to the working folder: "arc" holds no host folder, so the
  // archive is the whole text "arc,other", a folder of that very name.
  WriteSettings(dataDir_.c_str(), "arc,other");
  fs::create_directories(workDir_ + "/arc");
  WriteTtpFile("work/arc,other", "SYM1");
  const ProgramRun run = Run({"-host", "SYM1", "-date", "20120222"});
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "Unable to find ttp archive directory \n");
  EXPECT_TRUE(testing_support::FileExists(dataDir_ + "/" + kCpcName));
}

TEST_F(FrontEndTest, InvalidDate) {
  WriteSettings(dataDir_.c_str(), archive_.c_str());
  WriteTtpFile("archive", "SYM1");
  const ProgramRun run = Run({"-host", "SYM1", "-date", "2012022"});
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.out,
            "velm_convert_ttp: ProcessEMCttp failed, invalid date '2012022': "
            "expected YYYYMMDD\n\n");
  EXPECT_TRUE(DataDirectoryIsEmpty());
}

TEST_F(FrontEndTest, EmptySettingsAreReportedAndUsed) {
  WriteSettings("", "");
  const ProgramRun run = Run({"-host", "velm_no_such_host", "-date", "20120222"});
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.err,
            "RIRERiriv registry entry DataDirectory is not set\n"
            "RIRERiriv registry entry EMCDataDirectory is not set\n"
            "Unable to find ttp archive directory \n");
  EXPECT_EQ(run.out,
            "velm_convert_ttp: ProcessEMCttp failed, no ttp data found for this "
            "date '20120222': data dir '\\velm_no_such_host' \n\n");
}

TEST_F(FrontEndTest, OneEmptySettingGivesOnlyItsWarning) {
  WriteSettings(dataDir_.c_str(), "");
  const ProgramRun run = Run({"-host", "velm_no_such_host", "-date", "20120222"});
  EXPECT_EQ(run.err,
            "RIRERiriv registry entry EMCDataDirectory is not set\n"
            "Unable to find ttp archive directory \n");
}

TEST_F(FrontEndTest, UnreadableSettingsFallBackToCDrive) {
  // No settings file: both settings are C:\ without a word. Relative to the
  // working folder "C:\\SYM1" is the folder SYM1 in a folder named "C:".
  WriteTtpFile("work/C:", "SYM1");
  const ProgramRun run = Run({"-host", "SYM1", "-date", "20120222", "-verb"});
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(run.err, "");
  EXPECT_NE(run.out.find("checking C:\\\\SYM1 \n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("TTP data archive directory found at C:\\\n"),
            std::string::npos)
      << run.out;
  EXPECT_TRUE(testing_support::FileExists(workDir_ + "/C:/" + kCpcName));
}

TEST_F(FrontEndTest, StreamsKeepTheirOrderWhenMerged) {
  WriteSettings(dataDir_.c_str(), archive_.c_str());
  const ProgramRun run = Run({"-host", "SYM1", "-date", "20120222", "-verb"},
                             /*mergeStreams=*/true);
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.out,
            "V10.0-001:Feb 22 2012\n" + std::string(kExe) +
                ": convert ttp to cpc : HOST: SYM1  Date: 20120222  PERF : "
                "TOP: 10  Verbose: 1\n"
                "checking " + archive_ + "\\SYM1 \n"
                "checking " + archive_ + "\\Symmetrix\\SYM1 \n"
                "checking " + archive_ + "\\Clariion\\SYM1 \n"
                "Unable to find ttp archive directory \n"
                "velm_convert_ttp: ProcessEMCttp failed, no ttp data found for "
                "this date '20120222': data dir '" + archive_ + "\\SYM1' \n\n");
}

TEST_F(FrontEndTest, OverlongValuesAreRefusedBeforeAnythingHappens) {
  const std::string longHost(128, 'H');
  const struct {
    const char* what;
    std::string dataDirectory;  // setting; the test's data folder when empty
    std::string emcDataDirectory;  // setting; the test's archive when empty
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {"host", "", "", {"-host", longHost, "-date", "20120222"},
       "velm_convert_ttp: value of -host is too long (128 characters, at most 127)\n"},
      {"date", "", "", {"-host", "SYM1", "-date", "20120222" + std::string(24, '0')},
       "velm_convert_ttp: value of -date is too long (32 characters, at most 31)\n"},
      {"summary path", "", "", {"-host", "SYM1", "-date", "20120222", "-perf",
                               std::string(1024, 'p')},
       "velm_convert_ttp: value of -perf is too long (1024 characters, at most 1023)\n"},
      {"DataDirectory", std::string(512, 'd'), "", {"-host", "SYM1", "-date", "20120222"},
       "velm_convert_ttp: value of DataDirectory is too long (512 characters, at most 511)\n"},
      {"EMCDataDirectory", "", std::string(512, 'e'), {"-host", "SYM1", "-date", "20120222"},
       "velm_convert_ttp: value of EMCDataDirectory is too long (512 characters, at most 511)\n"},
  };
  for (const auto& c : cases) {
    WriteSettings(c.dataDirectory.empty() ? dataDir_.c_str() : c.dataDirectory.c_str(),
                  c.emcDataDirectory.empty() ? archive_.c_str()
                                             : c.emcDataDirectory.c_str());
    // Everything a conversion needs is there, so only the refusal keeps the
    // interval file from being made.
    WriteTtpFile("archive", "SYM1");
    WriteTtpFile("archive", longHost);
    std::vector<std::string> args = c.args;
    args.push_back("-verb");
    const ProgramRun run = Run(args);
    EXPECT_EQ(run.exitStatus, 0) << c.what;
    EXPECT_EQ(run.out, c.message + "\n") << c.what;
    EXPECT_EQ(run.err, "") << c.what;
    EXPECT_TRUE(DataDirectoryIsEmpty()) << c.what;
  }
}

// A path of exactly `length` characters ending in "summary.txt": `folder`,
// then folders of 200 characters, then a file name of at most 250 (a file
// system allows a name 255).
std::string SummaryPathOfLength(std::string path, std::size_t length) {
  while (length - path.size() > 251) path += "/" + std::string(200, 'f');
  const std::string leaf = "summary.txt";
  return path + "/" + std::string(length - path.size() - 1 - leaf.size(), 's') +
         leaf;
}

TEST_F(FrontEndTest, LongSummaryPathsWorkAndTheirMessageIsWhole) {
  WriteSettings(dataDir_.c_str(), archive_.c_str());
  WriteTtpFile("archive", "SYM1");
  const std::string summary = SummaryPathOfLength(dir_.Join("perf"), 1000);
  ASSERT_EQ(summary.size(), 1000u);
  fs::create_directories(fs::path(summary).parent_path());
  ProgramRun run = Run({"-host", "SYM1", "-date", "20120222", "-perf", summary});
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_TRUE(testing_support::FileExists(summary));

  // The same length in a folder that does not exist: the whole path is in
  // the message, however long.
  const std::string missing =
      SummaryPathOfLength(dir_.Join("missing"), 1000);
  ASSERT_EQ(missing.size(), 1000u);
  run = Run({"-host", "SYM1", "-date", "20120222", "-perf", missing});
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.out,
            "velm_convert_ttp: ProcessEMCttp failed, error opening perf file: '" +
                missing + "'\n\n");
  EXPECT_EQ(run.err, "");
}

TEST_F(FrontEndTest, LongArchiveListIsNamedWholeInTheNoDataMessage) {
  // Values that are each within their limits and together give a no-data
  // message of over 500 characters.
  const std::string emc = archive_ + "/" + std::string(200, 'e') + "," +
                          std::string(200, 'o');
  const std::string host(100, 'H');
  WriteSettings(dataDir_.c_str(), emc.c_str());
  const ProgramRun run = Run({"-host", host, "-date", "20120222"});
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.out,
            "velm_convert_ttp: ProcessEMCttp failed, no ttp data found for this "
            "date '20120222': data dir '" + emc + "\\" + host + "' \n\n");
  EXPECT_EQ(run.err, "Unable to find ttp archive directory \n");
}

}  // namespace

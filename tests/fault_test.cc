// Faults around a run, through the built executable: TTP entries that cannot
// be read, files cut short, folders and files in each other's place, output
// that cannot be written whole. Each case gives its exact result message
// and exit status, and a run never reports success with an incomplete
// output.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/test_support.h"

namespace {

namespace fs = std::filesystem;
using testing_support::FileExists;
using testing_support::ProgramRun;
using testing_support::ReadFileBytes;
using testing_support::TempDir;
using testing_support::WithCrLf;
using testing_support::WriteFileBytes;

constexpr const char* kFailed = "velm_convert_ttp: ProcessEMCttp failed, ";
const std::string kCpcName = "tuvo_SYM1_2012Feb22_1.cpc";

// A day of host SYM1 with a System category over two timestamps.
const std::string kHead =
    "<VERSION: 5.2>\n"
    "<Symmetrix: SYM1>\n"
    "<TIME INTERVAL>\n"
    "60\n"
    "<END>\n"
    "<METRIC: Symmetrix,1,System Metrics,System>\n"
    "Symmetrix ID,string,Key,\n"
    "ios per sec,longlong,ConvertToRate,\n"
    "reads per sec,longlong,ConvertToRate,\n"
    "<END>\n";
const std::string kFirstSample =
    "<TIMESTAMP: 20120222, 081500>\n"
    "<DATA: Symmetrix, 1, SYM1, System, 1>\n"
    "SYS,1000,600\n"
    "<END>\n";
const std::string kSecondSample =
    "<TIMESTAMP: 20120222, 081600>\n"
    "<DATA: Symmetrix, 1, SYM1, System, 1>\n"
    "SYS,7000,3600\n"
    "<END>\n";
const std::string kDay = kHead + kFirstSample + kSecondSample;

// What kDay converts to.
const std::string kCpcHead =
    "<HEADER>~9~2~SYM1~60~0~13~2012~2~22~0~0\n"
    "<META>~10000~System~2~0\n"
    "10001~ios per sec\n"
    "10002~reads per sec\n"
    "<ENDMETA>\n";
const std::string kDayCpc = kCpcHead +
                            "<CONFIG>\n<ENDCONFIG>\n"
                            "1~8~15~0\n"
                            "2~10000\n5~10001~10002\n6~100.00~50.00\n3~10000\n";
const std::string kSummaryHead =
    "PERF-VERSION V9.2\nHEADER_START\nMETA_START\nMETA_END\n"
    "CLASSIFICATION_START\nCLASSIFICATION_END\nHEADER_END\nDATA_START\n";
const std::string kSystemRecord = "200~EMC Symmetrix~5.2~SYM1~~~~NOLT Dovurud~9.2\n";
const std::string kDaySummary = kSummaryHead +
                                "100~0~15~8~22~2~2012~~~~~60\n"
                                "101~0~16~8~22~2~2012~~~~\n" + kSystemRecord +
                                "110~0\n8000~100.00~50.00\nDATA_END\n";

class FaultTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(workDir_);
    fs::create_directories(dataDir_);
    fs::create_directories(interval_);
    WriteSettings(dataDir_, archive_);
  }

  // The run's settings file.
  void WriteSettings(const std::string& dataDirectory,
                     const std::string& emcDataDirectory) {
    testing_support::WriteProgramSettings(settingsFile_, dataDirectory.c_str(),
                                          emcDataDirectory.c_str());
  }

  std::string TtpPath(int index) const {
    return interval_ + "/20120222_" + std::to_string(index) + ".ttp";
  }

  // TTP file `index` of the day, with CR LF line ends.
  void WriteTtp(int index, const std::string& text) {
    WriteFileBytes(TtpPath(index), WithCrLf(text));
  }

  // Runs the program for SYM1 on 20120222 with `extra` arguments. A run
  // that hangs is ended after 20 seconds and shows exit status -1.
  ProgramRun Run(std::vector<std::string> extra = {}, long long fileSizeLimit = -1) {
    std::vector<std::string> args = {"-host", "SYM1", "-date", "20120222"};
    args.insert(args.end(), extra.begin(), extra.end());
    testing_support::ProgramLaunch launch =
        testing_support::ConverterLaunch(std::move(args), workDir_, settingsFile_);
    launch.fileSizeLimit = fileSizeLimit;
    launch.timeoutSeconds = 20;
    return testing_support::RunProgramCaptured(launch);
  }

  std::string CpcPath() const { return dataDir_ + "/" + kCpcName; }
  std::string NoDataMessage() const {
    return std::string(kFailed) + "no ttp data found for this date '20120222': data dir '" +
           archive_ + "\\SYM1' \n\n";
  }

  TempDir dir_;
  const std::string settingsFile_ = dir_.Join("settings.reg");
  const std::string workDir_ = dir_.Join("work");
  const std::string dataDir_ = dir_.Join("data");
  const std::string archive_ = dir_.Join("archive");
  const std::string interval_ = archive_ + "/SYM1/interval";
  const std::string summaryPath_ = dir_.Join("summary.txt");
};

// Entries named like a TTP file that are no file to read are passed over as
// files that do not exist: alone they give "no ttp data", and before a
// readable file they leave it the day's first file. A pipe must not hold
// the run waiting for a writer, nor a device that never ends keep it
// reading.
TEST_F(FaultTest, EntriesThatAreNoReadableFileArePassedOver) {
  const struct {
    const char* what;
    void (*make)(const std::string& path);
  } cases[] = {
      {"folder", [](const std::string& path) { fs::create_directory(path); }},
      {"dangling link",
       [](const std::string& path) { fs::create_symlink(path + ".missing", path); }},
      {"pipe", [](const std::string& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }},
      {"link to /dev/zero",
       [](const std::string& path) { fs::create_symlink("/dev/zero", path); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(interval_);
    fs::create_directories(interval_);
    fs::remove(CpcPath());
    c.make(TtpPath(0));

    ProgramRun run = Run();
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.out, NoDataMessage());
    EXPECT_FALSE(FileExists(CpcPath()));

    WriteTtp(5, kDay);
    run = Run({"-perf", summaryPath_});
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(ReadFileBytes(CpcPath()), WithCrLf(kDayCpc));
    EXPECT_EQ(ReadFileBytes(summaryPath_), WithCrLf(kDaySummary));
  }
}

TEST_F(FaultTest, FileWithoutReadPermissionIsPassedOver) {
  if (::geteuid() == 0) {
    GTEST_SKIP() << "running as root, which reads a file whatever its "
                    "permissions; the folder, link, pipe and device cases "
                    "cover an entry that cannot be read";
  }
  WriteTtp(0, kDay);
  fs::permissions(TtpPath(0), fs::perms::none);
  const ProgramRun run = Run();
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.out, NoDataMessage());
  EXPECT_FALSE(FileExists(CpcPath()));
}

// A file that opens but whose reads fail ends the conversion with its own
// message and exit status 0: what the files read before it gave stays in
// the interval CPC file, nothing of it or after it is read, and no summary
// file is begun.
TEST_F(FaultTest, ReadErrorEndsTheConversionWithItsMessage) {
  // Reading the process's own memory from offset 0 fails (EIO): nothing is
  // mapped there. The name opens as a regular file.
  if (!FileExists("/proc/self/mem")) GTEST_SKIP() << "no /proc/self/mem here";
  const struct {
    const char* what;
    int failing;       // the index linked to /proc/self/mem
    std::string cpc;   // what the interval CPC file holds
  } cases[] = {
      {"the day's first file: the interval CPC file is created and stays empty",
       0, ""},
      {"after a whole file, before another: the first one's records only", 1,
       kDayCpc},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(interval_);
    fs::create_directories(interval_);
    fs::remove(CpcPath());
    fs::remove(summaryPath_);
    if (c.failing != 0) WriteTtp(0, kDay);
    fs::create_symlink("/proc/self/mem", TtpPath(c.failing));
    // A later file would add its intervals if it were read.
    WriteTtp(c.failing + 1, kDay);

    const ProgramRun run = Run({"-perf", summaryPath_});
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.out, std::string(kFailed) + "error reading ttp file: '" +
                           archive_ + "\\SYM1\\interval\\20120222_" +
                           std::to_string(c.failing) + ".ttp'\n\n");
    EXPECT_EQ(run.err, "");
    ASSERT_TRUE(FileExists(CpcPath()));
    EXPECT_EQ(ReadFileBytes(CpcPath()), WithCrLf(c.cpc));
    EXPECT_FALSE(FileExists(summaryPath_));
  }
}

// A file that ends early (cut off by a crash of the writer or a full disk)
// is converted as far as it goes; both outputs are whole.
TEST_F(FaultTest, FilesCutShort) {
  const struct {
    const char* what;
    std::string ttp;
    std::string cpc;
    std::string summary;
  } cases[] = {
      {"in the middle of a TIMESTAMP line: the seconds are not reached and "
       "keep those of the previous line",
       kHead + kFirstSample + "<TIMESTAMP: 20120222, 0816",
       kCpcHead + "<CONFIG>\n<ENDCONFIG>\n1~8~15~0\n",
       kSummaryHead + "100~0~15~8~22~2~2012~~~~~60\n101~0~16~8~22~2~2012~~~~\n" +
           kSystemRecord + "110~0\nDATA_END\n"},
      {"in the middle of a data row: the row is taken as far as it goes, the "
       "block still closes, the summary gives it no report",
       kHead + kFirstSample +
           "<TIMESTAMP: 20120222, 081600>\n<DATA: Symmetrix, 1, SYM1, System, 1>\n"
           "SYS,7000,36",
       kCpcHead + "<CONFIG>\n<ENDCONFIG>\n1~8~15~0\n2~10000\n5~10001~10002\n"
                  "6~100.00~0\n3~10000\n",
       kSummaryHead + "100~0~15~8~22~2~2012~~~~~60\n101~0~16~8~22~2~2012~~~~\n" +
           kSystemRecord + "110~0\nDATA_END\n"},
      {"in a DATA block after a whole row",
       kHead + kFirstSample +
           "<TIMESTAMP: 20120222, 081600>\n<DATA: Symmetrix, 1, SYM1, System, 1>\n"
           "SYS,7000,3600\n",
       kDayCpc,
       kSummaryHead + "100~0~15~8~22~2~2012~~~~~60\n101~0~16~8~22~2~2012~~~~\n" +
           kSystemRecord + "110~0\nDATA_END\n"},
      {"in a METRIC block: the category keeps the metrics read so far; no "
       "timestamp, so no configuration record and no start time",
       "<VERSION: 5.2>\n<Symmetrix: SYM1>\n<TIME INTERVAL>\n60\n<END>\n"
       "<METRIC: Symmetrix,1,System Metrics,System>\n"
       "Symmetrix ID,string,Key,\nios per sec,longlong,ConvertToRate,\n",
       "<HEADER>~9~2~SYM1~60~0~13~2012~2~22~0~0\n"
       "<META>~10000~System~1~0\n10001~ios per sec\n<ENDMETA>\n",
       kSummaryHead + "100~0~0~0~22~2~2012~~~~~60\n101~0~0~0~22~2~2012~~~~\n" +
           kSystemRecord + "DATA_END\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WriteTtp(0, c.ttp);
    const ProgramRun run = Run({"-perf", summaryPath_});
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(ReadFileBytes(CpcPath()), WithCrLf(c.cpc));
    EXPECT_EQ(ReadFileBytes(summaryPath_), WithCrLf(c.summary));
  }
}

// A file where the archive expects a folder: the day has no file to read.
TEST_F(FaultTest, FileInPlaceOfAnArchiveFolder) {
  const struct {
    const char* what;
    std::string file;  // made a plain file, after the archive is removed
    std::string err;
  } cases[] = {
      // Nothing is found under a file, and the base itself is the archive.
      {"base folder", archive_, "Unable to find ttp archive directory \n"},
      // Any entry named like the host counts as its folder.
      {"host folder", archive_ + "/SYM1", ""},
      {"interval folder", interval_, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(archive_);
    WriteFileBytes(c.file, WithCrLf(kDay));
    const ProgramRun run = Run({"-perf", summaryPath_});
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.out, NoDataMessage());
    EXPECT_EQ(run.err, c.err);
    EXPECT_FALSE(FileExists(CpcPath()));
    EXPECT_FALSE(FileExists(summaryPath_));
  }
}

TEST_F(FaultTest, OutputPlacesThatCannotBeCreated) {
  const struct {
    const char* what;
    std::string dataDirectory;
    std::string summaryPath;
    std::string out;
    bool cpcWritten;
  } cases[] = {
      {"data directory missing", dataDir_ + "/missing", summaryPath_,
       std::string(kFailed) + "error opening cpc file.\n\n", false},
      {"data directory is a file", settingsFile_, summaryPath_,
       std::string(kFailed) + "error opening cpc file.\n\n", false},
      {"summary folder missing", dataDir_, dir_.Join("missing/summary.txt"),
       std::string(kFailed) + "error opening perf file: '" +
           dir_.Join("missing/summary.txt") + "'\n\n",
       true},
      {"summary path is a folder", dataDir_, workDir_,
       std::string(kFailed) + "error opening perf file: '" + workDir_ + "'\n\n", true},
  };
  WriteTtp(0, kDay);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(CpcPath());
    WriteSettings(c.dataDirectory, archive_);
    const ProgramRun run = Run({"-perf", c.summaryPath});
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.err, "");
    if (c.cpcWritten) {
      EXPECT_EQ(ReadFileBytes(CpcPath()), WithCrLf(kDayCpc));
    } else {
      EXPECT_FALSE(FileExists(CpcPath()));
    }
    EXPECT_FALSE(FileExists(summaryPath_));
  }
}

// Header texts longer than the agent's fields (system type 31, serial and
// model 63 characters) are kept whole, not cut, and reach the summary file
// as they are. A Clariion line, since its serial is never checked.
TEST_F(FaultTest, OverlongHeaderTextsAreWrittenWhole) {
  const std::string type = "Clariion System Type Of Forty-Five Characters";
  const std::string serial = std::string(70, 'S') + " <Clariion:";
  const std::string model(100, 'M');
  WriteTtp(0, "<VERSION: 5.2>\n<" + type + ": " + serial + ">\n"
              "<UCFG: System>\n1.Model = " + model + "\n2.x\n3.y\n<END>\n" +
              kFirstSample);
  const ProgramRun run = Run({"-perf", summaryPath_});
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(ReadFileBytes(summaryPath_),
            WithCrLf(kSummaryHead + "100~0~0~0~22~2~2012~~~~~0\n"
                                    "101~0~15~8~22~2~2012~~~~\n"
                                    "200~EMC " + type + "~5.2~" + serial + "~" + model +
                     "~~~NOLT Dovurud~9.2\nDATA_END\n"));
}

// A day of 100 front-end directors: both outputs are some kilobytes long.
std::string LargeDay() {
  std::string text =
      "<VERSION: 5.2>\n<Symmetrix: SYM1>\n<TIME INTERVAL>\n60\n<END>\n"
      "<METRIC: 5,1,4,Dir-SA>\ndirector id,string,Key\n"
      "ios per sec,longlong,ConvertToRate,\nreads per sec,longlong,ConvertToRate,\n"
      "writes per sec,longlong,ConvertToRate,\n<END>\n";
  for (const char* time : {"081500", "081600"}) {
    text += std::string("<TIMESTAMP: 20120222, ") + time +
            ">\n<DATA: Symmetrix, 1, SYM1, Dir-SA, 1>\n";
    for (int i = 0; i < 100; ++i) {
      text += "FA-" + std::to_string(i) + "," + (time[3] == '5' ? "1000,600,400\n"
                                                                 : "7000,3600,3400\n");
    }
    text += "<END>\n";
  }
  return text;
}

// Output cut off by a file-size limit: the run reports the write failure,
// never success. The limit (1024 bytes) leaves room for the messages.
TEST_F(FaultTest, FileSizeLimitIsAWriteFailure) {
  WriteTtp(0, LargeDay());

  // Interval CPC file: no summary file is begun after it.
  ProgramRun run = Run({"-perf", summaryPath_}, 1024);
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.out, std::string(kFailed) + "error writing cpc file.\n\n");
  EXPECT_EQ(run.err, "");
  EXPECT_FALSE(FileExists(summaryPath_));

  // Summary file, with interval output off.
  WriteSettings("", archive_);
  run = Run({"-perf", summaryPath_}, 1024);
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.out, std::string(kFailed) + "error writing perf file: '" +
                         summaryPath_ + "'\n\n");
  EXPECT_EQ(run.err, "RIRERiriv registry entry DataDirectory is not set\n");

  // Without the limit both files are written.
  WriteSettings(dataDir_, archive_);
  run = Run({"-perf", summaryPath_});
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_GT(ReadFileBytes(CpcPath()).size(), 1024u);
  EXPECT_GT(ReadFileBytes(summaryPath_).size(), 1024u);
}

TEST_F(FaultTest, FullDeviceAsSummaryPath) {
  if (!FileExists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
  WriteTtp(0, kDay);
  const ProgramRun run = Run({"-perf", "/dev/full"});
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.out,
            std::string(kFailed) + "error writing perf file: '/dev/full'\n\n");
  EXPECT_EQ(run.err, "");
  // The interval CPC file was complete before the summary began.
  EXPECT_EQ(ReadFileBytes(CpcPath()), WithCrLf(kDayCpc));
}

// An empty DataDirectory turns interval output off: no interval CPC file
// anywhere (the name would begin with a backslash, that is in the root
// folder), while the summary file is written as usual.
TEST_F(FaultTest, EmptyDataDirectoryCreatesNoIntervalFile) {
  const std::string inRoot = "/" + kCpcName;
  if (FileExists(inRoot)) GTEST_SKIP() << inRoot << " exists before the run";
  WriteSettings("", archive_);
  WriteTtp(0, kDay);
  const ProgramRun run = Run({"-perf", summaryPath_});
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "RIRERiriv registry entry DataDirectory is not set\n");
  EXPECT_EQ(ReadFileBytes(summaryPath_), WithCrLf(kDaySummary));
  EXPECT_FALSE(FileExists(inRoot));
  EXPECT_TRUE(fs::is_empty(workDir_));
  EXPECT_TRUE(fs::is_empty(dataDir_));
}

}  // namespace

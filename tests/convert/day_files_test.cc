// Which indices of the day the archive offers the passes: those whose names
// the day's folder holds when a pass starts, or every index when the folder
// cannot tell.
#include "convert/day_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "convert/work/work_pool.h"
#include "tests/test_support.h"

namespace convert {
namespace {

using testing_support::TempDir;
using testing_support::WriteFileBytes;

// The indices a pass would try, in order.
std::vector<int> Candidates(DayFileSource& files) {
  std::vector<int> indices;
  for (int index = files.NextCandidate(0); index < kTtpFilesPerDay;
       index = files.NextCandidate(index + 1)) {
    indices.push_back(index);
  }
  return indices;
}

class ArchiveDayFilesTest : public ::testing::Test {
 protected:
  ArchiveDayFilesTest() {
    request_.archiveDirectory = dir_.path() + "\\archive";
    request_.host = "000190101234";
    request_.date = "20120222";
  }
  // Writes a file of the day's folder.
  void Put(const std::string& name) {
    WriteFileBytes(dir_.Join("archive/000190101234/interval/" + name), "x");
  }
  TempDir dir_;
  ConversionRequest request_;
};

TEST_F(ArchiveDayFilesTest, OffersTheIndicesWhoseNamesTheFolderHolds) {
  Put("20120222_0.ttp");
  Put("20120222_5.TTP");     // letter case aside, as Windows matches names
  Put("20120222_9.ttp/x");   // a folder of that name: tried, and turned away
  Put("20120222_1439.ttp");
  Put("20120222_1440.ttp");  // past the day
  Put("20120222_07.ttp");    // not the name of index 7
  Put("20120223_3.ttp");     // another day
  Put("notes.txt");
  ArchiveDayFiles files(request_);
  EXPECT_EQ(Candidates(files), (std::vector<int>{0, 5, 9, 1439}));
  LineReader reader;
  EXPECT_TRUE(files.Open(0, reader));
  EXPECT_FALSE(files.Open(9, reader));

  // Each pass looks at the folder again.
  Put("20120222_700.ttp");
  EXPECT_EQ(Candidates(files), (std::vector<int>{0, 5, 9, 700, 1439}));
}

TEST_F(ArchiveDayFilesTest, EveryIndexWhenTheFolderCannotTell) {
  std::vector<int> every;
  for (int index = 0; index < kTtpFilesPerDay; ++index) every.push_back(index);
  // No folder to list.
  {
    ArchiveDayFiles files(request_);
    EXPECT_EQ(Candidates(files), every);
  }
  // A date that makes the names more than plain names in the folder: the
  // names alone decide what opens.
  Put("20120222_4.ttp");
  for (const char* date : {"20120222 extra", "20120222*", "2012:0222"}) {
    request_.date = date;
    ArchiveDayFiles files(request_);
    EXPECT_EQ(Candidates(files), every) << date;
  }
}

// All the lines of the file open in `reader`, then finished with.
std::string ReadAll(LineReader& reader) {
  std::string text;
  std::string_view line;
  while (reader.ReadLine(&line)) text.append(line);
  return text;
}

// With the files kept for the next pass (where the platform keeps them:
// the Windows build), a second pass reads each file again from its start,
// and a file whose bytes changed between the passes as it now is; files
// that were never finished with open as usual. Without keeping, the same.
TEST_F(ArchiveDayFilesTest, FilesKeptForTheNextPassAreReadAgainAsTheyNowAre) {
  const std::string folder = dir_.Join("archive/000190101234/interval/");
  for (int index = 0; index < 4; ++index) {
    WriteFileBytes(folder + "20120222_" + std::to_string(index) + ".ttp",
                   "file " + std::to_string(index) + "\nline two\n");
  }
  for (const bool keep : {false, true}) {
    SCOPED_TRACE(keep ? "kept" : "not kept");
    ArchiveDayFiles files(request_);
    if (keep) files.KeepFilesForNextPass();
    LineReader reader;
    EXPECT_EQ(Candidates(files), (std::vector<int>{0, 1, 2, 3}));
    for (int index = 0; index < 3; ++index) {  // 3 is not read this pass
      ASSERT_TRUE(files.Open(index, reader));
      std::string_view line;
      ASSERT_TRUE(reader.ReadLine(&line));  // read in part: 0 and 2
      if (index == 1) ReadAll(reader);       // and to its end
      files.Finished(index, reader);
    }
    WriteFileBytes(folder + "20120222_2.ttp", "file 2, rewritten\n");
    EXPECT_EQ(Candidates(files), (std::vector<int>{0, 1, 2, 3}));
    const std::string expected[] = {"file 0\nline two\n", "file 1\nline two\n",
                                    "file 2, rewritten\n", "file 3\nline two\n"};
    for (int index = 0; index < 4; ++index) {
      ASSERT_TRUE(files.Open(index, reader)) << index;
      EXPECT_EQ(ReadAll(reader), expected[index]) << index;
      reader.Close();
    }
  }
}

// Files opened early on the pool (where opening is slow: the Windows
// build), read as a pass reads them, one after another with the next
// opened ahead: every file the folder held is read whole and in order,
// whatever the depth and the threads; a file gone after the folder was
// listed is passed over; a pass that stops part way leaves no file open.
TEST_F(ArchiveDayFilesTest, FilesOpenedEarlyAreReadInOrderAndNoneIsLeftOpen) {
  const std::string folder = dir_.Join("archive/000190101234/interval/");
  const std::vector<int> held = {0, 1, 2, 5, 6, 7, 9, 10, 11, 12, 13, 14, 20, 1439};
  for (const int index : held) {
    WriteFileBytes(folder + "20120222_" + std::to_string(index) + ".ttp",
                   "file " + std::to_string(index) + "\n" +
                       std::string(static_cast<std::size_t>(index) * 997 % 300000, 'x') + "\n");
  }
  for (const int threads : {1, 3, 7}) {
    for (const std::size_t depth : {std::size_t{1}, std::size_t{4}}) {
      for (const int stopAfter : {3, 100}) {
        SCOPED_TRACE(testing::Message() << threads << " threads, depth " << depth
                                        << ", stop after " << stopAfter);
        WorkPool pool(threads);
        ArchiveDayFiles files(request_);
        files.OpenFilesEarly(&pool, depth);
        LineReader reader;
        reader.SetReadAhead(&pool);
        std::vector<int> read;
        int index = files.NextCandidate(0);
        // Listed, then gone before its opening.
        std::filesystem::remove(std::filesystem::path(folder + "20120222_6.ttp"));
        while (index < kTtpFilesPerDay && static_cast<int>(read.size()) < stopAfter) {
          const int next = files.NextCandidate(index + 1);
          if (files.Open(index, reader)) {
            if (next < kTtpFilesPerDay) files.OpenAhead(next, reader);
            const std::string text = ReadAll(reader);
            EXPECT_EQ(text.substr(0, text.find('\n')), "file " + std::to_string(index));
            EXPECT_EQ(text.size(), std::to_string(index).size() + 7 +
                                       static_cast<std::size_t>(index) * 997 % 300000);
            read.push_back(index);
            files.Finished(index, reader);
          }
          index = next;
        }
        files.OpenFilesEarly(nullptr, 0);
        std::vector<int> expected;
        for (const int h : held) {
          if (h != 6) expected.push_back(h);
        }
        if (stopAfter < static_cast<int>(expected.size())) expected.resize(stopAfter);
        EXPECT_EQ(read, expected);
        WriteFileBytes(folder + "20120222_6.ttp", "file 6\n\n");
      }
    }
  }
}

}  // namespace
}  // namespace convert

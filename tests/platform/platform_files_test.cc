// The file half of the platform layer, as both platforms must answer it.
// Paths are spelled as the program spells them, with backslashes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "tests/test_support.h"

namespace platform {
namespace {

using testing_support::ReadFileBytes;
using testing_support::TempDir;
using testing_support::WriteFileBytes;

class PlatformFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteFileBytes(dir_.Join("archive/HOST1/interval/20120222_0.ttp"), "x");
    WriteFileBytes(dir_.Join("archive/plainfile"), "a\r\nb\n\x1a" "c");
  }
  // `relative` with backslashes, below the temporary folder.
  std::string At(const std::string& relative) const {
    return dir_.path() + "\\" + relative;
  }
  TempDir dir_;
};

TEST_F(PlatformFilesTest, EntryExistsAnswersForExactlyTheNamedEntry) {
  const struct {
    std::string path;
    bool exists;
  } cases[] = {
      {At("archive"), true},
      {At("archive\\HOST1"), true},
      {At("archive\\HOST1\\interval\\20120222_0.ttp"), true},
      {At("archive\\plainfile"), true},  // a file counts like a folder
      {At("archive\\HOST2"), false},
      {At("archive\\HOST1\\missing\\x"), false},
      {At("archive\\HOST1\\"), false},  // a trailing separator names no entry
      {At("archive\\plainfile\\"), false},
      {At("archive\\HOST1/"), false},
      {"", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(EntryExists(c.path), c.exists) << c.path;
  }
}

TEST_F(PlatformFilesTest, ListFolderNamesEachEntryOnce) {
  WriteFileBytes(dir_.Join("archive/HOST1/interval/20120222_5.TTP"), "y");
  WriteFileBytes(dir_.Join("archive/HOST1/interval/sub/inner"), "z");
  std::vector<std::string> names = {"stale"};
  ASSERT_TRUE(ListFolder(At("archive\\HOST1\\interval"), &names));
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"20120222_0.ttp", "20120222_5.TTP", "sub"}));
  // What cannot be listed leaves no names behind.
  for (const std::string& path :
       {At("archive\\HOST2"), At("archive\\plainfile"), At("archive\\HOST*"),
        std::string()}) {
    names = {"stale"};
    EXPECT_FALSE(ListFolder(path, &names)) << path;
    EXPECT_TRUE(names.empty()) << path;
  }
}

TEST_F(PlatformFilesTest, OpenForReadingGivesTheBytesUntranslated) {
  FilePtr file = OpenForReading(At("archive\\plainfile"));
  ASSERT_TRUE(file);
  char buffer[32];
  const std::size_t count = std::fread(buffer, 1, sizeof buffer, file.get());
  EXPECT_EQ(std::string(buffer, count), "a\r\nb\n\x1a" "c");
}

TEST_F(PlatformFilesTest, OpenForReadingRefusesFoldersAndMissingFiles) {
  for (const std::string& path :
       {At("archive"), At("archive\\HOST1\\interval"), At("archive\\none.ttp"),
        std::string()}) {
    EXPECT_FALSE(OpenForReading(path)) << path;
  }
}

// A file read once and kept open is put back at its start while its path
// still names it, rewritten or not; once the path names another file or
// none, it is not.
TEST_F(PlatformFilesTest, RewindIfStillAtTellsWhetherThePathStillNamesTheFile) {
  const std::string path = At("archive\\HOST1\\interval\\20120222_0.ttp");
  WriteFileBytes(NativePath(path), "first bytes");
  FilePtr file = OpenForReading(path);
  ASSERT_TRUE(file);
  char buffer[32];
  ASSERT_EQ(std::fread(buffer, 1, sizeof buffer, file.get()), 11u);
  ASSERT_TRUE(std::feof(file.get()));
  ASSERT_TRUE(RewindIfStillAt(file.get(), path));
  EXPECT_FALSE(std::feof(file.get()));
  const std::size_t again = std::fread(buffer, 1, sizeof buffer, file.get());
  EXPECT_EQ(std::string(buffer, again), "first bytes");

  EXPECT_FALSE(RewindIfStillAt(file.get(), At("archive\\plainfile")));
  EXPECT_FALSE(RewindIfStillAt(file.get(), At("archive\\none.ttp")));
  EXPECT_FALSE(RewindIfStillAt(file.get(), At("archive")));
  EXPECT_FALSE(RewindIfStillAt(nullptr, path));
  file.reset();

  // Rewritten in place: still the file, read again as it now is.
  file = OpenForReading(path);
  ASSERT_TRUE(file);
  ASSERT_EQ(std::fread(buffer, 1, sizeof buffer, file.get()), 11u);
  WriteFileBytes(NativePath(path), "other, longer bytes");
  ASSERT_TRUE(RewindIfStillAt(file.get(), path));
  const std::size_t rewritten = std::fread(buffer, 1, sizeof buffer, file.get());
  EXPECT_EQ(std::string(buffer, rewritten), "other, longer bytes");
#ifndef _WIN32
  // Taken away, or replaced by a new file: no longer the file.
  // (Windows lets no one take away a file that is open for reading here.)
  std::filesystem::remove(NativePath(path));
  EXPECT_FALSE(RewindIfStillAt(file.get(), path));
  WriteFileBytes(NativePath(path), "other, longer bytes");  // same bytes, new file
  EXPECT_FALSE(RewindIfStillAt(file.get(), path));
#endif
}

// Keeping files open between the passes is Windows', and bounded by what
// its runtime allows.
TEST(PlatformKeptFilesTest, OnlyWindowsKeepsFilesForASecondReading) {
#ifdef _WIN32
  EXPECT_GE(FilesWorthKeepingOpen(), 1u);
#else
  EXPECT_EQ(FilesWorthKeepingOpen(), 0u);
#endif
}

TEST_F(PlatformFilesTest, CreateForWritingStoresBytesUntranslated) {
  const std::string path = At("archive\\out.cpc");
  FilePtr file = CreateForWriting(path);
  ASSERT_TRUE(file);
  const std::string bytes = "one\ntwo\r\n\x1a" "end";
  ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), file.get()),
            bytes.size());
  EXPECT_TRUE(CloseFile(std::move(file)));
  EXPECT_EQ(ReadFileBytes(NativePath(path)), bytes);

  // Created again: the old content is gone.
  file = CreateForWriting(path);
  ASSERT_TRUE(file);
  EXPECT_TRUE(CloseFile(std::move(file)));
  EXPECT_EQ(ReadFileBytes(NativePath(path)), "");
}

TEST_F(PlatformFilesTest, CreateForWritingFailsWhereNoFileCanBe) {
  EXPECT_FALSE(CreateForWriting(At("no_such_folder\\out.cpc")));
  EXPECT_FALSE(CreateForWriting(At("archive")));  // a folder
  EXPECT_FALSE(CloseFile(nullptr));
}

TEST(PlatformPathTest, NativePathSpelling) {
#ifdef _WIN32
  // Windows takes the program's spelling as it is.
  EXPECT_EQ(NativePath("C:\\perf\\HOST\\interval"), "C:\\perf\\HOST\\interval");
  EXPECT_EQ(NativePath("D:/a\\b"), "D:/a\\b");
#else
  EXPECT_EQ(NativePath("C:\\perf\\HOST\\interval"), "C:/perf/HOST/interval");
  EXPECT_EQ(NativePath("/srv\\a/b\\"), "/srv/a/b/");
#endif
  EXPECT_EQ(NativePath(""), "");
}

}  // namespace
}  // namespace platform

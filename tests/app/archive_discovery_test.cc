/*
 * Runs FindTtpArchiveDirectory against real folders, built in temporary directories that each test
 * fills for itself. Find makes the call and gathers its three outcomes: the return value, the
 * archive path and the text printed to stdout. On a hit the archive is the folder that holds the
 * host's entry, not the entry itself. Expected paths join their parts with backslashes on every
 * platform, while the folders are created with forward slashes.
 */
#include "app/archive_discovery.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/test_support.h"

namespace app {
namespace {

namespace fs = std::filesystem;
using testing_support::TempDir;

class ArchiveDiscoveryTest : public ::testing::Test {
 protected:
  // Makes the folder `relative` under the temporary folder.
  void MakeFolder(const std::string& relative) {
    // Parents are made too, so "Symmetrix/SYM1" needs only one call.
    fs::create_directories(dir_.Join(relative));
  }

  struct Found {
    bool result;
    std::string archive;
    std::string printed;
  };

  Found Find(const std::string& baseList, const std::string& host,
             bool verbose = true) {
    // The archive starts as a marker, so a failed search that leaves it alone can be told from one
    // that clears it.
    Found found{false, "(untouched)", ""};
    ::testing::internal::CaptureStdout();
    found.result = FindTtpArchiveDirectory(baseList, &found.archive, host, verbose);
    found.printed = ::testing::internal::GetCapturedStdout();
    return found;
  }

  TempDir dir_;
  // Initialised from dir_, so it must stay declared after it.
  const std::string base_ = dir_.path();
};

TEST_F(ArchiveDiscoveryTest, ProbesTheThreeLayoutsInOrder) {
  const struct {
    const char* what;
    std::vector<std::string> folders;
    bool result;
    std::string archiveSuffix;  // after the base folder
    int probes;                 // "checking" lines printed
  } cases[] = {
      {"directly under the base", {"SYM1"}, true, "", 1},
      {"under Symmetrix", {"Symmetrix/SYM1"}, true, "\\Symmetrix", 2},
      {"under Clariion", {"Clariion/SYM1"}, true, "\\Clariion", 3},
      {"direct wins over Symmetrix", {"SYM1", "Symmetrix/SYM1"}, true, "", 1},
      {"Symmetrix wins over Clariion", {"Clariion/SYM1", "Symmetrix/SYM1"}, true,
       "\\Symmetrix", 2},
      {"nowhere", {"SYM2", "Symmetrix/SYM2", "Other/SYM1"}, false, "", 3},
  };
  for (const auto& c : cases) {
    // A fresh folder for each case: a SYM1 left directly under a shared base would win in the
    // cases that follow.
    TempDir dir;
    for (const std::string& folder : c.folders) {
      fs::create_directories(dir.Join(folder));
    }
    const Found found = Find(dir.path(), "SYM1");
    // In the order of the search, which stops at its first hit: a case with probes = 2 expects the
    // first two lines only. The space before each newline is part of the text.
    const std::string probes[] = {"checking " + dir.path() + "\\SYM1 \n",
                                  "checking " + dir.path() + "\\Symmetrix\\SYM1 \n",
                                  "checking " + dir.path() + "\\Clariion\\SYM1 \n"};
    std::string expectedPrinted;
    for (int i = 0; i < c.probes; ++i) expectedPrinted += probes[i];
    EXPECT_EQ(found.result, c.result) << c.what;
    EXPECT_EQ(found.archive,
              c.result ? dir.path() + c.archiveSuffix : "(untouched)")
        << c.what;
    EXPECT_EQ(found.printed, expectedPrinted) << c.what;
  }
}

TEST_F(ArchiveDiscoveryTest, QuietWithoutVerbose) {
  // The third layout, so a verbose search would have printed three lines before this hit.
  MakeFolder("Clariion/SYM1");
  const Found found = Find(base_, "SYM1", /*verbose=*/false);
  EXPECT_TRUE(found.result);
  EXPECT_EQ(found.printed, "");
}

TEST_F(ArchiveDiscoveryTest, AnyEntryCountsOnlyAtItsExactPath) {
  // A plain file named like the host is a hit.
  testing_support::WriteFileBytes(dir_.Join("SYM1"), "not a folder");
  EXPECT_EQ(Find(base_, "SYM1").archive, base_);
  // A path ending in a separator names no entry, even though the folder
  // it leads to exists.
  MakeFolder("SYM2");
  EXPECT_FALSE(Find(base_, "SYM2\\").result);
  // With an empty host the probed path ends in the separator after the base, so the same rule
  // applies.
  EXPECT_FALSE(Find(base_, "").result);
#if defined(_WIN32)
  // The Windows file search ignores letter case.
  EXPECT_TRUE(Find(base_, "sym2").result);
#else
  // POSIX names are compared exactly.
  EXPECT_FALSE(Find(base_, "sym2").result);
#endif
}

TEST_F(ArchiveDiscoveryTest, WindowsSpelledBaseIsKeptAsGiven) {
  MakeFolder("Symmetrix/SYM1");
  // On POSIX this spelling names no folder as it stands, yet the search must reach the real one
  // and return the base with its backslashes kept.
  std::string windowsBase = base_;
  for (char& c : windowsBase) {
    if (c == '/') c = '\\';
  }
  const Found found = Find(windowsBase, "SYM1");
  EXPECT_TRUE(found.result);
  EXPECT_EQ(found.archive, windowsBase + "\\Symmetrix");
}

TEST_F(ArchiveDiscoveryTest, OnlyTheFirstNonEmptyElementOfAListIsSearched) {
  TempDir other;
  fs::create_directories(other.Join("SYM1"));
  const std::string otherBase = other.path();

  // Leading commas are passed over.
  EXPECT_EQ(Find("," + otherBase, "SYM1").archive, otherBase);
  EXPECT_EQ(Find(",," + otherBase + ",", "SYM1").archive, otherBase);
  // The host folder under the second element is not found.
  const Found second = Find(base_ + "," + otherBase, "SYM1");
  EXPECT_FALSE(second.result);
  // The second base is not even probed, although its SYM1 would have been a hit.
  EXPECT_EQ(second.printed.find(otherBase), std::string::npos);
  EXPECT_EQ(second.archive, "(untouched)");
  // Only commas: nothing to search, nothing probed.
  const Found commas = Find(",,,", "SYM1");
  EXPECT_FALSE(commas.result);
  EXPECT_EQ(commas.printed, "");
  EXPECT_EQ(commas.archive, "(untouched)");
}

}  // namespace
}  // namespace app

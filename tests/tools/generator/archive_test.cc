/*
 * Runs the archive writer from options to files on disk and looks at which files exist afterwards,
 * not at their contents. The first test goes through the command-line parser, the second fills
 * Options directly and blocks a path to see where writing stops and what the result reports.
 */
#include "tools/generator/archive.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "tests/test_support.h"
#include "tools/generator/options.h"

namespace ttp_generator {
namespace {

using testing_support::TempDir;

TEST(TtpGenerateTest, WritesExactlyTheRequestedFiles) {
  const struct {
    std::vector<std::string> args;
    std::set<std::string> names;
  } cases[] = {
      {{}, {"20120222_0.ttp", "20120222_1.ttp", "20120222_2.ttp", "20120222_3.ttp"}},
      {{"--files", "3", "--first-index", "10", "--index-step", "5"},
       {"20120222_10.ttp", "20120222_15.ttp", "20120222_20.ttp"}},
      {{"--indices", "700,5,1438", "--timestamps", "2", "--date", "20121105"},
       {"20121105_5.ttp", "20121105_700.ttp", "20121105_1438.ttp"}},
  };
  // Case arguments are added to a common set, so the empty case shows the default of four files.
  // With first index 10 and step 5, three files get 10, 15 and 20.
  for (const auto& c : cases) {
    TempDir dir;
    std::vector<std::string> args = {"--out", dir.path(), "--host", "HOSTX",
                                     "--devices", "4", "--disks", "1"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const ParseOutcome parsed = ParseOptions(args);
    ASSERT_EQ(parsed.action, ParseOutcome::Action::kGenerate) << parsed.error;
    ASSERT_TRUE(GenerateArchive(parsed.options).ok);

    std::set<std::string> names;
    for (const auto& entry :
         std::filesystem::directory_iterator(dir.Join("HOSTX/interval"))) {
      names.insert(entry.path().filename().string());
    }
    // Comparing whole sets also catches surplus files; the order of writing is not checked.
    EXPECT_EQ(names, c.names);
  }
}

TEST(TtpGenerateTest, StopsAtTheFirstFolderOrFileThatCannotBeCreated) {
  TempDir dir;
  Options o;
  o.devices = 4;
  o.disks = 1;
  o.indices = {0, 1, 2};

  // The output folder is a plain file.
  o.outDir = dir.Join("plain");
  // A plain file at this path keeps folders from being created below it.
  testing_support::WriteFileBytes(o.outDir, "x");
  GenerateResult result = GenerateArchive(o);
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.files, 0);
  EXPECT_EQ(result.error.rfind("cannot create ", 0), 0u) << result.error;

  // File 1's name is taken by a folder: file 0 is written and stays.
  o.outDir = dir.Join("out");
  // Also creates the parent folders, so file 0 has a place to go and the first obstacle is file 1.
  std::filesystem::create_directories(FilePath(o, 1));
  result = GenerateArchive(o);
  EXPECT_FALSE(result.ok);
  // Counts the files finished before the failure, here file 0 alone.
  EXPECT_EQ(result.files, 1);
  EXPECT_EQ(result.error, "cannot create " + FilePath(o, 1).string());
  EXPECT_TRUE(testing_support::FileExists(FilePath(o, 0).string()));
  EXPECT_FALSE(testing_support::FileExists(FilePath(o, 2).string()));
}

}  // namespace
}  // namespace ttp_generator

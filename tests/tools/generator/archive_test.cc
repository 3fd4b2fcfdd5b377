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
    EXPECT_EQ(names, c.names);
  }
}

}  // namespace
}  // namespace ttp_generator

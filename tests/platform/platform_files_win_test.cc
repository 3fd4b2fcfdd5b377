// What the Windows file search adds to the existence test: the names are
// matched as the search matches them, without letter case and with
// wildcards.
#include <gtest/gtest.h>

#include <string>

#include "platform/platform.h"
#include "tests/test_support.h"

namespace platform {
namespace {

TEST(PlatformFilesWinTest, EntryExistsMatchesAsTheFileSearch) {
  testing_support::TempDir dir;
  testing_support::WriteFileBytes(dir.Join("Symmetrix/HOST1/interval/x"), "");
  const std::string base = dir.path() + "\\";
  const struct {
    std::string relative;
    bool exists;
  } cases[] = {
      {"symmetrix\\host1", true},
      {"SYMMETRIX\\Host1\\INTERVAL", true},
      {"Symmetrix\\HOST?", true},
      {"Symmetrix\\*", true},
      {"Symmetrix\\HOST2*", false},
      {"Clariion\\*", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(EntryExists(base + c.relative), c.exists) << c.relative;
  }
}

}  // namespace
}  // namespace platform

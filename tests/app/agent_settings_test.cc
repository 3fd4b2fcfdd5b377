// The settings come from the POSIX settings file here; Windows reads the
// registry.
#if !defined(_WIN32)

#include "app/agent_settings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "tests/test_support.h"

namespace app {
namespace {

constexpr const char* kVariable = "VELM_CONVERT_TTP_REGISTRY";

// Points the settings store at a file of the test's own, and puts the
// variable back as it was afterwards.
class AgentSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const char* old = std::getenv(kVariable)) saved_ = old;
    ::setenv(kVariable, settingsFile_.c_str(), 1);
  }
  void TearDown() override {
    if (saved_) {
      ::setenv(kVariable, saved_->c_str(), 1);
    } else {
      ::unsetenv(kVariable);
    }
  }
  void WriteSettings(const std::string& valueLines) {
    testing_support::WriteFileBytes(
        settingsFile_,
        "Windows Registry Editor Version 5.00\r\n\r\n"
        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quorvex\\RIREririv]\r\n" +
            valueLines);
  }

  testing_support::TempDir dir_;
  std::string settingsFile_ = dir_.Join("settings.reg");
  std::optional<std::string> saved_;
};

TEST_F(AgentSettingsTest, ReadsValuesFromTheSettingsFile) {
  WriteSettings(
      "\"DataDirectory\"=\"D:\\\\agent\\\\data\"\r\n"
      "\"EMCDataDirectory\"=\"\"\r\n");
  const CRegistry registry;
  std::string value = "previous";
  EXPECT_TRUE(registry.ReadAgentSetting("DataDirectory", &value));
  EXPECT_EQ(value, "D:\\agent\\data");
  // Present but empty: a successful read of an empty text.
  EXPECT_TRUE(registry.ReadAgentSetting("EMCDataDirectory", &value));
  EXPECT_EQ(value, "");
}

TEST_F(AgentSettingsTest, FailedReadLeavesTheDestinationUntouched) {
  const CRegistry registry;
  std::string value = "previous";
  // No settings file at all.
  EXPECT_FALSE(registry.ReadAgentSetting("DataDirectory", &value));
  EXPECT_EQ(value, "previous");

  WriteSettings("\"DataDirectory\"=\"" + std::string(1024, 'x') + "\"\r\n");
  EXPECT_FALSE(registry.ReadAgentSetting("DataDirectory", &value));
  EXPECT_FALSE(registry.ReadAgentSetting("EMCDataDirectory", &value));
  EXPECT_EQ(value, "previous");

  // A folder in place of the file is no settings file.
  ::setenv(kVariable, dir_.path().c_str(), 1);
  EXPECT_FALSE(registry.ReadAgentSetting("DataDirectory", &value));
  EXPECT_EQ(value, "previous");
}

TEST_F(AgentSettingsTest, EachReadSeesTheFileAsItIsNow) {
  const CRegistry registry;
  std::string value;
  WriteSettings("\"DataDirectory\"=\"first\"\r\n");
  ASSERT_TRUE(registry.ReadAgentSetting("DataDirectory", &value));
  EXPECT_EQ(value, "first");
  WriteSettings("\"DataDirectory\"=\"second\"\r\n");
  ASSERT_TRUE(registry.ReadAgentSetting("DataDirectory", &value));
  EXPECT_EQ(value, "second");
}

}  // namespace
}  // namespace app

#endif  // !defined(_WIN32)

// The registry side of the settings store. HKEY_LOCAL_MACHINE is redirected
// to a scratch key under HKEY_CURRENT_USER for the length of each test, so
// the tests need no rights and leave the machine's settings alone.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace platform {
namespace {

constexpr const char* kAgentKey = "SOFTWARE\\Quorvex\\RIREririv";

class SettingsStoreWinTest : public ::testing::Test {
 protected:
  void SetUp() override {
    scratchName_ = "Software\\velm_settings_test_" +
                   std::to_string(std::random_device{}());
    ASSERT_EQ(::RegCreateKeyExA(HKEY_CURRENT_USER, scratchName_.c_str(), 0,
                                nullptr, 0, KEY_ALL_ACCESS, nullptr, &scratch_,
                                nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(::RegOverridePredefKey(HKEY_LOCAL_MACHINE, scratch_),
              ERROR_SUCCESS);
  }

  void TearDown() override {
    ::RegOverridePredefKey(HKEY_LOCAL_MACHINE, nullptr);
    for (HKEY key : openKeys_) ::RegCloseKey(key);
    if (scratch_ != nullptr) {
      ::RegCloseKey(scratch_);
      ::RegDeleteTreeA(HKEY_CURRENT_USER, scratchName_.c_str());
    }
  }

  // Creates the agent's key below the redirected root.
  HKEY CreateAgentKey() {
    HKEY key = nullptr;
    EXPECT_EQ(::RegCreateKeyExA(scratch_, kAgentKey, 0, nullptr, 0,
                                KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    openKeys_.push_back(key);
    return key;
  }

  static void SetValue(HKEY key, const char* name, DWORD type,
                       std::string_view data) {
    ASSERT_EQ(::RegSetValueExA(key, name, 0, type,
                               reinterpret_cast<const BYTE*>(data.data()),
                               static_cast<DWORD>(data.size())),
              ERROR_SUCCESS)
        << name;
  }

  // The store's answer; "<untouched>" stands for a false result that left
  // the caller's text alone.
  static std::string Read(const char* name) {
    std::string text = "<untouched>";
    const bool read = ReadSettingValue(name, &text);
    EXPECT_EQ(read, text != "<untouched>") << name;
    return text;
  }

  std::string scratchName_;
  HKEY scratch_ = nullptr;
  std::vector<HKEY> openKeys_;
};

TEST_F(SettingsStoreWinTest, MissingKeyFailsEveryRead) {
  EXPECT_EQ(Read("DataDirectory"), "<untouched>");
  EXPECT_EQ(Read("EMCDataDirectory"), "<untouched>");
}

TEST_F(SettingsStoreWinTest, ValuesAsTheQueryReturnsThem) {
  HKEY key = CreateAgentKey();
  const std::string longest(kSettingDataLimit - 1, 'p');  // + zero: 1024 bytes
  const std::string fullBinary(kSettingDataLimit, 'b');
  const struct {
    const char* name;
    DWORD type;
    std::string data;  // as stored, terminator included for strings
    std::string expected;
  } cases[] = {
      {"DataDirectory", REG_SZ, std::string("D:\\perf\\data", 13), "D:\\perf\\data"},
      {"Empty", REG_SZ, std::string(1, '\0'), ""},
      {"Expandable", REG_EXPAND_SZ, std::string("%SystemRoot%\\ttp", 17),
       "%SystemRoot%\\ttp"},
      {"List", REG_SZ, std::string("D:\\a,E:\\b", 10), "D:\\a,E:\\b"},
      {"Longest", REG_SZ, longest + '\0', longest},
      {"TooLong", REG_SZ, longest + "pp" + '\0', "<untouched>"},
      // The type is not looked at: any data are text up to the first zero
      // byte, or whole when they hold none.
      {"StopsAtZero", REG_BINARY, std::string("ab\0cd", 5), "ab"},
      {"NoZero", REG_BINARY, "abcdefghij", "abcdefghij"},
      {"NoZeroFull", REG_BINARY, fullBinary, fullBinary},
      {"NoZeroTooLong", REG_BINARY, fullBinary + "b", "<untouched>"},
      {"Number", REG_DWORD, std::string("abc\0", 4), "abc"},
  };
  for (const auto& c : cases) SetValue(key, c.name, c.type, c.data);
  for (const auto& c : cases) EXPECT_EQ(Read(c.name), c.expected) << c.name;
  EXPECT_EQ(Read("Absent"), "<untouched>");
}

}  // namespace
}  // namespace platform

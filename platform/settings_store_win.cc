// Windows side of the platform layer: the agent's settings, read from the
// registry of the local machine.
#include <windows.h>

#include <algorithm>

#include "platform/platform.h"

namespace platform {

namespace {

constexpr const char* kAgentKey = kAgentSettingsSubkey.data();

}  // namespace

bool ReadSettingValue(std::string_view valueName, std::string* text) {
  HKEY key = nullptr;
  if (::RegOpenKeyExA(HKEY_LOCAL_MACHINE, kAgentKey, 0, KEY_READ, &key) !=
      ERROR_SUCCESS) {
    return false;
  }
  const std::string name(valueName);
  BYTE data[kSettingDataLimit];
  DWORD size = sizeof data;
  DWORD type = 0;  // whatever the type, the data are read as text
  const LONG status =
      ::RegQueryValueExA(key, name.c_str(), nullptr, &type, data, &size);
  ::RegCloseKey(key);
  // Data over the limit are refused by the query itself (ERROR_MORE_DATA).
  if (status != ERROR_SUCCESS) return false;

  // The text ends at the first zero byte; data without one are taken whole.
  const char* begin = reinterpret_cast<const char*>(data);
  const char* end = begin + std::min<DWORD>(size, sizeof data);
  text->assign(begin, std::find(begin, end, '\0'));
  return true;
}

}  // namespace platform

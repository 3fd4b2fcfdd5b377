// Reading the agent's settings: the string values of the agent's key
// HKEY_LOCAL_MACHINE\SOFTWARE\Quorvex\RIREririv.
#ifndef VELM_APP_AGENT_SETTINGS_H_
#define VELM_APP_AGENT_SETTINGS_H_

#include <string>
#include <string_view>

namespace app {

// Reads values of the agent's settings key. It holds nothing: every read
// goes to the settings store afresh (the registry on Windows, the settings
// file on POSIX, see platform::ReadSettingValue), so one object may be kept
// for the whole run and used for any number of reads.
class CRegistry {
 public:
  virtual ~CRegistry() = default;

  // Reads the value `valueName` of the agent's key, taken as text up to its
  // first zero byte whatever its stored type (an expandable string comes
  // back literally, %VAR% unexpanded).
  // Returns true when the value was read, with its text copied into
  // *destination (replacing what it held; it may be empty when the value
  // is an empty string). Returns false when the key or the value is absent,
  // cannot be read, or its data exceed 1024 bytes; *destination is then
  // untouched. Nothing is printed. The length of the text is not limited
  // here; the caller checks it (value_limits.h).
  // `destination` must not be null.
  bool ReadAgentSetting(std::string_view valueName,
                        std::string* destination) const;
};

}  // namespace app

#endif  // VELM_APP_AGENT_SETTINGS_H_

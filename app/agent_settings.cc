#include "app/agent_settings.h"

#include <utility>

#include "platform/platform.h"

namespace app {

bool CRegistry::ReadAgentSetting(std::string_view valueName,
                                std::string* destination) const {
  // Read into a local first so that a failed read leaves the caller's text
  // exactly as it was.
  std::string text;
  if (!platform::ReadSettingValue(valueName, &text)) return false;
  *destination = std::move(text);
  return true;
}

}  // namespace app

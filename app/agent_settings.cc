#include "app/agent_settings.h"

#include <utility>

#include "platform/platform.h"

namespace app {

int CRegistry::ReadAgentSetting(std::string_view valueName,
                                std::string* destination) const {
  // Read into a local first so that a failed read leaves the caller's text
  // exactly as it was.
  std::string text;
  if (!platform::ReadSettingValue(valueName, &text)) return 0;
  *destination = std::move(text);
  return 1;
}

}  // namespace app

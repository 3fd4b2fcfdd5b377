// POSIX lines of the usage text: the settings file and the installed
// manual page.
#include "platform/platform.h"

namespace platform {

std::string SettingsSourceNote() {
  return "  the registry export file named by VELM_CONVERT_TTP_REGISTRY, else\n"
         "  /etc/velm_convert_ttp/settings.reg, key\n"
         "  " + std::string(kAgentSettingsKeyPath) + ".\n";
}

std::string_view ManualNote() { return "Manual: man velm_convert_ttp\n"; }

}  // namespace platform

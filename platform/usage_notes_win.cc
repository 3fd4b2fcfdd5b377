// Windows lines of the usage text: the registry key and the README that
// the ZIP package holds beside the program's folder (Windows has no reader
// of manual pages; the package holds this usage text as usage.txt too).
#include "platform/platform.h"

namespace platform {

std::string SettingsSourceNote() {
  return "  the registry key " + std::string(kAgentSettingsKeyPath) +
         "\n"
         "  (share\\doc\\velm_convert_ttp\\settings.reg is an example to merge).\n";
}

std::string_view ManualNote() {
  return "Manual: share\\doc\\velm_convert_ttp\\README.md of the package.\n";
}

}  // namespace platform

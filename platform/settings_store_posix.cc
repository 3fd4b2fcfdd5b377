// TEMPORARY skeleton, replaced by the settings file reader.
#include "platform/platform.h"

namespace platform {

bool ReadSettingValue(std::string_view, std::string*) { return false; }

}  // namespace platform

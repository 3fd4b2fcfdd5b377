#include "app/options.h"

#include <string_view>

#include "convert/ttp/number_scan.h"

namespace app {

void ParseCommandLine(char** argv, std::string& host, std::string& date,
                      std::string& summaryPath, int& topCount, bool& verbose,
                      bool* check) {
  if (argv == nullptr || argv[0] == nullptr) return;
  for (char** arg = argv + 1; *arg != nullptr; ++arg) {
    const std::string_view text(*arg);
    std::string* textValue = nullptr;
    bool isTop = false;
    // The order of these tests decides an argument that holds several
    // option texts: -top-verb is -top, -date-host is -date.
    if (text.find("-date") != std::string_view::npos) {
      textValue = &date;
    } else if (text.find("-host") != std::string_view::npos) {
      textValue = &host;
    } else if (text.find("-perf") != std::string_view::npos) {
      textValue = &summaryPath;
    } else if (text.find("-top") != std::string_view::npos) {
      isTop = true;
    } else if (text.find("-verb") != std::string_view::npos) {
      verbose = true;
      continue;
    } else {
      if (check != nullptr && text == "--check") *check = true;
      continue;
    }
    // A value option as the last argument: nothing to take, and nothing
    // left to scan.
    if (arg[1] == nullptr) return;
    ++arg;
    if (isTop) {
      topCount = convert::AtoiValue(*arg);
    } else {
      textValue->assign(*arg);
    }
  }
}

}  // namespace app

/*
 * Decides from the argument vector whether a run prints text or converts, and assembles the texts
 * for the first case. The usage text alternates the fixed parts below with two notes obtained from
 * the platform layer, so the parts have to fit together where they meet. The version text is built
 * on the version line, which keeps the two outputs identical in their first line.
 */
#include "app/help.h"

#include <string_view>

#include "platform/platform.h"

// The release packages' version, from the project() call of CMakeLists.txt.
#ifndef VELM_PACKAGE_VERSION
#error "VELM_PACKAGE_VERSION must be defined by the build"
#endif

namespace app {
namespace {

// Version line parts, joined as "%s-%s:%s".
constexpr std::string_view kVersion = "V10.0";
constexpr std::string_view kRevision = "001";
constexpr std::string_view kBuildDate = "Feb 22 2012";

// The last sentence stops at "from": the settings note that UsageText appends next completes it.
constexpr std::string_view kUsageHead =
    "Usage: velm_convert_ttp -host <system id> -date <YYYYMMDD>\n"
    "                        [-perf <summary file>] [-top <n>] [-verb]\n"
    "       velm_convert_ttp --check -host <system id> -date <YYYYMMDD> [-verb]\n"
    "       velm_convert_ttp --help | -? | /?\n"
    "       velm_convert_ttp --version\n"
    "\n"
    "Converts one day of a storage system's TTP performance archive into\n"
    "the agent's interval CPC file and, with -perf, a summary file.\n"
    "\n"
    "Options (found anywhere inside an argument, so --perf works too):\n"
    "  -host <system id>  the system's archive folder; part of both output names\n"
    "  -date <YYYYMMDD>   the day to convert\n"
    "  -perf <path>       write the summary file there; none without it\n"
    "  -top <n>           instances per ranked summary record (default 10)\n"
    "  -verb              print the version, the parameters and each folder probed\n"
    "  --check            read the day as a conversion would and report what is\n"
    "                     wrong with it (missing files, gaps in time, rows and\n"
    "                     fields passed over or read as 0); no file is written,\n"
    "                     -perf and -top are ignored, -verb lists everything\n"
    "\n"
    "Settings: DataDirectory (where the interval CPC file is written) and\n"
    "EMCDataDirectory (the archive's base folder), from\n";

constexpr std::string_view kUsageExitStatus =
    "\n"
    "Exit status: 1 when the conversion succeeded, 0 when it failed (and\n"
    "after this text, since nothing was converted); with --check, the status\n"
    "the conversion of that day would end with.\n";

}  // namespace

Request ClassifyCommandLine(int argc, char** argv) {
  if (argc <= 1) return Request::kUsage;
  // The count is tested first, so argv[1] is not touched unless argc is 2. "--help -verb" gives
  // argc 3 and goes to the option scan as a conversion.
  if (argc != 2 || argv == nullptr || argv[1] == nullptr) {
    return Request::kConversion;
  }
  const std::string_view arg(argv[1]);
  // Whole-text comparison, unlike the substring match of the option scan: "--help2" falls through
  // to kConversion.
  if (arg == "--help" || arg == "-?" || arg == "/?") return Request::kUsage;
  if (arg == "--version") return Request::kVersion;
  return Request::kConversion;
}

std::string VersionLine() {
  std::string line(kVersion);
  line.append("-").append(kRevision).append(":").append(kBuildDate);
  return line + "\n";
}

std::string VersionText() {
  // The literals are joined at compile time, so VELM_PACKAGE_VERSION must expand to a quoted
  // string; a bare number would not compile.
  return VersionLine() + "velm_convert_ttp " VELM_PACKAGE_VERSION "\n";
}

std::string UsageText() {
  std::string text(kUsageHead);
  text.append(platform::SettingsSourceNote());
  text.append(kUsageExitStatus);
  text.append(platform::ManualNote());
  return text;
}

}  // namespace app

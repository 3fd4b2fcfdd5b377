// velm_convert_day: one conversion through the engine with the values given
// on the command line instead of the settings and the archive discovery of
// velm_convert_ttp. A development tool: scripts/compare_outputs.sh and
// scripts/bench.sh build it against older commits' engines too, so it uses
// only what ConversionRequest has long had.
//
// Exit status: 0 when the conversion succeeds (it prints nothing); 1 when
// it does not (it prints the engine's result code on standard output); 2
// for bad arguments (with the usage on standard error).
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <system_error>

#include "convert/conversion.h"
#include "platform/platform.h"

namespace {

constexpr const char* kUsage =
    "usage: velm_convert_day --archive DIR --host ID --date YYYYMMDD --data DIR\n"
    "                        [--perf FILE] [--top N] [--workers N]\n"
    "  --archive DIR  the folder that holds the host's folder\n"
    "  --data DIR     where the interval CPC file goes\n"
    "  --perf FILE    the summary file (none without it)\n"
    "  --top N        instances per ranked summary record (10)\n"
    "  --workers N    row-evaluating threads besides the reader; -1: the\n"
    "                 engine chooses (-1)\n";

// The whole of `text` as a decimal number that fits.
bool ParseInt(std::string_view text, std::int32_t* value) {
  const char* end = text.data() + text.size();
  const auto result = std::from_chars(text.data(), end, *value);
  return !text.empty() && result.ec == std::errc() && result.ptr == end;
}

int Usage(const char* problem) {
  std::fprintf(stderr, "velm_convert_day: %s\n%s", problem, kUsage);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  platform::InitProcess();
  convert::ConversionRequest request;
  bool haveArchive = false, haveHost = false, haveDate = false, haveData = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view name = argv[i];
    if (name == "--help" || name == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (i + 1 >= argc) return Usage(("missing value after " + std::string(name)).c_str());
    const char* value = argv[++i];
    if (name == "--archive") {
      request.archiveDirectory = value;
      haveArchive = true;
    } else if (name == "--host") {
      request.host = value;
      haveHost = true;
    } else if (name == "--date") {
      request.date = value;
      haveDate = true;
    } else if (name == "--data") {
      request.dataDirectory = value;
      haveData = true;
    } else if (name == "--perf") {
      request.summaryPath = value;
    } else if (name == "--top") {
      if (!ParseInt(value, &request.topCount)) return Usage("bad value for --top");
    } else if (name == "--workers") {
      if (!ParseInt(value, &request.workerThreads) || request.workerThreads < -1) {
        return Usage("bad value for --workers");
      }
    } else {
      return Usage(("unknown option " + std::string(name)).c_str());
    }
  }
  if (!haveArchive || !haveHost || !haveDate || !haveData) {
    return Usage("--archive, --host, --date and --data are required");
  }

  const convert::ConversionResult result = convert::ProcessEMCttp(request);
  if (result == convert::kConversionSucceeded) return 0;
  std::printf("%d\n", result);
  return 1;
}

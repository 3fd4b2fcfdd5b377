#include "app/result_messages.h"

#include <initializer_list>
#include <string>

namespace app {
namespace {

constexpr std::string_view kPrefix = "velm_convert_ttp: ProcessEMCttp failed, ";

std::string Join(std::initializer_list<std::string_view> parts) {
  std::size_t size = 0;
  for (const std::string_view part : parts) size += part.size();
  std::string text;
  text.reserve(size);
  for (const std::string_view part : parts) text += part;
  return text;
}

}  // namespace

std::string FormatResultMessage(convert::ConversionResult result,
                                const ResultMessageValues& values) {
  // Built by concatenation, not into a fixed buffer: the values are free
  // text (a path may hold '%'), and the message is printed whole however
  // long the values make it (a 1023-character -perf path is ordinary).
  switch (result) {
    case convert::kConversionSucceeded:
      return {};
    case convert::kCpcFileNotCreated:
      return Join({kPrefix, "error opening cpc file.\n"});
    case convert::kIdMismatch:
      return Join({kPrefix, "id mismatch\n"});
    case convert::kSummaryFileNotCreated:
      return Join({kPrefix, "error opening perf file: '", values.summaryPath,
                   "'\n"});
    case convert::kNoTtpFileFound:
      return Join({kPrefix, "no ttp data found for this date '", values.date,
                   "': data dir '", values.emcDataDirectory, "\\",
                   values.host, "' \n"});
    case convert::kCpcFileWriteFailed:
      return Join({kPrefix, "error writing cpc file.\n"});
    case convert::kSummaryFileWriteFailed:
      return Join({kPrefix, "error writing perf file: '", values.summaryPath,
                   "'\n"});
    case convert::kInvalidDate:
      return Join({kPrefix, "invalid date '", values.date,
                   "': expected YYYYMMDD\n"});
    case convert::kTtpFileReadFailed:
      return Join({kPrefix, "error reading ttp file: '", values.ttpPath,
                   "'\n"});
    default:
      return Join({kPrefix, "code: ", std::to_string(result), "\n"});
  }
}

}  // namespace app

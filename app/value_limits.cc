#include "app/value_limits.h"

#include "app/result_messages.h"
#include "convert/conversion.h"

namespace app {
namespace {

constexpr std::string_view kPrefix = "velm_convert_ttp: value of ";

std::string TooLong(std::string_view name, std::size_t length,
                    std::size_t limit) {
  std::string text(kPrefix);
  text += name;
  text += " is too long (";
  text += std::to_string(length);
  text += " characters, at most ";
  text += std::to_string(limit);
  text += ")\n";
  return text;
}

std::string TooLongForMessage(std::string_view names, std::size_t length) {
  std::string text(kPrefix);
  text += names;
  text += " is too long for the result message (";
  text += std::to_string(length);
  text += " characters, at most ";
  text += std::to_string(kMaxResultMessageLength);
  text += ")\n";
  return text;
}

}  // namespace

std::string CheckValueLimits(const RunValues& values) {
  const struct {
    std::string_view name;
    std::string_view value;
    std::size_t limit;
  } kValues[] = {
      {"DataDirectory", values.dataDirectory, kMaxSettingLength},
      {"EMCDataDirectory", values.emcDataDirectory, kMaxSettingLength},
      {"-host", values.host, kMaxHostLength},
      {"-date", values.date, kMaxDateLength},
      {"-perf", values.summaryPath, kMaxSummaryPathLength},
  };
  for (const auto& entry : kValues) {
    if (entry.value.size() > entry.limit) {
      return TooLong(entry.name, entry.value.size(), entry.limit);
    }
  }

  // Every result whose message names a value, with the values that make it
  // long. The other messages are fixed texts, well within the limit.
  // (With the date within its limit the invalid-date message cannot exceed
  // the limit; it is checked all the same, so that changing a limit cannot
  // open a gap.)
  const ResultMessageValues messageValues{values.summaryPath, values.date,
                                          values.emcDataDirectory, values.host};
  const struct {
    convert::ConversionResult result;
    std::string_view names;
  } kMessages[] = {
      {convert::kSummaryFileNotCreated, "-perf"},
      {convert::kSummaryFileWriteFailed, "-perf"},
      {convert::kNoTtpFileFound, "-date, -host and EMCDataDirectory"},
      {convert::kInvalidDate, "-date"},
  };
  for (const auto& entry : kMessages) {
    const std::size_t length =
        FormatResultMessage(entry.result, messageValues).size();
    if (length > kMaxResultMessageLength) {
      return TooLongForMessage(entry.names, length);
    }
  }
  return {};
}

}  // namespace app

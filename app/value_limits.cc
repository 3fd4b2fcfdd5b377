/*
 * Compares the length of each setting and option value with its limit and words the refusal for
 * the first one that is too long.
 */
#include "app/value_limits.h"

#include <string>
#include <string_view>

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
    // A value exactly at its limit passes: a -date of 31 characters is accepted, one of 32 is
    // refused. size() counts bytes, so a multibyte character counts more than once.
    if (entry.value.size() > entry.limit) {
      return TooLong(entry.name, entry.value.size(), entry.limit);
    }
  }
  return {};
}

}  // namespace app

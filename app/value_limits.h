// The limits of the values the program takes from its settings and its
// command line, and the refusal of a run whose values exceed them.
#ifndef VELM_APP_VALUE_LIMITS_H_
#define VELM_APP_VALUE_LIMITS_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace app {

// Longest accepted texts, in characters. These are the sizes the archive
// format and the agent were defined with, less the C terminator: the engine
// and the agent that reads the output rely on them, so a longer value is
// refused, never cut. The result messages that name these values have no
// limit of their own: they are printed whole, however long.
inline constexpr std::size_t kMaxHostLength = 127;          // -host
inline constexpr std::size_t kMaxDateLength = 31;           // -date
inline constexpr std::size_t kMaxSummaryPathLength = 1023;  // -perf
inline constexpr std::size_t kMaxSettingLength = 511;       // each setting

// The values of one run, as read from the settings and the options.
// Views only: they must stay valid for the call that reads them.
struct RunValues {
  std::string_view dataDirectory;     // DataDirectory setting
  std::string_view emcDataDirectory;  // EMCDataDirectory setting
  std::string_view host;              // -host
  std::string_view date;              // -date
  std::string_view summaryPath;       // -perf
};

// Checks every value against its limit, in this order: DataDirectory,
// EMCDataDirectory, -host, -date, -perf; the first that does not fit
// decides.
// Returns an empty text when everything fits. Otherwise returns the
// refusal, one line ending in a line feed, to be printed through "%s\n":
//   "velm_convert_ttp: value of <name> is too long (<n> characters, at most <limit>)\n"
// where <n> is the length of the value.
std::string CheckValueLimits(const RunValues& values);

}  // namespace app

#endif  // VELM_APP_VALUE_LIMITS_H_

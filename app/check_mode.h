// The check mode (--check): a day's archive read as a conversion reads it,
// and a report for a person of what was found, with no file created.
#ifndef VELM_APP_CHECK_MODE_H_
#define VELM_APP_CHECK_MODE_H_

#include <string>
#include <string_view>

#include "convert/check/day_check.h"

namespace app {

// The values of a check's run, from the settings and the options. Views
// only: they must stay valid for the call that reads them.
struct CheckValues {
  std::string_view dataDirectory;     // DataDirectory setting
  std::string_view emcDataDirectory;  // EMCDataDirectory setting
  std::string_view host;              // -host
  std::string_view date;              // -date
  std::string_view summaryPath;       // -perf: named in the report, never opened
  bool verbose = false;               // -verb: every list in full
};

// What the report says besides the check's findings: where the archive
// was found and what a conversion would write.
struct CheckReportInput {
  CheckValues values;
  std::string_view archiveDirectory;  // as the conversion would use it
  int foundBy = 0;                    // probe 1 to 3 that found it; 0: none
  std::string_view probePath;         // the entry that probe found
  std::string_view cpcFileName;       // empty: no interval file (no DataDirectory)
};

// The report of `check`, plain text in lines of less than 100 characters
// (but for paths longer than that), each ending in a line feed, in this
// order: the archive and the settings, the day's files, time, the header,
// the categories, the result. Lists of more than 10 entries are cut to 10
// with the number left out, unless values.verbose. The failure message of
// a conversion that would fail is not part of it.
std::string FormatCheckReport(const CheckReportInput& input,
                              const convert::DayCheck& check);

// Runs the check of `values`' day: finds the archive folder as a
// conversion does (no message on standard error: the report says what was
// found), reads the day (convert::CheckDay) and prints the report on
// standard output. When a conversion of the day would fail, the message it
// would print follows the report (result_messages.h; the memory message
// when memory ran out). Returns the exit status a conversion would end
// with: 1 when it would succeed, 0 otherwise. The settings and options
// must have passed the value limits (value_limits.h).
int RunCheckMode(const CheckValues& values);

}  // namespace app

#endif  // VELM_APP_CHECK_MODE_H_

// The command-line option scan of velm_convert_ttp.
#ifndef VELM_APP_OPTIONS_H_
#define VELM_APP_OPTIONS_H_

#include <string>

namespace app {

// Scans the null-terminated argument vector `argv` from argv[1] on and
// writes the values of the options it finds into the caller's variables.
// The caller sets the defaults beforehand (empty texts, topCount 10,
// verbose false); an option that does not occur leaves its variable as it was.
//
// Each argument is tested, in this order, for containing -date, -host,
// -perf, -top or -verb anywhere inside it (case-sensitive substring, so
// --date, -hostname and my-perf match too); the first option in that order
// that matches decides, so -top-verb is -top.
//  - -date, -host, -perf: the next argument is copied whole into date, host
//    or summaryPath, whatever it holds, and the scan goes on after it.
//  - -top: the next argument is read as atoi reads it (convert::AtoiValue)
//    into topCount; "abc" gives 0, "7x" gives 7.
//  - -verb: verbose becomes true.
//  - any other argument is passed over without a message.
// An option given more than once: the last occurrence counts.
// An option that takes a value but is the last argument has no value: its
// variable stays as it was, as if the option were absent, and the scan ends.
//
// Nothing is kept: `argv` is only read during the call, and the texts are
// copied. A null `argv`, or one whose argv[0] is null, changes nothing.
// Lengths are not limited here; the caller checks them (value_limits.h).
//
// When `check` is not null, *check becomes true if an argument that is
// neither an option nor an option's value is exactly "--check" (the check
// mode, which converts nothing); it is left as it was otherwise. No option
// text occurs in "--check", so the scan of the other options is the same
// with or without it.
void ParseCommandLine(char** argv, std::string& host, std::string& date,
                      std::string& summaryPath, int& topCount, bool& verbose,
                      bool* check = nullptr);

}  // namespace app

#endif  // VELM_APP_OPTIONS_H_

// The command-line option scan of velm_convert_ttp.
#ifndef VELM_APP_OPTIONS_H_
#define VELM_APP_OPTIONS_H_

#include <string>

namespace app {

// Scans the null-terminated argument vector `argv` from argv[1] on and
// writes the values of the options it finds into the caller's variables.
// The caller sets the defaults beforehand (empty texts, topCount 10,
// verbose 0); an option that does not occur leaves its variable as it was.
//
// Each argument is tested, in this order, for containing -date, -host,
// -perf, -top or -verb anywhere inside it (case-sensitive substring, so
// --date, -hostname and my-perf match too); the first option in that order
// that matches decides, so -top-verb is -top.
//  - -date, -host, -perf: the next argument is copied whole into date, host
//    or summaryPath, whatever it holds, and the scan goes on after it.
//  - -top: the next argument is read as atoi reads it (convert::AtoiValue)
//    into topCount; "abc" gives 0, "7x" gives 7.
//  - -verb: verbose becomes 1.
//  - any other argument is passed over without a message.
// An option given more than once: the last occurrence counts.
// An option that takes a value but is the last argument has no value: its
// variable stays as it was, as if the option were absent, and the scan ends.
//
// Nothing is kept: `argv` is only read during the call, and the texts are
// copied. A null `argv`, or one whose argv[0] is null, changes nothing.
// Lengths are not limited here; the caller checks them (value_limits.h).
void ParseCommandLine(char** argv, std::string& host, std::string& date,
                      std::string& summaryPath, int& topCount, int& verbose);

}  // namespace app

#endif  // VELM_APP_OPTIONS_H_

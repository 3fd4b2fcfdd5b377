// The command-line front end: settings, options, archive discovery, the
// conversion, its message and the exit status.
#ifndef VELM_APP_FRONT_END_H_
#define VELM_APP_FRONT_END_H_

namespace app {

// Runs the program once with the arguments of main and returns its exit
// status: 1 when the conversion succeeded, 0 otherwise (the agent that
// starts the program reads 1 as success).
//
// A command line that asks for help or the version (help.h: no argument,
// or only --help, -?, /? or --version) prints the usage text or the
// version on standard output and returns 0 without reading any setting.
//
// Any other command line, in order: reads the settings DataDirectory and EMCDataDirectory (C:\ when
// a read fails), scans the options (options.h), refuses values beyond
// their limits (value_limits.h; message on standard output, status 0,
// nothing probed or created), prints the verbose lines, warns on standard
// error about empty settings, finds the archive folder (archive_discovery.h;
// on failure a warning on standard error and the whole EMCDataDirectory
// value is used), runs the conversion and prints the message of a failed
// result on standard output (result_messages.h).
//
// A command line with the argument --check (options.h) runs the check
// instead of the conversion once the values have passed their limits
// (check_mode.h): the same settings, discovery and reading of the day, a
// report on standard output, no file created and no warning on standard
// error, and the exit status the conversion would end with.
//
// When memory runs out, in the conversion or here, prints
// "Valloc ERROR allocating memory (<bytes>)\n" on standard output, with
// the size of the request that failed (0 when it is not known), and
// returns 0; nothing is thrown out of the call.
//
// `argv` is the null-terminated vector of main; argv[0] is printed as the
// program's name in the verbose line. Nothing is kept after the call.
int RunProgram(int argc, char** argv);

}  // namespace app

#endif  // VELM_APP_FRONT_END_H_

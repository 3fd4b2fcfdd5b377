// What the program prints for a person at the prompt instead of converting:
// the usage text and the version.
#ifndef VELM_APP_HELP_H_
#define VELM_APP_HELP_H_

#include <string>

namespace app {

// What a command line asks for.
enum class Request {
  kConversion,  // anything else: options are scanned and a day converted
  kUsage,       // no arguments at all, or only --help, -? or /?
  kVersion,     // only --version
};

// Classifies the command line of main. Only these exact command lines are
// requests for help or the version: no argument at all (argc of 0 or 1),
// or one argument that is exactly "--help", "-?", "/?" or "--version".
// Any other command line, one with a second argument or an argument that
// merely contains one of these texts included, is a conversion, so the
// agent's calls (always with -host and -date) are never taken for help.
// `argv` is only read when argc is 2; it must then hold argv[1].
Request ClassifyCommandLine(int argc, char** argv);

// The version line that -verb prints first: "V10.0-001:Feb 22 2012" and a
// line feed. This is the converter's own version and does not follow the
// package version.
std::string VersionLine();

// The text printed for --version: the version line, then
// "velm_convert_ttp <package version>" and a line feed, the package
// version being the one the release packages are named with.
std::string VersionText();

// The usage text: the synopsis, the options, where this build reads its
// two settings from, the meaning of the exit status and where the manual
// is. Every line ends in a line feed.
std::string UsageText();

}  // namespace app

#endif  // VELM_APP_HELP_H_

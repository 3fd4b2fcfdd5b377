// What a generated day looks like: the options of ttp_generate, their
// limits, and the parser of its command line.
//
// To add an option: a member of Options (with its default), one line in the
// table of options.cc (name, usage, how its value is read) and, when its
// value has limits, a rule in ValidateOptions. The usage text is made from
// the table.
#ifndef VELM_TOOLS_GENERATOR_OPTIONS_H_
#define VELM_TOOLS_GENERATOR_OPTIONS_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace ttp_generator {

inline constexpr int kFilesPerDay = 1440;
inline constexpr int kMaxMetricsPerCategory = 256;
inline constexpr int kMaxInterval = 3600;
inline constexpr int kMaxTimestamps = 1000;
inline constexpr int kMaxDevices = 1000000;
inline constexpr int kMaxDisks = 100000;
inline constexpr int kMaxDirectors = 99;
inline constexpr int kMaxPorts = 64;
// The host is written as the serial of every file's system line and names
// the archive's host folder. The converter takes a -host of up to 127
// characters and keeps a serial whole however long it is; a serial over 63
// characters is one of its fault cases (docs/behaviour.md), which a
// generated day, meant to be an ordinary one, stays clear of.
inline constexpr std::size_t kMaxHostLength = 63;

// The named Devices metrics: those the summary reports and the six behind
// the derived response times. --metrics can add filler metrics, never
// remove these.
inline constexpr int kNamedDeviceMetrics = 14;

enum class SystemType { kSymmetrix, kClariion };

struct Options {
  std::string outDir;
  std::string host = "000190101234";
  std::string date = "20120222";
  // File indices to write: ascending, distinct, each 0..1439.
  std::vector<int> indices = {0, 1, 2, 3};
  int timestamps = 4;
  int intervalSeconds = 60;
  int devices = 64;
  int disks = 16;
  int directors = 2;  // per director category
  int ports = 4;      // per Dir-Fibre director
  int metrics = 16;   // Devices metrics, derived ones included
  SystemType systemType = SystemType::kSymmetrix;
  std::uint64_t seed = 1;
  bool lfOnly = false;  // LF line ends instead of CR LF
  bool verbose = false;
};

// Returns an empty text when the options can be generated, otherwise what
// is wrong with them (the first rule broken).
std::string ValidateOptions(const Options& options);

// The usage of ttp_generate, every line ended by '\n'.
std::string UsageText();

struct ParseOutcome {
  enum class Action { kGenerate, kHelp, kError };
  Action action = Action::kError;
  Options options;    // with kGenerate: valid options
  std::string error;  // with kError: what is wrong, for the user
};

// Parses the arguments after the program name. An option takes its value
// as the next argument or after '=' ("--devices 8", "--devices=8"); flags
// take none. "--help" or "-h" anywhere gives kHelp, unless an earlier
// argument is wrong. The file indices come either from --files,
// --first-index and --index-step or from --indices, never from both.
// Options that parse are checked with ValidateOptions.
ParseOutcome ParseOptions(const std::vector<std::string>& args);

}  // namespace ttp_generator

#endif  // VELM_TOOLS_GENERATOR_OPTIONS_H_

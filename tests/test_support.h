// Helpers shared by the tests: temporary folders, whole-file reads,
// running a program with its output captured, and running the built
// velm_convert_ttp with settings of its own.
#ifndef VELM_TESTS_TEST_SUPPORT_H_
#define VELM_TESTS_TEST_SUPPORT_H_

#include <string>
#include <string_view>
#include <vector>

namespace testing_support {

// A fresh empty folder under the system's temporary folder, removed with
// everything in it when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  // path() + "/" + relative
  std::string Join(std::string_view relative) const;

 private:
  std::string path_;
};

// Writes `bytes` to `path` exactly, creating the missing parent folders.
void WriteFileBytes(const std::string& path, std::string_view bytes);

// The whole content of `path`; empty when it cannot be read.
std::string ReadFileBytes(const std::string& path);

bool FileExists(const std::string& path);

// Turns every "\n" into "\r\n" (expected text-file content).
std::string WithCrLf(std::string_view text);

// What a program run left behind.
struct ProgramRun {
  int exitStatus = -1;  // the exit status; -1 when it did not exit normally
  int signal = 0;       // POSIX: the signal that ended it, when one did
  std::string out;      // standard output (with standard error when merged)
  std::string err;      // standard error; empty when merged
};

// How to run a program.
struct ProgramLaunch {
  std::string program;             // path of the executable, also argv[0]
  std::vector<std::string> args;   // argv[1] on
  std::string workDir;             // working folder of the run
  std::string envName;             // one environment variable to set ...
  std::string envValue;            // ... to this value (others inherited)
  bool mergeStreams = false;       // standard error into `out` as well
  long long fileSizeLimit = -1;    // RLIMIT_FSIZE of the run, in bytes, when >= 0
  long long addressSpaceLimit = -1;  // POSIX: RLIMIT_AS of the run, in bytes, when >= 0
  unsigned timeoutSeconds = 0;     // when > 0, SIGALRM ends the run after this long
};

// Runs the program, waits for it and returns its exit status and output.
// Both streams go to files, as when the program's output is redirected,
// so stdout is fully buffered in the child: merged output shows whether the
// program keeps its two streams in order. Throws std::runtime_error when
// the run cannot be set up.
ProgramRun RunProgramCaptured(const ProgramLaunch& launch);

// Writes the settings a run of the built program reads, DataDirectory and
// EMCDataDirectory, to `file` as the registry export that the POSIX build
// reads in place of the registry. A null value is left out; the others
// are quoted as an export quotes them (\ and " escaped). The Windows build
// reads the registry instead: tests/CMakeLists.txt leaves the tests that
// call this out of it.
void WriteProgramSettings(const std::string& file, const char* dataDirectory,
                          const char* emcDataDirectory);

// The launch of the built velm_convert_ttp with `args` in `workDir`: with a
// `settingsFile`, the run reads its settings from that file (written by
// WriteProgramSettings, or missing: then it has none) and not from the
// machine's; without one, from wherever the build reads them. The other
// fields keep their defaults, for the caller to set.
ProgramLaunch ConverterLaunch(std::vector<std::string> args, std::string workDir,
                              std::string settingsFile = {});

}  // namespace testing_support

#endif  // VELM_TESTS_TEST_SUPPORT_H_

#include "tests/test_support.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <utility>

namespace testing_support {

namespace fs = std::filesystem;

TempDir::TempDir() {
  // A random name that nobody else holds: create_directory reports whether
  // this call made the folder, so a name already taken is simply retried.
  static std::mt19937_64 generator{std::random_device{}()};
  static const char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  // Both bounds are included: 0 to 35 covers the 36 characters, and 36 would pick the terminating
  // zero.
  std::uniform_int_distribution<int> digit(0, 35);
  const fs::path base = fs::temp_directory_path();
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = "velm_test_";
    for (int i = 0; i < 12; ++i) name += kDigits[digit(generator)];
    const fs::path candidate = base / name;
    std::error_code error;
    // False means either that the name is taken or that creation failed; `error` is not examined,
    // so both lead to another name. A base folder that cannot be written to therefore ends in the
    // throw below after 100 attempts.
    if (fs::create_directory(candidate, error)) {
      path_ = candidate.string();
      return;
    }
  }
  throw std::runtime_error("cannot create a temporary folder");
}

TempDir::~TempDir() {
  std::error_code ignored;
  // The overload with an error code does not throw on a file that cannot be removed; an exception
  // leaving a destructor would end the test program.
  fs::remove_all(path_, ignored);
}

std::string TempDir::Join(std::string_view relative) const {
  return path_ + "/" + std::string(relative);
}

void WriteFileBytes(const std::string& path, std::string_view bytes) {
  const fs::path parent = fs::path(path).parent_path();
  // A bare file name has no parent, and there is then no folder to create.
  if (!parent.empty()) fs::create_directories(parent);
  // Binary mode keeps Windows from writing "\n" as "\r\n", which would double the CR in text that
  // already has it.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // The empty braces are the end-of-stream iterator. A file that did not open gives a begin
  // iterator equal to it, hence an empty string.
  return std::string(std::istreambuf_iterator<char>(in), {});
}

bool FileExists(const std::string& path) {
  std::error_code ignored;
  return fs::exists(path, ignored);
}

std::string WithCrLf(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 16);
  for (char c : text) {
    // A CR already present is not looked for, so the input must have bare LF line ends: "a\r\n"
    // would become "a\r\r\n".
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

void WriteProgramSettings(const std::string& file, const char* dataDirectory,
                          const char* emcDataDirectory) {
  const auto quoted = [](const char* text) {
    std::string out = "\"";
    for (const char* c = text; *c != '\0'; ++c) {
      // D:\a is written as "D:\\a", which the export parser turns back into D:\a.
      if (*c == '\\' || *c == '"') out += '\\';
      out += *c;
    }
    return out + "\"";
  };
  std::string text =
      "Windows Registry Editor Version 5.00\r\n\r\n"
      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quorvex\\RIREririv]\r\n";
  // Null and empty differ: null writes no line, so the value is absent, while "" writes a value
  // that exists and is empty. The key's section is written even when both are null.
  if (dataDirectory != nullptr) {
    text += "\"DataDirectory\"=" + quoted(dataDirectory) + "\r\n";
  }
  if (emcDataDirectory != nullptr) {
    text += "\"EMCDataDirectory\"=" + quoted(emcDataDirectory) + "\r\n";
  }
  WriteFileBytes(file, text);
}

ProgramLaunch ConverterLaunch(std::vector<std::string> args, std::string workDir,
                              std::string settingsFile) {
  ProgramLaunch launch;
  launch.program = VELM_CONVERT_TTP_EXE;
  launch.args = std::move(args);
  launch.workDir = std::move(workDir);
  // Without a file envName stays empty, which tells the runner to pass the environment on
  // unchanged.
  if (!settingsFile.empty()) {
    // The POSIX settings store reads the file this variable names.
    launch.envName = "VELM_CONVERT_TTP_REGISTRY";
    launch.envValue = std::move(settingsFile);
  }
  return launch;
}

#ifdef _WIN32

namespace {

// One argument of a command line, quoted so that the C runtime's parser of
// the started program gives it back unchanged.
std::string QuoteArgument(const std::string& arg) {
  // An empty argument must still be quoted, or it would vanish from the command line. Backslashes
  // alone need no quotes, since they are special only before a quote.
  if (!arg.empty() && arg.find_first_of(" \t\n\v\"") == std::string::npos) {
    return arg;
  }
  std::string quoted = "\"";
  // Backslashes are held back until the next character shows whether they must be doubled. For
  // a\"b one is pending at the quote, so 1 * 2 + 1 = 3 are written before it.
  std::size_t backslashes = 0;
  for (const char c : arg) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    // Backslashes before a quote are doubled and the quote escaped; others
    // stand for themselves.
    quoted.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
    backslashes = 0;
    quoted += c;
  }
  // The closing quote follows, so trailing backslashes are doubled too; otherwise the last would
  // escape it.
  quoted.append(backslashes * 2, '\\');
  quoted += '"';
  return quoted;
}

// True when the environment entry `entry` sets the variable `name`; names
// of variables compare without letter case on Windows.
bool SetsVariable(std::string_view entry, const std::string& name) {
  // The size check comes first so that the index is in range. The '=' must stand right after the
  // name, so PATHEXT=... does not count as setting PATH.
  if (entry.size() <= name.size() || entry[name.size()] != '=') return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (std::toupper(static_cast<unsigned char>(entry[i])) !=
        std::toupper(static_cast<unsigned char>(name[i]))) {
      return false;
    }
  }
  return true;
}

// Owns one handle and closes it once, which is why copying is ruled out. Both failure values are
// passed over, since CreateFileA reports failure with INVALID_HANDLE_VALUE and other calls with
// null.
class HandleCloser {
 public:
  explicit HandleCloser(HANDLE handle) : handle_(handle) {}
  ~HandleCloser() {
    if (handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr) {
      ::CloseHandle(handle_);
    }
  }
  HandleCloser(const HandleCloser&) = delete;
  HandleCloser& operator=(const HandleCloser&) = delete;
  HANDLE get() const { return handle_; }

 private:
  HANDLE handle_;
};

}  // namespace

ProgramRun RunProgramCaptured(const ProgramLaunch& launch) {
  TempDir captures;
  const std::string outPath = captures.Join("out");
  const std::string errPath = captures.Join("err");

  std::string commandLine = QuoteArgument(launch.program);
  for (const std::string& arg : launch.args) {
    commandLine += ' ';
    commandLine += QuoteArgument(arg);
  }

  // The inherited environment with one variable replaced; the block is a
  // run of zero-terminated entries closed by an empty one.
  std::string environment;
  if (!launch.envName.empty()) {
    char* inherited = ::GetEnvironmentStringsA();
    for (const char* entry = inherited; entry != nullptr && *entry != '\0';
         entry += std::strlen(entry) + 1) {
      if (SetsVariable(entry, launch.envName)) continue;
      environment.append(entry);
      environment += '\0';
    }
    if (inherited != nullptr) ::FreeEnvironmentStringsA(inherited);
    environment += launch.envName + "=" + launch.envValue;
    environment += '\0';
    environment += '\0';
  }

  SECURITY_ATTRIBUTES inheritable{};
  inheritable.nLength = sizeof inheritable;
  inheritable.bInheritHandle = TRUE;
  const auto createCapture = [&](const std::string& path) {
    return ::CreateFileA(path.c_str(), GENERIC_WRITE,
                         FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable,
                         CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  };
  HandleCloser out(createCapture(outPath));
  HandleCloser err(createCapture(errPath));
  HandleCloser in(::CreateFileA("NUL", GENERIC_READ, FILE_SHARE_READ, &inheritable,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (out.get() == INVALID_HANDLE_VALUE || err.get() == INVALID_HANDLE_VALUE ||
      in.get() == INVALID_HANDLE_VALUE) {
    throw std::runtime_error("cannot create the capture files");
  }

  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = in.get();
  startup.hStdOutput = out.get();
  startup.hStdError = launch.mergeStreams ? out.get() : err.get();
  PROCESS_INFORMATION process{};
  std::fflush(nullptr);  // nothing buffered in the test may be written twice
  // Under Wine, with many tests starting programs at once, a start now and
  // then fails for want of the server's attention (seen once in a CI run);
  // it is tried twice more before the test is failed, with the error.
  bool started = false;
  DWORD startError = 0;
  for (int attempt = 0; attempt < 3 && !started; ++attempt) {
    if (attempt != 0) ::Sleep(200);
    started = ::CreateProcessA(launch.program.c_str(), commandLine.data(), nullptr,
                               nullptr, TRUE, 0,
                               environment.empty() ? nullptr : environment.data(),
                               launch.workDir.empty() ? nullptr : launch.workDir.c_str(),
                               &startup, &process) != 0;
    if (!started) startError = ::GetLastError();
  }
  if (!started) {
    throw std::runtime_error("cannot start the program (error " +
                             std::to_string(startError) + ")");
  }
  HandleCloser thread(process.hThread);
  HandleCloser child(process.hProcess);
  DWORD exitCode = 0;
  if (::WaitForSingleObject(child.get(), INFINITE) != WAIT_OBJECT_0 ||
      !::GetExitCodeProcess(child.get(), &exitCode)) {
    throw std::runtime_error("cannot wait for the program");
  }
  ProgramRun run;
  // An exception code (0xC0000005 and the like) is no exit of the program's
  // own.
  run.exitStatus = exitCode >= 0xC0000000u ? -1 : static_cast<int>(exitCode);
  run.out = ReadFileBytes(outPath);
  run.err = ReadFileBytes(errPath);
  return run;
}

#else  // POSIX

ProgramRun RunProgramCaptured(const ProgramLaunch& launch) {
  TempDir captures;
  const std::string outPath = captures.Join("out");
  const std::string errPath = captures.Join("err");

  // Everything the child needs is made before the fork: between fork and
  // exec only async-signal-safe calls may run.
  std::vector<std::string> argStrings;
  argStrings.push_back(launch.program);
  argStrings.insert(argStrings.end(), launch.args.begin(), launch.args.end());
  std::vector<char*> argv;
  // Pointers are taken only once argStrings is complete, because a vector that grows moves its
  // strings and would leave them dangling. The same goes for envStrings below.
  for (std::string& arg : argStrings) argv.push_back(arg.data());
  argv.push_back(nullptr);

  std::vector<std::string> envStrings;
  // With the '=' included, a variable whose name merely starts with envName does not match.
  const std::string envPrefix = launch.envName + "=";
  for (char** entry = environ; *entry != nullptr; ++entry) {
    if (!launch.envName.empty() &&
        std::strncmp(*entry, envPrefix.c_str(), envPrefix.size()) == 0) {
      continue;
    }
    envStrings.emplace_back(*entry);
  }
  if (!launch.envName.empty()) envStrings.push_back(envPrefix + launch.envValue);
  std::vector<char*> envp;
  for (std::string& entry : envStrings) envp.push_back(entry.data());
  envp.push_back(nullptr);

  // O_CLOEXEC closes these descriptors at exec; the copies dup2 makes on 1 and 2 do not carry the
  // flag and stay open in the program.
  const int outFd = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  const int errFd = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (outFd < 0 || errFd < 0) {
    if (outFd >= 0) ::close(outFd);
    if (errFd >= 0) ::close(errFd);
    throw std::runtime_error("cannot create the capture files");
  }

  std::fflush(nullptr);  // nothing buffered in the test may be written twice
  const pid_t child = ::fork();
  // The child leaves through _exit, which runs none of the test program's exit handlers. A step
  // that fails here cannot throw to the caller and shows up as exit status 127.
  if (child == 0) {
    // Comes before execve, so a relative program path is resolved from workDir.
    if (!launch.workDir.empty() && ::chdir(launch.workDir.c_str()) != 0) _exit(127);
    if (::dup2(outFd, 1) < 0) _exit(127);
    if (::dup2(launch.mergeStreams ? outFd : errFd, 2) < 0) _exit(127);
    // Zero is a real limit; only a negative value leaves the inherited one. Standard output and
    // error are files here, so the limit covers them as well.
    if (launch.fileSizeLimit >= 0) {
      const rlim_t bytes = static_cast<rlim_t>(launch.fileSizeLimit);
      // The hard limit is lowered along with the soft one, so that an unprivileged program cannot
      // raise it again.
      const struct rlimit limit = {bytes, bytes};
      if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(127);
    }
    if (launch.addressSpaceLimit >= 0) {
      const rlim_t bytes = static_cast<rlim_t>(launch.addressSpaceLimit);
      const struct rlimit limit = {bytes, bytes};
      if (::setrlimit(RLIMIT_AS, &limit) != 0) _exit(127);
    }
    // The alarm outlives exec: a run that hangs is ended by SIGALRM.
    if (launch.timeoutSeconds > 0) ::alarm(launch.timeoutSeconds);
    ::execve(launch.program.c_str(), argv.data(), envp.data());
    // Reached only when execve fails, as it does not return on success.
    _exit(127);
  }
  ::close(outFd);
  ::close(errFd);
  // Checked after both descriptors are closed, so a failed fork leaks neither.
  if (child < 0) throw std::runtime_error("cannot start the program");

  int status = 0;
  // A signal handled in the test program can interrupt the wait with EINTR; the child is then
  // still to be collected, so the call is repeated.
  while (::waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) throw std::runtime_error("cannot wait for the program");
  }
  ProgramRun run;
  // Exit status 3 gives exitStatus 3 and signal 0; a run ended by the alarm gives -1 and SIGALRM.
  run.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  run.out = ReadFileBytes(outPath);
  run.err = ReadFileBytes(errPath);
  return run;
}

#endif  // _WIN32

}  // namespace testing_support

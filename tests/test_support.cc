#include "tests/test_support.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace testing_support {

namespace fs = std::filesystem;

TempDir::TempDir() {
  std::string pattern = (fs::temp_directory_path() / "velm_test_XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    throw std::runtime_error("cannot create a temporary folder");
  }
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

std::string TempDir::Join(std::string_view relative) const {
  return path_ + "/" + std::string(relative);
}

void WriteFileBytes(const std::string& path, std::string_view bytes) {
  const fs::path parent = fs::path(path).parent_path();
  if (!parent.empty()) fs::create_directories(parent);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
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
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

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
  for (std::string& arg : argStrings) argv.push_back(arg.data());
  argv.push_back(nullptr);

  std::vector<std::string> envStrings;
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

  const int outFd = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  const int errFd = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (outFd < 0 || errFd < 0) {
    if (outFd >= 0) ::close(outFd);
    if (errFd >= 0) ::close(errFd);
    throw std::runtime_error("cannot create the capture files");
  }

  std::fflush(nullptr);  // nothing buffered in the test may be written twice
  const pid_t child = ::fork();
  if (child == 0) {
    if (!launch.workDir.empty() && ::chdir(launch.workDir.c_str()) != 0) _exit(127);
    if (::dup2(outFd, 1) < 0) _exit(127);
    if (::dup2(launch.mergeStreams ? outFd : errFd, 2) < 0) _exit(127);
    if (launch.fileSizeLimit >= 0) {
      const rlim_t bytes = static_cast<rlim_t>(launch.fileSizeLimit);
      const struct rlimit limit = {bytes, bytes};
      if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(127);
    }
    // The alarm outlives exec: a run that hangs is ended by SIGALRM.
    if (launch.timeoutSeconds > 0) ::alarm(launch.timeoutSeconds);
    ::execve(launch.program.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  ::close(outFd);
  ::close(errFd);
  if (child < 0) throw std::runtime_error("cannot start the program");

  int status = 0;
  while (::waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) throw std::runtime_error("cannot wait for the program");
  }
  ProgramRun run;
  run.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.out = ReadFileBytes(outPath);
  run.err = ReadFileBytes(errPath);
  return run;
}

}  // namespace testing_support

// POSIX side of the platform layer: files and paths. The settings store is
// in settings_store_posix.cc.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <csignal>

#include "platform/platform.h"

namespace platform {

void InitProcess() {
  // Without this a write past RLIMIT_FSIZE kills the process; ignored, the
  // write fails with EFBIG and the writer reports it.
  std::signal(SIGXFSZ, SIG_IGN);
}

void WriteToStandardOutput(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

std::string NativePath(std::string_view path) {
  std::string native(path);
  for (char& c : native) {
    if (c == '\\') c = '/';
  }
  return native;
}

bool EntryExists(std::string_view path) {
  if (path.empty()) return false;
  const char last = path.back();
  if (last == '\\' || last == '/') return false;
  struct stat info;
  return ::lstat(NativePath(path).c_str(), &info) == 0;
}

bool ListFolder(std::string_view folder, std::vector<std::string>* names) {
  names->clear();
  // Wildcards are no part of a folder's name on Windows, where the search
  // fails on them: the same here.
  if (folder.empty() || folder.find_first_of("*?") != std::string_view::npos ||
      folder.find('\0') != std::string_view::npos) {
    return false;
  }
  DIR* const dir = ::opendir(NativePath(folder).c_str());
  if (dir == nullptr) return false;
  errno = 0;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name(entry->d_name);
    if (name != "." && name != "..") names->emplace_back(name);
  }
  // readdir gives null at the end and on an error; only errno tells them
  // apart.
  const bool complete = errno == 0;
  ::closedir(dir);
  if (!complete) names->clear();
  return complete;
}

FilePtr OpenForReading(std::string_view path) {
  // Only a regular file is a file to read. A folder opens on POSIX but never
  // on Windows; a pipe would hold the open until some writer came, and a
  // device such as /dev/zero (behind a link) never ends. O_NONBLOCK keeps
  // the open of a pipe from waiting; the test then turns it away.
  const int fd =
      ::open(NativePath(path).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat info;
  const int flags = ::fcntl(fd, F_GETFL);
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || flags < 0 ||
      ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    ::close(fd);
    return nullptr;
  }
  FilePtr file(::fdopen(fd, "rb"));
  if (!file) ::close(fd);
  return file;
}

std::size_t FilesWorthKeepingOpen() { return 0; }

bool RewindIfStillAt(std::FILE* file, std::string_view path) {
  struct stat opened;
  struct stat named;
  if (file == nullptr || fstat(fileno(file), &opened) != 0 ||
      stat(NativePath(path).c_str(), &named) != 0) {
    return false;
  }
  if (opened.st_dev != named.st_dev || opened.st_ino != named.st_ino ||
      opened.st_size != named.st_size ||
      opened.st_mtim.tv_sec != named.st_mtim.tv_sec ||
      opened.st_mtim.tv_nsec != named.st_mtim.tv_nsec) {
    return false;
  }
  if (std::fseek(file, 0, SEEK_SET) != 0) return false;
  std::clearerr(file);
  return true;
}

FilePtr CreateForWriting(std::string_view path) {
  return FilePtr(std::fopen(NativePath(path).c_str(), "wb"));
}

}  // namespace platform

// POSIX side of the platform layer: files and paths. The settings store is
// in settings_store_posix.cc.
#include <csignal>
#include <sys/stat.h>

#include "platform/platform.h"

namespace platform {

void FileCloser::operator()(std::FILE* file) const {
  if (file != nullptr) std::fclose(file);
}

void InitProcess() {
  // Without this a write past RLIMIT_FSIZE kills the process; ignored, the
  // write fails with EFBIG and the writer reports it.
  std::signal(SIGXFSZ, SIG_IGN);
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

FilePtr OpenForReading(std::string_view path) {
  FilePtr file(std::fopen(NativePath(path).c_str(), "rb"));
  if (!file) return nullptr;
  // A folder opens on POSIX but never on Windows; it is not a file to read.
  struct stat info;
  if (::fstat(::fileno(file.get()), &info) != 0 || S_ISDIR(info.st_mode)) {
    return nullptr;
  }
  return file;
}

FilePtr CreateForWriting(std::string_view path) {
  return FilePtr(std::fopen(NativePath(path).c_str(), "wb"));
}

bool CloseFile(FilePtr file) {
  if (!file) return false;
  std::FILE* raw = file.release();
  const bool flushed = std::fflush(raw) == 0 && !std::ferror(raw);
  const bool closed = std::fclose(raw) == 0;
  return flushed && closed;
}

}  // namespace platform

// The part of the platform's file handling that is the same on every
// system: closing stdio streams.
#include "platform/platform.h"

namespace platform {

void FileCloser::operator()(std::FILE* file) const {
  if (file != nullptr) std::fclose(file);
}

bool CloseFile(FilePtr file) {
  if (!file) return false;
  std::FILE* raw = file.release();
  const bool flushed = std::fflush(raw) == 0 && !std::ferror(raw);
  ReleaseReservedSpace(raw);
  const bool closed = std::fclose(raw) == 0;
  return flushed && closed;
}

}  // namespace platform

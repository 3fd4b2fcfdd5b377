// Windows side of the platform layer: files and paths. The settings store is
// in settings_store_win.cc.
//
// Paths arrive as the program builds them, with backslashes, and go to the
// Windows calls unchanged.
#include <windows.h>

#include "platform/platform.h"

namespace platform {

void InitProcess() {
  // Nothing to prepare: standard output and standard error are the
  // runtime's text streams from the start, so every "\n" printed on them
  // leaves the process as CR LF, and a write past the end of the disk fails
  // with an error instead of ending the process.
}

std::string NativePath(std::string_view path) { return std::string(path); }

bool EntryExists(std::string_view path) {
  // The file search answers for exactly the entry the path names, file or
  // folder, with the search's own rules for letter case and wildcards. A
  // path that ends in a separator names no entry and the search finds
  // nothing; an empty path or one with an embedded zero byte is no name.
  const std::string name(path);
  if (name.empty() || name.find('\0') != std::string::npos) return false;
  WIN32_FIND_DATAA found;
  const HANDLE search = ::FindFirstFileA(name.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return false;
  ::FindClose(search);
  return true;
}

FilePtr OpenForReading(std::string_view path) {
  const std::string name(path);
  // The runtime refuses to open a folder; asking first makes sure a folder
  // never comes back as a readable (and empty) stream.
  const DWORD attributes = ::GetFileAttributesA(name.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES &&
      (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return nullptr;
  }
  return FilePtr(std::fopen(name.c_str(), "rb"));
}

FilePtr CreateForWriting(std::string_view path) {
  return FilePtr(std::fopen(std::string(path).c_str(), "wb"));
}

}  // namespace platform

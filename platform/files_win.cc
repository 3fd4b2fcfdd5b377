// Windows side of the platform layer: files and paths. The settings store is
// in settings_store_win.cc.
//
// Paths arrive as the program builds them, with backslashes, and go to the
// Windows calls unchanged.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/platform.h"

namespace platform {
namespace {

// `handle` as a binary runtime stream opened with `access` (_O_RDONLY or
// _O_WRONLY) and `mode`; from then on closing the stream closes the handle.
// Null when the runtime has no room for it: the handle is then closed.
FilePtr StreamOf(HANDLE handle, int access, const char* mode) {
  const int fd = ::_open_osfhandle(reinterpret_cast<std::intptr_t>(handle), access | _O_BINARY);
  if (fd < 0) {
    ::CloseHandle(handle);
    return nullptr;
  }
  FilePtr file(::_fdopen(fd, mode));
  if (!file) ::_close(fd);
  return file;
}

}  // namespace

void InitProcess() {
  // Standard output and standard error are the runtime's text streams from
  // the start, so every "\n" printed on them leaves the process as CR LF,
  // and a write past the end of the disk fails with an error instead of
  // ending the process. The runtime allows 512 streams open at once unless
  // told otherwise: a conversion keeps up to a day's 1440 files open
  // between its passes (FilesWorthKeepingOpen). When the number cannot be
  // raised, fewer are kept.
  static_cast<void>(::_setmaxstdio(2048));
}

std::string NativePath(std::string_view path) { return std::string(path); }

void WriteToStandardOutput(std::string_view text) {
  std::fflush(stdout);
  // The stream's descriptor is switched to binary for one write of the
  // text with the line ends that its text mode would have made, and back.
  const int fd = ::_fileno(stdout);
  const int mode = fd < 0 ? -1 : ::_setmode(fd, _O_BINARY);
  if (mode == -1) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
    return;
  }
  std::string bytes;
  if ((mode & _O_TEXT) != 0) {
    bytes.reserve(text.size() + text.size() / 16);
    for (const char c : text) {
      if (c == '\n') bytes += '\r';
      bytes += c;
    }
    text = bytes;
  }
  while (!text.empty()) {
    const unsigned chunk = text.size() < (1u << 30) ? static_cast<unsigned>(text.size()) : 1u << 30;
    const int written = ::_write(fd, text.data(), chunk);
    if (written <= 0) break;
    text.remove_prefix(static_cast<std::size_t>(written));
  }
  ::_setmode(fd, mode);
}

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

bool ListFolder(std::string_view folder, std::vector<std::string>* names) {
  names->clear();
  std::string pattern(folder);
  if (pattern.empty() || pattern.find('\0') != std::string::npos) return false;
  pattern += "\\*";
  WIN32_FIND_DATAA found;
  const HANDLE search = ::FindFirstFileA(pattern.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return false;
  do {
    const std::string_view name(found.cFileName);
    if (name != "." && name != "..") names->emplace_back(name);
  } while (::FindNextFileA(search, &found) != 0);
  // A search that stopped for any reason but the end of the entries has
  // not listed them all.
  const bool complete = ::GetLastError() == ERROR_NO_MORE_FILES;
  ::FindClose(search);
  if (!complete) names->clear();
  return complete;
}

FilePtr OpenForReading(std::string_view path) {
  const std::string name(path);
  if (name.empty() || name.find('\0') != std::string::npos) return nullptr;
  // Only a regular disk file is a file to read, as on POSIX. The runtime's
  // fopen would open whatever the name reaches: a device behind a reserved
  // name (NUL, CON, COM1) or a \\.\ path, or a named pipe, which may never
  // end or hold the run. The attributes turn away folders and devices
  // before anything is opened; the open itself does not wait for a pipe
  // (one without a free instance fails at once), and the type of what was
  // opened turns away pipes and character devices.
  const DWORD attributes = ::GetFileAttributesA(name.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES ||
      (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) != 0) {
    return nullptr;
  }
  // Shared for reading and writing, as fopen shares it, so a file that
  // another program holds open for writing can still be read.
  const HANDLE handle = ::CreateFileA(
      name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return nullptr;
  // The basic information holds the attributes and nothing of the volume:
  // GetFileInformationByHandle would also ask for the volume's serial
  // number, which costs a query of the volume's device for every file (under
  // Wine a round trip through another process, most of a small file's time).
  FILE_BASIC_INFO info;
  if (::GetFileType(handle) != FILE_TYPE_DISK ||
      ::GetFileInformationByHandleEx(handle, FileBasicInfo, &info, sizeof info) == 0 ||
      (info.FileAttributes &
       (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) != 0) {
    ::CloseHandle(handle);
    return nullptr;
  }
  FilePtr file = StreamOf(handle, _O_RDONLY, "rb");
  if (!file) return nullptr;
  // Unbuffered: the blocks are read straight into the reader's buffers, and
  // a stream kept open between the passes holds no buffer of its own.
  std::setvbuf(file.get(), nullptr, _IONBF, 0);
  return file;
}

bool CanReadAt(std::FILE* file) {
  if (file == nullptr) return false;
  const int fd = ::_fileno(file);
  return fd >= 0 && ::_get_osfhandle(fd) != -1;
}

bool ReadingAtPlacesPays() { return false; }

std::size_t ReadAt(std::FILE* file, std::uint64_t offset, char* into,
                   std::size_t size, bool* failed) {
  const HANDLE handle = reinterpret_cast<HANDLE>(::_get_osfhandle(::_fileno(file)));
  std::size_t got = 0;
  while (got < size) {
    // A read at a place of its own. It moves the handle's position too
    // (synchronous handles have one), which the callers do not rely on.
    OVERLAPPED at = {};
    const std::uint64_t place = offset + got;
    at.Offset = static_cast<DWORD>(place);
    at.OffsetHigh = static_cast<DWORD>(place >> 32);
    const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(size - got, DWORD{1} << 30));
    DWORD read = 0;
    if (::ReadFile(handle, into + got, wanted, &read, &at) == 0) {
      if (::GetLastError() != ERROR_HANDLE_EOF) *failed = true;
      break;
    }
    if (read == 0) break;  // the end of the file
    got += read;
  }
  return got;
}

std::size_t FilesWorthKeepingOpen() {
  // Room for the streams a conversion reads and writes, and for the
  // standard ones, beside those kept.
  constexpr int kStreamsBesideKept = 128;
  const int streams = ::_getmaxstdio();
  return streams > kStreamsBesideKept ? static_cast<std::size_t>(streams - kStreamsBesideKept) : 0;
}

std::size_t FilesWorthOpeningEarly() {
  // Under Wine, four openings under way keep the reading thread from
  // waiting for its next file on a day of one-minute files.
  return 4;
}

bool RewindIfStillAt(std::FILE* file, std::string_view path) {
  const std::string name(path);
  if (file == nullptr || name.empty() || name.find('\0') != std::string::npos) {
    return false;
  }
  const HANDLE handle = reinterpret_cast<HANDLE>(::_get_osfhandle(::_fileno(file)));
  if (handle == INVALID_HANDLE_VALUE) return false;
  // The path's attributes come from a lookup of the name, the handle's from
  // the open file: neither opens anything.
  WIN32_FILE_ATTRIBUTE_DATA named;
  FILE_BASIC_INFO basic;
  FILE_STANDARD_INFO standard;
  if (::GetFileAttributesExA(name.c_str(), GetFileExInfoStandard, &named) == 0 ||
      ::GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic) == 0 ||
      ::GetFileInformationByHandleEx(handle, FileStandardInfo, &standard,
                                     sizeof standard) == 0) {
    return false;
  }
  const auto time = [](const FILETIME& at) {
    return (static_cast<std::int64_t>(at.dwHighDateTime) << 32) | at.dwLowDateTime;
  };
  const std::int64_t namedSize =
      (static_cast<std::int64_t>(named.nFileSizeHigh) << 32) | named.nFileSizeLow;
  if ((named.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ||
      namedSize != standard.EndOfFile.QuadPart ||
      time(named.ftLastWriteTime) != basic.LastWriteTime.QuadPart ||
      time(named.ftCreationTime) != basic.CreationTime.QuadPart) {
    return false;
  }
  if (std::fseek(file, 0, SEEK_SET) != 0) return false;
  std::clearerr(file);
  return true;
}

FilePtr CreateForWriting(std::string_view path) {
  const std::string name(path);
  // A file that is not there yet is created as new, not created-or-
  // truncated as fopen's "wb" does it: the bytes that result are the same,
  // but under Wine the truncation of even a new file makes a Linux file
  // system write the whole file back when it is closed, on the closing
  // thread (tens of milliseconds for a large interval CPC file). A file
  // that is there already is opened by fopen, truncated as before. The
  // sharing is fopen's.
  if (!name.empty() && name.find('\0') == std::string::npos) {
    const HANDLE handle = ::CreateFileA(
        name.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
        CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle != INVALID_HANDLE_VALUE) return StreamOf(handle, _O_WRONLY, "wb");
  }
  return FilePtr(std::fopen(name.c_str(), "wb"));
}

// Nothing is reserved ahead of a file's writes here.
void ReleaseReservedSpace(std::FILE*) {}

bool WriteGathered(std::FILE* file, std::span<const std::string_view> pieces,
                   std::span<char> scratch) {
  // The pieces are packed into the scratch, so that the file is written in
  // writes of its size, as a buffered writer would.
  std::size_t used = 0;
  const auto put = [file](const char* data, std::size_t size) {
    return size == 0 || std::fwrite(data, 1, size, file) == size;
  };
  for (const std::string_view piece : pieces) {
    if (piece.size() >= scratch.size()) {
      if (!put(scratch.data(), used) || !put(piece.data(), piece.size())) return false;
      used = 0;
      continue;
    }
    std::size_t taken = 0;
    while (taken < piece.size()) {
      const std::size_t size = std::min(piece.size() - taken, scratch.size() - used);
      std::memcpy(scratch.data() + used, piece.data() + taken, size);
      used += size;
      taken += size;
      if (used == scratch.size()) {
        if (!put(scratch.data(), used)) return false;
        used = 0;
      }
    }
  }
  return put(scratch.data(), used);
}

}  // namespace platform

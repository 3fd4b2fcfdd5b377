// POSIX side of the platform layer: files and paths. The settings store is
// in settings_store_posix.cc.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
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

bool CanReadAt(std::FILE* file) { return file != nullptr && ::fileno(file) >= 0; }

bool ReadingAtPlacesPays() { return true; }

std::size_t ReadAt(std::FILE* file, std::uint64_t offset, char* into,
                   std::size_t size, bool* failed) {
  const int fd = ::fileno(file);
  std::size_t got = 0;
  while (got < size) {
    const ssize_t read = ::pread(fd, into + got, size - got, static_cast<off_t>(offset + got));
    if (read > 0) {
      got += static_cast<std::size_t>(read);
    } else if (read == 0) {
      break;  // the end of the file
    } else if (errno != EINTR) {
      *failed = true;
      break;
    }
  }
  return got;
}

std::size_t FilesWorthKeepingOpen() { return 0; }

std::size_t FilesWorthOpeningEarly() { return 0; }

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

namespace platform {
namespace {

// The space of a file written through WriteGathered is reserved this far
// ahead of its end, twice this at a time: with the blocks allocated
// already, the system's writes into the file (ext4) no longer reserve and
// map each block as it is first written, which took a third of the time
// of writing a large file.
constexpr off_t kReserveStep = off_t{16} << 20;

// Reserves the space of the file `fd` (at its end) for the next `bytes`
// and 2 * kReserveStep beyond, when those bytes reach into the next step
// (or start the file), keeping the file's size as it is: a file that
// cannot be extended that way (a pipe, a file system without it) is
// written as it would be otherwise.
void ReserveAhead(int fd, std::size_t bytes) {
  const off_t at = ::lseek(fd, 0, SEEK_CUR);
  if (at < 0) return;
  const off_t end = at + static_cast<off_t>(bytes);
  if (at != 0 && at / kReserveStep == end / kReserveStep) return;
  // Where the system has no such reservation, nothing is reserved.
#if defined(FALLOC_FL_KEEP_SIZE)
  if (::fallocate(fd, FALLOC_FL_KEEP_SIZE, end, 2 * kReserveStep) != 0) {
    // No reservation: the writes allocate as they go.
  }
#endif
}

}  // namespace

void ReleaseReservedSpace(std::FILE* file) {
  const int fd = ::fileno(file);
  struct stat info;
  if (fd < 0 || ::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return;
  // More blocks than the bytes need, by more than any file system's
  // rounding: space reserved beyond the end, which a truncation to the
  // file's own size gives back (the bytes stay as they are). A failure
  // leaves the space reserved, and the file still whole.
  const off_t allocated = static_cast<off_t>(info.st_blocks) * 512;
  if (allocated > info.st_size + (off_t{1} << 20) &&
      ::ftruncate(fd, info.st_size) != 0) {
    // The space stays reserved; the file is whole all the same.
  }
}

bool WriteGathered(std::FILE* file, std::span<const std::string_view> pieces,
                   std::span<char> scratch) {
  if (std::fflush(file) != 0) return false;
  const int fd = ::fileno(file);
  if (fd < 0) return false;
  std::size_t total = 0;
  for (const std::string_view piece : pieces) total += piece.size();
  ReserveAhead(fd, total);
  // The pieces go to the system many to a call, in batches on the stack (a
  // call takes at most IOV_MAX of them, 1024 on Linux). A piece shorter
  // than kPackedBelow is copied into the scratch with the small ones next
  // to it instead: the system's cost for each piece it is handed is more
  // than that of copying a few hundred bytes (an untidy day, whose rows
  // come in no order, is mostly pieces of a row or two).
  constexpr std::size_t kBatch = 256;
  constexpr std::size_t kPackedBelow = 1024;
  iovec batch[kBatch];
  std::size_t count = 0;
  std::size_t used = 0;  // bytes of the scratch in the batch
  bool lastPacked = false;  // the batch's last entry is the scratch's
  // Writes the batch. A write may take less than it was given (a signal,
  // a file-size limit reached part way): it goes on from the first byte
  // not taken.
  const auto submit = [&]() {
    iovec* at = batch;
    while (count > 0) {
      const ssize_t written = ::writev(fd, at, static_cast<int>(count));
      if (written < 0) {
        if (errno == EINTR) continue;
        return false;
      }
      if (written == 0) return false;
      std::size_t left = static_cast<std::size_t>(written);
      while (count > 0 && left >= at->iov_len) {
        left -= at->iov_len;
        ++at;
        --count;
      }
      if (count > 0) {
        at->iov_base = static_cast<char*>(at->iov_base) + left;
        at->iov_len -= left;
      }
    }
    used = 0;
    return true;
  };
  for (const std::string_view piece : pieces) {
    if (piece.empty()) continue;
    if (count == kBatch && !submit()) return false;
    if (piece.size() < kPackedBelow && piece.size() <= scratch.size()) {
      if (used + piece.size() > scratch.size() && !submit()) return false;
      char* const to = scratch.data() + used;
      std::memcpy(to, piece.data(), piece.size());
      used += piece.size();
      if (count > 0 && lastPacked) {
        batch[count - 1].iov_len += piece.size();
        continue;
      }
      batch[count].iov_base = to;
      batch[count].iov_len = piece.size();
      lastPacked = true;
    } else {
      batch[count].iov_base = const_cast<char*>(piece.data());
      batch[count].iov_len = piece.size();
      lastPacked = false;
    }
    ++count;
  }
  return submit();
}

}  // namespace platform

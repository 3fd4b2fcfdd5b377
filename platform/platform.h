// The only interface whose implementation differs between Windows
// (platform/*_win.cc) and POSIX (platform/*_posix.cc).
//
// Paths reach this layer exactly as the program builds them, with
// backslashes as on Windows. The POSIX side turns every backslash into '/'
// at the moment a path is opened or tested, and nowhere else, so every name
// the program prints or compares keeps the Windows spelling.
#ifndef VELM_PLATFORM_PLATFORM_H_
#define VELM_PLATFORM_PLATFORM_H_

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Closes a stdio stream owned by a FilePtr. Errors of the close are lost, so
// a writer that must know them calls CloseFile instead of letting it go.
struct FileCloser {
  void operator()(std::FILE* file) const;
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// Prepares the process: on POSIX, a write past the file-size limit must fail
// with an error the writer can see instead of killing the process with
// SIGXFSZ; on Windows, the runtime's streams are raised from 512 to 2048,
// so that a conversion may keep a day's files open between its passes.
// Call once at the start of main.
void InitProcess();

// Returns `path` spelled for the operating system's file calls.
// On Windows it is returned unchanged; on POSIX every '\' becomes '/'.
std::string NativePath(std::string_view path);

// Writes `text` to standard output (after what the stream holds) and
// flushes it: the bytes are those that fputs on the stream would write,
// line ends as the stream's mode makes them, in as few calls into the
// system as the system takes. (Given a string, the Windows runtime writes
// an unbuffered stream, a console or a device such as NUL, one character
// at a time: under Wine a check's report of 3,800 characters took a
// quarter of the check's time.) Nothing is reported: a failed write of
// standard output is not the conversion's.
void WriteToStandardOutput(std::string_view text);

// True when a directory entry (file or folder) of exactly `path` exists.
// A path that ends in a separator names no entry, as the Windows file
// search answers, so such a path is never found.
bool EntryExists(std::string_view path);

// Stores in *names the names of the entries (files and folders, "." and
// ".." left out) of the folder `folder`, in no particular order, and
// returns true. False when the folder cannot be listed (absent, not a
// folder, no right to list it, a name with a wildcard); *names is then
// empty. An entry found this way may still fail to open, and one created
// after the call is not in the list.
bool ListFolder(std::string_view folder, std::vector<std::string>* names);

// Opens `path` for reading, in binary mode (the caller does the text-mode
// translation itself, so both platforms read the same bytes). Returns null
// when the file does not exist, cannot be opened, or is not a regular file
// (a folder, a pipe, a device), without waiting for a pipe's writer or
// server. On Windows a regular file is one on disk: a device reached
// through a reserved name (NUL, CON) or a \\.\ path, and a named pipe,
// are turned away like a folder.
FilePtr OpenForReading(std::string_view path);

// Whether ReadAt can read `file`: true for a stream on a file of the
// system's (OpenForReading gives only those), false for one the C runtime
// makes from callbacks of the program's own (tests), which has no place to
// read at.
bool CanReadAt(std::FILE* file);

// Whether the blocks of a day's files are worth reading at places of
// their own (ReadAt), several at once, rather than in order by one thread:
// on POSIX, where one thread copying a day of large files out of the
// system's cache could not keep up with the reading; not on Windows, where
// under Wine each read at a place costs a call to its server (the
// 1440-file day of 2,000 devices took 1.3 to 1.5 times as long).
bool ReadingAtPlacesPays();

// Reads up to `size` bytes of `file` from byte `offset` into `into`,
// whatever the stream's position and past its buffer, so that several
// threads may read one file at once, each at places of its own. The
// stream's position is left anywhere (Windows moves it past the bytes
// read): a later fread must be preceded by a seek.
// Returns the number of bytes read: fewer than `size` only at the end of
// the file, or when a read failed (then *failed is set; the bytes read
// before the failure are in `into`). `file` must satisfy CanReadAt.
std::size_t ReadAt(std::FILE* file, std::uint64_t offset, char* into,
                   std::size_t size, bool* failed);

// How many files opened for reading a conversion may keep open between
// its two readings of each (once in each pass), besides those it reads: 0
// on POSIX, where opening is cheap and a process may hold only 1024
// descriptors by default; on Windows, where opening and closing a file are
// calls into the system's object manager (under Wine, each a round trip
// to its server, which serves one at a time: a day's 1440 files took the
// second pass 0.25 s to open and close again, against 0.06 s for the
// whole pass natively), as many as the runtime's streams allow with room
// to spare (InitProcess raises their number to 2048).
std::size_t FilesWorthKeepingOpen();

// How many of a day's files, beyond the next, are worth opening early,
// each on a thread of its own, while the files before them are read: 0
// on POSIX, where an opening takes a few microseconds; on Windows a few,
// as an opening is calls into the system's object manager (under Wine two
// round trips to its server, about 0.2 ms in all, as long as the reading
// of a one-minute file of 2,000 devices), which overlap when several are
// under way.
std::size_t FilesWorthOpeningEarly();

// For a file opened by OpenForReading(path) and read: true when `path`
// still names that file as far as the system tells without opening it (on
// Windows its size, creation and last write times; on POSIX its device,
// inode, size and modification time), and then the stream is put back at
// its start, its end and error flags cleared, to be read again. False when
// the path names another file or none, or the stream cannot be put back:
// the caller closes it and opens the path afresh.
bool RewindIfStillAt(std::FILE* file, std::string_view path);

// Creates (or truncates) `path` for writing, in binary mode (the caller
// writes CR LF line ends itself). Returns null when it cannot be created.
FilePtr CreateForWriting(std::string_view path);

// Flushes and closes a stream created by CreateForWriting; false when the
// flush or the close failed (disk full, file too large). `file` is released
// in every case, and the space WriteGathered reserved beyond its end is
// given back (ReleaseReservedSpace).
bool CloseFile(FilePtr file);

// Gives back the space that WriteGathered reserved beyond the end of
// `file`, a stream created by CreateForWriting and flushed, leaving its
// bytes and size as they are; nothing when none was reserved (or on
// Windows, where none is). Called by CloseFile.
void ReleaseReservedSpace(std::FILE* file);

// Writes `pieces`, in order, to a stream created by CreateForWriting, after
// whatever the stream holds, as fwrite of each in turn would; true when
// every byte was handed to the system, false once a write fails (what was
// written before stays written). On POSIX the stream is flushed and the
// pieces go to the system from where they lie, many to a call (writev),
// those under a kilobyte packed into `scratch` with their neighbours: the
// interval CPC file's records, gathered from the buffers of the threads
// that made them, were otherwise copied once more on the way, a sixth of
// the writing thread's time. On Windows, whose files have no such call
// outside unbuffered overlapped writing, all are packed into `scratch`,
// which is written whenever it is full; a piece as large as `scratch` goes
// from where it lies. `scratch` is the caller's, may be empty, and holds
// nothing of value before or after. On POSIX the file's space is also
// reserved 16 to 48 MiB ahead of its end (fallocate, its size kept), so
// that the system's writes find the blocks allocated already; CloseFile
// gives back what is left beyond the end.
bool WriteGathered(std::FILE* file, std::span<const std::string_view> pieces,
                   std::span<char> scratch);

// The agent's settings key, as the registry and its export files name it.
inline constexpr std::string_view kAgentSettingsKeyPath =
    "HKEY_LOCAL_MACHINE\\SOFTWARE\\Quorvex\\RIREririv";
// The same key below HKEY_LOCAL_MACHINE, as the registry is opened with it.
// A suffix of the literal above, so its data() ends with a terminator.
inline constexpr std::string_view kAgentSettingsSubkey =
    kAgentSettingsKeyPath.substr(sizeof("HKEY_LOCAL_MACHINE\\") - 1);
static_assert(kAgentSettingsSubkey.starts_with("SOFTWARE\\"));

// Limit of a setting's data as the store hands it out, terminator included.
inline constexpr std::size_t kSettingDataLimit = 1024;

// Reads the value `valueName` of the agent's settings key
// (kAgentSettingsKeyPath).
// On success stores in *text the data taken as text up to their first zero
// byte (whatever the value's type: an expandable string comes back
// literally) and returns true. Returns false, leaving *text untouched, when
// the key or the value is absent, cannot be read, or its data exceed
// kSettingDataLimit bytes.
// Windows reads the registry. POSIX has none: it reads a registry export
// file, named by the environment variable VELM_CONVERT_TTP_REGISTRY or, when
// that is unset or empty, /etc/velm_convert_ttp/settings.reg (see
// registry_export.h for the format); a missing or unreadable file is a
// failed read.
bool ReadSettingValue(std::string_view valueName, std::string* text);

// Lines of the usage text that differ between the builds, each ending in a
// line feed. SettingsSourceNote: where ReadSettingValue finds the settings,
// indented, completing the sentence "... the settings come from".
// ManualNote: where a person finds the manual: the manual page, or on
// Windows, which has no reader for one, the package's README.
std::string SettingsSourceNote();
std::string_view ManualNote();

}  // namespace platform

#endif  // VELM_PLATFORM_PLATFORM_H_

// Reading a value out of a registry export file (the text that the Windows
// registry editor writes when a key is exported). The POSIX settings store
// keeps the agent's settings in such a file, so that a key exported on a
// Windows machine works unchanged.
#ifndef VELM_PLATFORM_REGISTRY_EXPORT_H_
#define VELM_PLATFORM_REGISTRY_EXPORT_H_

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace platform {


// Outcome of a look-up in an export file.
enum class ExportLookup {
  kFound,        // the value exists; its text was stored
  kNotAnExport,  // the first line is not an export header
  kNoKey,        // no section for the key (or the key was deleted)
  kNoValue,      // the key has no such value (or it was deleted)
  kTooLarge,     // the value's data exceed kSettingDataLimit bytes
};

// Looks up the value `valueName` of the key `keyPath` in `content`, the
// whole bytes of an export file.
//
// The file: a first line "Windows Registry Editor Version 5.00" or
// "REGEDIT4"; the bytes may be UTF-16LE behind the byte-order mark FF FE
// (code units below 256 become that byte, the others '?'), UTF-8 behind
// EF BB BF (kept as bytes), or plain bytes; lines end in CR LF or LF.
// Lines starting with ';' and blank lines are ignored. "[<key path>]"
// opens a section, "[-<key path>]" deletes the key with its values. Key
// paths and value names match without regard to ASCII case, and a key path
// may start with HKLM for HKEY_LOCAL_MACHINE. Values, one per line:
//   "Name"="text"        a string; \\ and \" are its escapes (any other
//                        backslash stands for itself)
//   "Name"=dword:2a      4 bytes, little-endian
//   "Name"=hex:..        bytes, two hex digits each, comma-separated
//   "Name"=hex(N):..     bytes of type N; for the string types 1
//                        (string), 2 (expandable string) and 7 (multi
//                        string) a version 5.00 file holds UTF-16LE, which
//                        is turned into bytes as above; REGEDIT4 holds bytes
//   "Name"=-             deletes the value
// A hex list continues on the next line when its line ends in '\'. A
// later definition of a value overrides an earlier one. A line that fits
// none of these forms is passed over.
//
// The size of the data is counted as the registry's ANSI query reports it
// (a string: its length plus the terminator; the hex forms: their bytes,
// UTF-16 counted after conversion); more than kSettingDataLimit gives
// kTooLarge. On kFound, *text receives the data up to their first zero
// byte (whatever the type: an expandable string is not expanded), or the
// whole data when they hold none. On every other outcome *text is
// untouched. `text` must not be null.
ExportLookup FindExportedValue(std::string_view content,
                               std::string_view keyPath,
                               std::string_view valueName, std::string* text);

}  // namespace platform

#endif  // VELM_PLATFORM_REGISTRY_EXPORT_H_

// Finding the folder of the TTP archive that holds a storage system's
// host folder.
#ifndef VELM_APP_ARCHIVE_DISCOVERY_H_
#define VELM_APP_ARCHIVE_DISCOVERY_H_

#include <string>
#include <string_view>

namespace app {

// Chooses the base folder from `baseList` and probes for the host folder
// under it. The base folder is the whole list when it holds no comma;
// otherwise the list is cut at its commas and the first non-empty piece is
// the base folder (leading commas are passed over, later pieces are never
// searched). A list that holds commas but no non-empty piece (",,,") names
// no folder: nothing is probed and false is returned.
//
// Probes, in this order, stopping at the first entry that exists (file or
// folder, via platform::EntryExists):
//   1. "<base>\<host>"            archive directory: "<base>"
//   2. "<base>\Symmetrix\<host>"  archive directory: "<base>\Symmetrix"
//   3. "<base>\Clariion\<host>"   archive directory: "<base>\Clariion"
// Paths are built with backslashes; the platform layer spells them for the
// system. A probe path that ends in a separator (an empty host, or a host
// ending in one) names no entry and is never found.
//
// When `verbose`, "checking <probe path> \n" is printed on
// standard output before each probe (and flushed, so that it comes before
// any later message on standard error).
//
// Returns true when an entry was found, with the archive directory stored in
// *archiveDirectory; returns false when none was, leaving *archiveDirectory
// untouched. `archiveDirectory` must not be null. When `foundBy` is not null
// it receives the number (1 to 3) of the probe that found the entry, or 0
// when none did.
bool FindTtpArchiveDirectory(std::string_view baseList,
                             std::string* archiveDirectory,
                             std::string_view host, bool verbose,
                             int* foundBy = nullptr);

}  // namespace app

#endif  // VELM_APP_ARCHIVE_DISCOVERY_H_

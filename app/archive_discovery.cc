#include "app/archive_discovery.h"

#include <cstdio>
#include <optional>
#include <utility>

#include "platform/platform.h"

namespace app {
namespace {

// The folder to search: the whole list, or its first non-empty
// comma-separated piece. Empty when the list is only commas.
std::optional<std::string_view> ChooseBaseFolder(std::string_view baseList) {
  if (baseList.find(',') == std::string_view::npos) return baseList;
  std::size_t start = 0;
  while (start <= baseList.size()) {
    std::size_t end = baseList.find(',', start);
    if (end == std::string_view::npos) end = baseList.size();
    if (end > start) return baseList.substr(start, end - start);
    start = end + 1;
  }
  return std::nullopt;
}

}  // namespace

bool FindTtpArchiveDirectory(std::string_view baseList,
                            std::string* archiveDirectory,
                            std::string_view host, bool verbose, int* foundBy) {
  if (foundBy != nullptr) *foundBy = 0;
  const std::optional<std::string_view> base = ChooseBaseFolder(baseList);
  if (!base) return false;

  // The folder layouts of the archive, tried in this order: host folders
  // directly under the base folder, then under Symmetrix, then Clariion.
  static constexpr std::string_view kLayouts[] = {"", "\\Symmetrix",
                                                  "\\Clariion"};
  int number = 0;
  for (const std::string_view layout : kLayouts) {
    ++number;
    std::string folder(*base);
    folder += layout;
    std::string probe = folder;
    probe += '\\';
    probe += host;
    if (verbose) {
      std::printf("checking %s \n", probe.c_str());
      std::fflush(stdout);
    }
    if (platform::EntryExists(probe)) {
      *archiveDirectory = std::move(folder);
      if (foundBy != nullptr) *foundBy = number;
      return true;
    }
  }
  return false;
}

}  // namespace app

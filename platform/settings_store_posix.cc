// POSIX settings store: the agent's settings key lives in a registry export
// file, so that a key exported on Windows can be copied over as it is.
//
// The file is named by the environment variable VELM_CONVERT_TTP_REGISTRY;
// when that is unset or empty, /etc/velm_convert_ttp/settings.reg. Each
// read opens and parses the file afresh: nothing is cached between reads.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <utility>

#include "platform/platform.h"
#include "platform/registry_export.h"

namespace platform {
namespace {

constexpr const char* kSettingsFileVariable = "VELM_CONVERT_TTP_REGISTRY";
constexpr const char* kDefaultSettingsFile =
    "/etc/velm_convert_ttp/settings.reg";

// A settings file holds a handful of values; anything past this size is
// not one, and is refused rather than read into memory.
constexpr std::size_t kMaxSettingsFileSize = 16 * 1024 * 1024;

// The whole content of a regular file; false when it cannot be opened or
// read, is a folder, or is larger than kMaxSettingsFileSize.
bool ReadSettingsFile(const char* path, std::string* content) {
  FilePtr file(std::fopen(path, "rb"));
  if (!file) return false;
  struct stat info;
  if (::fstat(::fileno(file.get()), &info) != 0 || S_ISDIR(info.st_mode)) {
    return false;
  }
  std::string bytes;
  char block[8192];
  while (true) {
    const std::size_t got = std::fread(block, 1, sizeof block, file.get());
    bytes.append(block, got);
    if (bytes.size() > kMaxSettingsFileSize) return false;
    if (got < sizeof block) break;
  }
  if (std::ferror(file.get())) return false;
  *content = std::move(bytes);
  return true;
}

}  // namespace

bool ReadSettingValue(std::string_view valueName, std::string* text) {
  const char* path = std::getenv(kSettingsFileVariable);
  if (path == nullptr || *path == '\0') path = kDefaultSettingsFile;
  std::string content;
  if (!ReadSettingsFile(path, &content)) return false;
  return FindExportedValue(content, kAgentSettingsKeyPath, valueName, text) ==
         ExportLookup::kFound;
}

}  // namespace platform

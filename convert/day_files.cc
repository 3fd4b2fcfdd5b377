#include "convert/day_files.h"

#include <cstdio>
#include <unordered_set>

#include "convert/ttp/number_scan.h"
#include "platform/platform.h"

namespace convert {

const char* const kMonthAbbreviations[13] = {
    "",    "Jan", "Feb", "Mar", "Apr", "May", "Jun",
    "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

bool SplitRequestedDate(std::string_view text, RequestedDate* date) {
  if (text.size() < 8) return false;
  RequestedDate split;
  split.day = AtoiValue(text.substr(6));
  split.month = AtoiValue(text.substr(4, 2));
  split.year = AtoiValue(text.substr(0, 4));
  if (split.month < 1 || split.month > 12) return false;
  *date = split;
  return true;
}

std::string TtpFileName(const ConversionRequest& request, int index) {
  std::string name;
  name.reserve(request.archiveDirectory.size() + request.host.size() +
               request.date.size() + 24);
  name += request.archiveDirectory;
  name += '\\';
  name += request.host;
  name += "\\interval\\";
  name += request.date;
  name += '_';
  name += std::to_string(index);
  name += ".ttp";
  return name;
}

std::string CpcFileName(const ConversionRequest& request,
                        const RequestedDate& date) {
  // "%04d%3s%02d": the month name always has three letters.
  char stamp[64];
  std::snprintf(stamp, sizeof stamp, "%04d%3s%02d", date.year,
                kMonthAbbreviations[date.month], date.day);
  return request.dataDirectory + "\\tuvo_" + request.host + "_" + stamp +
         "_1.cpc";
}

namespace {

// `name` with its ASCII letters in lower case: Windows matches the names
// of files without regard to letter case.
std::string LowerCase(std::string_view name) {
  std::string lower(name);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

// Whether `leaf` is a plain name of an entry in its folder: letters,
// digits, '_' and '.', nothing the system could read as a separator, a
// drive, a wildcard or a stream.
bool IsPlainName(std::string_view leaf) {
  if (leaf.empty()) return false;
  for (const char c : leaf) {
    const bool plain = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') ||
                       (c >= 'A' && c <= 'Z') || c == '_' || c == '.';
    if (!plain) return false;
  }
  return true;
}

}  // namespace

bool ArchiveDayFiles::ListDayFolder() {
  listed_.clear();
  // The folder and the names are those of TtpFileName, cut at its last
  // backslash. The names differ only in the index's digits, so the first
  // tells whether the date leaves them plain names in that folder; if not,
  // the names alone decide.
  const std::string first = TtpFileName(request_, 0);
  const std::size_t cut = first.rfind('\\');
  if (cut == std::string::npos || !IsPlainName(std::string_view(first).substr(cut + 1))) {
    return false;
  }
  std::vector<std::string> names;
  if (!platform::ListFolder(std::string_view(first).substr(0, cut), &names)) {
    return false;
  }
  std::unordered_set<std::string> held;
  held.reserve(names.size());
  for (const std::string& name : names) held.insert(LowerCase(name));
  listed_.assign(kTtpFilesPerDay, 0);
  for (int index = 0; index < kTtpFilesPerDay; ++index) {
    const std::string path = TtpFileName(request_, index);
    listed_[static_cast<std::size_t>(index)] =
        held.count(LowerCase(std::string_view(path).substr(cut + 1))) != 0;
  }
  return true;
}

bool ArchiveDayFiles::Open(int index, LineReader& reader) {
  const std::string path = TtpFileName(request_, index);
  if (!kept_.empty()) {
    platform::FilePtr kept = std::move(kept_[static_cast<std::size_t>(index)]);
    if (kept && platform::RewindIfStillAt(kept.get(), path)) {
      reader.Adopt(std::move(kept));
      return true;
    }
    // Another file at the path now, or none: what was kept is closed as
    // it goes, and the path opened afresh.
  }
  return reader.Open(path);
}

void ArchiveDayFiles::Finished(int index, LineReader& reader) {
  if (kept_.empty() || keptCount_ >= mostKept_) {
    reader.Close();
    return;
  }
  platform::FilePtr& kept = kept_[static_cast<std::size_t>(index)];
  kept = reader.ReleaseFile();
  if (kept) ++keptCount_;
}

void ArchiveDayFiles::KeepFilesForNextPass() {
  mostKept_ = platform::FilesWorthKeepingOpen();
  if (mostKept_ != 0) kept_.resize(kTtpFilesPerDay);
}

int ArchiveDayFiles::NextCandidate(int index) {
  if (index == 0) ListDayFolder();
  if (listed_.empty()) return index;
  while (index < kTtpFilesPerDay && listed_[static_cast<std::size_t>(index)] == 0) {
    ++index;
  }
  return index;
}

}  // namespace convert

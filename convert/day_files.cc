#include "convert/day_files.h"

#include <cstdio>
#include <mutex>
#include <new>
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
  platform::FilePtr early;
  if (TakeEarly(index, &early)) {
    if (early) {
      reader.Adopt(std::move(early));
      return true;
    }
    // It did not open early: tried once more, as if never opened early.
    return reader.Open(path);
  }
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

void ArchiveDayFiles::OpenAhead(int index, LineReader& reader) {
  const std::string path = TtpFileName(request_, index);
  platform::FilePtr early;
  if (TakeEarly(index, &early) && early) {
    reader.AdoptAhead(path, std::move(early));
  } else {
    reader.OpenAhead(path);
  }
  // The files after it are opened meanwhile, as far as the depth goes.
  if (pool_ == nullptr) return;
  if (earlyNext_ <= index) earlyNext_ = index + 1;
  std::size_t ahead = 0;
  for (int next = index + 1; next < kTtpFilesPerDay && ahead < earlyDepth_; ++next) {
    if (!listed_.empty() && listed_[static_cast<std::size_t>(next)] == 0) continue;
    ++ahead;
    if (next >= earlyNext_) {
      OpenEarly(next);
      earlyNext_ = next + 1;
    }
  }
}

void ArchiveDayFiles::OpenFilesEarly(WorkPool* pool, std::size_t depth) {
  if (pool != nullptr) {
    if (depth == 0 || pool->threads() == 0) return;
    pool_ = pool;
    earlyDepth_ = depth;
    earlyNext_ = 0;
    earlyAsked_.assign(kTtpFilesPerDay, 0);
    std::lock_guard<platform::Mutex> lock(earlyMutex_);
    early_.resize(kTtpFilesPerDay);
    earlyDone_.assign(kTtpFilesPerDay, 0);
    return;
  }
  if (pool_ == nullptr) return;
  // The openings under way write into early_: they end first.
  pool_->WaitUntil([this] {
    std::lock_guard<platform::Mutex> lock(earlyMutex_);
    return earlyUnderWay_ == 0;
  });
  pool_ = nullptr;
  earlyAsked_.clear();
  std::vector<platform::FilePtr> untaken;
  {
    std::lock_guard<platform::Mutex> lock(earlyMutex_);
    untaken.swap(early_);
    earlyDone_.clear();
  }
  // The files not taken are closed as `untaken` goes.
}

void ArchiveDayFiles::OpenEarly(int index) {
  const std::size_t at = static_cast<std::size_t>(index);
  std::string path = TtpFileName(request_, index);
  {
    std::lock_guard<platform::Mutex> lock(earlyMutex_);
    ++earlyUnderWay_;
  }
  try {
    // With more than a few threads at the front of the queue, as the
    // opening of the next file is: behind the queued evaluation it would
    // start too late to be of use.
    const WorkPool::Order order =
        pool_->threads() > 3 ? WorkPool::Order::kFirst : WorkPool::Order::kLast;
    WorkPool* const pool = pool_;
    pool->Submit([this, pool, at, path = std::move(path)] {
      platform::FilePtr file;
      // A failure to open (no memory for the stream) leaves the file to
      // be opened when it is wanted.
      static_cast<void>(CatchFailure([&] { file = platform::OpenForReading(path); }));
      {
        std::lock_guard<platform::Mutex> lock(earlyMutex_);
        early_[at] = std::move(file);
        earlyDone_[at] = 1;
        --earlyUnderWay_;
      }
      // The owner may stop the openings (and go) as soon as it sees this
      // one done: nothing of it is touched after.
      pool->Notify();
    }, order);
  } catch (const std::bad_alloc&) {
    // No room to queue it: the file is opened when it is wanted.
    std::lock_guard<platform::Mutex> lock(earlyMutex_);
    --earlyUnderWay_;
    return;
  }
  earlyAsked_[at] = 1;
}

bool ArchiveDayFiles::TakeEarly(int index, platform::FilePtr* file) {
  const std::size_t at = static_cast<std::size_t>(index);
  if (pool_ == nullptr || earlyAsked_[at] == 0) return false;
  earlyAsked_[at] = 0;
  // Opened a file or more ago, it is nearly always done by now.
  pool_->WaitUntil(
      [this, at] {
        std::lock_guard<platform::Mutex> lock(earlyMutex_);
        return earlyDone_[at] != 0;
      },
      WorkPool::Help::kWhenNoThreadIsFree);
  std::lock_guard<platform::Mutex> lock(earlyMutex_);
  *file = std::move(early_[at]);
  return true;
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

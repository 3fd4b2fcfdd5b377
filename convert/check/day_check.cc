#include "convert/check/day_check.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <new>
#include <string_view>
#include <unordered_map>

#include "convert/catalogue/catalogue.h"
#include "convert/catalogue/zeroed_memory.h"
#include "convert/check/field_walk.h"
#include "convert/rows/comma_search.h"
#include "convert/conversion_state.h"
#include "convert/driver.h"
#include "convert/rows/row_context.h"
#include "convert/rows/category_reading.h"
#include "convert/rows/row_lookup.h"
#include "convert/ttp/line_reader.h"
#include "convert/ttp/line_scan.h"
#include "convert/ttp/line_utils.h"
#include "convert/ttp/metric_block.h"
#include "convert/ttp/number_scan.h"
#include "convert/ttp/section_lines.h"
#include "convert/work/work_pool.h"

namespace convert {

bool DayCheck::Clean() const {
  if (result != kConversionSucceeded) return false;
  for (const DayFileState state : files) {
    if (state == DayFileState::kUnreadable) return false;
  }
  if (gapCount != 0 || stepBackCount != 0 || !otherIntervals.empty() ||
      unreadableTimestamps.count != 0 || noInterval.count != 0 ||
      !cutOff.empty() || !unknownCategories.empty()) {
    return false;
  }
  for (const CategoryCheck& category : categories) {
    for (const Tally& fault : category.faults) {
      if (fault.count != 0) return false;
    }
  }
  return true;
}

std::int64_t SecondsOf(const Timestamp& time) {
  // Days from civil: the year starts in March, so that the leap day ends it.
  std::int64_t year = time.year;
  std::int64_t month = time.month;
  // Months outside 1 to 12 carry into the year instead of indexing nothing.
  year += (month - 1) >= 0 ? (month - 1) / 12 : -((12 - month) / 12);
  month = ((month - 1) % 12 + 12) % 12 + 1;
  if (month <= 2) --year;
  const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
  const std::int64_t yearOfEra = year - era * 400;
  const std::int64_t shifted = month > 2 ? month - 3 : month + 9;
  const std::int64_t dayOfYear = (153 * shifted + 2) / 5 + time.day - 1;
  const std::int64_t dayOfEra =
      yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  const std::int64_t days = era * 146097 + dayOfEra;
  return days * 86400 + std::int64_t{time.hour} * 3600 +
         std::int64_t{time.minute} * 60 + time.second;
}

namespace {

// Blocks the check's reader reads ahead of the one it works through, and
// how many tasks read them at once.
constexpr std::size_t kCheckBlocksAhead = 4;
constexpr std::size_t kCheckReadersAtOnce = 2;

// The lines of one file, numbered as they are read: every read of the
// check goes through here, so that a place can be given for what is found.
class NumberedLines {
 public:
  explicit NumberedLines(LineReader& file) : file_(file) {}

  // LineReader::ReadLine, counting the line ends handed out.
  bool Read(std::string_view* piece) {
    if (!file_.ReadLine(piece)) return false;
    line_ = ended_ + 1;
    if (!piece->empty() && piece->back() == '\n') ++ended_;
    return true;
  }

  // SkipToEnd, numbered: true when the section ended at its "<END>" line,
  // false when the file ended (or its read failed) first.
  bool SkipToEnd() {
    std::string_view piece;
    while (Read(&piece)) {
      if (file_.LastPieceMayHoldAngle() && Contains(piece, "<END>")) return true;
    }
    return false;
  }

  LineReader& file() { return file_; }
  // The line of the last piece read.
  std::int64_t line() const { return line_; }
  // Where the count of line ends goes for reads made elsewhere.
  std::int64_t* ended() { return &ended_; }
  // After reads made elsewhere: the last piece was on the last line ended.
  void Resync() { line_ = std::max<std::int64_t>(ended_, 1); }

 private:
  LineReader& file_;
  std::int64_t ended_ = 0;
  std::int64_t line_ = 0;
};

// What the check keeps of a category beside the catalogue.
struct CategoryTrack {
  std::size_t report = 0;  // index in DayCheck::categories
  // Per instance index: the first and the last file that had a row of it.
  std::vector<std::int32_t> firstFile;
  std::vector<std::int32_t> lastFile;
};

// Reads the day as the first pass does, keeping what it finds in `out`.
class DayReader {
 public:
  DayReader(const ConversionRequest& request, const RequestedDate& date,
            DayCheck& out)
      : out_(out), pool_(WorkerThreadsFor(request)), walk_(pool_) {
    state_.request = request;
    state_.currentTimestamp.year = date.year;
    state_.currentTimestamp.month = date.month;
    state_.currentTimestamp.day = date.day;
    state_.cpc.set_enabled(false);
  }

  void Run(DayFileSource& files, const DayEntryTest& exists) {
    out_.files.assign(kTtpFilesPerDay, DayFileState::kMissing);
    LineReader reader;
    // The rows handed to the walk are read where they are, in the reader's
    // blocks, which the walk holds until their rows are walked.
    reader.SetBlockKeeper(&walk_);
    // The kernel's copy of the next block runs on another thread while
    // this one reads the current block (bytes in memory gain nothing). As
    // in the conversion's first pass, this thread is the check's limit: it
    // waits for its blocks rather than take up a walk a free thread takes.
    // It reads a block faster than the first pass does, and with two
    // blocks read ahead it waited for the next a quarter of its time on a
    // large day: four are read ahead, and two at once (one thread copying
    // the blocks out of the system's cache was the limit then: 9 % of the
    // check's time on a day of 16,000 devices; three at once gained
    // nothing more).
    if (files.ReadingAheadPays() && pool_.threads() > 0) {
      reader.SetReadAhead(&pool_, WorkPool::Help::kWhenNoThreadIsFree, kCheckBlocksAhead,
                          kCheckReadersAtOnce);
    }
    // Where opening a file is slow, the files after the next are opened
    // early on the pool, as in the conversion's first pass.
    const EarlyOpenings early(files, pool_);
    bool firstFile = true;
    for (int index = files.NextCandidate(0), next = 0; index < kTtpFilesPerDay;
         index = next) {
      next = files.NextCandidate(index + 1);
      const std::size_t at = static_cast<std::size_t>(index);
      if (!files.Open(index, reader)) {
        if (exists && exists(index)) out_.files[at] = DayFileState::kUnreadable;
        continue;
      }
      if (next < kTtpFilesPerDay) files.OpenAhead(next, reader);
      out_.files[at] = DayFileState::kRead;
      if (firstFile) out_.firstFile = index;
      out_.lastFile = index;
      const ConversionResult result = ReadFile(index, reader, firstFile);
      reader.Close();
      if (result != kConversionSucceeded) {
        out_.result = result;
        if (result == kTtpFileReadFailed) {
          out_.detail.failedPath = TtpFileName(state_.request, index);
        }
        MarkNotReached(files, exists, next);
        break;
      }
      firstFile = false;
    }
    if (out_.result == kConversionSucceeded && out_.firstFile < 0) {
      out_.result = kNoTtpFileFound;
    }
    // What the rows read up to a failure held is reported too.
    walk_.Finish(out_.categories);
    out_.facts = state_.headerFacts;
    FinishCategories();
  }

 private:
  // The files a conversion that stops before `first` (a NextCandidate
  // answer) never opens.
  void MarkNotReached(DayFileSource& files, const DayEntryTest& exists, int first) {
    for (int index = first; index < kTtpFilesPerDay;
         index = files.NextCandidate(index + 1)) {
      // A source that cannot list its files names every index: only those
      // whose names exist count.
      if (!exists || exists(index)) {
        out_.files[static_cast<std::size_t>(index)] = DayFileState::kNotReached;
      }
    }
  }

  // One file, line by line, with the keywords in the first pass's order.
  ConversionResult ReadFile(int index, LineReader& file, bool firstFile) {
    NumberedLines in(file);
    file_ = index;
    timestampCount_ = 0;
    std::string_view raw;
    while (in.Read(&raw)) {
      std::string_view line = TrimLine(raw);
      if (line.empty()) continue;
      const FilePlace place{index, in.line()};
      if (Contains(line, "<VERSION:")) {
        if (firstFile) {
          ScanLine(line, kVersionPattern,
                   {ScanTarget::Int(&state_.headerFacts.versionMajor),
                    ScanTarget::Int(&state_.headerFacts.versionMinor)});
        }
        continue;
      }
      if (Contains(line, "<Symmetrix:")) {
        out_.symmetrix = true;
        if (firstFile) ScanSystemLine(line, state_.headerFacts);
        // Every file's line is checked against the first file's serial.
        if (state_.headerFacts.systemSerial != state_.request.host) {
          out_.stoppedAt = place;
          return kIdMismatch;
        }
        continue;
      }
      if (Contains(line, "<Clariion:")) {
        if (firstFile) {
          out_.clariion = true;
          ScanSystemLine(line, state_.headerFacts);
        }
        continue;
      }
      if (Contains(line, "<TIMEZONE:")) continue;
      if (Contains(line, "<TIME INTERVAL>")) {
        ReadIntervalSection(in, line, place, firstFile);
        continue;
      }
      if (Contains(line, "<UCFG: System>")) {
        ReadSystemConfiguration(in, line, place);
        continue;
      }
      if (Contains(line, "<UCFG: ")) {
        SkipSection(in, line, place);
        continue;
      }
      if (Contains(line, "<METRIC: ")) {
        if (!firstFile) {
          SkipSection(in, line, place);
          continue;
        }
        std::string_view last;
        const std::string header(line);
        ReadMetricBlock(state_.catalogue, file, line, &last, in.ended());
        in.Resync();
        if (file.failed()) break;
        if (!Contains(last, "<END>")) NoteCutOff(header, place);
        line = last;
      }
      if (Contains(line, "<TIMESTAMP: ")) {
        OnTimestamp(line, FilePlace{index, in.line()});
      } else if (Contains(line, "<DATA:")) {
        ReadDataBlock(in, line, FilePlace{index, in.line()});
      }
    }
    if (file.failed()) {
      out_.stoppedAt = FilePlace{index, in.line() + 1};
      return kTtpFileReadFailed;
    }
    return kConversionSucceeded;
  }

  void NoteCutOff(std::string_view section, const FilePlace& place) {
    out_.cutOff.push_back(CutOffSection{std::string(section), place});
  }

  // A section passed over to its "<END>": cut off when the file ends first.
  void SkipSection(NumberedLines& in, std::string_view line,
                   const FilePlace& place) {
    const std::string section(line);
    if (!in.SkipToEnd() && !in.file().failed()) NoteCutOff(section, place);
  }

  // "<TIME INTERVAL>": the next line, whatever it holds, is the interval.
  void ReadIntervalSection(NumberedLines& in, std::string_view line,
                           const FilePlace& place, bool firstFile) {
    const std::string section(line);
    std::string_view raw = line;
    in.Read(&raw);
    const std::int32_t seconds = AtoiValue(TrimLine(raw));
    state_.headerFacts.intervalSeconds = seconds;
    if (!in.SkipToEnd() && !in.file().failed()) NoteCutOff(section, place);
    if (firstFile && !out_.intervalRead) {
      out_.firstInterval = seconds;
    } else if (seconds != out_.firstInterval) {
      auto& other = out_.otherIntervals;
      if (other.empty() || other.back().first != file_) {
        other.emplace_back(file_, seconds);
      } else {
        other.back().second = seconds;
      }
    }
    out_.intervalRead = true;
  }

  // "<UCFG: System>": three lines taken whatever they hold; the model from
  // the first.
  void ReadSystemConfiguration(NumberedLines& in, std::string_view line,
                               const FilePlace& place) {
    const std::string section(line);
    std::string_view raw = line;
    in.Read(&raw);
    std::int32_t ignoredNumber = 0;
    std::string_view model;
    if (ScanLine(TrimLine(raw), kModelPattern,
                 {ScanTarget::Int(&ignoredNumber), ScanTarget::Text(&model)}) == 2) {
      state_.headerFacts.model = std::string(model);
    }
    in.Read(&raw);
    in.Read(&raw);
    if (!in.SkipToEnd() && !in.file().failed()) NoteCutOff(section, place);
  }

  void KeepJump(std::vector<SampleJump>& list, std::int64_t& count,
                const SampleJump& jump) {
    ++count;
    if (list.size() < kMaxJumpsKept) list.push_back(jump);
  }

  void OnTimestamp(std::string_view line, const FilePlace& place) {
    if (timestampCount_ < std::numeric_limits<std::int32_t>::max()) {
      ++timestampCount_;
    }
    Timestamp& now = state_.currentTimestamp;
    const int stored = ScanTimestamp(line, now);
    if (stored < 6) out_.unreadableTimestamps.Add(place);
    const Sample sample{now, place};
    const std::int32_t interval = state_.headerFacts.intervalSeconds;
    // Rates over an interval that is not positive read as 0.
    if (timestampCount_ > 1 && interval <= 0) out_.noInterval.Add(place);
    if (out_.samples++ == 0) {
      out_.firstSample = sample;
    } else {
      SampleJump jump;
      jump.from = out_.lastSample;
      jump.to = sample;
      jump.seconds = SecondsOf(now) - SecondsOf(jump.from.time);
      jump.acrossFiles = timestampCount_ == 1;
      if (jump.acrossFiles) {
        // A file's first sample is its baseline: it should repeat the last
        // sample of the file before. After it, the time between them is in
        // no interval; before it, the file counts intervals again.
        if (jump.seconds > 0) KeepJump(out_.gaps, out_.gapCount, jump);
        if (jump.seconds < 0) KeepJump(out_.stepsBack, out_.stepBackCount, jump);
      } else if (jump.seconds <= 0) {
        KeepJump(out_.stepsBack, out_.stepBackCount, jump);
      } else if (interval > 0 && jump.seconds > interval) {
        KeepJump(out_.gaps, out_.gapCount, jump);
      }
    }
    out_.lastSample = sample;
  }

  CategoryTrack& TrackOf(const TtpCategory& category) {
    const auto found = tracks_.find(&category);
    if (found != tracks_.end()) return found->second;
    CategoryTrack& track = tracks_[&category];
    track.report = out_.categories.size();
    CategoryCheck& report = out_.categories.emplace_back();
    report.name = category.name;
    return track;
  }

  void ReadDataBlock(NumberedLines& in, std::string_view line,
                     const FilePlace& place) {
    const std::string_view name = DataHeaderCategory(line);
    TtpCategory* const category = FindCategory(state_.catalogue, name);
    if (category == nullptr) {
      NoteUnknownCategory(name, place);
      SkipSection(in, line, place);
      return;
    }
    const std::string header(line);
    CategoryReading& reading = ReadingOf(state_, *category);
    reading.lookup.BeginBlock();
    CategoryTrack& track = TrackOf(*category);
    CategoryCheck& report = out_.categories[track.report];
    ++report.blocks;
    walk_.BeginBlock(track.report, reading.evaluation.fieldKinds.data(),
                     category->metricCount(), timestampCount_ > 1, file_);
    std::string_view raw;
    bool ended = false;
    while (in.Read(&raw)) {
      const std::string_view row = TrimLine(raw);
      if (row.empty()) continue;
      if (in.file().LastPieceMayHoldAngle() && Contains(row, "<END>")) {
        ended = true;
        break;
      }
      OnRow(*category, reading, track, report, row, FilePlace{file_, in.line()});
    }
    if (!ended && !in.file().failed()) NoteCutOff(header, place);
  }

  void NoteUnknownCategory(std::string_view name, const FilePlace& place) {
    for (UnknownCategory& unknown : out_.unknownCategories) {
      if (unknown.name == name) {
        unknown.blocks.Add(place);
        return;
      }
    }
    UnknownCategory& unknown = out_.unknownCategories.emplace_back();
    unknown.name = std::string(name);
    unknown.blocks.Add(place);
  }

  // One row: its instance as the conversion finds it, then its fields
  // handed to the walk, which notes where the conversion reads 0.
  void OnRow(const TtpCategory& category, CategoryReading& reading,
             CategoryTrack& track, CategoryCheck& report, std::string_view row,
             const FilePlace& place) {
    std::string_view fields;
    const FoundInstance found =
        FindRowInstance(Pass::kFirst, category, reading, row, &fields);
    if (found.instance == nullptr) {
      NotePassedOver(category, report, row, place);
      return;
    }
    ++report.rows;
    const std::size_t index = static_cast<std::size_t>(found.index);
    if (index >= track.firstFile.size()) {
      track.firstFile.resize(index + 1, file_);
      track.lastFile.resize(index + 1, file_);
    }
    track.lastFile[index] = file_;
    walk_.AddRow(found.instance, found.index, fields, place.line);
  }

  // Why the conversion passed over `row`: no key, or a Devices row whose
  // first value is 0 (an idle device, no fault) or is not read.
  void NotePassedOver(const TtpCategory& category, CategoryCheck& report,
                      std::string_view row, const FilePlace& place) {
    if (row.empty() || row.front() == ',') {
      report.FaultOf(RowFault::kNoKey).Add(place);
      return;
    }
    if (!category.isDevices) return;  // only Devices rows are turned away by value
    const char* const end = row.data() + row.size();
    const char* const comma = FindComma(row.data(), end);
    if (comma == end || !HoldsNumber(comma + 1, end)) {
      report.FaultOf(RowFault::kFirstValueUnreadable).Add(place);
    } else {
      ++report.idleRows;
    }
  }

  void FinishCategories() {
    for (const auto& category : state_.catalogue.categories) {
      CategoryCheck& report = out_.categories[TrackOf(*category).report];
      report.metrics = category->metricCount();
      for (const TtpMetric& metric : category->metrics) {
        const FieldKind kind = FieldKindOf(metric);
        if (!TakesField(kind)) ++report.derived;
        if (IsRate(kind)) ++report.counters;
        if (TakesField(kind) && !ReadsNumber(kind)) ++report.passedOver;
      }
    }
    // Categories in METRIC block order, whatever order their blocks came in.
    std::vector<CategoryCheck> ordered;
    ordered.reserve(out_.categories.size());
    for (const auto& category : state_.catalogue.categories) {
      const CategoryTrack& track = tracks_.at(category.get());
      CategoryCheck report = std::move(out_.categories[track.report]);
      report.instances = category->instanceCount();
      for (std::size_t i = 0; i < track.firstFile.size(); ++i) {
        if (track.firstFile[i] != out_.firstFile) ++report.joinedLater;
        if (track.lastFile[i] != out_.lastFile) ++report.stoppedEarly;
      }
      ordered.push_back(std::move(report));
    }
    out_.categories = std::move(ordered);
  }

  DayCheck& out_;
  // The conversion's own state, without an interval file: header facts,
  // the running time, the catalogue and each category's reading.
  ConversionState state_;
  // After state_, whose instances the walk's tasks update, and the pool:
  // the walk ends first.
  WorkPool pool_;
  FieldWalk walk_;
  std::unordered_map<const TtpCategory*, CategoryTrack> tracks_;
  std::int32_t file_ = -1;
  std::int32_t timestampCount_ = 0;
};

}  // namespace

DayCheck CheckDay(const ConversionRequest& request, DayFileSource& files,
                  const DayEntryTest& exists) {
  DayCheck out;
  RequestedDate date;
  if (!SplitRequestedDate(request.date, &date)) {
    out.result = kInvalidDate;
    return out;
  }
  try {
    DayReader reader(request, date, out);
    reader.Run(files, exists);
  } catch (const MemoryExhausted& failure) {
    out.result = kMemoryExhausted;
    out.detail.failedAllocationSize = failure.size();
  } catch (const std::bad_alloc&) {
    out.result = kMemoryExhausted;
    out.detail.failedAllocationSize = 0;
  }
  return out;
}

}  // namespace convert

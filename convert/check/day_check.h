// The check of a day's archive: the day's files read as the first pass of
// a conversion reads them, with what that pass passes over in silence
// (missing files, rows without a key, fields that are no numbers, counters
// that step back, gaps in time) counted and placed instead. Nothing is
// written and nothing is printed: the front end turns the findings into
// the report a person reads.
//
// The check reads with the conversion's own pieces: the day's files
// (DayFileSource), the line rule (LineReader), the section keywords in the
// first pass's order with their scan patterns (line_scan.h), the METRIC
// block (ReadMetricBlock), the catalogue and each row's instance
// (FindRowInstance over InstanceLookup) and the number scanner
// (ScanRowField). Only the fields of a row are walked by a check-only
// evaluation (FieldWalk), which keeps each instance's previous readings as
// the conversion does and finds where the conversion reads a 0.
//
// Thread safety: a check belongs to the thread that calls CheckDay; the
// reading ahead of each file's next block and the walk of the rows' fields
// (field_walk.h) run on a pool of its own, as many threads as a
// conversion's.
#ifndef VELM_CONVERT_CHECK_DAY_CHECK_H_
#define VELM_CONVERT_CHECK_DAY_CHECK_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "convert/conversion.h"
#include "convert/day_files.h"
#include "convert/ttp/header_facts.h"

namespace convert {

// Where something was met: a file of the day by index, and a line of it
// (1 for the first; a line longer than the line rule's pieces counts once).
struct FilePlace {
  std::int32_t file = -1;  // -1: nowhere yet
  std::int64_t line = 0;
};

// Whether `a` comes before `b` in the order the day is read.
inline bool ReadBefore(const FilePlace& a, const FilePlace& b) {
  return a.file != b.file ? a.file < b.file : a.line < b.line;
}

// How many times something was met, and where first.
struct Tally {
  std::int64_t count = 0;
  FilePlace first;

  void Add(const FilePlace& at) {
    if (count++ == 0) first = at;
  }

  // Adds what `other` counted of the same thing, met elsewhere in the day:
  // the first place is the one read first.
  void Merge(const Tally& other) {
    if (other.count == 0) return;
    if (count == 0 || ReadBefore(other.first, first)) first = other.first;
    count += other.count;
  }
};

// A TIMESTAMP line as the conversion read it.
struct Sample {
  Timestamp time;
  FilePlace place;
};

// Two samples in a row, in the order the conversion reads them.
struct SampleJump {
  Sample from;
  Sample to;
  std::int64_t seconds = 0;  // to - from
  bool acrossFiles = false;  // `to` is the first sample of the next file
};

// The files of the day, by index.
enum class DayFileState : std::uint8_t {
  kMissing,     // no entry of that name
  kRead,        // opened and read (to its end, or up to where reading stopped)
  kUnreadable,  // an entry of that name exists but does not open as a file
  kNotReached,  // a conversion stops before it (a serial mismatch, a failed read)
};

// Why the conversion passes over a row, or reads a field of it as 0.
// The first three are counted by rows, the last two by fields.
enum class RowFault : std::uint8_t {
  kNoKey,                 // the row begins with a comma: passed over
  kFirstValueUnreadable,  // Devices: first value missing or no number: passed over
  kFieldsMissing,         // fewer fields than metrics: the missing ones read as 0
  kNotANumber,            // a number field without digits (empty too): reads as 0
  kCounterBack,           // a counter below its previous reading: its rate reads as 0
};
inline constexpr int kRowFaultKinds = 5;

struct CategoryCheck {
  std::string name;
  std::int32_t metrics = 0;       // all, derived ones included
  std::int32_t derived = 0;       // take no field of a row
  std::int32_t counters = 0;      // read as rates
  std::int32_t passedOver = 0;    // float and string: never read
  std::int64_t instances = 0;
  std::int64_t joinedLater = 0;   // first row in a file after the first file read
  std::int64_t stoppedEarly = 0;  // last row in a file before the last file read
  std::int64_t blocks = 0;        // DATA blocks read
  std::int64_t rows = 0;          // rows evaluated (an instance found or added)
  std::int64_t idleRows = 0;      // Devices rows whose first value is 0: passed over
  std::array<Tally, kRowFaultKinds> faults;

  Tally& FaultOf(RowFault fault) { return faults[static_cast<int>(fault)]; }
  const Tally& FaultOf(RowFault fault) const {
    return faults[static_cast<int>(fault)];
  }
};

// DATA blocks whose category no METRIC block of the first file defines:
// the conversion passes over them.
struct UnknownCategory {
  std::string name;
  Tally blocks;
};

// A file that ends inside a section (a block cut off): what the section
// was and where it began.
struct CutOffSection {
  std::string section;  // the line that opened it, trimmed
  FilePlace opened;
};

// Most jumps kept by kind; the counts go on beyond.
inline constexpr std::size_t kMaxJumpsKept = 1000;

// Everything the check found.
struct DayCheck {
  // What a conversion of the day would return after its first pass:
  // kConversionSucceeded, kInvalidDate, kNoTtpFileFound, kIdMismatch,
  // kTtpFileReadFailed or kMemoryExhausted (detail as ProcessEMCttp fills
  // it). Creating the output files is not tried.
  ConversionResult result = kConversionSucceeded;
  ConversionDetail detail;
  FilePlace stoppedAt;  // kIdMismatch, kTtpFileReadFailed: the line

  // Files: one state per index (empty when the date is invalid).
  std::vector<DayFileState> files;
  std::int32_t firstFile = -1;  // first file read; -1: none
  std::int32_t lastFile = -1;

  // Header facts as the first pass leaves them.
  HeaderFacts facts;
  bool symmetrix = false;  // a Symmetrix line was met (its serial is compared)
  bool clariion = false;

  // Time.
  std::int64_t samples = 0;
  Sample firstSample;
  Sample lastSample;
  std::int32_t firstInterval = 0;  // the first file's interval, seconds
  bool intervalRead = false;       // a "<TIME INTERVAL>" section was read
  // Longer than the interval in force, or a new file beginning after its
  // predecessor ended (the conversion counts no interval between them).
  std::vector<SampleJump> gaps;
  std::int64_t gapCount = 0;
  // Not later than the sample before (within a file), or a new file
  // beginning before its predecessor's last sample (counted twice).
  std::vector<SampleJump> stepsBack;
  std::int64_t stepBackCount = 0;
  // Per file read, the interval its sections set (files without a section
  // keep the one before); those that differ from the first file's.
  std::vector<std::pair<std::int32_t, std::int32_t>> otherIntervals;
  // TIMESTAMP lines the pattern does not read whole: the fields it does not
  // reach keep the previous time.
  Tally unreadableTimestamps;
  // Intervals whose rates read as 0 because the interval in force was not
  // positive (no section read, or one that reads as 0).
  Tally noInterval;

  std::vector<CutOffSection> cutOff;
  std::vector<UnknownCategory> unknownCategories;
  std::vector<CategoryCheck> categories;  // in METRIC block order

  // True when a conversion would succeed and nothing was found that a
  // conversion passes over or reads as 0 (missing names alone are no fault:
  // a day may be kept in any number of files).
  bool Clean() const;
};

// Whether a directory entry of file `index`'s name exists, asked only for
// files that do not open (to tell a missing name from one that cannot be
// read).
using DayEntryTest = std::function<bool(std::int32_t index)>;

// Reads the day of `request` from `files` as a conversion's first pass
// reads it and returns what it found. `request`'s host is compared with the
// serial as the conversion compares it; its data directory and summary
// path play no part. `exists` may be empty (no entry is then taken to
// exist). Never throws: memory exhaustion is the result kMemoryExhausted,
// with what was found up to there.
DayCheck CheckDay(const ConversionRequest& request, DayFileSource& files,
                  const DayEntryTest& exists);

// Seconds from 0000-03-01 of the proleptic Gregorian calendar to `time`,
// for any field values (months outside 1 to 12 carry into years): the
// measure of the jumps between samples.
std::int64_t SecondsOf(const Timestamp& time);

}  // namespace convert

#endif  // VELM_CONVERT_CHECK_DAY_CHECK_H_

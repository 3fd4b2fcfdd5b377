#include "convert/ttp_reader.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string_view>
#include <vector>

#include "convert/ttp/line_scan.h"
#include "convert/ttp/line_utils.h"
#include "convert/ttp/metric_block.h"
#include "convert/ttp/number_scan.h"
#include "convert/ttp/section_lines.h"
#include "convert/interval_records.h"
#include "convert/rows/row_fields.h"
#include "convert/rows/row_lookup.h"
#include "convert/output/summary_writer.h"

namespace convert {
namespace {

// A TIMESTAMP line: one more timestamp in the file, and the time it gives.
// Both passes label an interval with the time of the timestamp before the
// line, so they write its record before this.
void AdvanceTimestamp(std::string_view line, std::int32_t& timestampCount,
                      Timestamp& now) {
  // A file cannot realistically hold 2^31 timestamps; the count stops there
  // rather than overflow.
  if (timestampCount < std::numeric_limits<std::int32_t>::max()) {
    ++timestampCount;
  }
  ScanTimestamp(line, now);
}

// The category of the DATA block whose header line is `header` (trimmed),
// with its reading state; null when the catalogue has no category of that
// name, and then the block has been passed over to its end.
CategoryReading* OpenDataBlock(LineReader& file, std::string_view header,
                               ConversionState& state, TtpCategory** category,
                               std::int32_t* rowCount = nullptr) {
  *category = FindCategory(state.catalogue, DataHeaderCategory(header, rowCount));
  if (*category == nullptr) {
    SkipToEnd(file);
    return nullptr;
  }
  CategoryReading& reading = ReadingOf(state, **category);
  reading.lookup.BeginBlock();
  return &reading;
}

// Reads the rows of a DATA block, after its header line, up to the line
// that holds "<END>", and hands each row, trimmed, to `onRow`; empty rows
// are passed over. Returns true when the block ended at its "<END>" line,
// false when the file ended first.
template <typename OnRow>
bool ReadDataRows(LineReader& file, OnRow&& onRow) {
  std::string_view raw;
  while (file.ReadLine(&raw)) {
    const std::string_view row = TrimLine(raw);
    if (row.empty()) continue;
    if (file.LastPieceMayHoldAngle() && Contains(row, "<END>")) return true;
    onRow(row);
  }
  return false;
}

// What the first pass reads one file with: the file, where it stands in
// it, and where its records go.
struct FirstPassFile {
  LineReader& file;
  FilePosition position;
  ConversionState& state;
  IntervalRecords& records;
};

// "<TIME INTERVAL>": the next line is the interval length, whatever it
// holds. At the end of the file the line still held is the section line
// itself, which reads as 0.
void ReadIntervalSection(FirstPassFile& in, std::string_view sectionLine) {
  ConversionState& state = in.state;
  std::string_view raw = sectionLine;
  in.file.ReadLine(&raw);
  state.headerFacts.intervalSeconds = AtoiValue(TrimLine(raw));
  SkipToEnd(in.file);
  // A section cut off by a failed read writes nothing: the conversion ends.
  if (!in.position.firstFile || in.file.failed()) return;
  if (TextSink* out = in.records.Between()) {
    WriteHeaderRecord(*out, state.request.host,
                      state.headerFacts.intervalSeconds, state.currentTimestamp);
  }
}

// "<UCFG: System>": three lines taken whatever they hold; the model comes
// from the first. The two microcode lines carry nothing the conversion
// keeps.
void ReadSystemConfiguration(LineReader& file, std::string_view sectionLine,
                             HeaderFacts& facts) {
  std::string_view raw = sectionLine;
  file.ReadLine(&raw);
  std::int32_t ignoredNumber = 0;
  std::string_view model;
  if (ScanLine(TrimLine(raw), kModelPattern,
               {ScanTarget::Int(&ignoredNumber), ScanTarget::Text(&model)}) == 2) {
    facts.model = std::string(model);
  }
  file.ReadLine(&raw);
  file.ReadLine(&raw);
  SkipToEnd(file);
}

void OnFirstPassTimestamp(FirstPassFile& in, std::string_view line) {
  ConversionState& state = in.state;
  std::int32_t& count = in.position.timestampCount;
  if (!state.configRecordWritten) {
    if (TextSink* out = in.records.Between()) WriteConfigRecord(*out);
    state.configRecordWritten = true;  // settled even when nothing is written
  }
  if (!state.startTime.captured && count == 1) {
    state.startTime.captured = true;
    state.startTime.hour = state.currentTimestamp.hour;
    state.startTime.minute = state.currentTimestamp.minute;
    state.startTime.second = state.currentTimestamp.second;
  }
  if (count >= 1) {
    // The interval that this line ends is labelled with the time of the
    // timestamp that began it.
    if (TextSink* out = in.records.Between()) {
      WriteIntervalTimeRecord(*out, state.currentTimestamp.hour,
                              state.currentTimestamp.minute,
                              state.currentTimestamp.second);
    }
  }
  AdvanceTimestamp(line, count, state.currentTimestamp);
}

void ReadFirstPassDataBlock(FirstPassFile& in, std::string_view header) {
  ConversionState& state = in.state;
  TtpCategory* category = nullptr;
  std::int32_t rowCount = 0;
  CategoryReading* const reading =
      OpenDataBlock(in.file, header, state, &category, &rowCount);
  if (reading == nullptr) return;
  // The rows are evaluated on the pool's threads while this one goes on
  // reading; their records follow the block opening in row order.
  const RowMode mode = ModeOfRows(Pass::kFirst, in.position.timestampCount);
  const bool written = mode == RowMode::kFirstPass;
  if (written) {
    if (TextSink* out = in.records.Between()) WriteBlockOpening(*out, *category);
  }
  if (reading->firstBlockRows < 0) reading->firstBlockRows = rowCount;
  in.records.BeginBlock(MakeBlockContext(mode, state, *category, *reading),
                       reading->firstBlockRows);
  ReadDataRows(in.file, [&](std::string_view row) {
    std::string_view fields;
    const FoundInstance found =
        FindRowInstance(Pass::kFirst, *category, *reading, row, &fields);
    if (found.instance != nullptr) in.records.AddRow(found, fields);
  });
  // A block cut off by the end of the file is closed all the same; one cut
  // off by a failed read is not, as the rest of the block was never read.
  if (written && !in.file.failed()) {
    if (TextSink* out = in.records.Between()) WriteBlockClosing(*out, *category);
  }
}

// A METRIC block of the first file, whose header line is `header`: a new
// category, whose META records are written at once. Returns the line that
// ended the block.
std::string_view ReadFirstFileMetricBlock(FirstPassFile& in,
                                          std::string_view header) {
  std::string_view lastLine;
  const TtpCategory& category =
      ReadMetricBlock(in.state.catalogue, in.file, header, &lastLine);
  // A block cut off by a failed read would be written short: it is not.
  if (in.file.failed()) return lastLine;
  if (TextSink* out = in.records.Between()) WriteMetaRecords(*out, category);
  return lastLine;
}

ConversionResult ReadFirstPassLines(FirstPassFile& in) {
  ConversionState& state = in.state;
  const bool firstFile = in.position.firstFile;
  std::string_view raw;
  while (in.file.ReadLine(&raw)) {
    std::string_view line = TrimLine(raw);
    if (line.empty()) continue;

    // Keywords in their fixed order: the first one found decides.
    if (Contains(line, "<VERSION:")) {
      if (firstFile) {
        ScanLine(line, kVersionPattern,
                 {ScanTarget::Int(&state.headerFacts.versionMajor),
                  ScanTarget::Int(&state.headerFacts.versionMinor)});
      }
      continue;
    }
    if (Contains(line, "<Symmetrix:")) {
      if (firstFile) ScanSystemLine(line, state.headerFacts);
      // Every file is checked against the serial of the first file.
      if (state.headerFacts.systemSerial != state.request.host) {
        in.file.Close();
        return kIdMismatch;
      }
      continue;
    }
    if (Contains(line, "<Clariion:")) {
      if (firstFile) ScanSystemLine(line, state.headerFacts);
      continue;
    }
    if (Contains(line, "<TIMEZONE:")) continue;  // not used
    if (Contains(line, "<TIME INTERVAL>")) {
      ReadIntervalSection(in, line);
      continue;
    }
    if (Contains(line, "<UCFG: System>")) {
      ReadSystemConfiguration(in.file, line, state.headerFacts);
      continue;
    }
    if (Contains(line, "<UCFG: ")) {
      SkipToEnd(in.file);
      continue;
    }
    if (Contains(line, "<METRIC: ")) {
      if (!firstFile) {
        SkipToEnd(in.file);  // the catalogue comes from the first file only
        continue;
      }
      // The line that ended the block goes on to the TIMESTAMP and DATA
      // tests: a block cut off by the end of the file may end in one.
      line = ReadFirstFileMetricBlock(in, line);
      if (in.file.failed()) break;  // the block's last line is no line of it
    }
    if (Contains(line, "<TIMESTAMP: ")) {
      OnFirstPassTimestamp(in, line);
    } else if (Contains(line, "<DATA:")) {
      ReadFirstPassDataBlock(in, line);
    }
  }
  return in.file.failed() ? kTtpFileReadFailed : kConversionSucceeded;
}

}  // namespace

ConversionResult ReadTtpFirstPass(LineReader& file, bool firstFile,
                                  ConversionState& state,
                                  IntervalRecords& records) {
  // Every file counts its timestamps afresh.
  FirstPassFile in{file, FilePosition{firstFile, 0}, state, records};
  return ReadFirstPassLines(in);
}

namespace {

// Makes room in `items` for `more` items past its size, growing it by an
// eighth (or to what is needed, when more) rather than doubling.
template <typename T>
void MakeRoomGently(std::vector<T>& items, std::size_t more) {
  const std::size_t needed = items.size() + more;
  if (needed <= items.capacity()) return;
  const std::size_t step = items.capacity() / 8 + 4096 / sizeof(T);
  items.reserve(std::max(needed, items.capacity() + step));
}

// Appends an entry of `step` whose text is `text` to `scan`.
SecondPassScan::Entry& AddEntry(SecondPassScan& scan, SecondPassScan::Step step,
                                std::string_view text = {}) {
  MakeRoomGently(scan.entries, 1);
  MakeRoomGently(scan.text, text.size());
  SecondPassScan::Entry& entry = scan.entries.emplace_back();
  entry.step = step;
  entry.offset = scan.text.size();
  entry.length = text.size();
  scan.text.insert(scan.text.end(), text.begin(), text.end());
  return entry;
}

}  // namespace

void ScanTtpSecondPass(LineReader& file, const ConversionState& state,
                       SecondPassScan* scan) {
  using Step = SecondPassScan::Step;
  scan->Clear();
  // Everything before the file's first timestamp is passed over: header,
  // METRIC blocks and any DATA block that precedes it.
  std::string_view raw;
  bool found = false;
  while (file.ReadLine(&raw)) {
    if (Contains(raw, "TIMESTAMP: ")) {
      found = true;
      break;
    }
  }
  // Timestamp and DATA lines are trimmed before they are scanned, as in the
  // first pass, so that a line with leading blanks gives both passes the
  // same time and category.
  AddEntry(*scan, Step::kStart, found ? TrimLine(raw) : std::string_view())
      .ended = found;
  // The file's timestamps so far, as the application counts them (up to
  // 2: only whether the rows are the baseline matters here).
  std::int32_t timestampCount = 1;
  while (file.ReadLine(&raw)) {
    if (Contains(raw, "<TIMESTAMP: ")) {
      AddEntry(*scan, Step::kTimestamp, TrimLine(raw));
      timestampCount = 2;
    } else if (Contains(raw, "<DATA:")) {
      TtpCategory* const category =
          FindCategory(state.catalogue, DataHeaderCategory(TrimLine(raw)));
      const CategoryReading* const reading =
          category == nullptr ? nullptr : FindReading(state, *category);
      if (reading == nullptr) {
        SkipToEnd(file);
        continue;
      }
      AddEntry(*scan, Step::kBlock).category = category;
      // The numbers of the metrics the application evaluates in this
      // block: all of them in the baseline.
      const FieldKind* const kinds = reading->evaluation.fieldKinds.data();
      const std::int32_t metricCount = MetricsEvaluated(
          ModeOfRows(Pass::kSecond, timestampCount), *category,
          reading->secondPass);
      const std::size_t rowNumbers =
          static_cast<std::size_t>(NumbersOfRow(kinds, metricCount));
      const bool ended = ReadDataRows(file, [&](std::string_view row) {
        std::string_view fields;
        const std::int32_t instance =
            ListedInstanceOfRow(*category, *reading, row, &fields);
        if (instance < 0) return;
        SecondPassScan::Entry& entry = AddEntry(*scan, Step::kRow);
        entry.instance = instance;
        entry.offset = scan->numbers.size();
        entry.length = rowNumbers;
        MakeRoomGently(scan->numbers, rowNumbers);
        scan->numbers.resize(scan->numbers.size() + rowNumbers);
        ReadRowNumbers(kinds, metricCount, fields,
                       scan->numbers.data() + entry.offset);
      });
      AddEntry(*scan, Step::kBlockEnd).ended = ended;
      // A block cut off by the end of the file writes no report, and
      // nothing of the file comes after it.
      if (!ended) break;
    }
  }
  // A failed read ends the scan as the end of the file would; the scan
  // tells the thread that applies it.
  scan->readFailed = file.failed();
}

void ApplySecondPassScan(const SecondPassScan& scan, ConversionState& state,
                         SummaryWriter& summary) {
  using Step = SecondPassScan::Step;
  TtpCategory* category = nullptr;
  CategoryReading* reading = nullptr;
  RowContext context;
  // The file's own count: 1 from its first timestamp on.
  std::int32_t timestampCount = 0;
  for (const SecondPassScan::Entry& entry : scan.entries) {
    switch (entry.step) {
      case Step::kStart:
        if (entry.ended) ScanTimestamp(scan.TextOf(entry), state.currentTimestamp);
        timestampCount = 1;
        break;
      case Step::kTimestamp:
        WriteIntervalMarker(summary, state.currentTimestamp);
        AdvanceTimestamp(scan.TextOf(entry), timestampCount,
                         state.currentTimestamp);
        break;
      case Step::kBlock:
        category = entry.category;
        reading = &ReadingOf(state, *category);
        context = MakeRowContext(ModeOfRows(Pass::kSecond, timestampCount),
                                 state.headerFacts.intervalSeconds,
                                 state.catalogue.derivedColumns, *category,
                                 *reading);
        break;
      case Step::kRow:
        EvaluateRowNumbers(context, reading->lookup.InstanceAt(entry.instance),
                           scan.NumbersOf(entry));
        break;
      case Step::kBlockEnd:
        if (entry.ended && timestampCount > 1) {
          WriteBlockReport(summary, *category, reading->reportRows);
        }
        break;
    }
  }
}

}  // namespace convert

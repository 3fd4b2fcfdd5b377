#include "convert/ttp/ttp_reader.h"

#include <cstdint>
#include <limits>
#include <string_view>

#include "convert/ttp/line_scan.h"
#include "convert/ttp/line_utils.h"
#include "convert/ttp/metric_block.h"
#include "convert/ttp/number_scan.h"
#include "convert/rows/sample_evaluation.h"
#include "convert/output/summary_writer.h"

namespace convert {
namespace {

// Reads the date and time of a TIMESTAMP line into `now`; the fields the
// line does not reach keep their values.
void ScanTimestamp(std::string_view line, Timestamp& now) {
  ScanLine(line, kTimestampPattern,
           {ScanTarget::Int(&now.year), ScanTarget::Int(&now.month),
            ScanTarget::Int(&now.day), ScanTarget::Int(&now.hour),
            ScanTarget::Int(&now.minute), ScanTarget::Int(&now.second)});
}

// The category name of a DATA header: its fourth field as scanned, without
// trimming. When the header does not reach that field the name is "", never
// the name of an earlier header.
std::string_view DataHeaderCategory(std::string_view line) {
  std::string_view ignored1, ignored2, ignored3, name;
  std::int32_t ignoredCount = 0;
  ScanLine(line, kDataHeaderPattern,
           {ScanTarget::Text(&ignored1), ScanTarget::Text(&ignored2),
            ScanTarget::Text(&ignored3), ScanTarget::Text(&name),
            ScanTarget::Int(&ignoredCount)});
  return name;
}

// A TIMESTAMP line: one more timestamp in the file, and the time it gives.
// Both passes label an interval with the time of the timestamp before the
// line, so they write its record before this.
void AdvanceTimestamp(std::string_view line, ConversionState& state) {
  // A file cannot realistically hold 2^31 timestamps; the count stops there
  // rather than overflow.
  if (state.timestampCount < std::numeric_limits<std::int32_t>::max()) {
    ++state.timestampCount;
  }
  ScanTimestamp(line, state.currentTimestamp);
}

// The category of the DATA block whose header line is `header` (trimmed),
// with its reading state; null when the catalogue has no category of that
// name, and then the block has been passed over to its end.
CategoryReading* OpenDataBlock(LineReader& file, std::string_view header,
                               ConversionState& state, TtpCategory** category) {
  *category = FindCategory(state.catalogue, DataHeaderCategory(header));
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

// The system line of the first file: type and serial. A field the line does
// not reach keeps the value it had.
void ScanSystemLine(std::string_view line, HeaderFacts& facts) {
  std::string_view type, serial;
  const int stored = ScanLine(line, kSystemPattern,
                              {ScanTarget::Text(&type), ScanTarget::Text(&serial)});
  if (stored >= 1) facts.systemType = std::string(type);
  if (stored >= 2) facts.systemSerial = std::string(serial);
}

// "<TIME INTERVAL>": the next line is the interval length, whatever it
// holds. At the end of the file the line still held is the section line
// itself, which reads as 0.
void ReadIntervalSection(LineReader& file, std::string_view sectionLine,
                         ConversionState& state) {
  std::string_view raw = sectionLine;
  file.ReadLine(&raw);
  state.headerFacts.intervalSeconds = ParseAtoi(TrimLine(raw));
  SkipToEnd(file);
  // A section cut off by a failed read writes nothing: the conversion ends.
  if (state.firstFile && !file.failed()) {
    state.rowEvaluator.Finish();  // written straight to the file
    state.cpc.WriteHeaderRecord(state.request.host,
                                state.headerFacts.intervalSeconds,
                                state.currentTimestamp);
  }
}

// "<UCFG: System>": three lines taken whatever they hold; the model comes
// from the first. The two microcode lines carry nothing the conversion
// keeps.
void ReadSystemConfiguration(LineReader& file, std::string_view sectionLine,
                             ConversionState& state) {
  std::string_view raw = sectionLine;
  file.ReadLine(&raw);
  std::int32_t ignoredNumber = 0;
  std::string_view model;
  if (ScanLine(TrimLine(raw), kModelPattern,
               {ScanTarget::Int(&ignoredNumber), ScanTarget::Text(&model)}) == 2) {
    state.headerFacts.model = std::string(model);
  }
  file.ReadLine(&raw);
  file.ReadLine(&raw);
  SkipToEnd(file);
}

void OnFirstPassTimestamp(std::string_view line, ConversionState& state) {
  if (!state.configRecordWritten) {
    if (TextSink* out = state.rowEvaluator.RecordsBetweenBlocks(state.cpc)) {
      WriteConfigRecord(*out);
    }
    state.configRecordWritten = true;  // settled even when nothing is written
  }
  if (!state.startTime.captured && state.timestampCount == 1) {
    state.startTime.captured = true;
    state.startTime.hour = state.currentTimestamp.hour;
    state.startTime.minute = state.currentTimestamp.minute;
    state.startTime.second = state.currentTimestamp.second;
  }
  if (state.timestampCount >= 1) {
    // The interval that this line ends is labelled with the time of the
    // timestamp that began it.
    if (TextSink* out = state.rowEvaluator.RecordsBetweenBlocks(state.cpc)) {
      WriteIntervalTimeRecord(*out, state.currentTimestamp.hour,
                              state.currentTimestamp.minute,
                              state.currentTimestamp.second);
    }
  }
  AdvanceTimestamp(line, state);
}

void ReadFirstPassDataBlock(LineReader& file, std::string_view header,
                            ConversionState& state) {
  TtpCategory* category = nullptr;
  CategoryReading* const reading = OpenDataBlock(file, header, state, &category);
  if (reading == nullptr) return;
  // The rows are evaluated in batches, possibly on other threads, while
  // this one goes on reading; their records follow the block opening in
  // row order.
  RowBatchEvaluator& rows = state.rowEvaluator;
  const bool written = state.timestampCount > 1;
  if (written) {
    if (TextSink* out = rows.RecordsBetweenBlocks(state.cpc)) {
      WriteBlockOpening(*out, *category);
    }
  }
  rows.BeginBlock(MakeFirstPassRowContext(state, *category, *reading), state.cpc);
  // Rows are read where they are when the evaluator keeps the file's
  // blocks until their rows are written; copied otherwise.
  const bool kept = file.block_keeper() == &rows;
  ReadDataRows(file, [&](std::string_view row) {
    std::string_view fields;
    const FoundInstance found =
        FindRowInstance(Pass::kFirst, *category, *reading, row, &fields);
    if (found.instance == nullptr) return;
    if (kept) {
      rows.AddKeptRow(found, fields);
    } else {
      rows.AddRow(found, fields);
    }
  });
  rows.EndBlock();
  // A block cut off by the end of the file is closed all the same; one cut
  // off by a failed read is not, as the rest of the block was never read.
  if (written && !file.failed()) {
    if (TextSink* out = rows.RecordsBetweenBlocks(state.cpc)) {
      WriteBlockClosing(*out, *category);
    }
  }
}

// A METRIC block of the first file, whose header line is `header`: a new
// category, whose META records are written at once. Returns the line that
// ended the block.
std::string_view ReadFirstFileMetricBlock(LineReader& file,
                                          std::string_view header,
                                          ConversionState& state) {
  // The catalogue grows: no row of it may be under evaluation.
  state.rowEvaluator.Finish();
  std::string_view lastLine;
  const TtpCategory& category =
      ReadMetricBlock(state.catalogue, file, header, &lastLine);
  // A block cut off by a failed read would be written short: it is not.
  if (!file.failed()) state.cpc.WriteMetaRecords(category);
  return lastLine;
}

ConversionResult ReadFirstPassLines(LineReader& file, ConversionState& state) {
  std::string_view raw;
  while (file.ReadLine(&raw)) {
    std::string_view line = TrimLine(raw);
    if (line.empty()) continue;

    // Keywords in their fixed order: the first one found decides.
    if (Contains(line, "<VERSION:")) {
      if (state.firstFile) {
        ScanLine(line, kVersionPattern,
                 {ScanTarget::Int(&state.headerFacts.versionMajor),
                  ScanTarget::Int(&state.headerFacts.versionMinor)});
      }
      continue;
    }
    if (Contains(line, "<Symmetrix:")) {
      if (state.firstFile) ScanSystemLine(line, state.headerFacts);
      // Every file is checked against the serial of the first file.
      if (state.headerFacts.systemSerial != state.request.host) {
        file.Close();
        return kIdMismatch;
      }
      continue;
    }
    if (Contains(line, "<Clariion:")) {
      if (state.firstFile) ScanSystemLine(line, state.headerFacts);
      continue;
    }
    if (Contains(line, "<TIMEZONE:")) continue;  // not used
    if (Contains(line, "<TIME INTERVAL>")) {
      ReadIntervalSection(file, line, state);
      continue;
    }
    if (Contains(line, "<UCFG: System>")) {
      ReadSystemConfiguration(file, line, state);
      continue;
    }
    if (Contains(line, "<UCFG: ")) {
      SkipToEnd(file);
      continue;
    }
    if (Contains(line, "<METRIC: ")) {
      if (!state.firstFile) {
        SkipToEnd(file);  // the catalogue comes from the first file only
        continue;
      }
      // The line that ended the block goes on to the TIMESTAMP and DATA
      // tests: a block cut off by the end of the file may end in one.
      line = ReadFirstFileMetricBlock(file, line, state);
      if (file.failed()) break;  // the block's last line is no line of it
    }
    if (Contains(line, "<TIMESTAMP: ")) {
      OnFirstPassTimestamp(line, state);
    } else if (Contains(line, "<DATA:")) {
      ReadFirstPassDataBlock(file, line, state);
    }
  }
  return file.failed() ? kTtpFileReadFailed : kConversionSucceeded;
}

}  // namespace

ConversionResult ReadTtpFirstPass(LineReader& file, ConversionState& state,
                                  bool finishRows) {
  // Every file counts its timestamps and numbers its categories afresh.
  state.timestampCount = 0;
  state.catalogue.nextId = kFirstCatalogueId;
  const ConversionResult result = ReadFirstPassLines(file, state);
  // After a mismatch or a failed read the interval file is closed as it
  // stands: what was read before is written first.
  if (finishRows || result != kConversionSucceeded) state.rowEvaluator.Finish();
  return result;
}

namespace {

// Appends an entry of `step` whose text is `text` to `scan`.
SecondPassScan::Entry& AddEntry(SecondPassScan& scan, SecondPassScan::Step step,
                                std::string_view text = {}) {
  SecondPassScan::Entry& entry = scan.entries.emplace_back();
  entry.step = step;
  entry.offset = scan.text.size();
  entry.length = text.size();
  scan.text.append(text);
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
  while (file.ReadLine(&raw)) {
    if (Contains(raw, "<TIMESTAMP: ")) {
      AddEntry(*scan, Step::kTimestamp, TrimLine(raw));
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
      const bool ended = ReadDataRows(file, [&](std::string_view row) {
        std::string_view fields;
        const std::int32_t instance =
            ListedInstanceOfRow(*category, *reading, row, &fields);
        if (instance >= 0) AddEntry(*scan, Step::kRow, fields).instance = instance;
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
  for (const SecondPassScan::Entry& entry : scan.entries) {
    switch (entry.step) {
      case Step::kStart:
        if (entry.ended) ScanTimestamp(scan.TextOf(entry), state.currentTimestamp);
        state.timestampCount = 1;
        break;
      case Step::kTimestamp:
        WriteIntervalMarker(summary, state.currentTimestamp);
        AdvanceTimestamp(scan.TextOf(entry), state);
        break;
      case Step::kBlock:
        category = entry.category;
        reading = &ReadingOf(state, *category);
        context = MakeRowContext(Pass::kSecond, state, *category, *reading);
        break;
      case Step::kRow:
        EvaluateRowFields(context, reading->lookup.InstanceAt(entry.instance),
                          scan.TextOf(entry), nullptr);
        break;
      case Step::kBlockEnd:
        if (entry.ended && state.timestampCount > 1) {
          WriteBlockReport(summary, *category);
        }
        break;
    }
  }
}

void ReadTtpSecondPass(LineReader& file, ConversionState& state,
                       SummaryWriter& summary) {
  // Every category has its reading before a scan, which only looks them up.
  for (const auto& category : state.catalogue.categories) {
    ReadingOf(state, *category);
  }
  SecondPassScan scan;
  ScanTtpSecondPass(file, state, &scan);
  ApplySecondPassScan(scan, state, summary);
}

}  // namespace convert

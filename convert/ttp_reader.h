// The two readers of a TTP interval file: the first pass takes the header
// facts, builds the catalogue from the first file and writes the interval
// CPC file; the second pass follows only timestamps and DATA blocks for the
// summary file.
//
// Both count the file's TIMESTAMP lines (the rows before the second one are
// the file's baseline) and read DATA blocks the same way, row by row up to
// "<END>". Where they differ, as the two output files need:
//
//                   first pass                   second pass
//   header          version, system line and     passed over, up to the
//   sections        serial check, interval,      first line holding
//                   UCFG, METRIC (first file)    "TIMESTAMP: "
//   keywords        tested on trimmed lines      tested on lines as read
//   TIMESTAMP       CONFIG record (once), start  interval marker (110)
//                   time, interval record (1)
//   DATA rows       instance found or added;     found only, and only those
//                   every metric; totals; the    of instances and metrics
//                   instance record (4, 6)       the summary reads
//   block cut off   closed all the same (3)      no report; the file ends
//   by the end
//   read failure    the file ends there; what    the scan ends there and
//                   it cuts off writes nothing   says so (readFailed); a
//                   (no closing, META or         block cut off gives no
//                   header record);              report
//                   kTtpFileReadFailed
#ifndef VELM_CONVERT_TTP_READER_H_
#define VELM_CONVERT_TTP_READER_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "convert/conversion.h"
#include "convert/conversion_state.h"
#include "convert/interval_records.h"
#include "convert/rows/row_fields.h"
#include "convert/rows/row_lookup.h"
#include "convert/output/summary_writer.h"
#include "convert/ttp/line_reader.h"

namespace convert {


// Where the first pass stands in the file it reads: what the rules that
// differ from file to file and within a file go by.
struct FilePosition {
  bool firstFile = false;           // the first file of the day that opened
  std::int32_t timestampCount = 0;  // TIMESTAMP lines met so far in the file
};

// Reads `file` to its end in the first pass: `firstFile` when it is the
// first file of the day that opened (its header facts and METRIC blocks
// make the catalogue). Reports every record and row to `records`, in file
// order; the rows of its last blocks may still be under evaluation when it
// returns (records.Finish completes them). Returns kConversionSucceeded
// normally, kIdMismatch when the Symmetrix serial of the first file
// differs from the host (the file is then closed and nothing after that
// line is read), or kTtpFileReadFailed when a read of the file failed:
// every line read before is handled as usual, and nothing is reported for
// the block or section the failure cut off, so that the records are those
// a whole reading reports up to there.
ConversionResult ReadTtpFirstPass(LineReader& file, bool firstFile,
                                  ConversionState& state,
                                  IntervalRecords& records);

// What the second pass takes from one file, in file order: its timestamp
// lines and its DATA blocks with the rows of the instances the summary
// reads. Nearly every row of a large day is passed over, so a scan is
// small beside its file.
struct SecondPassScan {
  enum class Step : std::uint8_t {
    kStart,      // the file's first "TIMESTAMP: " line (`text`; `ended`: found)
    kTimestamp,  // a "<TIMESTAMP: " line, trimmed (`text`)
    kBlock,      // a DATA block of `category` opens
    kRow,        // a row of the block: `instance`, its fields' numbers
                 // (`numbers`)
    kBlockEnd,   // the block's "<END>" (`ended`), or the end of the file
  };
  struct Entry {
    Step step;
    bool ended = false;
    TtpCategory* category = nullptr;  // kBlock
    std::int32_t instance = -1;       // kRow
    std::size_t offset = 0;  // of the text in `text`, a row's in `numbers`
    std::size_t length = 0;
  };
  // All three grow by an eighth at a time rather than doubling
  // (MakeRoomGently): a scan is kept per open file, and the day's files
  // grow a little as their counters gain digits, so doubling would, late
  // in a long day, double every open file's scan at once.
  std::vector<Entry> entries;
  std::vector<char> text;  // the entries' texts, one after another
  // The rows' raw numbers (ReadRowNumbers), one row after another: read by
  // the scan, which runs beside the other files' scans, so that applying
  // the scan, which runs on one thread for the whole day, only evaluates
  // them.
  std::vector<std::int64_t> numbers;
  // A read of the file failed: the entries are those of the lines read
  // before the failure (a block it cut off ends unended), and the
  // conversion ends once they are applied.
  bool readFailed = false;

  void Clear() {
    entries.clear();
    text.clear();
    numbers.clear();
    readFailed = false;
  }
  std::string_view TextOf(const Entry& entry) const {
    return std::string_view(text.data() + entry.offset, entry.length);
  }
  const std::int64_t* NumbersOf(const Entry& entry) const {
    return numbers.data() + entry.offset;
  }
};

// Reads `file` to its end, or up to a failed read (scan->readFailed), into
// *scan (cleared first) for the second pass. Lines before the first one
// holding "TIMESTAMP: " are passed over; TIMESTAMP and DATA lines are
// trimmed before they are scanned, as in the first pass, so both passes
// read the same times and categories.
// Only reads `state`: any number of threads may scan files at once, and
// ApplySecondPassScan may run meanwhile on another, while the catalogue,
// the categories' lookups and their second-pass selections stay as they
// are. Every category must have its reading (ReadingOf) made before.
void ScanTtpSecondPass(LineReader& file, const ConversionState& state,
                       SecondPassScan* scan);

// The second pass of the file that `scan` was made from: timestamps,
// interval markers, the listed rows' values and block reports. When no
// line of the file held "TIMESTAMP: " the current timestamp is left as it
// is.
void ApplySecondPassScan(const SecondPassScan& scan, ConversionState& state,
                         SummaryWriter& summary);

}  // namespace convert

#endif  // VELM_CONVERT_TTP_READER_H_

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
#ifndef VELM_CONVERT_TTP_TTP_READER_H_
#define VELM_CONVERT_TTP_TTP_READER_H_

#include "convert/conversion.h"
#include "convert/conversion_state.h"
#include "convert/output/summary_writer.h"
#include "convert/ttp/line_reader.h"

namespace convert {


// Reads `file` to its end. Returns kConversionSucceeded normally, or
// kIdMismatch when the Symmetrix serial of the first file differs from the
// host; the file is then closed and nothing after that line is read.
// It starts the file's own count of timestamps (state.timestampCount) and
// ids (from kFirstCatalogueId).
// With `finishRows` every data row is evaluated and every record written
// when it returns; without, rows of the file's last blocks may still be
// under evaluation (state.rowEvaluator.Finish completes them), so that the
// next file's reading overlaps them.
ConversionResult ReadTtpFirstPass(LineReader& file, ConversionState& state,
                                  bool finishRows = true);

// Reads `file` to its end for the summary file: timestamps, interval
// markers, DATA rows (second-pass evaluation) and block reports. Lines
// before the first one holding "TIMESTAMP: " are passed over. TIMESTAMP and
// DATA lines are trimmed before they are scanned, as in the first pass, so
// both passes read the same times and categories; when no line holds
// "TIMESTAMP: " the current timestamp is left as it is.
void ReadTtpSecondPass(LineReader& file, ConversionState& state,
                       SummaryWriter& summary);

}  // namespace convert

#endif  // VELM_CONVERT_TTP_TTP_READER_H_

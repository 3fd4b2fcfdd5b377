// The two readers of a TTP interval file: the first pass takes the header
// facts, builds the catalogue from the first file and writes the interval
// CPC file; the second pass follows only timestamps and DATA blocks for the
// summary file.
#ifndef VELM_CONVERT_TTP_TTP_READER_H_
#define VELM_CONVERT_TTP_TTP_READER_H_

#include "convert/conversion.h"
#include "convert/conversion_state.h"
#include "convert/ttp/line_reader.h"

namespace convert {

struct SummaryWriter;

// Reads `file` to its end. Returns kConversionSucceeded normally, or
// kIdMismatch when the Symmetrix serial of the first file differs from the
// host; the file is then closed and nothing after that line is read.
// The caller has set state.timestampCount to 0 and the id counter to 10000.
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

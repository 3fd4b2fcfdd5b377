// The second pass over the day's files, its scanning spread over the
// conversion's threads.
//
// A file's second pass is mostly scanning: finding line ends and turning
// away the rows of instances the summary does not list. The scan of a file
// changes nothing (ScanTtpSecondPass), so a few files ahead are scanned at
// once, as tasks of the conversion's WorkPool; the calling thread applies
// the scans in file order (ApplySecondPassScan), which alone touches the
// values and the summary. The summary is the same bytes with any number of
// threads.
//
// Thread safety: RunSecondPass is called by the thread that runs the
// conversion and returns once none of its scans is under way. While it
// runs, the scanning tasks read the catalogue, the readings' lookups and
// selections, and the files handed to them; only the calling thread opens
// files, applies scans and writes. A slot (an open file and its scan)
// passes from the calling thread to the task scanning it and back under
// the pass's mutex.
#ifndef VELM_CONVERT_SECOND_PASS_H_
#define VELM_CONVERT_SECOND_PASS_H_

#include "convert/conversion_state.h"
#include "convert/day_files.h"
#include "convert/output/summary_writer.h"
#include "convert/work/work_pool.h"

namespace convert {

// Runs the second pass over every file of `files` that opens, in index
// order, scanning files on `pool`'s threads and this one. Every category
// must have its reading (ReadingOf) with its selection made. Returns
// kConversionSucceeded, or kTtpFileReadFailed when a read of a file
// failed: the scans of the files before it, and its own up to the
// failure, have reached the summary writer, nothing after;
// state.failedPath names the file. An exception (memory running out) in
// any scan is thrown again here, in file order, once no scan is under
// way; the scans applied before it have reached the summary writer.
ConversionResult RunSecondPass(DayFileSource& files, WorkPool& pool,
                               ConversionState& state, SummaryWriter& summary);

}  // namespace convert

#endif  // VELM_CONVERT_SECOND_PASS_H_

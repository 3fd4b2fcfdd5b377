// The second pass over the day's files, its scanning spread over threads.
//
// A file's second pass is mostly scanning: finding line ends and turning
// away the rows of instances the summary does not list. The scan of a file
// changes nothing (ScanTtpSecondPass), so files are scanned on helper
// threads and on the calling thread at once, a few files ahead; the
// calling thread applies the scans in file order (ApplySecondPassScan),
// which alone touches the values and the summary. The summary is the same
// bytes with any number of helpers.
//
// Thread safety: RunSecondPass is called by the thread that runs the
// conversion and returns after its helpers have stopped. While it runs,
// the helpers read the catalogue, the readings' lookups and selections,
// and the files handed to them; only the calling thread opens files,
// applies scans and writes. A slot (an open file and its scan) passes from
// the calling thread to the one scanning it and back under the pipeline's
// mutex.
#ifndef VELM_CONVERT_SECOND_PASS_H_
#define VELM_CONVERT_SECOND_PASS_H_

#include "convert/conversion_state.h"
#include "convert/day_files.h"
#include "convert/output/summary_writer.h"
#include "convert/ttp/block_reader.h"

namespace convert {

// Runs the second pass over every file of `files` that opens, in index
// order, with up to `helperThreads` threads (0 to 8) scanning besides this
// one; threads that cannot be started are done without. Files are read in
// `mode` when this thread scans alone, on demand otherwise (each scanning
// thread then reads its own file). Every category must have its reading
// (ReadingOf) with its selection made. Returns kConversionSucceeded, or
// kTtpFileReadFailed when a read of a file failed: the scans of the files
// before it, and its own up to the failure, have reached the summary
// writer, nothing after; state.failedPath names the file. An exception
// (memory running out) on any thread is thrown again here once the helpers
// have stopped; the scans applied before it have reached the summary
// writer.
ConversionResult RunSecondPass(DayFileSource& files, ReadMode mode,
                               int helperThreads, ConversionState& state,
                               SummaryWriter& summary);

}  // namespace convert

#endif  // VELM_CONVERT_SECOND_PASS_H_

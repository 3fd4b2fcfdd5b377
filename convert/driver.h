// The conversion as a short pipeline, run on the calling thread:
//
//   first pass    every file of the day: header facts, catalogue, values,
//                 the interval CPC file (ttp/ reads, rows/ evaluates,
//                 output/ writes)
//   ranking       the ranked metrics' instances by day total (catalogue/)
//   second pass   every file of the day again: values of the instances the
//                 summary lists, the summary file (output/)
//
// Both passes walk the same files in index order (DayFileSource; the
// second scans a few files ahead on several threads, second_pass.h); what
// differs between them is said where they read a file (ttp_reader.h).
#ifndef VELM_CONVERT_DRIVER_H_
#define VELM_CONVERT_DRIVER_H_

#include "convert/conversion.h"
#include "convert/conversion_state.h"
#include "convert/day_files.h"
#include "convert/work/work_pool.h"

namespace convert {

// The threads that work beside the one reading a day (a conversion's or a
// check's): those `request` asks for (workerThreads of 0 or more), or one
// less than the machine's processors (WorkPool::DefaultThreads).
int WorkerThreadsFor(const ConversionRequest& request);

// ProcessEMCttp with the day's files taken from `files` instead of the
// archive: the whole conversion of `request`'s day (see ProcessEMCttp),
// memory exhaustion and read failures included (kMemoryExhausted,
// kTtpFileReadFailed, with *detail filled when `detail` is not null; a
// file is named as TtpFileName names it, whatever `files` reads).
ConversionResult ConvertDay(const ConversionRequest& request,
                            DayFileSource& files,
                            ConversionDetail* detail = nullptr);

// The summary step: creates the summary file at state.request.summaryPath
// (kSummaryFileNotCreated when it cannot; nothing is written then), writes
// its header from what the first pass left in `state`, selects what the
// second pass evaluates, runs the second pass over `files` and finishes
// the file. Returns kConversionSucceeded, kSummaryFileWriteFailed when a
// write or the close failed, or kTtpFileReadFailed when a read of a day's
// file failed (state.failedPath names it): the file then keeps what was
// written up to the failure and is closed without its last line. Call it
// after RankTopMetrics.
// The files' scans are spread over `pool`'s threads.
ConversionResult WriteSummaryFile(ConversionState& state, DayFileSource& files,
                                  WorkPool& pool);

}  // namespace convert

#endif  // VELM_CONVERT_DRIVER_H_

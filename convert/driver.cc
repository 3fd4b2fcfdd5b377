#include "convert/driver.h"

#include <cstddef>
#include <new>

#include "convert/catalogue/ranking.h"
#include "convert/catalogue/zeroed_memory.h"
#include "convert/interval_records.h"
#include "convert/output/summary_writer.h"
#include "convert/second_pass.h"
#include "convert/ttp/line_reader.h"
#include "convert/ttp/ttp_reader.h"

namespace convert {
namespace {

// The threads that work beside the conversion's own: those the request
// asks for, or one less than the machine's processors.
int WorkerThreadsFor(const ConversionRequest& request) {
  return request.workerThreads >= 0 ? request.workerThreads
                                    : WorkPool::DefaultThreads();
}

// Reads every file of the day that opens, in index order, with
// read(reader, firstFile); each file is closed before the next one opens.
// Stops at the first file whose read returns anything but
// kConversionSucceeded, and returns that; kConversionSucceeded otherwise.
template <typename ReadFile>
ConversionResult ForEachDayFile(DayFileSource& files, LineReader& reader,
                                ReadFile&& read) {
  bool firstFile = true;
  for (int index = files.NextCandidate(0); index < kTtpFilesPerDay;
       index = files.NextCandidate(index + 1)) {
    if (!files.Open(index, reader)) continue;
    const ConversionResult result = read(reader, firstFile);
    reader.Close();
    if (result != kConversionSucceeded) return result;
    firstFile = false;
  }
  return kConversionSucceeded;
}

// The first pass: every file of the day, the interval CPC file created at
// the first one that opens and closed at the end.
ConversionResult RunFirstPass(ConversionState& state, DayFileSource& files,
                              const RequestedDate& date, WorkPool& pool) {
  IntervalRecords records(state.cpc, pool);
  ConversionResult result = kConversionSucceeded;
  {
    LineReader reader;
    // The rows handed to the evaluation are read where they are, in the
    // reader's blocks, which the records hold until their rows are
    // written.
    reader.SetBlockKeeper(&records);
    result = ForEachDayFile(files, reader, [&](LineReader& file, bool firstFile) {
      state.anyFileFound = true;
      // With an empty data directory the file would only be an empty
      // stray in the root folder of the drive, so none is created.
      if (firstFile && state.cpc.enabled() &&
          !state.cpc.Create(CpcFileName(state.request, date))) {
        return kCpcFileNotCreated;
      }
      // The rows of one file are still being evaluated while the next is
      // read; all are finished before the interval file is closed.
      return ReadTtpFirstPass(file, firstFile, state, records);
    });
  }
  if (result == kCpcFileNotCreated) return result;
  // After a mismatch too, what was read before it is written.
  records.Finish();
  if (result == kIdMismatch) {
    // The file is closed as it stands (its result is not looked at: the
    // mismatch is the failure).
    state.cpc.Close();
    return kIdMismatch;
  }
  if (result != kConversionSucceeded) return result;
  if (state.cpc.is_open() && !state.cpc.Close()) return kCpcFileWriteFailed;
  if (!state.anyFileFound) return kNoTtpFileFound;
  return kConversionSucceeded;
}

}  // namespace

ConversionResult WriteSummaryFile(ConversionState& state, DayFileSource& files,
                                  WorkPool& pool) {
  SummaryWriter summary;
  if (!summary.file.Create(state.request.summaryPath)) {
    return kSummaryFileNotCreated;
  }
  summary.topCount = state.request.topCount;
  WriteSummaryHeader(summary, state.headerFacts, state.currentTimestamp,
                     state.startTime);
  // The summary reads the values of few instances of a large category (its
  // top lists): the second pass evaluates just those. The ranking chains
  // are final by now, so the selection holds for every block of the day.
  for (const auto& category : state.catalogue.categories) {
    ReadingOf(state, *category).secondPass = SelectSecondPassReads(
        summary, *category, state.catalogue.derivedColumns);
  }
  // The second pass evaluates few rows and mostly looks for line ends:
  // files are scanned on the pool's threads too.
  RunSecondPass(files, pool, state, summary);
  return FinishSummaryFile(summary);
}

namespace {

ConversionResult Convert(const ConversionRequest& request,
                         const RequestedDate& date, DayFileSource& files) {
  // First, so that it goes last: the stages' tasks run on its threads.
  WorkPool pool(WorkerThreadsFor(request));
  ConversionState state;
  state.request = request;
  state.currentTimestamp.year = date.year;
  state.currentTimestamp.month = date.month;
  state.currentTimestamp.day = date.day;
  state.cpc.set_enabled(!request.dataDirectory.empty());

  const ConversionResult first = RunFirstPass(state, files, date, pool);
  if (first != kConversionSucceeded) return first;
  if (request.summaryPath.empty()) return kConversionSucceeded;

  RankTopMetrics(state.catalogue);
  const ConversionResult summary = WriteSummaryFile(state, files, pool);
  if (summary != kConversionSucceeded) return summary;
  ReleaseCatalogue(state.catalogue);
  return kConversionSucceeded;
}

}  // namespace

ConversionResult ConvertDay(const ConversionRequest& request,
                            DayFileSource& files, ConversionDetail* detail) {
  if (detail != nullptr) *detail = ConversionDetail{};
  RequestedDate date;
  if (!SplitRequestedDate(request.date, &date)) return kInvalidDate;
  std::size_t failedSize = 0;
  // Memory can run out anywhere, on any thread; the threads hand their
  // failures to this one. Unwinding stops the threads, and the writers
  // flush what they were handed before they close, so the output files
  // keep everything up to the failure.
  try {
    return Convert(request, date, files);
  } catch (const MemoryExhausted& failure) {
    failedSize = failure.size();
  } catch (const std::bad_alloc&) {
    failedSize = 0;  // the standard library does not say how much
  }
  if (detail != nullptr) detail->failedAllocationSize = failedSize;
  return kMemoryExhausted;
}

ConversionResult ProcessEMCttp(const ConversionRequest& request,
                               ConversionDetail* detail) {
  ArchiveDayFiles files(request);
  return ConvertDay(request, files, detail);
}

}  // namespace convert

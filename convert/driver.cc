#include "convert/driver.h"

#include <cstddef>
#include <new>
#include <utility>

#include "convert/output/ranking.h"
#include "convert/catalogue/zeroed_memory.h"
#include "convert/interval_records.h"
#include "convert/output/summary_writer.h"
#include "convert/second_pass.h"
#include "convert/ttp/line_reader.h"
#include "convert/ttp_reader.h"

namespace convert {

int WorkerThreadsFor(const ConversionRequest& request) {
  return request.workerThreads >= 0 ? request.workerThreads
                                    : WorkPool::DefaultThreads();
}

namespace {

// Blocks the first pass's reader reads ahead of the one it works through,
// and how many tasks read them at once (four ahead gained nothing more).
constexpr std::size_t kFirstPassBlocksAhead = 3;
constexpr std::size_t kFirstPassReadersAtOnce = 2;

// Reads every file of the day that opens, in index order, with
// read(reader, firstFile); each file is finished with (files.Finished:
// closed, or kept for the next pass) before the next one opens.
// Stops at the first file whose read returns anything but
// kConversionSucceeded, and returns that with *stoppedAt set to the file's
// index; kConversionSucceeded otherwise.
template <typename ReadFile>
ConversionResult ForEachDayFile(DayFileSource& files, LineReader& reader,
                                ReadFile&& read, int* stoppedAt) {
  bool firstFile = true;
  for (int index = files.NextCandidate(0), next = 0; index < kTtpFilesPerDay;
       index = next) {
    next = files.NextCandidate(index + 1);
    if (!files.Open(index, reader)) continue;
    if (next < kTtpFilesPerDay) files.OpenAhead(next, reader);
    const ConversionResult result = read(reader, firstFile);
    files.Finished(index, reader);
    if (result != kConversionSucceeded) {
      *stoppedAt = index;
      return result;
    }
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
  int stoppedAt = 0;
  {
    // Where opening a file is slow, the files after the next are opened
    // early on the pool.
    const EarlyOpenings early(files, pool);
    LineReader reader;
    // The rows handed to the evaluation are read where they are, in the
    // reader's blocks, which the records hold until their rows are
    // written.
    reader.SetBlockKeeper(&records);
    // The kernel's copy of the next blocks runs on other threads while
    // this one reads the current block (bytes in memory gain nothing).
    // The reading thread is the first pass's limit: it waits for its
    // blocks rather than take up a shard's evaluation meanwhile. Three
    // blocks ahead, read two at a time: one thread copying them out of
    // the system's cache kept this one waiting for its next block a
    // quarter to two fifths of its time on days of large files.
    if (files.ReadingAheadPays() && pool.threads() > 0) {
      reader.SetReadAhead(&pool, WorkPool::Help::kWhenNoThreadIsFree, kFirstPassBlocksAhead,
                          kFirstPassReadersAtOnce);
    }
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
    }, &stoppedAt);
  }
  if (result == kCpcFileNotCreated) return result;
  // After a mismatch or a failed read too, what was read before it is
  // written.
  records.Finish();
  if (result == kIdMismatch || result == kTtpFileReadFailed) {
    // The file is closed as it stands (its result is not looked at: the
    // mismatch or the read is the failure).
    state.cpc.Close();
    if (result == kTtpFileReadFailed) {
      state.failedPath = TtpFileName(state.request, stoppedAt);
    }
    return result;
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
    CategoryReading& reading = ReadingOf(state, *category);
    reading.secondPass = SelectSecondPassReads(
        summary, *category, reading.reportRows, state.catalogue.derivedColumns);
  }
  // The second pass evaluates few rows and mostly looks for line ends:
  // files are scanned on the pool's threads too.
  const ConversionResult read = RunSecondPass(files, pool, state, summary);
  if (read != kConversionSucceeded) {
    // What was written stays, closed as it stands: without DATA_END, which
    // would mark the file whole (its close is not looked at: the read is
    // the failure).
    summary.file.Close();
    return read;
  }
  return FinishSummaryFile(summary);
}

namespace {

// The conversion of ConvertDay; a failed read names its file in *detail
// (when not null).
ConversionResult Convert(const ConversionRequest& request,
                         const RequestedDate& date, DayFileSource& files,
                         ConversionDetail* detail) {
  // First, so that it goes last: the stages' tasks run on its threads.
  WorkPool pool(WorkerThreadsFor(request));
  ConversionState state;
  state.request = request;
  state.currentTimestamp.year = date.year;
  state.currentTimestamp.month = date.month;
  state.currentTimestamp.day = date.day;
  state.cpc.set_enabled(!request.dataDirectory.empty());

  // The summary's pass reads every file again: where the platform keeps
  // files for that, the first pass leaves them open for it.
  if (!request.summaryPath.empty()) files.KeepFilesForNextPass();
  const ConversionResult first = RunFirstPass(state, files, date, pool);
  if (first != kConversionSucceeded) {
    if (detail != nullptr) detail->failedPath = std::move(state.failedPath);
    return first;
  }
  if (request.summaryPath.empty()) return kConversionSucceeded;

  RankTopMetrics(state.catalogue);
  const ConversionResult summary = WriteSummaryFile(state, files, pool);
  if (summary != kConversionSucceeded) {
    if (detail != nullptr) detail->failedPath = std::move(state.failedPath);
    return summary;
  }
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
    return Convert(request, date, files, detail);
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

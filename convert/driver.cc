// ProcessEMCttp: the first pass over the day's files, then ranking and the
// summary file.
#include "convert/driver.h"

#include <cstdio>
#include <new>

#include "convert/catalogue/zeroed_memory.h"
#include "convert/conversion_state.h"
#include "convert/ttp/number_scan.h"
#include "convert/catalogue/ranking.h"
#include "convert/output/summary_writer.h"
#include "convert/ttp/line_reader.h"
#include "convert/ttp/ttp_reader.h"

namespace convert {

const char* const kMonthAbbreviations[13] = {
    "",    "Jan", "Feb", "Mar", "Apr", "May", "Jun",
    "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

bool SplitRequestedDate(std::string_view text, RequestedDate* date) {
  if (text.size() < 8) return false;
  RequestedDate split;
  split.day = ParseAtoi(text.substr(6));
  split.month = ParseAtoi(text.substr(4, 2));
  split.year = ParseAtoi(text.substr(0, 4));
  if (split.month < 1 || split.month > 12) return false;
  *date = split;
  return true;
}

std::string TtpFileName(const ConversionRequest& request, int index) {
  std::string name;
  name.reserve(request.archiveDirectory.size() + request.host.size() +
               request.date.size() + 24);
  name += request.archiveDirectory;
  name += '\\';
  name += request.host;
  name += "\\interval\\";
  name += request.date;
  name += '_';
  name += std::to_string(index);
  name += ".ttp";
  return name;
}

std::string CpcFileName(const ConversionRequest& request,
                        const RequestedDate& date) {
  // "%04d%3s%02d": the month name always has three letters.
  char stamp[64];
  std::snprintf(stamp, sizeof stamp, "%04d%3s%02d", date.year,
                kMonthAbbreviations[date.month], date.day);
  return request.dataDirectory + "\\tuvo_" + request.host + "_" + stamp +
         "_1.cpc";
}

namespace {

ConversionResult Convert(const ConversionRequest& request,
                         const RequestedDate& date) {
  ConversionState state;
  state.request = request;
  state.currentTimestamp.year = date.year;
  state.currentTimestamp.month = date.month;
  state.currentTimestamp.day = date.day;
  state.intervalOutputEnabled = !request.dataDirectory.empty();
  state.summaryRequested = !request.summaryPath.empty();
  state.cpc.set_enabled(state.intervalOutputEnabled);
  state.rowEvaluator.SetWorkerThreads(
      request.workerThreads >= 0 ? request.workerThreads
                                 : RowBatchEvaluator::DefaultWorkerThreads());

  LineReader file;
  for (int index = 0; index < kTtpFilesPerDay; ++index) {
    if (!file.Open(TtpFileName(request, index))) continue;
    state.anyFileFound = true;
    // With an empty data directory the file would only be an empty stray
    // in the root folder of the drive, so none is created.
    if (state.firstFile && state.intervalOutputEnabled &&
        !state.cpc.Create(CpcFileName(request, date))) {
      file.Close();
      return kCpcFileNotCreated;
    }
    state.timestampCount = 0;
    state.catalogue.nextId = 10000;
    // The rows of one file are still being evaluated while the next is
    // read; all are finished before the interval file is closed.
    if (ReadTtpFirstPass(file, state, /*finishRows=*/false) == kIdMismatch) {
      file.Close();
      state.cpc.Close();
      return kIdMismatch;
    }
    file.Close();
    state.firstFile = false;
  }

  state.rowEvaluator.Finish();
  if (state.cpc.is_open() && !state.cpc.Close()) return kCpcFileWriteFailed;
  if (!state.anyFileFound) return kNoTtpFileFound;
  if (!state.summaryRequested) return kConversionSucceeded;

  RankTopMetrics(state.catalogue);
  const ConversionResult summary = WriteSummaryFile(state);
  if (summary != kConversionSucceeded) return summary;
  ReleaseCatalogue(state.catalogue);
  return kConversionSucceeded;
}

}  // namespace

ConversionResult ProcessEMCttp(const ConversionRequest& request,
                               ConversionDetail* detail) {
  RequestedDate date;
  if (detail != nullptr) *detail = ConversionDetail{};
  if (!SplitRequestedDate(request.date, &date)) return kInvalidDate;
  std::size_t failedSize = 0;
  // Memory can run out anywhere, on any thread; the threads hand their
  // failures to this one. Unwinding stops the threads, and the writers
  // flush what they were handed before they close, so the output files
  // keep everything up to the failure.
  try {
    return Convert(request, date);
  } catch (const MemoryExhausted& failure) {
    failedSize = failure.size();
  } catch (const std::bad_alloc&) {
    failedSize = 0;  // the standard library does not say how much
  }
  if (detail != nullptr) detail->failedAllocationSize = failedSize;
  return kMemoryExhausted;
}

}  // namespace convert

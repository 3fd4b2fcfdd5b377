// The summary file: header records, then per interval the markers and the
// report lines of the summary record kinds, written by the second pass.
#ifndef VELM_CONVERT_SUMMARY_WRITER_H_
#define VELM_CONVERT_SUMMARY_WRITER_H_

#include <cstdint>

#include "convert/catalogue.h"
#include "convert/conversion.h"
#include "convert/conversion_state.h"
#include "convert/header_facts.h"
#include "convert/summary_records.h"
#include "convert/text_io.h"

namespace convert {

// The open summary file while the second pass runs.
struct SummaryWriter {
  TextWriter file;
  std::int32_t baseMinute = 0;  // startTime hour * 60 + minute
  std::int32_t topCount = 0;
  const TtpCatalogue* catalogue = nullptr;
};

// Creates the summary file at state.request.summaryPath (kSummaryFileNotCreated
// when it cannot), writes its header, runs the second pass over the day's
// files, writes "DATA_END" and closes it. Returns kConversionSucceeded, or
// kSummaryFileWriteFailed when a write or the close failed.
ConversionResult WriteSummaryFile(ConversionState& state);

// "110~offset": minutes of `now` (hour and minute) after baseMinute.
void WriteIntervalMarker(SummaryWriter& summary, const Timestamp& now);

// The report lines of every summary record kind that names `category`.
void WriteBlockReport(SummaryWriter& summary, const TtpCategory& category);

}  // namespace convert

#endif  // VELM_CONVERT_SUMMARY_WRITER_H_

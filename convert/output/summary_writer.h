// The summary file: header records, then per interval the markers and the
// report lines of the summary record kinds, written by the second pass.
#ifndef VELM_CONVERT_OUTPUT_SUMMARY_WRITER_H_
#define VELM_CONVERT_OUTPUT_SUMMARY_WRITER_H_

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "convert/catalogue/catalogue.h"
#include "convert/conversion.h"
#include "convert/conversion_state.h"
#include "convert/ttp/header_facts.h"
#include "convert/output/summary_records.h"
#include "convert/output/text_writer.h"

namespace convert {

// One summary record kind as it applies to one category: its names
// resolved to that category's metric indices.
struct SummaryReportRow {
  std::int32_t recordId = 0;
  bool isTop = false;
  std::int32_t firstMetric = -1;      // index of the kind's first metric name
  std::vector<std::int32_t> fields;   // index of each name the category has
};

// The open summary file while the second pass runs.
struct SummaryWriter {
  TextWriter file;
  std::int32_t baseMinute = 0;  // startTime hour * 60 + minute
  std::int32_t topCount = 0;
  const TtpCatalogue* catalogue = nullptr;
  // The record kinds of each category reported so far, resolved at its
  // first report so that later blocks compare no names.
  std::unordered_map<const TtpCategory*, std::vector<SummaryReportRow>>
      reportRows;
};

// Creates the summary file at state.request.summaryPath (kSummaryFileNotCreated
// when it cannot; nothing is written then), writes its header, runs the
// second pass over the day's files, writes "DATA_END" and closes it. Returns
// kConversionSucceeded, or kSummaryFileWriteFailed when a write or the close
// failed. The header takes state.startTime (0, 0, 0 while not captured),
// the date and end time of state.currentTimestamp and state.headerFacts as
// the first pass left them; call it after RankTopMetrics. Before the second
// pass it limits each category's secondPassMetrics to the metrics up to the
// last one that its report lines read, directly or as an operand of a
// derived Devices average, and sets secondPassReads on just the instances
// those lines list (with a top count of 10, ten per top list).
ConversionResult WriteSummaryFile(ConversionState& state);

// Writes "110~offset": the minutes of `now` (hour * 60 + minute) after
// summary.baseMinute, negative when `now` is earlier.
void WriteIntervalMarker(SummaryWriter& summary, const Timestamp& now);

// Writes the report lines of every row of kSummaryRecords that names
// `category` exactly, in table order, from the instances' current values.
// A row whose first metric name the category lacks writes nothing; a later
// name it lacks writes no field. A ranked row lists at most
// summary.topCount instances along its first metric's ranking chain; a
// fixed row lists the instances from its first metric's rankHead on in
// natural order, so the ranking chains must have been built
// (RankTopMetrics or InitRankChains). Lines of a "System" fixed row carry no
// instance key. A value field is "~%.2f" when the value is above 0, "~0"
// otherwise (zero, negative, NaN). The category's metrics must not change
// between calls with the same `summary`.
void WriteBlockReport(SummaryWriter& summary, const TtpCategory& category);

}  // namespace convert

#endif  // VELM_CONVERT_OUTPUT_SUMMARY_WRITER_H_

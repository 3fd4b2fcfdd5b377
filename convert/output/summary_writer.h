// The summary file: header records, then per interval the markers and the
// report lines of the summary record kinds. The driver runs the second
// pass; this only writes what it is handed.
#ifndef VELM_CONVERT_OUTPUT_SUMMARY_WRITER_H_
#define VELM_CONVERT_OUTPUT_SUMMARY_WRITER_H_

#include <cstdint>
#include <vector>

#include "convert/catalogue/catalogue.h"
#include "convert/conversion.h"
#include "convert/ttp/header_facts.h"
#include "convert/output/second_pass_selection.h"
#include "convert/output/summary_records.h"
#include "convert/output/text_writer.h"

namespace convert {

// The open summary file while the second pass runs.
struct SummaryWriter {
  TextWriter file;
  std::int32_t baseMinute = 0;  // startTime hour * 60 + minute
  std::int32_t topCount = 0;
};

// Writes lines 1 to 11 of the summary file: the version line, the empty
// header sections, and the start (100), end (101) and system (200) records.
// Both records take the day of `day` (the first pass's last timestamp, or
// the requested date when it read none); the start record the time of
// `start` (0, 0, 0 while not captured), the end record the time of `day`.
// Sets summary.baseMinute from `start`.
void WriteSummaryHeader(SummaryWriter& summary, const HeaderFacts& facts,
                        const Timestamp& day, const StartTime& start);

// What the second pass must evaluate of `category` for the report lines of
// this summary, whose kinds for the category are `rows`
// (WrittenSummaryRows): the metrics up to the last one that its report
// lines read,
// directly or as an operand of a derived Devices average (by `columns`), and
// just the instances those lines list (with a top count of 10, ten per top
// list). Call it after the ranking; the ranking chains must not change
// afterwards.
SecondPassSelection SelectSecondPassReads(const SummaryWriter& summary,
                                          const TtpCategory& category,
                                          const std::vector<SummaryReportRow>& rows,
                                          const DerivedColumns& columns);

// Writes "110~offset": the minutes of `now` (hour * 60 + minute) after
// summary.baseMinute, negative when `now` is earlier.
void WriteIntervalMarker(SummaryWriter& summary, const Timestamp& now);

// Writes the report lines of the record kinds `rows` of `category`
// (WrittenSummaryRows: the kinds of kSummaryRecords that name it exactly
// and whose first metric name it has), in table order, from the instances'
// current values. A later name the category lacks writes no field. A ranked row lists at most
// summary.topCount instances along its first metric's ranking chain; a
// fixed row lists the instances from its first metric's rankHead on in
// natural order, so the ranking chains must have been built
// (RankTopMetrics or InitRankChains). Lines of a "System" fixed row carry no
// instance key. A value field is "~%.2f" when the value is above 0, "~0"
// otherwise (zero, negative, NaN). The category's metrics must not have
// changed since `rows` were resolved.
void WriteBlockReport(SummaryWriter& summary, const TtpCategory& category,
                      const std::vector<SummaryReportRow>& rows);

// Writes the closing "DATA_END" line and closes the file. Returns
// kConversionSucceeded, or kSummaryFileWriteFailed when a write to the file
// or its close failed.
ConversionResult FinishSummaryFile(SummaryWriter& summary);

}  // namespace convert

#endif  // VELM_CONVERT_OUTPUT_SUMMARY_WRITER_H_

// The built-in table of summary record kinds: which categories the summary
// file reports, under which record id, with which metrics, and whether a
// kind lists the day's top instances or every instance.
#ifndef VELM_CONVERT_OUTPUT_SUMMARY_RECORDS_H_
#define VELM_CONVERT_OUTPUT_SUMMARY_RECORDS_H_

#include <cstddef>
#include <cstdint>
#include <vector>

#include "convert/catalogue/catalogue.h"

namespace convert {

// Which instances the report lines of a record kind list.
enum class SummaryListing : std::int32_t {
  kAll = 0,  // every instance, in order of first appearance ("fixed")
  kTop = 1,  // the day's top instances of the kind's first metric ("ranked")
};

// The most metric names a record kind can have.
inline constexpr std::size_t kSummaryRecordNameSlots = 32;

struct SummaryRecordDef {
  const char* title;      // never written; null marks the end of the table
  std::int32_t recordId;  // first field of each report line
  SummaryListing listing;
  const char* category;   // TtpCategory name reported on
  // Metric names whose values form the value fields, in order; the list
  // ends at the first null slot.
  const char* metricNames[kSummaryRecordNameSlots];
};

// The 30 rows in their fixed order, then the terminating row (null title).
// Users walk it up to the terminating row.
extern const SummaryRecordDef kSummaryRecords[];

// One record kind as it applies to one category: its names turned into the
// category's metric indices.
struct SummaryReportRow {
  std::int32_t recordId = 0;
  SummaryListing listing = SummaryListing::kAll;
  // Index of the kind's first metric name; -1 when the category lacks it
  // (then the kind writes no line for the category).
  std::int32_t firstMetric = -1;
  // Index of each of the kind's names that the category has, in the
  // kind's order (the first among them when present).
  std::vector<std::int32_t> fields;
};

// The kinds of `table` (up to its terminating row) that name `category`
// exactly, in table order, their names resolved against its metrics. This
// is the one reading of the table: the ranking marks the fields of the
// kTop kinds, the summary file writes the kinds whose firstMetric is
// present.
std::vector<SummaryReportRow> ResolveSummaryRows(
    const TtpCategory& category, const SummaryRecordDef* table = kSummaryRecords);

// The kinds of kSummaryRecords that write lines for `category`:
// ResolveSummaryRows less the kinds whose first name the category lacks.
std::vector<SummaryReportRow> WrittenSummaryRows(const TtpCategory& category);

}  // namespace convert

#endif  // VELM_CONVERT_OUTPUT_SUMMARY_RECORDS_H_

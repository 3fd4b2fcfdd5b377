// The built-in table of summary record kinds: which categories the summary
// file reports, under which record id, with which metrics, and whether a
// kind lists the day's top instances or every instance.
#ifndef VELM_CONVERT_OUTPUT_SUMMARY_RECORDS_H_
#define VELM_CONVERT_OUTPUT_SUMMARY_RECORDS_H_

#include <cstdint>

namespace convert {

struct SummaryRecordDef {
  const char* title;      // never written; null marks the end of the table
  std::int32_t recordId;  // first field of each report line
  std::int32_t isTop;     // 1: ranked (top instances); 0: fixed (all)
  const char* category;   // TtpCategory name reported on
  // Metric names whose values form the value fields, in order; the list
  // ends at the first null slot.
  const char* metricNames[32];
};

// The 30 rows in their fixed order, then the terminating row (null title).
// Users walk it up to the terminating row.
extern const SummaryRecordDef kSummaryRecords[];

}  // namespace convert

#endif  // VELM_CONVERT_OUTPUT_SUMMARY_RECORDS_H_

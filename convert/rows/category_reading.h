// What the conversion keeps of one category besides the catalogue while it
// reads the category's DATA blocks.
#ifndef VELM_CONVERT_ROWS_CATEGORY_READING_H_
#define VELM_CONVERT_ROWS_CATEGORY_READING_H_

#include <cstdint>
#include <vector>

#include "convert/catalogue/catalogue.h"
#include "convert/catalogue/instance_lookup.h"
#include "convert/output/second_pass_selection.h"
#include "convert/output/summary_records.h"
#include "convert/rows/row_context.h"

namespace convert {

// What the reading of one category's DATA blocks keeps besides the
// catalogue: how its rows find their instances, what their evaluation
// keeps from block to block, what the second pass evaluates of it and
// what the summary writes of it.
struct CategoryReading {
  explicit CategoryReading(TtpCategory& category)
      : lookup(category),
        evaluation(category),
        reportRows(WrittenSummaryRows(category)) {}

  InstanceLookup lookup;
  CategoryEvaluation evaluation;
  SecondPassSelection secondPass;
  // The summary record kinds that write lines for the category, resolved
  // once against its metrics (complete when the reading is made).
  std::vector<SummaryReportRow> reportRows;
  // The rows the category's first DATA block of the first pass announced
  // (0: it announced none); -1 before that block. The first pass shares
  // the category's instances out among its threads by it.
  std::int32_t firstBlockRows = -1;
};

}  // namespace convert

#endif  // VELM_CONVERT_ROWS_CATEGORY_READING_H_

// What the evaluation of the rows of one DATA block depends on besides the
// rows and their instances.
#ifndef VELM_CONVERT_ROWS_ROW_CONTEXT_H_
#define VELM_CONVERT_ROWS_ROW_CONTEXT_H_

#include <cstdint>

#include "convert/catalogue/catalogue.h"
#include "convert/rows/rate_hundredths.h"

namespace convert {

// How the fields of a row are taken.
enum class RowMode {
  kBaseline,   // the file's baseline, either pass: raw readings only
  kFirstPass,  // values, totals and the instance record
  kSecondPass  // values only
};

// What the evaluation of a DATA block's rows reads besides the rows and
// their instances. It stays the same for the whole block.
struct RowContext {
  const TtpCategory* category = nullptr;
  // Devices only: its derived averages, copied so that a later change of
  // the category's plan does not reach rows still being evaluated.
  bool hasPlan = false;
  DerivedPlan plan;
  RowMode mode = RowMode::kBaseline;
  std::int32_t metricCount = 0;  // metrics evaluated, from the first on
  std::int32_t intervalSeconds = 0;
  RateHundredths rateHundredths;  // for intervalSeconds
};

}  // namespace convert

#endif  // VELM_CONVERT_ROWS_ROW_CONTEXT_H_

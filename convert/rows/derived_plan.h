// Which of a Devices category's metrics hold the two derived averages and
// their operands, worked out once per change of the catalogue's derived
// columns.
#ifndef VELM_CONVERT_ROWS_DERIVED_PLAN_H_
#define VELM_CONVERT_ROWS_DERIVED_PLAN_H_

#include <cstdint>

#include "convert/catalogue/catalogue.h"

namespace convert {

// What the evaluation of a category's rows makes of the catalogue's derived
// columns, worked out for the columns in `basis` and again whenever they
// change.
struct DerivedPlan {
  bool made = false;
  DerivedColumns basis;
  // Metric index of each derived average that the category computes: the
  // recorded position when it holds the metric of that name; else -1.
  std::int32_t avgReadTime = -1;
  std::int32_t avgWriteTime = -1;
  // Whether both operands of each average are metrics of the category at
  // the recorded positions (an average without them is 0).
  bool readOperands = false;
  bool writeOperands = false;
};

// The plan of `category`'s derived averages for the catalogue's current
// derived `columns`: `plan` as it stands when it was made for the same
// columns, else worked out again into `plan`. An average is computed only
// where its own position and both operand positions hold the metrics of
// the expected names in `category`.
const DerivedPlan& PlanOf(const TtpCategory& category, DerivedPlan& plan,
                          const DerivedColumns& columns);

}  // namespace convert

#endif  // VELM_CONVERT_ROWS_DERIVED_PLAN_H_

/*
 * Turns a category's metrics and the position in a file into the settings by which rows are
 * evaluated. The field kinds are worked out first, one per metric; MakeRowContext later points at
 * them and adds the mode, the metric limit and the derived plan.
 */
#include "convert/rows/row_context.h"

#include "convert/rows/category_reading.h"
#include "convert/rows/derived_plan.h"

namespace convert {

FieldKind FieldKindOf(const TtpMetric& metric) {
  // Tested before the value type, so a derived float metric is kDerived, not kPassedOver, and
  // takes no field from the row.
  if (metric.derived) return FieldKind::kDerived;
  const bool isInt = metric.valueType == ValueType::Int;
  switch (metric.valueType) {
    case ValueType::Float:
    case ValueType::String:
      return FieldKind::kPassedOver;
    case ValueType::Int:
    case ValueType::LongLong:
      break;
  }
  if (metric.convertToRate) return isInt ? FieldKind::kRateInt : FieldKind::kRateLongLong;
  return isInt ? FieldKind::kValueInt : FieldKind::kValueLongLong;
}

CategoryEvaluation::CategoryEvaluation(const TtpCategory& category) {
  fieldKinds.reserve(category.metrics.size());
  for (const TtpMetric& metric : category.metrics) {
    fieldKinds.push_back(FieldKindOf(metric));
  }
}

RowMode ModeOfRows(Pass pass, std::int32_t timestampCount) {
  if (timestampCount <= 1) return RowMode::kBaseline;
  return pass == Pass::kFirst ? RowMode::kFirstPass : RowMode::kSecondPass;
}

std::int32_t MetricsEvaluated(RowMode mode, const TtpCategory& category,
                              const SecondPassSelection& selection) {
  const std::int32_t all = category.metricCount();
  const std::int32_t selected = selection.metricCount;
  // With 10 metrics, a selection of 4 gives 4 and 0 gives none, while -1 or 12 gives all 10.
  if (mode == RowMode::kSecondPass && selected >= 0 && selected < all) {
    return selected;
  }
  return all;
}

RowContext MakeRowContext(RowMode mode, std::int32_t intervalSeconds,
                          const DerivedColumns& columns,
                          const TtpCategory& category, CategoryReading& reading) {
  RowContext context;
  context.category = &category;
  // Borrowed from the vector, so `reading` must outlive the context and its copies.
  context.fieldKinds = reading.evaluation.fieldKinds.data();
  context.hasPlan = category.isDevices;
  if (context.hasPlan) {
    context.plan = PlanOf(category, reading.evaluation.derivedPlan, columns);
  }
  context.intervalSeconds = intervalSeconds;
  context.rateHundredths = RateHundredths(context.intervalSeconds);
  context.metricCount = MetricsEvaluated(mode, category, reading.secondPass);
  context.mode = mode;
  return context;
}

}  // namespace convert

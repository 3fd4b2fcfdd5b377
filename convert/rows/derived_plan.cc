#include "convert/rows/derived_plan.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace convert {
namespace {

// True when the metric that `columns` records at `column` is a metric of
// `category` of the expected name. The derived columns are indices into the
// first Devices category that set them; a second Devices METRIC block can
// set an entry the first lacks, and that index means nothing (or lies
// outside the arrays) in the category being evaluated.
bool HoldsColumn(const TtpCategory& category, const DerivedColumns& columns,
                 std::int32_t DerivedColumns::*column) {
  const std::int32_t position = columns.*column;
  return position >= 0 && position < category.metricCount() &&
         category.metrics[static_cast<std::size_t>(position)].name ==
             DerivedColumnName(column);
}

}  // namespace

const DerivedPlan& PlanOf(const TtpCategory& category,
                          DerivedPlan& plan,
                          const DerivedColumns& columns) {
  if (plan.made && plan.basis == columns) return plan;
  plan.made = true;
  plan.basis = columns;
  using C = DerivedColumns;
  plan.avgReadTime =
      HoldsColumn(category, columns, &C::avgReadTime) ? columns.avgReadTime : -1;
  plan.avgWriteTime =
      HoldsColumn(category, columns, &C::avgWriteTime) ? columns.avgWriteTime : -1;
  plan.readOperands = HoldsColumn(category, columns, &C::readTime) &&
                      HoldsColumn(category, columns, &C::reads);
  plan.writeOperands = HoldsColumn(category, columns, &C::writeTime) &&
                       HoldsColumn(category, columns, &C::writes);
  return plan;
}

}  // namespace convert

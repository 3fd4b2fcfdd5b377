#include "convert/rows/derived_plan.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace convert {
namespace {

// True when `position` is a metric of `category` named `name`. The derived
// columns are indices into the first Devices category that set them; a
// second Devices METRIC block can set an entry the first lacks, and that
// index means nothing (or lies outside the arrays) in the category being
// evaluated.
bool IsMetricAt(const TtpCategory& category, std::int32_t position,
                std::string_view name) {
  return position >= 0 && position < category.metricCount() &&
         category.metrics[static_cast<std::size_t>(position)].name == name;
}

}  // namespace

const DerivedPlan& PlanOf(const TtpCategory& category,
                          DerivedPlan& plan,
                          const DerivedColumns& columns) {
  if (plan.made && plan.basis == columns) return plan;
  plan.made = true;
  plan.basis = columns;
  plan.avgReadTime =
      IsMetricAt(category, columns.avgReadTime, kAvgReadTimeName)
          ? columns.avgReadTime
          : -1;
  plan.avgWriteTime =
      IsMetricAt(category, columns.avgWriteTime, kAvgWriteTimeName)
          ? columns.avgWriteTime
          : -1;
  plan.readOperands = IsMetricAt(category, columns.readTime, kReadTimeName) &&
                      IsMetricAt(category, columns.reads, kReadsName);
  plan.writeOperands =
      IsMetricAt(category, columns.writeTime, kWriteTimeName) &&
      IsMetricAt(category, columns.writes, kWritesName);
  return plan;
}

}  // namespace convert

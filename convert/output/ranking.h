// Orders, for every ranked metric, the instances of its category by day
// total, largest first, equal totals in order of first appearance.
#ifndef VELM_CONVERT_OUTPUT_RANKING_H_
#define VELM_CONVERT_OUTPUT_RANKING_H_

#include <cstdint>

#include "convert/catalogue/catalogue.h"
#include "convert/output/summary_records.h"

namespace convert {

// The whole step: MarkRankedMetrics, InitRankChains, then SortRankChain for
// every ranked metric of every category, in catalogue order.
void RankTopMetrics(TtpCatalogue& catalogue);

// Sets TtpMetric::ranked for every metric that a ranked row of `table`
// (kSummaryRecords by default) names in its category.
void MarkRankedMetrics(TtpCatalogue& catalogue,
                       const SummaryRecordDef* table = kSummaryRecords);

// Links every metric's chain in natural (first appearance) order.
void InitRankChains(TtpCatalogue& catalogue);

// Orders the chain of metric `metricIndex` of `category` by total,
// descending; equal totals, and pairs whose comparison is not ordered (NaN),
// keep their relative order as an exchange-only-when-strictly-greater bubble
// sort leaves them: an instance whose total is NaN keeps its place and no
// instance crosses it. O(n log n); takes 16 bytes per instance of scratch
// memory (AllocZeroed) for the duration of the call. The chain must visit
// each instance at most once (as InitRankChains leaves it). Does nothing
// when the category has fewer than two instances or the index is not one of
// its metrics.
void SortRankChain(TtpCategory& category, std::int32_t metricIndex);

}  // namespace convert

#endif  // VELM_CONVERT_OUTPUT_RANKING_H_

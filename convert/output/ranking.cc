#include "convert/output/ranking.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <memory>

#include "convert/catalogue/zeroed_memory.h"

namespace convert {
namespace {

constexpr std::int32_t kNoInstance = -1;

// One instance of a chain being sorted: its day total for the metric and
// its instance index. Kept side by side so that sorting touches one
// contiguous block instead of chasing links through the instances.
struct RankEntry {
  double total;
  std::int32_t instance;
};

}  // namespace

void MarkRankedMetrics(TtpCatalogue& catalogue, const SummaryRecordDef* table) {
  for (const auto& owned : catalogue.categories) {
    TtpCategory& category = *owned;
    for (const SummaryReportRow& row : ResolveSummaryRows(category, table)) {
      if (row.listing != SummaryListing::kTop) continue;
      for (const std::int32_t index : row.fields) {
        category.metrics[static_cast<std::size_t>(index)].ranked = true;
      }
    }
  }
}

void InitRankChains(TtpCatalogue& catalogue) {
  for (const auto& owned : catalogue.categories) {
    TtpCategory& category = *owned;
    const std::int32_t count = category.instanceCount();
    for (TtpMetric& metric : category.metrics) {
      metric.rankHead = count > 0 ? 0 : kNoInstance;
    }
    for (std::int32_t i = 0; i < count; ++i) {
      std::int32_t* links =
          category.instances[static_cast<std::size_t>(i)].rankNext;
      const std::int32_t next = i + 1 < count ? i + 1 : kNoInstance;
      for (std::int32_t j = 0; j < category.metricCount(); ++j) links[j] = next;
    }
  }
}

// The order wanted is the one that repeated exchange passes give when two
// neighbours are exchanged only if the later total is strictly greater.
// Such an exchange never happens next to a total that is not a number (every
// comparison with NaN is false), so a NaN instance keeps its place in the
// chain and no instance ever crosses it: the NaNs cut the chain into runs,
// and each run ends up sorted on its own, largest first, equal totals in
// their previous order. The passes always run long enough to finish every
// run. That result is produced here directly by a stable sort of each run,
// in O(n log n) instead of the passes' O(n^2).
void SortRankChain(TtpCategory& category, std::int32_t metricIndex) {
  const std::int32_t count = category.instanceCount();
  if (count <= 1) return;
  if (metricIndex < 0 || metricIndex >= category.metricCount()) return;
  const std::size_t j = static_cast<std::size_t>(metricIndex);
  auto at = [&category](std::int32_t index) -> TtpInstance& {
    return category.instances[static_cast<std::size_t>(index)];
  };

  // The chain as it stands, at most one entry per instance.
  const std::unique_ptr<void, FreeDeleter> block(
      AllocZeroed(static_cast<std::size_t>(count) * sizeof(RankEntry)));
  RankEntry* const entries = static_cast<RankEntry*>(block.get());
  std::size_t size = 0;
  for (std::int32_t index = category.metrics[j].rankHead;
       index != kNoInstance && size < static_cast<std::size_t>(count);
       index = at(index).rankNext[j]) {
    entries[size++] = RankEntry{at(index).total[j], index};
  }
  if (size == 0) return;

  // Sort every run between NaNs; the NaNs stay where they are.
  const auto greater = [](const RankEntry& a, const RankEntry& b) {
    return a.total > b.total;
  };
  std::size_t runStart = 0;
  for (std::size_t i = 0; i <= size; ++i) {
    if (i == size || std::isnan(entries[i].total)) {
      if (i - runStart > 1) {
        std::stable_sort(entries + runStart, entries + i, greater);
      }
      runStart = i + 1;
    }
  }

  category.metrics[j].rankHead = entries[0].instance;
  for (std::size_t i = 0; i < size; ++i) {
    at(entries[i].instance).rankNext[j] =
        i + 1 < size ? entries[i + 1].instance : kNoInstance;
  }
}

void RankTopMetrics(TtpCatalogue& catalogue) {
  MarkRankedMetrics(catalogue);
  InitRankChains(catalogue);
  for (const auto& owned : catalogue.categories) {
    TtpCategory& category = *owned;
    for (std::int32_t j = 0; j < category.metricCount(); ++j) {
      if (category.metrics[static_cast<std::size_t>(j)].ranked) {
        SortRankChain(category, j);
      }
    }
  }
}

}  // namespace convert

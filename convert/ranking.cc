#include "convert/ranking.h"

#include <cmath>
#include <cstddef>

namespace convert {
namespace {

constexpr std::int32_t kNoInstance = -1;
constexpr std::size_t kMetricNameSlots =
    sizeof(SummaryRecordDef::metricNames) / sizeof(const char*);

// One metric's ranking chain within a category: the links and the sort key
// of each instance for that metric, addressed by instance index.
class RankChain {
 public:
  RankChain(TtpCategory& category, std::int32_t metricIndex)
      : category_(category), metric_(static_cast<std::size_t>(metricIndex)) {}

  std::int32_t& Next(std::int32_t instance) {
    return category_.instances[static_cast<std::size_t>(instance)]
        .rankNext[metric_];
  }
  double Total(std::int32_t instance) const {
    return category_.instances[static_cast<std::size_t>(instance)]
        .total[metric_];
  }

 private:
  TtpCategory& category_;
  std::size_t metric_;
};

// Sorts the list that starts at `head` and ends at kNoInstance by total,
// largest first; an instance moves ahead of an earlier one only when its
// total is strictly greater, so equal totals keep their order. Bottom-up
// merge sort on the links themselves: O(n log n) comparisons and no memory
// beyond a few indices. Every total in the list must be a number.
// Returns the new head and stores the new last instance in *tail.
std::int32_t SortRun(RankChain& chain, std::int32_t head, std::int32_t* tail) {
  for (std::size_t width = 1;; width *= 2) {
    std::int32_t left = head;
    head = kNoInstance;
    std::int32_t last = kNoInstance;
    std::size_t merges = 0;
    while (left != kNoInstance) {
      ++merges;
      // The left list: up to `width` instances from `left`; the right list
      // starts after it and takes up to `width` more.
      std::int32_t right = left;
      std::size_t leftSize = 0;
      while (leftSize < width && right != kNoInstance) {
        ++leftSize;
        right = chain.Next(right);
      }
      std::size_t rightSize = width;
      while (leftSize > 0 || (rightSize > 0 && right != kNoInstance)) {
        std::int32_t taken;
        if (leftSize == 0) {
          taken = right;
          right = chain.Next(right);
          --rightSize;
        } else if (rightSize == 0 || right == kNoInstance ||
                   !(chain.Total(right) > chain.Total(left))) {
          taken = left;
          left = chain.Next(left);
          --leftSize;
        } else {
          taken = right;
          right = chain.Next(right);
          --rightSize;
        }
        if (last == kNoInstance) {
          head = taken;
        } else {
          chain.Next(last) = taken;
        }
        last = taken;
      }
      left = right;
    }
    chain.Next(last) = kNoInstance;
    if (merges <= 1) {
      *tail = last;
      return head;
    }
  }
}

}  // namespace

void MarkRankedMetrics(TtpCatalogue& catalogue, const SummaryRecordDef* table) {
  if (table == nullptr) return;
  for (const SummaryRecordDef* row = table; row->title != nullptr; ++row) {
    if (row->isTop != 1 || row->category == nullptr) continue;
    TtpCategory* category = FindCategory(catalogue, row->category);
    if (category == nullptr) continue;
    for (std::size_t slot = 0;
         slot < kMetricNameSlots && row->metricNames[slot] != nullptr;
         ++slot) {
      const std::int32_t index =
          FindMetricIndex(*category, row->metricNames[slot]);
      if (index >= 0) {
        category->metrics[static_cast<std::size_t>(index)].ranked = true;
      }
    }
  }
}

void InitRankChains(TtpCatalogue& catalogue) {
  for (const auto& owned : catalogue.categories) {
    TtpCategory& category = *owned;
    const std::int32_t count = category.instanceCount;
    for (TtpMetric& metric : category.metrics) {
      metric.rankHead = count > 0 ? 0 : kNoInstance;
    }
    for (std::int32_t i = 0; i < count; ++i) {
      std::int32_t* links =
          category.instances[static_cast<std::size_t>(i)].rankNext;
      const std::int32_t next = i + 1 < count ? i + 1 : kNoInstance;
      for (std::int32_t j = 0; j < category.metricCount; ++j) links[j] = next;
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
// run. That result is produced here directly by a stable merge sort of each
// run, in O(n log n) instead of the passes' O(n^2).
void SortRankChain(TtpCategory& category, std::int32_t metricIndex) {
  if (category.instanceCount <= 0) return;
  if (metricIndex < 0 || metricIndex >= category.metricCount) return;
  RankChain chain(category, metricIndex);

  // `link` is the link that leads to the next unsorted part of the chain:
  // the metric's head, or the next-link of the instance before that part.
  std::int32_t* link =
      &category.metrics[static_cast<std::size_t>(metricIndex)].rankHead;
  while (*link != kNoInstance) {
    const std::int32_t first = *link;
    if (std::isnan(chain.Total(first))) {
      link = &chain.Next(first);
      continue;
    }
    // The run of number totals from `first` up to the next NaN or the end.
    std::int32_t last = first;
    while (chain.Next(last) != kNoInstance &&
           !std::isnan(chain.Total(chain.Next(last)))) {
      last = chain.Next(last);
    }
    const std::int32_t after = chain.Next(last);
    if (last != first) {
      chain.Next(last) = kNoInstance;
      std::int32_t tail = kNoInstance;
      *link = SortRun(chain, first, &tail);
      chain.Next(tail) = after;
    }
    if (after == kNoInstance) break;
    link = &chain.Next(after);  // `after` is a NaN and stays where it is
  }
}

void RankTopMetrics(TtpCatalogue& catalogue) {
  MarkRankedMetrics(catalogue);
  InitRankChains(catalogue);
  for (const auto& owned : catalogue.categories) {
    TtpCategory& category = *owned;
    for (std::int32_t j = 0; j < category.metricCount; ++j) {
      if (category.metrics[static_cast<std::size_t>(j)].ranked) {
        SortRankChain(category, j);
      }
    }
  }
}

}  // namespace convert

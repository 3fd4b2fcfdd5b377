#include "convert/output/ranking.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "convert/catalogue/catalogue.h"
#include "convert/output/summary_records.h"

namespace convert {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

TtpCategory& AddCategoryWithMetrics(TtpCatalogue& catalogue,
                                    const std::string& name,
                                    const std::vector<std::string>& metrics) {
  TtpCategory& category = AddCategory(catalogue, name);
  for (const std::string& metric : metrics) {
    TtpMetric definition;
    definition.name = metric;
    AddMetric(catalogue, category, definition);
  }
  return category;
}

// Adds one instance per total, keyed "A", "B", ... (then "I26", ...), with
// `totals[i]` as the total of metric `metricIndex`.
void AddInstances(TtpCategory& category, std::int32_t metricIndex,
                  const std::vector<double>& totals) {
  for (std::size_t i = 0; i < totals.size(); ++i) {
    const std::string key = i < 26 ? std::string(1, static_cast<char>('A' + i))
                                   : "I" + std::to_string(i);
    AddInstance(category, key).total[metricIndex] = totals[i];
  }
}

// The keys along the chain of metric `j`, stopping after instanceCount + 1
// steps so that a cycle shows up as a too-long chain instead of a hang.
std::vector<std::string> ChainKeys(const TtpCategory& category,
                                   std::int32_t j) {
  std::vector<std::string> keys;
  std::int32_t index = category.metrics[static_cast<std::size_t>(j)].rankHead;
  while (index != -1 &&
         keys.size() <= static_cast<std::size_t>(category.instanceCount())) {
    const TtpInstance& instance =
        category.instances[static_cast<std::size_t>(index)];
    keys.push_back(instance.key);
    index = instance.rankNext[j];
  }
  return keys;
}

// The exchange passes exactly as the ranking is defined, step by step on
// the chain: a pass limit that starts at the instance count and drops after
// each pass with an exchange, a comparison count per pass, and an exchange
// only when the successor's total is strictly greater.
void ReferenceBubbleSort(TtpCategory& category, std::int32_t j) {
  std::int32_t& head = category.metrics[static_cast<std::size_t>(j)].rankHead;
  auto next = [&](std::int32_t i) -> std::int32_t& {
    return category.instances[static_cast<std::size_t>(i)].rankNext[j];
  };
  auto total = [&](std::int32_t i) {
    return category.instances[static_cast<std::size_t>(i)].total[j];
  };
  std::int32_t limit = category.instanceCount();
  if (limit <= 0) return;
  for (;;) {
    std::int32_t current = head;
    std::int32_t previous = -1;
    bool swapped = false;
    std::int32_t comparisons = 0;
    if (next(current) == -1) return;
    while (comparisons < limit) {
      const std::int32_t successor = next(current);
      if (total(successor) > total(current)) {
        const std::int32_t after = next(successor);
        (previous == -1 ? head : next(previous)) = successor;
        next(successor) = current;
        next(current) = after;
        previous = successor;
        swapped = true;
      } else {
        previous = current;
      }
      current = next(previous);
      ++comparisons;
      if (next(current) == -1) break;
    }
    if (!swapped) return;
    if (--limit <= 0) return;
  }
}

struct OrderCase {
  const char* name;
  std::vector<double> totals;  // of A, B, C, ... in order of first appearance
  std::vector<std::string> chain;
};

TEST(SortRankChainTest, OrdersByDescendingTotalKeepingTiesInPlace) {
  const std::vector<OrderCase> cases = {
      {"ties_keep_first_appearance", {5, 7, 7, 2}, {"B", "C", "A", "D"}},
      {"ascending_input", {1, 2, 3, 4}, {"D", "C", "B", "A"}},
      {"all_equal", {3, 3, 3, 3}, {"A", "B", "C", "D"}},
      {"negative_totals", {-2.5, 0, -1, 4}, {"D", "B", "C", "A"}},
      {"single_instance", {9}, {"A"}},
      {"no_instance", {}, {}},
      {"zero_and_negative_zero_are_equal", {-0.0, 0.0, -0.0}, {"A", "B", "C"}},
      {"infinities", {1, -kInf, kInf, 2}, {"C", "D", "A", "B"}},
      // A NaN is never exchanged: it stays in place and splits the chain.
      {"nan_keeps_its_place", {1, kNaN, 3, 2, 5}, {"A", "B", "E", "C", "D"}},
      {"nan_first_and_last", {kNaN, 1, 2, kNaN}, {"A", "C", "B", "D"}},
      {"only_nans", {kNaN, kNaN, kNaN}, {"A", "B", "C"}},
  };
  for (const OrderCase& c : cases) {
    TtpCatalogue catalogue;
    TtpCategory& devices =
        AddCategoryWithMetrics(catalogue, "Devices", {"ios per sec"});
    AddInstances(devices, 0, c.totals);
    InitRankChains(catalogue);
    SortRankChain(devices, 0);
    EXPECT_EQ(ChainKeys(devices, 0), c.chain) << c.name;
    if (c.totals.empty()) {
      EXPECT_EQ(devices.metrics[0].rankHead, -1) << c.name;
    }
  }
}

TEST(SortRankChainTest, MatchesTheExchangePassesOnRandomTotals) {
  std::mt19937 random(20240315);
  // Few distinct values so that ties, NaN neighbours and runs are frequent.
  const std::vector<double> pool = {-2.5, -1, -0.0, 0, 0.5, 1, 2, 3,
                                    7,    kNaN, kInf, -kInf, 1e300};
  std::uniform_int_distribution<int> sizeOf(0, 40);
  std::uniform_int_distribution<std::size_t> pick(0, pool.size() - 1);
  std::uniform_real_distribution<double> anyValue(-1000, 1000);
  std::bernoulli_distribution fromPool(0.7);
  std::bernoulli_distribution scrambled(0.3);

  for (int trial = 0; trial < 3000; ++trial) {
    // Now and then a longer chain, so that sorting goes past small-run paths.
    const int n = trial % 100 == 0 ? 300 : sizeOf(random);
    std::vector<double> totals;
    for (int i = 0; i < n; ++i) {
      totals.push_back(fromPool(random) ? pool[pick(random)]
                                        : std::round(anyValue(random)));
    }
    // Two identical categories with two metrics each: metric 1 is sorted,
    // metric 0 must keep its chain.
    TtpCatalogue catalogue;
    TtpCategory& expected = AddCategoryWithMetrics(catalogue, "X", {"m0", "m1"});
    TtpCategory& actual = AddCategoryWithMetrics(catalogue, "Y", {"m0", "m1"});
    AddInstances(expected, 1, totals);
    AddInstances(actual, 1, totals);
    InitRankChains(catalogue);
    if (scrambled(random) && n > 1) {
      // Start from some other chain order, the same in both categories.
      std::vector<std::int32_t> order(static_cast<std::size_t>(n));
      for (std::int32_t i = 0; i < n; ++i) order[static_cast<std::size_t>(i)] = i;
      std::shuffle(order.begin(), order.end(), random);
      for (TtpCategory* category : {&expected, &actual}) {
        category->metrics[1].rankHead = order[0];
        for (std::size_t i = 0; i < order.size(); ++i) {
          category->instances[static_cast<std::size_t>(order[i])].rankNext[1] =
              i + 1 < order.size() ? order[i + 1] : -1;
        }
      }
    }
    const std::vector<std::string> natural = ChainKeys(expected, 0);
    ReferenceBubbleSort(expected, 1);
    SortRankChain(actual, 1);
    ASSERT_EQ(ChainKeys(actual, 1), ChainKeys(expected, 1))
        << "trial " << trial << " with " << n << " instances";
    ASSERT_EQ(ChainKeys(actual, 0), natural) << "trial " << trial;
  }
}

TEST(MarkRankedMetricsTest, MarksOnlyMetricsThatRankedRowsName) {
  TtpCatalogue catalogue;
  TtpCategory& system =
      AddCategoryWithMetrics(catalogue, "System", {"ios per sec"});
  // "read hits per sec" is not what the LU read-hits kind ranks.
  TtpCategory& devices = AddCategoryWithMetrics(
      catalogue, "Devices",
      {"queue depth", "ios per sec", "read hits per sec", "read hits sec",
       "sampled average write time (ms)"});
  TtpCategory& disks = AddCategoryWithMetrics(
      catalogue, "Disks", {"Kbytes read per sec", "ios per sec"});
  TtpCategory& lowerCase =
      AddCategoryWithMetrics(catalogue, "devices", {"ios per sec"});

  MarkRankedMetrics(catalogue);

  EXPECT_FALSE(system.metrics[0].ranked);  // named by a fixed row only
  const std::vector<bool> devicesRanked = {false, true, false, true, true};
  for (std::size_t j = 0; j < devicesRanked.size(); ++j) {
    EXPECT_EQ(devices.metrics[j].ranked, devicesRanked[j])
        << devices.metrics[j].name;
  }
  EXPECT_TRUE(disks.metrics[0].ranked);
  EXPECT_FALSE(disks.metrics[1].ranked);
  EXPECT_FALSE(lowerCase.metrics[0].ranked);
}

TEST(MarkRankedMetricsTest, MissingCategoryOrMetricMarksNothingElseChanges) {
  const SummaryRecordDef table[] = {
      {"no such category", 1, SummaryListing::kTop, "Nowhere", {"a"}},
      {"no such metric", 2, SummaryListing::kTop, "Here", {"missing"}},
      {"fixed row", 3, SummaryListing::kAll, "Here", {"c"}},
      {"ranked row", 4, SummaryListing::kTop, "Here", {"missing", "b"}},
      {nullptr, 0, SummaryListing::kAll, nullptr, {}},
  };
  TtpCatalogue catalogue;
  TtpCategory& here = AddCategoryWithMetrics(catalogue, "Here", {"a", "b", "c"});
  MarkRankedMetrics(catalogue, table);
  EXPECT_FALSE(here.metrics[0].ranked);
  EXPECT_TRUE(here.metrics[1].ranked);
  EXPECT_FALSE(here.metrics[2].ranked);

  // An empty table marks nothing.
  const SummaryRecordDef empty[] = {{nullptr, 0, SummaryListing::kAll, nullptr, {}}};
  TtpCatalogue other;
  TtpCategory& devices = AddCategoryWithMetrics(other, "Devices", {"ios per sec"});
  MarkRankedMetrics(other, empty);
  EXPECT_FALSE(devices.metrics[0].ranked);
}

TEST(RankTopMetricsTest, RankedChainsAreIndependentAndOthersKeepNaturalOrder) {
  TtpCatalogue catalogue;
  TtpCategory& devices = AddCategoryWithMetrics(
      catalogue, "Devices", {"ios per sec", "queue depth", "reads per sec"});
  TtpCategory& director =
      AddCategoryWithMetrics(catalogue, "Dir-SA", {"ios per sec"});
  TtpCategory& empty = AddCategoryWithMetrics(catalogue, "Disks",
                                              {"read commands per sec"});
  AddInstances(devices, 0, {40, 90, 90});
  devices.instances[0].total[1] = 5;  // unranked metric with falling totals
  devices.instances[2].total[1] = 9;
  devices.instances[0].total[2] = 30;
  devices.instances[1].total[2] = 10;
  devices.instances[2].total[2] = 20;
  AddInstances(director, 0, {1, 2, 3});

  RankTopMetrics(catalogue);

  EXPECT_EQ(ChainKeys(devices, 0), (std::vector<std::string>{"B", "C", "A"}));
  EXPECT_EQ(ChainKeys(devices, 1), (std::vector<std::string>{"A", "B", "C"}));
  EXPECT_EQ(ChainKeys(devices, 2), (std::vector<std::string>{"A", "C", "B"}));
  EXPECT_EQ(ChainKeys(director, 0), (std::vector<std::string>{"A", "B", "C"}));
  EXPECT_TRUE(empty.metrics[0].ranked);
  EXPECT_EQ(empty.metrics[0].rankHead, -1);
  // The natural list itself is never reordered.
  EXPECT_EQ(devices.instances[0].key, "A");
  EXPECT_EQ(devices.instances[2].key, "C");
}

}  // namespace
}  // namespace convert

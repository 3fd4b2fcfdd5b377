// Micro-benchmarks of the routines that the whole conversion spends its time
// in: value formatting, integer reading, instance lookup and the evaluation
// of a Devices row. Every input is built from a fixed seed.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "convert/catalogue/catalogue.h"
#include "convert/catalogue/instance_lookup.h"
#include "convert/conversion_state.h"
#include "convert/ttp/number_scan.h"
#include "tests/convert/rows/evaluate_row.h"
#include "convert/output/text_writer.h"

namespace {

constexpr std::size_t kPool = 4096;  // values per pool; a power of two

platform::FilePtr OpenNullDevice() {
  return platform::FilePtr(std::fopen("/dev/null", "wb"));
}

// Rates as the conversion writes them: a counter difference over 60 s.
void BM_WriteFixed2Rates(benchmark::State& state) {
  std::mt19937_64 random(1);
  std::vector<double> values(kPool);
  for (double& value : values) {
    value = static_cast<double>(random() % 20000000) / 60;
  }
  convert::TextWriter writer;
  writer.Adopt(OpenNullDevice());
  std::size_t i = 0;
  for (auto _ : state) {
    writer.WriteFixed2(values[i++ & (kPool - 1)]);
  }
  writer.Close();
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_WriteFixed2Rates);

// Rates of counters of every pace: magnitudes from 0.01 to 10^6 in no
// order, as the fields of a row have them.
void BM_WriteFixed2Mixed(benchmark::State& state) {
  std::mt19937_64 random(6);
  std::vector<double> values(kPool);
  for (double& value : values) {
    value = static_cast<double>(random() % (std::uint64_t{10} << (random() % 27))) / 60;
  }
  convert::TextWriter writer;
  writer.Adopt(OpenNullDevice());
  std::size_t i = 0;
  for (auto _ : state) {
    writer.WriteFixed2(values[i++ & (kPool - 1)]);
  }
  writer.Close();
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_WriteFixed2Mixed);

// Magnitudes across the whole range of a double, most of them on the slow
// path.
void BM_WriteFixed2Wide(benchmark::State& state) {
  std::mt19937_64 random(2);
  std::uniform_real_distribution<double> exponent(-20, 40);
  std::vector<double> values(kPool);
  for (double& value : values) value = std::pow(10.0, exponent(random));
  convert::TextWriter writer;
  writer.Adopt(OpenNullDevice());
  std::size_t i = 0;
  for (auto _ : state) {
    writer.WriteFixed2(values[i++ & (kPool - 1)]);
  }
  writer.Close();
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_WriteFixed2Wide);

// Decimal counter fields of up to 10 digits, each followed by more of the row.
void BM_ParseScanInteger(benchmark::State& state) {
  std::mt19937_64 random(3);
  std::vector<std::string> fields(kPool);
  for (std::string& field : fields) {
    field = std::to_string(random() % 10000000000ull) + ",12345,678";
  }
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        convert::ScanfIntegerValue(fields[i++ & (kPool - 1)]));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ParseScanInteger);

std::string DeviceKey(std::int64_t n) {
  char key[24];
  std::snprintf(key, sizeof key, "%04llX", static_cast<long long>(n));
  return key;
}

// Looks every instance up once per iteration, in the order the rows of a
// data block come (arg 1 = 0) or shuffled (arg 1 = 1).
void BM_FindInstance(benchmark::State& state) {
  const std::int64_t count = state.range(0);
  convert::TtpCategory category;
  category.metrics.resize(4);
  convert::InstanceLookup lookup(category);
  std::vector<std::string> keys;
  for (std::int64_t n = 0; n < count; ++n) {
    keys.push_back(DeviceKey(n));
    lookup.FindOrAddInstance(keys.back());
  }
  if (state.range(1) != 0) {
    std::shuffle(keys.begin(), keys.end(), std::mt19937_64(4));
  }
  for (auto _ : state) {
    for (const std::string& key : keys) {
      benchmark::DoNotOptimize(lookup.FindInstance(key));
    }
  }
  state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_FindInstance)
    ->Args({2000, 0})
    ->Args({32000, 0})
    ->Args({2000, 1})
    ->Args({32000, 1});

// Devices rows of 40 counters (38 rate fields and the two derived
// averages) as a generated day has them: a baseline block, then a block
// whose counters grew, evaluated by the first pass with the interval CPC
// file going to the null device. A quarter of the counters read 0 and
// their lengths vary from 1 to 10 digits; a third of them do not grow.
void BM_EvaluateDevicesBlock(benchmark::State& state) {
  const std::int64_t count = state.range(0);
  convert::ConversionState conversion;
  conversion.headerFacts.intervalSeconds = 60;
  conversion.cpc.set_enabled(true);
  conversion.cpc.Create("/dev/null");
  convert::TtpCategory& devices =
      convert::AddCategory(conversion.catalogue, "Devices");
  const char* const named[] = {
      "ios per sec",           "reads per sec",
      "writes per sec",        "sampled reads per sec",
      "sampled writes per sec", "sampled read time per sec",
      "sampled write time per sec"};
  for (const char* name : named) {
    convert::TtpMetric metric;
    metric.name = name;
    metric.valueType = convert::ValueType::LongLong;
    metric.convertToRate = true;
    convert::AddMetric(conversion.catalogue, devices, metric);
  }
  for (const char* name :
       {"sampled average read time (ms)", "sampled average write time (ms)"}) {
    convert::TtpMetric metric;
    metric.name = name;
    metric.valueType = convert::ValueType::LongLong;
    metric.derived = true;
    convert::AddMetric(conversion.catalogue, devices, metric);
  }
  while (devices.metricCount() < 40) {
    convert::TtpMetric metric;
    metric.name = "extra " + std::to_string(devices.metricCount());
    metric.valueType = convert::ValueType::LongLong;
    metric.convertToRate = true;
    convert::AddMetric(conversion.catalogue, devices, metric);
  }

  std::mt19937_64 random(5);
  // Share in percent of each length of a non-zero counter, 1 to 10 digits.
  const int lengthShare[] = {3, 5, 1, 4, 17, 26, 32, 11, 1};
  auto counter = [&] {
    if (random() % 100 < 26) return std::uint64_t{0};
    int pick = static_cast<int>(random() % 100);
    int digits = 1;
    for (const int share : lengthShare) {
      if (pick < share) break;
      pick -= share;
      ++digits;
    }
    std::uint64_t low = 1;
    for (int d = 1; d < digits; ++d) low *= 10;
    return low + random() % (low * 9);
  };
  std::vector<std::string> baseline, later;
  for (std::int64_t n = 0; n < count; ++n) {
    std::string before = DeviceKey(n) + ",1";
    std::string after = DeviceKey(n) + ",2";
    for (int field = 1; field < 38; ++field) {
      const std::uint64_t raw = counter();
      const std::uint64_t growth =
          random() % 3 == 0 ? 0 : random() % (std::uint64_t{10} << (random() % 24));
      before += ',' + std::to_string(raw);
      after += ',' + std::to_string(raw + growth);
    }
    baseline.push_back(std::move(before));
    later.push_back(std::move(after));
  }
  std::size_t bytes = 0;
  for (const std::string& row : later) bytes += row.size() + 2;
  for (auto _ : state) {
    for (const std::string& row : baseline) {
      convert::EvaluateDataRow(convert::Pass::kFirst, 1, conversion, devices, row);
    }
    for (const std::string& row : later) {
      convert::EvaluateDataRow(convert::Pass::kFirst, 2, conversion, devices, row);
    }
  }
  conversion.cpc.Close();
  state.SetItemsProcessed(state.iterations() * count);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_EvaluateDevicesBlock)->Arg(2000)->Arg(32000);

}  // namespace

#include "convert/sample_evaluation.h"

#include <cstdint>
#include <cstring>

#include "convert/number_scan.h"

namespace convert {
namespace {

constexpr std::string_view kAvgReadTimeName = "sampled average read time (ms)";
constexpr std::string_view kAvgWriteTimeName = "sampled average write time (ms)";
constexpr std::string_view kReadTimeName = "sampled read time per sec";
constexpr std::string_view kWriteTimeName = "sampled write time per sec";
constexpr std::string_view kReadsName = "sampled reads per sec";
constexpr std::string_view kWritesName = "sampled writes per sec";

// True when `position` is a metric of `category` named `name`. The derived
// columns are indices into the first Devices category that set them; a
// second Devices METRIC block can set an entry the first lacks, and that
// index means nothing (or lies outside the arrays) in the category being
// evaluated.
bool IsMetricAt(const TtpCategory& category, std::int32_t position,
                std::string_view name) {
  return position >= 0 && position < category.metricCount &&
         category.metrics[static_cast<std::size_t>(position)].name == name;
}

// time / count from the instance's current values; 0 when the count is not
// positive or either operand is not a metric of this category.
double DerivedAverage(const TtpCategory& category, const TtpInstance& instance,
                      std::int32_t timeColumn, std::string_view timeName,
                      std::int32_t countColumn, std::string_view countName) {
  if (!IsMetricAt(category, timeColumn, timeName) ||
      !IsMetricAt(category, countColumn, countName)) {
    return 0.0;
  }
  const double count = instance.current[countColumn];
  return count > 0 ? instance.current[timeColumn] / count : 0.0;
}

// Moves *cursor just past the next comma at or after it and returns true;
// when there is none the row has no further field: *cursor goes to the end
// and the result is false.
bool NextField(const char** cursor, const char* end) {
  const void* comma =
      std::memchr(*cursor, ',', static_cast<std::size_t>(end - *cursor));
  if (comma == nullptr) {
    *cursor = end;
    return false;
  }
  *cursor = static_cast<const char*>(comma) + 1;
  return true;
}

}  // namespace

void EvaluateDataRow(Pass pass, ConversionState& state, TtpCategory& category,
                     std::string_view row) {
  const char* const end = row.data() + row.size();

  // Row head: the key up to the first comma, then the first value. A row
  // that begins with a comma has no key and is passed over: it must not be
  // taken for any other instance.
  const void* firstComma = std::memchr(row.data(), ',', row.size());
  const std::size_t keyLength =
      firstComma == nullptr
          ? row.size()
          : static_cast<std::size_t>(static_cast<const char*>(firstComma) -
                                     row.data());
  if (keyLength == 0) return;
  const std::string_view key = row.substr(0, keyLength);

  // Devices rows whose first value is 0 (or cannot be read, or is missing)
  // carry no activity and are dropped before any instance is touched.
  if (category.isDevices) {
    const std::int64_t firstValue =
        firstComma == nullptr
            ? 0
            : ParseLongLongField(std::string_view(
                  static_cast<const char*>(firstComma) + 1,
                  static_cast<std::size_t>(
                      end - static_cast<const char*>(firstComma) - 1)));
    if (firstValue == 0) return;
  }

  const bool firstPass = pass == Pass::kFirst;
  TtpInstance* instance = firstPass ? &FindOrAddInstance(category, key)
                                    : FindInstance(category, key);
  if (instance == nullptr) return;

  const bool baseline = state.timestampCount <= 1;
  const bool writing = firstPass && !baseline;
  CpcWriter& cpc = state.cpc;
  if (writing) cpc.BeginInstanceRecord(category, key);

  const std::int32_t interval = state.headerFacts.intervalSeconds;
  const DerivedColumns& columns = state.catalogue.derivedColumns;
  const char* cursor = row.data();

  for (std::int32_t j = 0; j < category.metricCount; ++j) {
    const TtpMetric& metric = category.metrics[static_cast<std::size_t>(j)];

    if (metric.derived) {
      // Derived metrics take no field and have no baseline.
      if (baseline) continue;
      bool average = false;
      double value = 0.0;
      if (category.isDevices) {
        if (j == columns.avgReadTime && IsMetricAt(category, j, kAvgReadTimeName)) {
          average = true;
          value = DerivedAverage(category, *instance, columns.readTime,
                                 kReadTimeName, columns.reads, kReadsName);
        } else if (j == columns.avgWriteTime &&
                   IsMetricAt(category, j, kAvgWriteTimeName)) {
          average = true;
          value = DerivedAverage(category, *instance, columns.writeTime,
                                 kWriteTimeName, columns.writes, kWritesName);
        }
      }
      if (!average) {
        if (firstPass) cpc.WriteZeroField();
        continue;
      }
      if (firstPass) {
        cpc.WriteValueField(value);
        instance->total[j] += value;
      } else {
        instance->current[j] = value;
      }
      continue;
    }

    // A missing field (the row has fewer fields than metrics) reads as
    // empty: raw value 0.
    std::int64_t raw = 0;
    const bool present = NextField(&cursor, end);
    if (metric.valueType == ValueType::Float ||
        metric.valueType == ValueType::String) {
      continue;  // passed over: nothing stored, no field written
    }
    if (present) {
      // The number ends at the first character that is not a digit, so the
      // rest of the row after the cursor can be handed over as it is.
      const std::string_view field(cursor, static_cast<std::size_t>(end - cursor));
      raw = metric.valueType == ValueType::Int
                ? static_cast<std::int64_t>(ParseIntField(field))
                : ParseLongLongField(field);
    }

    if (baseline) {
      instance->previousRaw[j] = raw;
      continue;
    }

    double value;
    if (metric.convertToRate) {
      // The difference wraps in 64 bits, as counters do, instead of
      // overflowing; a non-positive interval gives no rate.
      const std::int64_t delta = static_cast<std::int64_t>(
          static_cast<std::uint64_t>(raw) -
          static_cast<std::uint64_t>(instance->previousRaw[j]));
      value = interval > 0 ? static_cast<double>(delta) / interval : 0.0;
      if (firstPass) cpc.WriteValueField(value);
    } else {
      value = static_cast<double>(raw);
      if (firstPass) cpc.WriteIntegerField(raw);
    }
    instance->current[j] = value;
    if (firstPass) instance->total[j] += value;
    instance->previousRaw[j] = raw;
  }

  if (writing) cpc.EndInstanceRecord();
}

}  // namespace convert

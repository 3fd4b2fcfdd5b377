#include "convert/rows/sample_evaluation.h"

#include <cstdint>
#include <cstring>

#include "convert/output/cpc_writer.h"
#include "convert/ttp/number_scan.h"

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
  return position >= 0 && position < category.metricCount() &&
         category.metrics[static_cast<std::size_t>(position)].name == name;
}

// The plan of `category`'s derived averages for the catalogue's current
// derived columns, worked out again when those have changed.
const DerivedPlan& PlanOf(const TtpCategory& category,
                          CategoryEvaluation& evaluation,
                          const DerivedColumns& columns) {
  DerivedPlan& plan = evaluation.derivedPlan;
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

// time / count from the instance's current values; 0 when the count is not
// positive or the operands are not metrics of the category.
double DerivedAverage(const TtpInstance& instance, bool operands,
                      std::int32_t timeColumn, std::int32_t countColumn) {
  if (!operands) return 0.0;
  const double count = instance.current[countColumn];
  return count > 0 ? instance.current[timeColumn] / count : 0.0;
}

// The next comma at or after `p`, or `end` when there is none.
const char* FindComma(const char* p, const char* end) {
  while (p < end && *p != ',') ++p;
  return p;
}

// Writes `value` as a value field at `out`: "~%.2f" when it is above 0,
// "~0" otherwise. Room for kFixed2Room + 1 characters.
char* PutValueField(double value, char* out) {
  *out++ = '~';
  if (value > 0) return FormatFixed2(value, out);
  *out++ = '0';
  return out;
}

// Evaluates the fields of one row after its key, metric by metric, from
// the key's comma `cursor` on. One instance of this loop per mode and
// output, so that no field tests what the row as a whole decides.
template <RowMode kMode, bool kWrite>
void EvaluateFields(const RowContext& context, TextSink* sink,
                    TtpInstance& instance, const char* cursor,
                    const char* const end) {
  // A non-positive interval gives no rates.
  const bool rates = context.intervalSeconds > 0;
  const double interval = context.intervalSeconds;
  const RateHundredths hundredths = context.rateHundredths;
  const DerivedPlan* const plan = context.hasPlan ? &context.plan : nullptr;
  const std::int32_t metricCount = context.metricCount;
  // Held in locals: the output stores characters, which the compiler must
  // otherwise assume to change anything reached through a pointer.
  const FieldKind* const kinds = context.fieldKinds;
  std::int64_t* const previousRaw = instance.previousRaw;
  double* const current = instance.current;
  double* const total = instance.total;
  // The output position, held in locals too; every field has room for
  // its longest form before it is written.
  constexpr std::size_t kFieldRoom = kFixed2Room + 1;
  char* out = nullptr;
  char* limit = nullptr;
  if constexpr (kWrite) {
    out = sink->cursor();
    limit = sink->limit();
  }
  // The rates of the row wait here for their division until a derived
  // average reads the current values or the row ends: no field waits for a
  // division, and the divisions overlap one another.
  constexpr int kMostPending = 64;
  std::int64_t pendingDelta[kMostPending];
  std::int32_t pendingMetric[kMostPending];
  int pending = 0;
  auto settleRates = [&] {
    for (int k = 0; k < pending; ++k) {
      const double value =
          rates ? static_cast<double>(pendingDelta[k]) / interval : 0.0;
      current[pendingMetric[k]] = value;
      if constexpr (kMode == RowMode::kFirstPass) total[pendingMetric[k]] += value;
    }
    pending = 0;
  };
  auto makeRoom = [&] {
    if constexpr (kWrite) {
      if (static_cast<std::size_t>(limit - out) < kFieldRoom) {
        out = sink->EnsureRoom(out, kFieldRoom);
        limit = sink->limit();
      }
    }
  };

  for (std::int32_t j = 0; j < metricCount; ++j) {
    const FieldKind kind = kinds[j];

    if (kind == FieldKind::kDerived) {
      // Derived metrics take no field and have no baseline.
      if constexpr (kMode == RowMode::kBaseline) continue;
      bool average = false;
      double value = 0.0;
      if (plan != nullptr) {
        const DerivedColumns& columns = plan->basis;
        if (j == plan->avgReadTime || j == plan->avgWriteTime) settleRates();
        if (j == plan->avgReadTime) {
          average = true;
          value = DerivedAverage(instance, plan->readOperands,
                                 columns.readTime, columns.reads);
        } else if (j == plan->avgWriteTime) {
          average = true;
          value = DerivedAverage(instance, plan->writeOperands,
                                 columns.writeTime, columns.writes);
        }
      }
      if constexpr (kMode == RowMode::kFirstPass) {
        makeRoom();
        if (average) {
          if constexpr (kWrite) out = PutValueField(value, out);
          total[j] += value;
        } else if constexpr (kWrite) {
          out[0] = '~';
          out[1] = '0';
          out += 2;
        }
      } else {
        if (average) current[j] = value;
      }
      continue;
    }

    // The field starts just past the next comma (`cursor` is at the end of
    // the number last read, which holds no comma, or at the start of the
    // field last passed over). A missing field (the row has fewer fields
    // than metrics) reads as empty: raw value 0.
    std::int64_t raw = 0;
    cursor = FindComma(cursor, end);
    const bool present = cursor < end;
    if (present) ++cursor;
    if (kind == FieldKind::kPassedOver) {
      continue;  // float or string: nothing stored, no field written
    }
    if (present) {
      // The number ends at the first character that is not a digit, so the
      // rest of the row after the cursor can be handed over as it is.
      const std::uint64_t scanned = ScanIntegerField(cursor, end, &cursor);
      const bool isInt = (static_cast<unsigned>(kind) & 1) != 0;
      raw = isInt ? static_cast<std::int64_t>(static_cast<std::uint32_t>(scanned))
                  : static_cast<std::int64_t>(scanned);
    }

    if constexpr (kMode == RowMode::kBaseline) {
      previousRaw[j] = raw;
      continue;
    }

    if (kind < FieldKind::kValueLongLong) {  // a rate
      // The difference wraps in 64 bits, as counters do, instead of
      // overflowing.
      const std::int64_t delta = static_cast<std::int64_t>(
          static_cast<std::uint64_t>(raw) -
          static_cast<std::uint64_t>(previousRaw[j]));
      previousRaw[j] = raw;
      if (delta == 0) {
        // An idle counter, about half of them: its rate is +0 whatever the
        // interval, and needs no division. Its total stays as it is: adding
        // +0 changes no total, as none is ever -0 (totals start at +0, and
        // a sum of values of opposite signs that cancel is +0).
        if constexpr (kMode == RowMode::kFirstPass && kWrite) {
          makeRoom();
          out[0] = '~';
          out[1] = '0';
          out += 2;
        }
        current[j] = 0.0;
        continue;
      }
      if constexpr (kMode == RowMode::kFirstPass && kWrite) {
        makeRoom();
        // With a positive interval the rate is above 0 exactly when the
        // delta is; its decimals mostly come from integers alone.
        std::uint64_t rounded = 0;
        if (!rates || delta <= 0) {
          out[0] = '~';
          out[1] = '0';
          out += 2;
        } else if (hundredths.Get(delta, &rounded)) {
          *out++ = '~';
          out = FormatHundredths(rounded, out);
        } else {
          out = PutValueField(static_cast<double>(delta) / interval, out);
        }
      }
      pendingDelta[pending] = delta;
      pendingMetric[pending] = j;
      if (++pending == kMostPending) settleRates();
    } else {
      const double value = static_cast<double>(raw);
      if constexpr (kMode == RowMode::kFirstPass && kWrite) {
        makeRoom();
        *out++ = '~';
        std::uint64_t magnitude = static_cast<std::uint64_t>(raw);
        if (raw < 0) {
          *out++ = '-';
          magnitude = 0 - magnitude;
        }
        out = FormatDecimal(magnitude, out);
      }
      current[j] = value;
      if constexpr (kMode == RowMode::kFirstPass) total[j] += value;
      previousRaw[j] = raw;
    }
  }
  settleRates();
  if constexpr (kWrite) sink->Commit(out);
}

}  // namespace

FieldKind FieldKindOf(const TtpMetric& metric) {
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

RowContext MakeRowContext(Pass pass, const ConversionState& state,
                          const TtpCategory& category, CategoryReading& reading) {
  RowContext context;
  context.category = &category;
  context.fieldKinds = reading.evaluation.fieldKinds.data();
  context.hasPlan = category.isDevices;
  if (context.hasPlan) {
    context.plan = PlanOf(category, reading.evaluation,
                          state.catalogue.derivedColumns);
  }
  context.intervalSeconds = state.headerFacts.intervalSeconds;
  context.rateHundredths = RateHundredths(context.intervalSeconds);
  context.metricCount = category.metricCount();
  const std::int32_t selected = reading.secondPass.metricCount;
  if (pass == Pass::kSecond && selected >= 0 && selected < context.metricCount) {
    context.metricCount = selected;
  }
  context.mode = state.timestampCount <= 1 ? RowMode::kBaseline
                 : pass == Pass::kFirst    ? RowMode::kFirstPass
                                           : RowMode::kSecondPass;
  return context;
}

FoundInstance FindRowInstance(Pass pass, const TtpCategory& category,
                              CategoryReading& reading, std::string_view row,
                              std::string_view* fields) {
  const char* const end = row.data() + row.size();
  InstanceLookup& lookup = reading.lookup;

  // Row head: the key up to the first comma, then the first value. A row
  // that begins with a comma has no key and is passed over: it must not be
  // taken for any other instance.
  const char* const firstComma = FindComma(row.data(), end);
  const std::size_t keyLength = static_cast<std::size_t>(firstComma - row.data());
  if (keyLength == 0) {
    lookup.SkipRow();
    return {};
  }
  const std::string_view key = row.substr(0, keyLength);

  // The second pass takes only the instances the summary reads: a row that
  // had such an instance in the last block is passed over before its first
  // value is read (it is dropped either way).
  const SecondPassSelection& selection = reading.secondPass;
  if (pass == Pass::kSecond && !selection.selectsAll) {
    const InstanceLookup::RowHint* const hint = lookup.RowHintFor(key);
    if (hint != nullptr && !selection.Selects(hint->instance)) {
      lookup.SkipRow();
      return {};
    }
  }

  // Devices rows whose first value is 0 (or cannot be read, or is missing)
  // carry no activity and are dropped before any instance is touched.
  if (category.isDevices) {
    const char* ignored = nullptr;
    const std::int64_t firstValue =
        firstComma == end
            ? 0
            : static_cast<std::int64_t>(
                  ScanIntegerField(firstComma + 1, end, &ignored));
    if (firstValue == 0) {
      lookup.SkipRow();
      return {};
    }
  }

  const FoundInstance found =
      lookup.FindInstanceOfRow(key, pass == Pass::kFirst);
  if (found.instance == nullptr) return {};
  if (pass == Pass::kSecond && !selection.Selects(found.index)) return {};
  *fields = row.substr(keyLength);
  return found;
}

void EvaluateRowFields(const RowContext& context, TtpInstance& instance,
                       std::string_view fields, TextSink* out) {
  const char* const begin = fields.data();
  const char* const end = begin + fields.size();
  switch (context.mode) {
    case RowMode::kBaseline:
      EvaluateFields<RowMode::kBaseline, false>(context, out, instance, begin,
                                                end);
      return;
    case RowMode::kFirstPass:
      if (out == nullptr) {
        EvaluateFields<RowMode::kFirstPass, false>(context, out, instance,
                                                   begin, end);
        return;
      }
      WriteInstanceRecordHead(*out, *context.category, instance.key);
      EvaluateFields<RowMode::kFirstPass, true>(context, out, instance, begin,
                                                end);
      out->WriteChar('\n');
      return;
    case RowMode::kSecondPass:
      EvaluateFields<RowMode::kSecondPass, false>(context, out, instance,
                                                  begin, end);
      return;
  }
}

void EvaluateDataRow(Pass pass, ConversionState& state, TtpCategory& category,
                     std::string_view row) {
  CategoryReading& reading = ReadingOf(state, category);
  std::string_view fields;
  const FoundInstance found =
      FindRowInstance(pass, category, reading, row, &fields);
  if (found.instance == nullptr) return;
  EvaluateRowFields(MakeRowContext(pass, state, category, reading),
                    *found.instance, fields, state.cpc.records());
}

}  // namespace convert

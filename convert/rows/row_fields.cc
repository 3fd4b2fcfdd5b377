#include "convert/rows/row_fields.h"

#include <cstdint>
#include <cstring>

#include "convert/output/cpc_writer.h"
#include "convert/output/decimal_format.h"
#include "convert/output/text_writer.h"
#include "convert/rows/comma_search.h"
#include "convert/ttp/number_scan.h"

namespace convert {
namespace {

// Where the field after the next comma at or after `cursor` starts: just
// past that comma, or `end` when the row has no further comma (a missing
// field: the row has fewer fields than metrics).
inline const char* NextField(const char* cursor, const char* end) {
  // Nearly always the cursor is at the comma: a number just read ends there.
  if (cursor < end && *cursor == ',') return cursor + 1;
  const char* const comma = FindComma(cursor, end);
  return comma < end ? comma + 1 : end;
}

// The raw reading of the field of `kind` that starts at *cursor, which may
// be `end` (a missing field reads as 0, as an empty one does). Moves
// *cursor to where the search for the next comma may go on: the number
// ends at the first character that is not a digit, so the rest of the row
// after the cursor can be handed over as it is.
inline std::int64_t ReadRaw(FieldKind kind, const char** cursor,
                            const char* end) {
  const std::uint64_t scanned = ScanRowField(*cursor, end, cursor);
  return Is32Bit(kind)
             ? static_cast<std::int64_t>(static_cast<std::uint32_t>(scanned))
             : static_cast<std::int64_t>(scanned);
}

// time / count from the current values; 0 when the count is not positive
// or the operands are not metrics of the category.
inline double DerivedAverage(const double* current, bool operands,
                             std::int32_t timeColumn, std::int32_t countColumn) {
  if (!operands) return 0.0;
  const double count = current[countColumn];
  return count > 0 ? current[timeColumn] / count : 0.0;
}

// The field of a rate whose counter moved by `delta` over an interval of
// `interval` seconds; `rates` is false when the interval is not positive.
// Deltas below `textLimit` take their text from `texts` (`textLimit` is 0
// without a table, or when no rate is written from it).
inline char* PutRateField(std::int64_t delta, bool rates, double interval,
                          const RateHundredths& hundredths,
                          const RateTexts* texts, std::uint64_t textLimit,
                          char* out) {
  // One unsigned comparison for both bounds: a negative delta wraps to a
  // value above any limit.
  if (static_cast<std::uint64_t>(delta) < textLimit) {
    const std::uint64_t text = texts->Get(delta);
    if (text != 0) {
      out[0] = '~';
      std::memcpy(out + 1, &text, sizeof text);
      return out + 1 + RateTexts::Length(text);
    }
  }
  // With a positive interval the rate is above 0 exactly when the delta is;
  // its decimals mostly come from integers alone.
  if (!rates || delta <= 0) return PutZeroField(out);
  std::uint64_t rounded = 0;
  if (hundredths.Get(delta, &rounded)) {
    *out++ = '~';
    return FormatHundredths(rounded, out);
  }
  return PutValueField(static_cast<double>(delta) / interval, out);
}

// The evaluation of one row's fields: Field for each metric, which takes
// one of the steps Baseline, Rate, Plain or Derived (float and string
// fields take none). One instance per mode and output, so that no field
// tests what the row as a whole decides.
//
// An object lives for one row, as a local of EvaluateFields whose address
// never leaves that function, so that its members are as good as that
// function's locals: no store through a pointer can reach them. This
// matters because the output stores characters, and a character store may
// change anything reached through a pointer: what the members hold would
// otherwise be read again through the context or the instance after every
// field written. The object holds scalars only: with arrays inside, the
// compiler kept fewer members in registers, and the row loop ran more
// instructions.
template <RowMode kMode, bool kWrite>
class RowFields {
 public:
  RowFields(const RowContext& context, TtpInstance& instance, TextSink* sink)
      : rates_(context.intervalSeconds > 0),  // else every rate is 0
        interval_(context.intervalSeconds),
        hundredths_(context.rateHundredths),
        texts_(context.rateTexts.get()),
        // Without a positive interval every rate is 0, whatever the table.
        textLimit_(texts_ != nullptr && rates_ ? RateTexts::kCount : 0),
        plan_(context.hasPlan ? &context.plan : nullptr),
        previousRaw_(instance.previousRaw),
        current_(instance.current),
        total_(instance.total),
        sink_(sink) {
    if constexpr (kWrite) {
      out_ = sink->cursor();
      limit_ = sink->limit();
    }
  }

  // Metric j, of kind `kind`, from the field after the one *cursor is in
  // (or at the end of) on; moves *cursor on past what it reads.
  void Field(FieldKind kind, std::int32_t j, const char** cursor,
             const char* end) {
    if (!TakesField(kind)) {
      NoField(j);  // derived metrics take no field and have no baseline
      return;
    }
    // The field starts just past the next comma (*cursor is at the end of
    // the number last read, which holds no comma, or at the start of the
    // field last passed over).
    *cursor = NextField(*cursor, end);
    if (!ReadsNumber(kind)) return;  // nothing stored, no field written
    Number(kind, j, ReadRaw(kind, cursor, end));
  }

  // Metric j, of a kind that takes no field: a derived one.
  void NoField(std::int32_t j) {
    if constexpr (kMode != RowMode::kBaseline) Derived(j);
  }

  // Metric j, of a kind that reads a number, from its raw reading `raw`.
  void Number(FieldKind kind, std::int32_t j, std::int64_t raw) {
    if constexpr (kMode == RowMode::kBaseline) {
      Baseline(j, raw);
    } else if (IsRate(kind)) {
      Rate(j, raw);
    } else {
      Plain(j, raw);
    }
  }

  // After the last field: the output position.
  void Finish() {
    if constexpr (kWrite) sink_->Commit(out_);
  }

 private:
  static constexpr bool kWrites = kMode == RowMode::kFirstPass && kWrite;

  // A row of the file's baseline: the raw reading only.
  void Baseline(std::int32_t j, std::int64_t raw) { previousRaw_[j] = raw; }

  // A counter: its rate over the interval.
  void Rate(std::int32_t j, std::int64_t raw) {
    // The difference wraps in 64 bits, as counters do, instead of
    // overflowing.
    const std::int64_t delta = static_cast<std::int64_t>(
        static_cast<std::uint64_t>(raw) - static_cast<std::uint64_t>(previousRaw_[j]));
    previousRaw_[j] = raw;
    // An idle counter (a quarter to a half of them) takes the same steps as
    // a moving one: which counters are idle is not predictable, and a
    // branch on it cost more than the division it saved. Its rate is +0,
    // and adding +0 changes no total, as none is ever -0 (totals start at
    // +0, and a sum of values of opposite signs that cancel is +0).
    if constexpr (kWrites) {
      out_ = PutRateField(delta, rates_, interval_, hundredths_, texts_,
                          textLimit_, Room());
    }
    // Divided here, not kept back for a loop at the end of the row: the
    // division waits for nothing but the delta, and nothing but the two
    // stores waits for it, while a queue of waiting rates cost stores,
    // loads and registers in every field.
    const double value = rates_ ? static_cast<double>(delta) / interval_ : 0.0;
    current_[j] = value;
    if constexpr (kMode == RowMode::kFirstPass) total_[j] += value;
  }

  // A value taken as it is read.
  void Plain(std::int32_t j, std::int64_t raw) {
    const double value = static_cast<double>(raw);
    if constexpr (kWrites) {
      char* const out = Room();
      *out = '~';
      out_ = FormatSignedDecimal(raw, out + 1);
    }
    current_[j] = value;
    if constexpr (kMode == RowMode::kFirstPass) total_[j] += value;
    previousRaw_[j] = raw;
  }

  // A derived metric (after the baseline): the average at one of the
  // plan's two positions, from the current values as they stand; any other
  // has no value (its field is "~0"). The first pass writes and totals the
  // average, the second keeps it as the current value.
  void Derived(std::int32_t j) {
    bool average = false;
    double value = 0.0;
    if (plan_ != nullptr) {
      const DerivedColumns& columns = plan_->basis;
      if (j == plan_->avgReadTime) {
        average = true;
        value = DerivedAverage(current_, plan_->readOperands, columns.readTime,
                               columns.reads);
      } else if (j == plan_->avgWriteTime) {
        average = true;
        value = DerivedAverage(current_, plan_->writeOperands,
                               columns.writeTime, columns.writes);
      }
    }
    if constexpr (kMode == RowMode::kFirstPass) {
      if constexpr (kWrites) out_ = PutValueField(value, Room());  // 0: "~0"
      if (average) total_[j] += value;
    } else {
      if (average) current_[j] = value;
    }
  }

  // The output position, with room for the longest value field: every
  // field has room for its longest form before it is written.
  char* Room() {
    if (static_cast<std::size_t>(limit_ - out_) < kValueFieldRoom) {
      out_ = sink_->EnsureRoom(out_, kValueFieldRoom);
      limit_ = sink_->limit();
    }
    return out_;
  }

  const bool rates_;
  const double interval_;
  const RateHundredths hundredths_;
  const RateTexts* const texts_;     // null: no table
  const std::uint64_t textLimit_;    // deltas below it are in texts_
  const DerivedPlan* const plan_;  // null: no derived averages
  std::int64_t* const previousRaw_;
  double* const current_;
  double* const total_;
  TextSink* const sink_;
  char* out_ = nullptr;
  char* limit_ = nullptr;
};

// Evaluates the fields of one row after its key, metric by metric, from
// the key's comma `cursor` on.
template <RowMode kMode, bool kWrite>
void EvaluateFields(const RowContext& context, TextSink* sink,
                    TtpInstance& instance, const char* cursor,
                    const char* const end) {
  RowFields<kMode, kWrite> fields(context, instance, sink);
  const FieldKind* const kinds = context.fieldKinds;
  const std::int32_t metricCount = context.metricCount;
  for (std::int32_t j = 0; j < metricCount; ++j) {
    fields.Field(kinds[j], j, &cursor, end);
  }
  fields.Finish();
}

// Evaluates the numbers of one row that ReadRowNumbers read, metric by
// metric: the same steps as EvaluateFields, with each number taken from
// `numbers` instead of the row's text.
template <RowMode kMode>
void EvaluateNumbers(const RowContext& context, TtpInstance& instance,
                     const std::int64_t* numbers) {
  RowFields<kMode, false> fields(context, instance, nullptr);
  const FieldKind* const kinds = context.fieldKinds;
  const std::int32_t metricCount = context.metricCount;
  for (std::int32_t j = 0; j < metricCount; ++j) {
    const FieldKind kind = kinds[j];
    if (!TakesField(kind)) {
      fields.NoField(j);
    } else if (ReadsNumber(kind)) {
      fields.Number(kind, j, *numbers++);
    }
  }
  fields.Finish();
}

}  // namespace

std::int32_t NumbersOfRow(const FieldKind* kinds, std::int32_t metricCount) {
  std::int32_t count = 0;
  for (std::int32_t j = 0; j < metricCount; ++j) count += ReadsNumber(kinds[j]);
  return count;
}

void ReadRowNumbers(const FieldKind* kinds, std::int32_t metricCount,
                    std::string_view fields, std::int64_t* numbers) {
  const char* cursor = fields.data();
  const char* const end = cursor + fields.size();
  for (std::int32_t j = 0; j < metricCount; ++j) {
    const FieldKind kind = kinds[j];
    if (!TakesField(kind)) continue;
    // As RowFields::Field moves through the row: to the field after the
    // next comma, then past the number read there.
    cursor = NextField(cursor, end);
    if (ReadsNumber(kind)) *numbers++ = ReadRaw(kind, &cursor, end);
  }
}

void EvaluateRowNumbers(const RowContext& context, TtpInstance& instance,
                        const std::int64_t* numbers) {
  switch (context.mode) {
    case RowMode::kBaseline:
      EvaluateNumbers<RowMode::kBaseline>(context, instance, numbers);
      return;
    case RowMode::kFirstPass:
      EvaluateNumbers<RowMode::kFirstPass>(context, instance, numbers);
      return;
    case RowMode::kSecondPass:
      EvaluateNumbers<RowMode::kSecondPass>(context, instance, numbers);
      return;
  }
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

}  // namespace convert

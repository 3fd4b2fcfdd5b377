// What the evaluation of the rows of one DATA block depends on besides the
// rows and their instances, and what it keeps of each category from block
// to block.
#ifndef VELM_CONVERT_ROWS_ROW_CONTEXT_H_
#define VELM_CONVERT_ROWS_ROW_CONTEXT_H_

#include <cstdint>
#include <memory>
#include <vector>

#include "convert/catalogue/catalogue.h"
#include "convert/rows/derived_plan.h"
#include "convert/rows/rate_hundredths.h"
#include "convert/rows/rate_texts.h"

namespace convert {

// What the evaluation of a data row needs of a metric, in one byte (kept in
// CategoryEvaluation::fieldKinds beside the metrics): the row loop reads one
// byte per field instead of three members of a TtpMetric. What each kind
// means is said once, by the properties below.
enum class FieldKind : std::uint8_t {
  kDerived = 0,        // takes no field of the row
  kPassedOver = 1,     // float or string: the field is passed over
  kRateLongLong = 2,   // counters whose rate is written
  kRateInt = 3,
  kValueLongLong = 4,  // values written as they are read
  kValueInt = 5,
};

// The kind of `metric`'s field.
FieldKind FieldKindOf(const TtpMetric& metric);

// Whether the metric takes a field of the row: all but the derived ones.
constexpr bool TakesField(FieldKind kind) { return kind != FieldKind::kDerived; }

// Whether the field is read as a number and kept as the raw reading; float
// and string fields are passed over.
constexpr bool ReadsNumber(FieldKind kind) {
  return TakesField(kind) && kind != FieldKind::kPassedOver;
}

// Whether the number is a counter whose rate over the interval is the value
// (else the value is the number as it is read).
constexpr bool IsRate(FieldKind kind) {
  return kind == FieldKind::kRateLongLong || kind == FieldKind::kRateInt;
}

// Whether the number is read as a 32-bit int ("%i"), taken as unsigned,
// rather than as a signed 64-bit one ("%lli").
constexpr bool Is32Bit(FieldKind kind) {
  return kind == FieldKind::kRateInt || kind == FieldKind::kValueInt;
}

// What the evaluation keeps of one category from block to block. Made once
// the category's metrics are complete (its METRIC block read); used by the
// thread that reads the files only.
struct CategoryEvaluation {
  explicit CategoryEvaluation(const TtpCategory& category);

  std::vector<FieldKind> fieldKinds;  // FieldKindOf each metric, same order
  DerivedPlan derivedPlan;            // Devices only; kept by MakeRowContext
};

// How the fields of a row are taken. Not the same as the Pass below: the
// rows before a file's second timestamp only set the baseline in either
// pass (ModeOfRows gives the mode from the pass and the file's position).
enum class RowMode {
  kBaseline,   // the file's baseline, either pass: raw readings only
  kFirstPass,  // values, totals and the instance record
  kSecondPass  // values only
};

// What the evaluation of a DATA block's rows reads besides the rows and
// their instances. It stays the same for the whole block; each chunk of rows
// holds a copy of its own, so nothing in it may point at state that changes
// while rows are evaluated (the field kinds never change once made).
struct RowContext {
  const TtpCategory* category = nullptr;
  // The kind of each of the category's metrics, in metric order
  // (CategoryEvaluation::fieldKinds, which never changes once made).
  const FieldKind* fieldKinds = nullptr;
  // Devices only: its derived averages, copied so that a later change of
  // the category's plan does not reach rows still being evaluated.
  bool hasPlan = false;
  DerivedPlan plan;
  RowMode mode = RowMode::kBaseline;
  std::int32_t metricCount = 0;  // metrics evaluated, from the first on
  std::int32_t intervalSeconds = 0;
  RateHundredths rateHundredths;  // for intervalSeconds
  // The texts of the small rates for intervalSeconds, when the rows are
  // written; null otherwise. Shared, and never changed once made.
  std::shared_ptr<const RateTexts> rateTexts;
};

struct CategoryReading;      // convert/rows/category_reading.h
struct SecondPassSelection;  // convert/output/second_pass_selection.h

// Which of the two passes over the day's files reads a row.
enum class Pass { kFirst, kSecond };

// How the rows of a DATA block met after `timestampCount` TIMESTAMP lines
// of their file are evaluated in `pass`: up to the file's first timestamp
// and between its first and second, the rows only set the baseline.
RowMode ModeOfRows(Pass pass, std::int32_t timestampCount);

// How many of `category`'s metrics, from the first on, the rows evaluated
// in `mode` read: all, but in the second pass (kSecondPass) only those
// `selection` selects.
std::int32_t MetricsEvaluated(RowMode mode, const TtpCategory& category,
                              const SecondPassSelection& selection);

// The context for rows of `category` (whose reading state is `reading`)
// evaluated in `mode` over intervals of `intervalSeconds`: in the second
// pass (kSecondPass) only the metrics reading.secondPass selects, and in
// Devices the plan of the derived averages by `columns`, brought up to
// date in reading.evaluation. No rate texts: the first pass adds them
// where its rows are written.
RowContext MakeRowContext(RowMode mode, std::int32_t intervalSeconds,
                          const DerivedColumns& columns,
                          const TtpCategory& category, CategoryReading& reading);

}  // namespace convert

#endif  // VELM_CONVERT_ROWS_ROW_CONTEXT_H_

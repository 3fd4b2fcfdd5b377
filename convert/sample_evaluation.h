// Evaluation of one data row: raw readings, rates, plain values, the two
// derived Devices response times and the day totals.
#ifndef VELM_CONVERT_SAMPLE_EVALUATION_H_
#define VELM_CONVERT_SAMPLE_EVALUATION_H_

#include <string_view>

#include "convert/catalogue.h"
#include "convert/conversion_state.h"

namespace convert {

enum class Pass { kFirst, kSecond };

// Evaluates the trimmed data row `row` of a DATA block of `category`.
// First pass: finds or adds the instance, updates previousRaw, current and
// total, and after the file's baseline writes the instance record through
// state.cpc. Second pass: finds the instance without adding it and, when
// its secondPassReads is set, updates previousRaw and current only, of the
// category's first secondPassMetrics metrics (all of them when it is -1);
// the rest of the row is not read.
//
// Rows that cannot be taken as they stand:
// - a row that begins with a comma has no key and is passed over;
// - in Devices, a first value that is 0, cannot be read or is missing drops
//   the row;
// - fields missing at the end of a row read as empty (raw value 0);
// - with an interval length of 0 or less every rate is 0;
// - the difference behind a rate wraps in 64 bits;
// - a derived average whose own position or operand positions are not the
//   expected metrics of `category` (absent, or recorded from a second
//   Devices category) is 0;
// - categories of any number of metrics are evaluated alike.
void EvaluateDataRow(Pass pass, ConversionState& state, TtpCategory& category,
                     std::string_view row);

}  // namespace convert

#endif  // VELM_CONVERT_SAMPLE_EVALUATION_H_

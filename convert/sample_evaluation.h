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
// state.cpc. Second pass: finds the instance without adding it and updates
// previousRaw and current only.
void EvaluateDataRow(Pass pass, ConversionState& state, TtpCategory& category,
                     std::string_view row);

}  // namespace convert

#endif  // VELM_CONVERT_SAMPLE_EVALUATION_H_

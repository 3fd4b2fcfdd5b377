// One data row evaluated from start to end, as the first or second pass
// would evaluate it, for tests and micro-benchmarks that look at single
// rows without reading a file.
#ifndef VELM_TESTS_CONVERT_ROWS_EVALUATE_ROW_H_
#define VELM_TESTS_CONVERT_ROWS_EVALUATE_ROW_H_

#include <cstdint>
#include <string_view>

#include "convert/catalogue/catalogue.h"
#include "convert/conversion_state.h"
#include "convert/rows/row_context.h"
#include "convert/rows/row_fields.h"
#include "convert/rows/row_lookup.h"

namespace convert {

// The row `row` of `category`, met after `timestampCount` TIMESTAMP lines
// of its file in `pass`: FindRowInstance, MakeBlockContext and
// EvaluateRowFields, the first pass's record going straight to state.cpc.
inline void EvaluateDataRow(Pass pass, std::int32_t timestampCount,
                            ConversionState& state, TtpCategory& category,
                            std::string_view row) {
  CategoryReading& reading = ReadingOf(state, category);
  std::string_view fields;
  const FoundInstance found =
      FindRowInstance(pass, category, reading, row, &fields);
  if (found.instance == nullptr) return;
  const RowContext context = MakeBlockContext(
      ModeOfRows(pass, timestampCount), state, category, reading);
  EvaluateRowFields(context, *found.instance, fields, state.cpc.records());
}

}  // namespace convert

#endif  // VELM_TESTS_CONVERT_ROWS_EVALUATE_ROW_H_

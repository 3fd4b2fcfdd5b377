// Evaluation of one data row: raw readings, rates, plain values, the two
// derived Devices response times and the day totals.
#ifndef VELM_CONVERT_ROWS_SAMPLE_EVALUATION_H_
#define VELM_CONVERT_ROWS_SAMPLE_EVALUATION_H_

#include <cstdint>
#include <string_view>

#include "convert/catalogue/catalogue.h"
#include "convert/conversion_state.h"
#include "convert/rows/row_context.h"

namespace convert {

enum class Pass { kFirst, kSecond };

// How the rows of a DATA block met after `timestampCount` TIMESTAMP lines
// of their file are evaluated in `pass`: up to the file's first timestamp
// and between its first and second, the rows only set the baseline.
RowMode ModeOfRows(Pass pass, std::int32_t timestampCount);

// The context for rows of `category` (whose reading state is `reading`)
// evaluated in `mode` over intervals of `intervalSeconds`: in the second
// pass (kSecondPass) only the metrics reading.secondPass selects, and in
// Devices the plan of the derived averages by `columns`, brought up to
// date in reading.evaluation. No rate texts: the first pass adds them
// where its rows are written.
RowContext MakeRowContext(RowMode mode, std::int32_t intervalSeconds,
                          const DerivedColumns& columns,
                          const TtpCategory& category, CategoryReading& reading);

// MakeRowContext for a block of `category` met in `mode` during the
// conversion of `state`: its interval and derived columns, and, when the
// block's rates are written (kFirstPass with an interval file), the texts
// of small rates from state.rateTexts.
RowContext MakeBlockContext(RowMode mode, ConversionState& state,
                            const TtpCategory& category, CategoryReading& reading);

// The instance that the trimmed data row `row` of `category` is evaluated
// for, or null when the row is passed over; on success *fields is the rest
// of the row from the comma after the key on. The first pass finds or adds
// the instance; the second finds it without adding it and takes it only
// when reading.secondPass selects it. Passed over are:
// - a row that begins with a comma: it has no key;
// - in Devices, a row whose first value is 0, cannot be read or is missing.
FoundInstance FindRowInstance(Pass pass, const TtpCategory& category,
                              CategoryReading& reading, std::string_view row,
                              std::string_view* fields);

// The second pass's FindRowInstance, which changes nothing: the index of
// the instance (among category.instances) of the trimmed data row `row`
// when reading.secondPass selects it, with *fields set as FindRowInstance
// sets it; -1 when the row is passed over. Any number of threads may call
// it at once while nothing changes the catalogue, `reading`'s lookup and
// its selection (the second pass scans files on several threads).
std::int32_t ListedInstanceOfRow(const TtpCategory& category,
                                 const CategoryReading& reading,
                                 std::string_view row, std::string_view* fields);

// Evaluates the fields of one row of `instance` (`fields` as FindRowInstance
// left them) for `context`: previousRaw always; current in both passes after
// the baseline; total in the first. In kFirstPass mode, when `out` is not
// null, writes the instance's whole record to it (head, value fields, LF).
// Touches no state but `instance` and `out`, so rows of distinct instances
// may be evaluated on different threads at the same time.
//
// - fields missing at the end of a row read as empty (raw value 0);
// - with an interval length of 0 or less every rate is 0;
// - the difference behind a rate wraps in 64 bits;
// - a derived average whose own position or operand positions are not the
//   expected metrics of the category (absent, or recorded from a second
//   Devices category) is 0;
// - categories of any number of metrics are evaluated alike.
void EvaluateRowFields(const RowContext& context, TtpInstance& instance,
                       std::string_view fields, TextSink* out);

// One row from start to end, as met after `timestampCount` TIMESTAMP lines
// of its file: FindRowInstance, MakeRowContext and EvaluateRowFields, the
// first pass's record going straight to state.cpc.
void EvaluateDataRow(Pass pass, std::int32_t timestampCount,
                     ConversionState& state, TtpCategory& category,
                     std::string_view row);

}  // namespace convert

#endif  // VELM_CONVERT_ROWS_SAMPLE_EVALUATION_H_

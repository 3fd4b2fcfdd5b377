// The evaluation of one data row's fields: raw readings, rates, plain
// values, the two derived Devices averages and the day totals, and the
// first pass's instance record.
#ifndef VELM_CONVERT_ROWS_ROW_FIELDS_H_
#define VELM_CONVERT_ROWS_ROW_FIELDS_H_

#include <cstdint>
#include <string_view>

#include "convert/catalogue/catalogue.h"
#include "convert/output/text_writer.h"
#include "convert/rows/row_context.h"

namespace convert {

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

// The same evaluation in two steps, for rows read on one thread and
// evaluated on another: ReadRowNumbers reads the raw numbers of a row's
// fields, which depend on nothing but the text and the field kinds, and
// EvaluateRowNumbers then evaluates them exactly as EvaluateRowFields
// evaluates the text (without writing a record).
//
// How many numbers ReadRowNumbers reads for the first `metricCount` of
// `kinds`: the fields that read a number (ReadsNumber).
std::int32_t NumbersOfRow(const FieldKind* kinds, std::int32_t metricCount);

// Reads the raw numbers of `fields` (as FindRowInstance left them) for the
// first `metricCount` metrics of `kinds`, in metric order, into `numbers`,
// which has room for NumbersOfRow(kinds, metricCount) of them. Reads
// nothing but its arguments: any thread may call it.
void ReadRowNumbers(const FieldKind* kinds, std::int32_t metricCount,
                    std::string_view fields, std::int64_t* numbers);

// Evaluates the row whose numbers ReadRowNumbers read, with the field
// kinds and metric count of `context`, as EvaluateRowFields(context,
// instance, fields, nullptr) evaluates its text.
void EvaluateRowNumbers(const RowContext& context, TtpInstance& instance,
                        const std::int64_t* numbers);

}  // namespace convert

#endif  // VELM_CONVERT_ROWS_ROW_FIELDS_H_

// Which instance a data row is evaluated for, from its key.
#ifndef VELM_CONVERT_ROWS_ROW_LOOKUP_H_
#define VELM_CONVERT_ROWS_ROW_LOOKUP_H_

#include <cstdint>
#include <string_view>

#include "convert/catalogue/catalogue.h"
#include "convert/catalogue/instance_lookup.h"
#include "convert/rows/category_reading.h"
#include "convert/rows/row_context.h"

namespace convert {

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

}  // namespace convert

#endif  // VELM_CONVERT_ROWS_ROW_LOOKUP_H_

#include "convert/rows/row_lookup.h"

#include <cstdint>

#include "convert/rows/comma_search.h"
#include "convert/ttp/number_scan.h"

namespace convert {

using row_lookup_detail::RowHead;
using row_lookup_detail::SplitRowHead;

std::int32_t ListedInstanceOfRow(const TtpCategory& category,
                                 const CategoryReading& reading,
                                 std::string_view row, std::string_view* fields) {
  const SecondPassSelection& selection = reading.secondPass;
  RowHead head;
  // Nearly every row is of an instance the summary does not list: the
  // filter of the listed keys turns it away before anything else is read.
  const auto listed = [&](std::string_view key) {
    return selection.selectsAll || selection.keys.MayHold(key);
  };
  if (!SplitRowHead(category, row, listed, &head)) return -1;
  const std::int32_t index = reading.lookup.IndexOf(head.key);
  if (index < 0 || !selection.Selects(index)) return -1;
  *fields = head.fields;
  return index;
}

}  // namespace convert

// Which instance a data row is evaluated for, from its key.
#ifndef VELM_CONVERT_ROWS_ROW_LOOKUP_H_
#define VELM_CONVERT_ROWS_ROW_LOOKUP_H_

#include <cstdint>
#include <string_view>

#include "convert/catalogue/catalogue.h"
#include "convert/catalogue/instance_lookup.h"
#include "convert/rows/category_reading.h"
#include "convert/rows/comma_search.h"
#include "convert/rows/row_context.h"
#include "convert/ttp/number_scan.h"

namespace convert {

// The second pass's FindRowInstance, which changes nothing: the index of
// the instance (among category.instances) of the trimmed data row `row`
// when reading.secondPass selects it, with *fields set as FindRowInstance
// sets it; -1 when the row is passed over. Any number of threads may call
// it at once while nothing changes the catalogue, `reading`'s lookup and
// its selection (the second pass scans files on several threads).
std::int32_t ListedInstanceOfRow(const TtpCategory& category,
                                 const CategoryReading& reading,
                                 std::string_view row, std::string_view* fields);

namespace row_lookup_detail {

// The head of a data row: its key (up to the first comma) and the rest of
// the row from that comma on.
struct RowHead {
  std::string_view key;
  std::string_view fields;
};

// Splits `row` at its first comma. False when the row is passed over
// whatever its instance: a row that begins with a comma has no key (it
// must not be taken for any other instance), and a Devices row whose first
// value is 0 (or cannot be read, or is missing) carries no activity. With
// `keep`, a row whose key it turns down is passed over before its first
// value is read.
template <typename KeepKey>
bool SplitRowHead(const TtpCategory& category, std::string_view row,
                  KeepKey&& keep, RowHead* head) {
  const char* const end = row.data() + row.size();
  const char* const firstComma = FindComma(row.data(), end);
  const std::size_t keyLength = static_cast<std::size_t>(firstComma - row.data());
  if (keyLength == 0) return false;
  head->key = row.substr(0, keyLength);
  if (!keep(head->key)) return false;
  if (category.isDevices) {
    const char* ignored = nullptr;
    const std::int64_t firstValue =
        firstComma == end
            ? 0
            : static_cast<std::int64_t>(ScanRowField(firstComma + 1, end, &ignored));
    if (firstValue == 0) return false;
  }
  head->fields = row.substr(keyLength);
  return true;
}

}  // namespace row_lookup_detail

// The instance that the trimmed data row `row` of `category` is evaluated
// for, or null when the row is passed over; on success *fields is the rest
// of the row from the comma after the key on. The first pass finds or adds
// the instance; the second finds it without adding it and takes it only
// when reading.secondPass selects it. Passed over are:
// - a row that begins with a comma: it has no key;
// - in Devices, a row whose first value is 0, cannot be read or is missing.
// (Inline: the first pass's reading thread finds every row's instance, and
// the calls cost a row more than most of the finding.)
inline FoundInstance FindRowInstance(Pass pass, const TtpCategory& category,
                                     CategoryReading& reading, std::string_view row,
                                     std::string_view* fields) {
  if (pass == Pass::kSecond) {
    const std::int32_t index = ListedInstanceOfRow(category, reading, row, fields);
    if (index < 0) return {};
    return {&reading.lookup.InstanceAt(index), index};
  }
  row_lookup_detail::RowHead head;
  if (!row_lookup_detail::SplitRowHead(category, row, [](std::string_view) { return true; },
                                       &head)) {
    return {};
  }
  const FoundInstance found =
      reading.lookup.FindInstanceOfRow(head.key, InstanceLookup::IfMissing::kAdd);
  if (found.instance != nullptr) *fields = head.fields;
  return found;
}

}  // namespace convert

#endif  // VELM_CONVERT_ROWS_ROW_LOOKUP_H_

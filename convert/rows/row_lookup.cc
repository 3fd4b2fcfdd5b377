#include "convert/rows/row_lookup.h"

#include <cstdint>

#include "convert/rows/comma_search.h"
#include "convert/ttp/number_scan.h"

namespace convert {
namespace {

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
            : static_cast<std::int64_t>(
                  ScanRowField(firstComma + 1, end, &ignored));
    if (firstValue == 0) return false;
  }
  head->fields = row.substr(keyLength);
  return true;
}

}  // namespace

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

FoundInstance FindRowInstance(Pass pass, const TtpCategory& category,
                              CategoryReading& reading, std::string_view row,
                              std::string_view* fields) {
  if (pass == Pass::kSecond) {
    const std::int32_t index = ListedInstanceOfRow(category, reading, row, fields);
    if (index < 0) return {};
    return {&reading.lookup.InstanceAt(index), index};
  }
  RowHead head;
  if (!SplitRowHead(category, row, [](std::string_view) { return true; }, &head)) {
    return {};
  }
  const FoundInstance found = reading.lookup.FindInstanceOfRow(head.key, InstanceLookup::IfMissing::kAdd);
  if (found.instance != nullptr) *fields = head.fields;
  return found;
}

}  // namespace convert

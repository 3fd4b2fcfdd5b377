/*
 * Turns per-instance flags into the selection the second pass consults, by instance index and by
 * key.
 */
#include "convert/output/second_pass_selection.h"

#include <algorithm>
#include <utility>

namespace convert {

void SecondPassSelection::SelectOnly(const TtpCategory& category,
                                     std::vector<std::uint8_t> selected) {
  selectsAll = false;
  instances = std::move(selected);
  std::size_t count = 0;
  for (const std::uint8_t flag : instances) count += flag != 0 ? 1 : 0;
  keys = KeyFilter(count);
  // The flag list and the instance list may differ in length; only an index in both has a key.
  const std::size_t known = std::min(instances.size(), category.instances.size());
  for (std::size_t i = 0; i < known; ++i) {
    if (instances[i] != 0) keys.Add(category.instances[i].key);
  }
}

}  // namespace convert

// What the second pass evaluates of one category, as the summary file's
// report lines need it.
#ifndef VELM_CONVERT_OUTPUT_SECOND_PASS_SELECTION_H_
#define VELM_CONVERT_OUTPUT_SECOND_PASS_SELECTION_H_

#include <cstdint>
#include <vector>

#include "convert/catalogue/catalogue.h"
#include "convert/catalogue/key_filter.h"

namespace convert {

// What the second pass evaluates of one category: the summary file reads
// the values of only a few metrics and instances, and the others are passed
// over, which changes nothing written.
struct SecondPassSelection {
  // How many of the metrics, from the first on, are evaluated; -1: all.
  std::int32_t metricCount = -1;
  // Every instance is evaluated until the summary makes its selection.
  bool selectsAll = true;
  // Otherwise, by instance index: nonzero when the instance's rows are
  // evaluated. An index beyond the end is not evaluated.
  std::vector<std::uint8_t> instances;
  // Otherwise, the keys of the instances evaluated: a row whose key it
  // does not hold is passed over before any instance is looked up.
  KeyFilter keys;

  // Evaluates only the instances of `category` whose entries in `selected`
  // (by instance index) are nonzero: sets the three members above.
  void SelectOnly(const TtpCategory& category, std::vector<std::uint8_t> selected);

  bool Selects(std::int32_t instance) const {
    return selectsAll ||
           (static_cast<std::size_t>(instance) < instances.size() &&
            instances[static_cast<std::size_t>(instance)] != 0);
  }
};

}  // namespace convert

#endif  // VELM_CONVERT_OUTPUT_SECOND_PASS_SELECTION_H_

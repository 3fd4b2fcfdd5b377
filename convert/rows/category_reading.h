// What the conversion keeps of one category besides the catalogue while it
// reads the category's DATA blocks.
#ifndef VELM_CONVERT_ROWS_CATEGORY_READING_H_
#define VELM_CONVERT_ROWS_CATEGORY_READING_H_

#include "convert/catalogue/catalogue.h"
#include "convert/catalogue/instance_lookup.h"
#include "convert/output/second_pass_selection.h"
#include "convert/rows/row_context.h"

namespace convert {

// What the reading of one category's DATA blocks keeps besides the
// catalogue: how its rows find their instances, what their evaluation
// keeps from block to block, and what the second pass evaluates of it.
struct CategoryReading {
  explicit CategoryReading(TtpCategory& category)
      : lookup(category), evaluation(category) {}

  InstanceLookup lookup;
  CategoryEvaluation evaluation;
  SecondPassSelection secondPass;
};

}  // namespace convert

#endif  // VELM_CONVERT_ROWS_CATEGORY_READING_H_

#include "convert/conversion_state.h"

namespace convert {

CategoryReading& ReadingOf(ConversionState& state, TtpCategory& category) {
  std::unique_ptr<CategoryReading>& reading = state.reading[&category];
  if (reading == nullptr) reading = std::make_unique<CategoryReading>(category);
  return *reading;
}

}  // namespace convert

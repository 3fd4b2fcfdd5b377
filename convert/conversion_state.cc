#include "convert/conversion_state.h"

namespace convert {

CategoryReading& ReadingOf(ConversionState& state, TtpCategory& category) {
  std::unique_ptr<CategoryReading>& reading = state.reading[&category];
  if (reading == nullptr) reading = std::make_unique<CategoryReading>(category);
  return *reading;
}

const CategoryReading* FindReading(const ConversionState& state,
                                   const TtpCategory& category) {
  const auto found = state.reading.find(&category);
  return found == state.reading.end() ? nullptr : found->second.get();
}

}  // namespace convert

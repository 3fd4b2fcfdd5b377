#include "convert/conversion_state.h"

namespace convert {

CategoryReading& ReadingOf(ConversionState& state, TtpCategory& category) {
  // Found without inserting: the second pass's scanning threads look
  // readings up meanwhile (FindReading), which a lookup that may insert
  // would race with.
  const auto found = state.reading.find(&category);
  if (found != state.reading.end()) return *found->second;
  std::unique_ptr<CategoryReading>& reading = state.reading[&category];
  reading = std::make_unique<CategoryReading>(category);
  return *reading;
}

const CategoryReading* FindReading(const ConversionState& state,
                                   const TtpCategory& category) {
  const auto found = state.reading.find(&category);
  return found == state.reading.end() ? nullptr : found->second.get();
}

RowContext MakeBlockContext(RowMode mode, ConversionState& state,
                            const TtpCategory& category, CategoryReading& reading) {
  RowContext context =
      MakeRowContext(mode, state.headerFacts.intervalSeconds,
                     state.catalogue.derivedColumns, category, reading);
  if (mode == RowMode::kFirstPass && state.cpc.enabled()) {
    context.rateTexts = state.rateTexts.For(context.intervalSeconds);
  }
  return context;
}

}  // namespace convert

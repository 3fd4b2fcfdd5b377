#include "convert/rows/rate_texts.h"

#include <bit>
#include <cstring>

#include "convert/output/decimal_format.h"
#include "convert/rows/rate_hundredths.h"

namespace convert {

RateTexts::RateTexts(std::int32_t intervalSeconds)
    : texts_(static_cast<std::size_t>(kCount), 0) {
  // Length() reads the characters from the low bytes of the word: a
  // big-endian machine keeps every text out of the table.
  if constexpr (std::endian::native != std::endian::little) return;
  const RateHundredths hundredths(intervalSeconds);
  // Room for the longest text FormatHundredths may write past its end.
  char text[32];
  // An idle counter's rate is 0 whatever the interval: it has a text too,
  // so that idle and moving counters take the same steps.
  texts_[0] = '0';
  for (std::int64_t delta = 1; delta < kCount; ++delta) {
    std::uint64_t rounded = 0;
    if (!hundredths.Get(delta, &rounded)) continue;
    const char* const end = FormatHundredths(rounded, text);
    std::uint64_t word = 0;
    std::memcpy(&word, text, static_cast<std::size_t>(end - text));
    texts_[static_cast<std::size_t>(delta)] = word;
  }
}

std::shared_ptr<const RateTexts> RateTextCache::For(std::int32_t intervalSeconds) {
  if (interval_ != intervalSeconds) {
    texts_ = nullptr;
    interval_ = intervalSeconds;
    asked_ = 0;
  }
  if (texts_ == nullptr && ++asked_ > kBlocksWithoutTable) {
    texts_ = std::make_shared<const RateTexts>(intervalSeconds);
  }
  return texts_;
}

}  // namespace convert

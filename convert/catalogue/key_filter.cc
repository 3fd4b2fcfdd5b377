#include "convert/catalogue/key_filter.h"

namespace convert {

KeyFilter::KeyFilter(std::size_t expectedKeys) {
  // 64 bits per key, a power of two of at least one word.
  std::size_t bits = 64;
  while (bits < 64 * expectedKeys && bits < (std::size_t{1} << 24)) bits *= 2;
  words_.assign(bits / 64, 0);
  bitMask_ = bits - 1;
}

void KeyFilter::Add(std::string_view key) {
  if (words_.empty()) *this = KeyFilter(1);
  const std::uint64_t hash = HashKey(key);
  const std::uint64_t a = hash & bitMask_;
  const std::uint64_t b = (hash >> 32) & bitMask_;
  words_[a >> 6] |= std::uint64_t{1} << (a & 63);
  words_[b >> 6] |= std::uint64_t{1} << (b & 63);
}

}  // namespace convert

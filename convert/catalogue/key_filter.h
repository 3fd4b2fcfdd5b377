// Hashing of instance keys, and a set of keys that answers "certainly not
// here" in a few instructions.
//
// The second pass reads the rows of the few instances the summary lists
// and passes over every other row. Telling those rows apart by the place
// they held in the last block fails once rows shift (a device missing from
// one block, one that appears later in the day), and each such failure
// costs a probe of the category's whole hash index. A KeyFilter of the
// listed keys turns away nearly every other row from a few bits in the
// first-level cache instead.
#ifndef VELM_CONVERT_CATALOGUE_KEY_FILTER_H_
#define VELM_CONVERT_CATALOGUE_KEY_FILTER_H_

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

namespace convert {

// The `n` (0 to 8) bytes at `p` as the low bytes of a word and zeros
// above them, the word a copy of those bytes into a zeroed word gives.
// Made from whole loads: after a copy of fewer than eight bytes, the load
// of the word cannot take them from the copy's stores and waits until
// they are written, which the second pass paid for every row.
inline std::uint64_t LoadKeyWord(const char* p, std::size_t n) {
  if constexpr (std::endian::native == std::endian::little) {
    if (n >= 4) {
      // Two loads of four bytes that overlap when n < 8: the bytes they
      // share are the same in both.
      std::uint32_t low = 0;
      std::uint32_t high = 0;
      std::memcpy(&low, p, 4);
      std::memcpy(&high, p + n - 4, 4);
      return low | (std::uint64_t{high} << (8 * (n - 4)));
    }
    if (n == 0) return 0;
    const auto byte = [p](std::size_t i) {
      return std::uint64_t{static_cast<unsigned char>(p[i])} << (8 * i);
    };
    return byte(0) | byte(n / 2) | byte(n - 1);
  }
  std::uint64_t word = 0;
  std::memcpy(&word, p, n);
  return word;
}

// A multiply-xorshift hash over the key, eight bytes at a time. The same
// key always gives the same hash, on every platform.
inline std::uint64_t HashKey(std::string_view key) {
  constexpr std::uint64_t kMultiplier = 0x9E3779B97F4A7C15ull;
  std::uint64_t hash = key.size() * kMultiplier;
  const char* p = key.data();
  std::size_t left = key.size();
  for (;;) {
    const std::size_t n = left < 8 ? left : 8;
    hash = (hash ^ LoadKeyWord(p, n)) * kMultiplier;
    hash ^= hash >> 29;
    if (left <= 8) break;
    p += 8;
    left -= 8;
  }
  return hash ^ (hash >> 32);
}

// A set of keys with no false "no": MayHold is true for every key added,
// and for a key never added it is false but for about one in a thousand
// (two bits of the key's hash, in a table of 64 bits per key expected).
// Built on one thread, then only read (any number of threads may read it).
class KeyFilter {
 public:
  // Holds no key: MayHold is false for every key.
  KeyFilter() = default;
  // Sized for about `expectedKeys` keys; more may be added, at a higher
  // share of false "maybe".
  explicit KeyFilter(std::size_t expectedKeys);

  void Add(std::string_view key);

  bool MayHold(std::string_view key) const {
    if (words_.empty()) return false;
    const std::uint64_t hash = HashKey(key);
    const std::uint64_t a = hash & bitMask_;
    const std::uint64_t b = (hash >> 32) & bitMask_;
    return (words_[a >> 6] >> (a & 63) & words_[b >> 6] >> (b & 63) & 1) != 0;
  }

 private:
  std::vector<std::uint64_t> words_;  // empty: no key
  std::uint64_t bitMask_ = 0;         // bits in words_, less one
};

}  // namespace convert

#endif  // VELM_CONVERT_CATALOGUE_KEY_FILTER_H_

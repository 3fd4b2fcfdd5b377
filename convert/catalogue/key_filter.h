// Hashing of instance keys, and a set of keys that answers "certainly not
// here" in a few instructions.
//
// The second pass reads the rows of the few instances the summary lists
// and passes over every other row. A KeyFilter of the listed keys turns
// away nearly every other row from a few bits in the first-level cache,
// before the row's instance is looked up in the category's hash index.
//
// Thread safety: KeyWord and HashKey are pure. A KeyFilter is filled by
// one thread; once filled, any number of threads may call MayHold at once
// while nothing adds to it.
#ifndef VELM_CONVERT_CATALOGUE_KEY_FILTER_H_
#define VELM_CONVERT_CATALOGUE_KEY_FILTER_H_

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace convert {

// The `n` (0 to 8) bytes at `p` as a word, the first byte lowest and
// zeros above the last: the same word for the same bytes on every
// platform. Put together in a register from loads that stay inside the
// bytes (two of four bytes, which overlap for four to seven: the bytes
// they share are the same in both). A copy of fewer than eight bytes into
// a word through memory would be read back before the copy's stores could
// be forwarded, a wait on every row.
inline std::uint64_t KeyWord(const char* p, std::size_t n) {
  const auto* const b = reinterpret_cast<const unsigned char*>(p);
  const auto four = [](const unsigned char* q) {
    return std::uint64_t{q[0]} | std::uint64_t{q[1]} << 8 |
           std::uint64_t{q[2]} << 16 | std::uint64_t{q[3]} << 24;
  };
  if (n >= 4) return four(b) | four(b + n - 4) << (8 * (n - 4));
  if (n == 0) return 0;
  return std::uint64_t{b[0]} | std::uint64_t{b[n / 2]} << (8 * (n / 2)) |
         std::uint64_t{b[n - 1]} << (8 * (n - 1));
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
    hash = (hash ^ KeyWord(p, n)) * kMultiplier;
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

// The generator's only source of variety: a seeded hash (splitmix64) and the
// instance keys made from it.
//
// Every value of a generated day comes from integer arithmetic on these
// hashes, never from floating point or from the standard library's random
// distributions, so the same options give the same bytes on every platform
// and with every standard library. The functions are inline: they run for
// every field of every row.
#ifndef VELM_TOOLS_GENERATOR_HASH_H_
#define VELM_TOOLS_GENERATOR_HASH_H_

#include <cstdint>

namespace ttp_generator {

// The splitmix64 finaliser of x: consecutive inputs give unrelated outputs.
inline std::uint64_t Mix(std::uint64_t x) {
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

// A hash of `key` and `salt` together: one independent stream per salt.
inline std::uint64_t Combine(std::uint64_t key, std::uint64_t salt) {
  return Mix(key ^ Mix(salt));
}

// A number in [0, bound) from `hash`; `bound` must be below 2^32. Uses the
// high half of the hash, which splitmix mixes best.
inline std::uint64_t Below(std::uint64_t hash, std::uint64_t bound) {
  return ((hash >> 32) * bound) >> 32;
}

// Salts that keep the hash streams of categories and metrics apart. The
// director categories take kSaltDirector + 16 * (their position), device
// filler metric k takes kSaltFiller + k. Changing a value changes every
// generated day.
enum Salt : std::uint64_t {
  kSaltDevice = 1,
  kSaltDisk,
  kSaltDirector,
  kSaltPort,
  kSaltPool,
  kSaltSystem,
  kSaltFiller = 1000,
};

// The key of instance `number` of the category salted `salt` in the day of
// `seed`: the root of every value the instance shows.
inline std::uint64_t InstanceKey(std::uint64_t seed, std::uint64_t salt,
                                 std::uint64_t number) {
  return Combine(Combine(seed, salt), number);
}

}  // namespace ttp_generator

#endif  // VELM_TOOLS_GENERATOR_HASH_H_

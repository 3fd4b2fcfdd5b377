// The powers of ten of 64-bit integers, shared by the reading of numbers
// (eight digits at a time) and their writing (the count of digits).
#ifndef VELM_CONVERT_POWERS_OF_TEN_H_
#define VELM_CONVERT_POWERS_OF_TEN_H_

#include <cstdint>

namespace convert {

// kPowersOf10[n] is 10^n, for n from 0 to 19 (every power that fits).
inline constexpr std::uint64_t kPowersOf10[20] = {
    1ull,
    10ull,
    100ull,
    1000ull,
    10000ull,
    100000ull,
    1000000ull,
    10000000ull,
    100000000ull,
    1000000000ull,
    10000000000ull,
    100000000000ull,
    1000000000000ull,
    10000000000000ull,
    100000000000000ull,
    1000000000000000ull,
    10000000000000000ull,
    100000000000000000ull,
    1000000000000000000ull,
    10000000000000000000ull};

}  // namespace convert

#endif  // VELM_CONVERT_POWERS_OF_TEN_H_

/*
 * Precomputes the day's load per sample, and its running sum, so that later lookups are plain
 * array reads.
 */
#include "tools/generator/values.h"

#include "tools/generator/time_layout.h"

namespace ttp_generator {
namespace {

constexpr std::uint32_t kHourWeights[24] = {3,  2,  2,  2,  2,  3,  5,  8,
                                            12, 14, 15, 16, 14, 15, 16, 15,
                                            13, 11, 9,  7,  6,  5,  4,  3};

}  // namespace

DayProfile::DayProfile(int intervalSeconds, std::int64_t samples) {
  weights_.resize(static_cast<std::size_t>(samples));
  cumulative_.resize(static_cast<std::size_t>(samples) + 1);
  for (std::int64_t s = 0; s < samples; ++s) {
    const std::int64_t t = (s * intervalSeconds) % kSecondsPerDay;
    const std::int64_t hour = t / 3600, into = t % 3600;
    // At 07:30 this is (8 * 1800 + 12 * 1800) / 3600 = 10; hour 23 blends back into hour 0.
    const std::uint32_t w = static_cast<std::uint32_t>(
        (kHourWeights[hour] * (3600 - into) + kHourWeights[(hour + 1) % 24] * into) /
        3600);
    weights_[s] = w;
    // Entry 0 stays 0, so entry s + 1 covers samples 0 to s.
    cumulative_[s + 1] = cumulative_[s] + w;
  }
}

}  // namespace ttp_generator

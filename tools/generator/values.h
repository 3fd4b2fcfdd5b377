// How generated values move through the day: the day's load profile, the
// counters that grow with it and the readings (gauges) that follow it.
//
// Counter::At and Gauge run for nearly every field and are inline.
#ifndef VELM_TOOLS_GENERATOR_VALUES_H_
#define VELM_TOOLS_GENERATOR_VALUES_H_

#include <algorithm>
#include <cstdint>
#include <vector>

#include "tools/generator/hash.h"

namespace ttp_generator {

// Cumulative load of the day by sample number: a counter's growth up to a
// sample is its peak rate times this sum, so rates follow the day's load.
// The load runs from the quiet night (weight kMinWeight) to the peak
// (kPeakWeight), per hour, interpolated linearly between hours.
class DayProfile {
 public:
  // Weights of samples 0 .. samples-1, `intervalSeconds` apart from
  // midnight (a time past the day wraps to its start).
  DayProfile(int intervalSeconds, std::int64_t samples);

  // Sum of the weights of the samples before `step`; step in [0, samples].
  std::uint64_t Cumulative(std::int64_t step) const { return cumulative_[step]; }
  // Weight of sample `step`, 2 to 16; step in
  // [0, samples).
  std::uint32_t Weight(std::int64_t step) const { return weights_[step]; }

 private:
  std::vector<std::uint32_t> weights_;
  std::vector<std::uint64_t> cumulative_;
};

inline constexpr std::uint32_t kMinWeight = 2;
inline constexpr std::uint32_t kPeakWeight = 16;

// A counter that never decreases and grows by about `perPeak` per sample at
// the day's peak. The jitter is at most the smallest growth of one sample
// (perPeak at the minimum weight), so the counter cannot go back while its
// rate still varies from sample to sample.
struct Counter {
  std::uint64_t key = 0;
  std::uint64_t perPeak = 0;
  std::uint64_t base = 0;  // reading at midnight: counted since a reset

  Counter() = default;
  Counter(std::uint64_t key_, std::uint64_t perPeak_)
      : key(key_), perPeak(perPeak_), base(perPeak_ * (60 + Below(Mix(key_), 1440))) {}

  // The reading at sample `step`.
  std::uint64_t At(const DayProfile& profile, std::int64_t step) const {
    if (perPeak == 0) return base;
    const std::uint64_t jitterMax = perPeak * kMinWeight / kPeakWeight;
    return base + perPeak * profile.Cumulative(step) / kPeakWeight +
           Below(Mix(key + static_cast<std::uint64_t>(step) * 0xD1B54A32D192ED03ull),
                 std::min<std::uint64_t>(jitterMax, 0xFFFFFFFEull) + 1);
  }
};

// A reading at sample `step` that moves around a level within [0, max] with
// the day's load; `key` makes its noise.
inline std::uint64_t Gauge(const DayProfile& profile, std::uint64_t key,
                           std::int64_t step, std::uint64_t max) {
  if (max == 0) return 0;
  const std::uint64_t level = max * profile.Weight(step) / kPeakWeight;
  const std::uint64_t noise =
      Below(Mix(key ^ static_cast<std::uint64_t>(step) * 0x9E3779B97F4A7C15ull),
            max / 4 + 1);
  return std::min(max, level + noise);
}

}  // namespace ttp_generator

#endif  // VELM_TOOLS_GENERATOR_VALUES_H_

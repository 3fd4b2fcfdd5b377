/*
 * Maps file indices and sample numbers to steps and seconds of the day, all built on StepsPerFile.
 */
#include "tools/generator/time_layout.h"

#include <algorithm>

namespace ttp_generator {

int StepsPerFile(const Options& options) {
  // With 4 timestamps file 2 starts at step 6; with 1 the floor keeps files from sharing a step.
  return std::max(options.timestamps - 1, 1);
}

std::int64_t SampleStep(const Options& options, int index, int t) {
  return static_cast<std::int64_t>(index) * StepsPerFile(options) + t;
}

std::int64_t SampleSeconds(const Options& options, int index, int t) {
  return SampleStep(options, index, t) * options.intervalSeconds;
}

std::int64_t FirstStep(const Options& options) {
  return SampleStep(options, options.indices.front(), 0);
}

std::int64_t LastStep(const Options& options) {
  return SampleStep(options, options.indices.back(), options.timestamps - 1);
}

}  // namespace ttp_generator

// Where the samples of each file lie in the day.
//
// A file holds T samples `interval` seconds apart. Its first sample only
// sets the reader's baseline, so file n starts where file n-1 ended: file
// n's first sample lies n * (T-1) * interval seconds after midnight
// (n * interval when T is 1), and it repeats the readings of file n-1's last
// sample. A run of consecutive indices thus covers its stretch of the day
// without gaps and without counting an interval twice; a missing index
// leaves a gap. Values are functions of the absolute sample number of the
// day (the step), so a file's content does not depend on which other files
// are generated (see devices.h for the two exceptions).
#ifndef VELM_TOOLS_GENERATOR_TIME_LAYOUT_H_
#define VELM_TOOLS_GENERATOR_TIME_LAYOUT_H_

#include <cstdint>

#include "tools/generator/options.h"

namespace ttp_generator {

inline constexpr int kSecondsPerDay = 86400;

// Samples between the first samples of files n and n+1: max(T-1, 1).
int StepsPerFile(const Options& options);

// Absolute sample number (0 at midnight) of sample `t` of file `index`.
std::int64_t SampleStep(const Options& options, int index, int t);

// Seconds after midnight of sample `t` of file `index`.
std::int64_t SampleSeconds(const Options& options, int index, int t);

// The step of the first sample of the first file, and of the last sample of
// the last file: the stretch of the day that the options generate.
std::int64_t FirstStep(const Options& options);
std::int64_t LastStep(const Options& options);

}  // namespace ttp_generator

#endif  // VELM_TOOLS_GENERATOR_TIME_LAYOUT_H_

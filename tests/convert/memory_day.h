// Days of TTP files held in memory, for tests that drive the whole
// conversion (ConvertDay) without files on disk: the source of the day's
// texts (memory_day_files.h), the texts of a generated day, and a request
// for it.
#ifndef VELM_TESTS_CONVERT_MEMORY_DAY_H_
#define VELM_TESTS_CONVERT_MEMORY_DAY_H_

#include <cstddef>

#include "convert/conversion.h"
#include "tests/convert/memory_day_files.h"
#include "tests/test_support.h"
#include "tools/generator/day_generator.h"
#include "tools/generator/options.h"

namespace convert {

// The texts of the generated day of `options`, one per file index.
inline DayTexts GenerateDay(const ttp_generator::Options& options) {
  const ttp_generator::DayGenerator generator(options);
  DayTexts files;
  for (std::size_t i = 0; i < options.indices.size(); ++i) {
    files.emplace_back(options.indices[i], generator.FileText(i));
  }
  return files;
}

// A request for the host and date of `options` that writes both files in
// `dir`: the interval file in dir/data (made here), the summary file as
// dir/perf.txt.
inline ConversionRequest RequestFor(const ttp_generator::Options& options,
                                    const testing_support::TempDir& dir) {
  testing_support::WriteFileBytes(dir.Join("data/.keep"), "");
  ConversionRequest request;
  request.host = options.host;
  request.date = options.date;
  request.dataDirectory = dir.Join("data");
  request.summaryPath = dir.Join("perf.txt");
  return request;
}

}  // namespace convert

#endif  // VELM_TESTS_CONVERT_MEMORY_DAY_H_

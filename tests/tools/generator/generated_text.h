// Helpers of the generator's tests: a generated day's files as text, and
// the splitting of that text into lines and fields.
#ifndef VELM_TESTS_TOOLS_GENERATOR_GENERATED_TEXT_H_
#define VELM_TESTS_TOOLS_GENERATOR_GENERATED_TEXT_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "tools/generator/day_generator.h"
#include "tools/generator/options.h"

namespace ttp_generator {

// The parts of `text` between the separators, empty ones included.
inline std::vector<std::string> Split(std::string_view text, char separator) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = text.find(separator, start);
    parts.emplace_back(text.substr(start, end - start));
    if (end == std::string_view::npos) return parts;
    start = end + 1;
  }
}

// Every file of the day of `o`, in index order.
inline std::vector<std::string> AllFiles(const Options& o) {
  const DayGenerator generator(o);
  std::vector<std::string> texts;
  for (std::size_t n = 0; n < o.indices.size(); ++n) texts.push_back(generator.FileText(n));
  return texts;
}

}  // namespace ttp_generator

#endif  // VELM_TESTS_TOOLS_GENERATOR_GENERATED_TEXT_H_

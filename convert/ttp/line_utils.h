// Small routines behind every line the engine reads: trimming, and
// passing over a section to its end.
#ifndef VELM_CONVERT_TTP_LINE_UTILS_H_
#define VELM_CONVERT_TTP_LINE_UTILS_H_

#include <cstddef>
#include <string_view>

#include "convert/ttp/line_reader.h"

namespace convert {

// Returns `line` without its leading spaces and tabs and without its
// trailing spaces, tabs, LFs and CRs. A line made only of those characters
// becomes empty; an LF or CR at the start of a line that holds other text
// stays, since only spaces and tabs count as leading blanks.
// Inline: it runs on every line the reading thread reads, where a call
// would pass the view and its result through memory (the Windows calling
// convention passes and returns a string_view so).
inline std::string_view TrimLine(std::string_view line) {
  std::size_t first = 0;
  while (first < line.size() && (line[first] == ' ' || line[first] == '\t')) {
    ++first;
  }
  std::size_t last = line.size();
  while (last > first) {
    const char c = line[last - 1];
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r') break;
    --last;
  }
  return line.substr(first, last - first);
}

// Reads lines from `file` up to and including the first one that contains
// "<END>" anywhere, or to the end of the file. Always consumes at least one
// line, so it is called right after the line that opens a section.
void SkipToEnd(LineReader& file);

}  // namespace convert

#endif  // VELM_CONVERT_TTP_LINE_UTILS_H_

/*
 * Trims lines as views, without copying, and reads past a section's remainder.
 */
#include "convert/ttp/line_utils.h"

namespace convert {

std::string_view TrimLine(std::string_view line) {
  std::size_t first = 0;
  while (first < line.size() && (line[first] == ' ' || line[first] == '\t')) {
    ++first;
  }
  std::size_t last = line.size();
  // Stopping at first keeps last - 1 from wrapping on an all-blank line.
  while (last > first) {
    const char c = line[last - 1];
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r') break;
    --last;
  }
  return line.substr(first, last - first);
}

void SkipToEnd(LineReader& file) {
  std::string_view line;
  while (file.ReadLine(&line)) {
    // A false flag skips the search, so a marker on that line would be missed.
    if (file.LastPieceMayHoldAngle() && line.find("<END>") != std::string_view::npos) {
      return;
    }
  }
}

}  // namespace convert

/*
 * Trims lines in place as views into the caller's text, skips the rest of a section line by line,
 * and hands out zeroed memory or ends the process.
 */
#include "convert/line_utils.h"

#include <cstdio>
#include <cstring>

namespace convert {

std::string_view TrimLine(std::string_view line) {
  std::size_t first = 0;
  while (first < line.size() && (line[first] == ' ' || line[first] == '\t')) {
    ++first;
  }
  std::size_t last = line.size();
  // Stopping at first keeps the length from going below zero on a blank line; for "  a b \r\n",
  // first is 2 and last drops from 8 to 5, giving "a b".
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
    // The search runs only when the reader's flag is true, so a false flag on a line holding the
    // tag would carry the skip past the section's end.
    if (file.LastPieceMayHoldAngle() && line.find("<END>") != std::string_view::npos) {
      return;
    }
  }
}

void* AllocZeroed(std::size_t size) {
  constexpr int kAttempts = 6;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    // calloc hands out zero-filled memory; a zero size still gets a block.
    if (void* block = std::calloc(size == 0 ? 1 : size, 1)) return block;
  }
  std::printf("Valloc ERROR allocating memory (%zu)\n", size);
  std::fflush(stdout);
  std::exit(0);
}

}  // namespace convert

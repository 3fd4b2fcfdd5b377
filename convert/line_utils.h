// Small routines behind every line the engine reads and every block of
// catalogue memory it takes.
#ifndef VELM_CONVERT_LINE_UTILS_H_
#define VELM_CONVERT_LINE_UTILS_H_

#include <cstddef>
#include <cstdlib>
#include <memory>
#include <string_view>

#include "convert/text_io.h"

namespace convert {

// Returns `line` without its leading spaces and tabs and without its
// trailing spaces, tabs, LFs and CRs. A line made only of those characters
// becomes empty; an LF or CR at the start of a line that holds other text
// stays, since only spaces and tabs count as leading blanks.
std::string_view TrimLine(std::string_view line);

// Reads lines from `file` up to and including the first one that contains
// "<END>" anywhere, or to the end of the file. Always consumes at least one
// line, so it is called right after the line that opens a section.
void SkipToEnd(LineReader& file);

// Returns `size` bytes, every byte 0. Tries up to six times; when memory
// cannot be had, prints "Valloc ERROR allocating memory (%d)\n" with the
// size on standard output and ends the process with exit status 0.
// Never returns null. Release the block with std::free.
void* AllocZeroed(std::size_t size);

struct FreeDeleter {
  void operator()(void* block) const { std::free(block); }
};

}  // namespace convert

#endif  // VELM_CONVERT_LINE_UTILS_H_

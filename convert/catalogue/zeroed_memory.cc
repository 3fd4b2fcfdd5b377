#include "convert/catalogue/zeroed_memory.h"

namespace convert {

void* AllocZeroed(std::size_t size) {
  constexpr int kAttempts = 6;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    // calloc hands out zero-filled memory; a zero size still gets a block.
    if (void* block = std::calloc(size == 0 ? 1 : size, 1)) return block;
  }
  // Not the end of the process here: the conversion unwinds, so that what
  // the output files were handed reaches the disk, and main reports it.
  throw MemoryExhausted(size);
}

}  // namespace convert

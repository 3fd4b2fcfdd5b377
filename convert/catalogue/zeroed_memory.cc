#include "convert/catalogue/zeroed_memory.h"

#include <cstdio>

namespace convert {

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

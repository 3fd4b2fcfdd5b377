// The memory of the catalogue's instance values: zero-filled blocks.
#ifndef VELM_CONVERT_CATALOGUE_ZEROED_MEMORY_H_
#define VELM_CONVERT_CATALOGUE_ZEROED_MEMORY_H_

#include <cstddef>
#include <cstdlib>

namespace convert {

// Returns `size` bytes, every byte 0. Tries up to six times; when memory
// cannot be had, prints "Valloc ERROR allocating memory (%d)\n" with the
// size on standard output and ends the process with exit status 0.
// Never returns null. Release the block with std::free.
void* AllocZeroed(std::size_t size);

struct FreeDeleter {
  void operator()(void* block) const { std::free(block); }
};

}  // namespace convert

#endif  // VELM_CONVERT_CATALOGUE_ZEROED_MEMORY_H_

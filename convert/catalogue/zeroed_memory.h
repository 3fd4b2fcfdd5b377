// The memory of the catalogue's instance values: zero-filled blocks, and the
// failure that ends a conversion when memory runs out.
#ifndef VELM_CONVERT_CATALOGUE_ZEROED_MEMORY_H_
#define VELM_CONVERT_CATALOGUE_ZEROED_MEMORY_H_

#include <cstddef>
#include <cstdlib>
#include <new>

namespace convert {

// Memory could not be had for a request whose size is known. Thrown inside
// the engine only: ProcessEMCttp catches it (and any other std::bad_alloc)
// and returns kMemoryExhausted with the size.
class MemoryExhausted : public std::bad_alloc {
 public:
  explicit MemoryExhausted(std::size_t size) : size_(size) {}
  const char* what() const noexcept override { return "memory exhausted"; }
  // Bytes of the request that failed.
  std::size_t size() const { return size_; }

 private:
  std::size_t size_;
};

// Returns `size` bytes, every byte 0. Tries up to six times; when memory
// cannot be had, throws MemoryExhausted with `size`. Never returns null.
// Release the block with std::free.
void* AllocZeroed(std::size_t size);

struct FreeDeleter {
  void operator()(void* block) const { std::free(block); }
};

}  // namespace convert

#endif  // VELM_CONVERT_CATALOGUE_ZEROED_MEMORY_H_

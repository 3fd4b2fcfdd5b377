// A hint to the processor to bring memory into the cache ahead of use.
#ifndef VELM_CONVERT_ROWS_PREFETCH_H_
#define VELM_CONVERT_ROWS_PREFETCH_H_

#include <cstddef>

namespace convert {

// Asks for the `bytes` bytes from `address` on, which are about to be read
// and written, to be fetched now. Only a hint: it changes no value, and it
// does nothing where the compiler offers no way to give it.
inline void PrefetchForWrite(const void* address, std::size_t bytes) {
#if defined(__GNUC__) || defined(__clang__)
  constexpr std::size_t kCacheLine = 64;
  const char* const start = static_cast<const char*>(address);
  for (std::size_t offset = 0; offset < bytes; offset += kCacheLine) {
    __builtin_prefetch(start + offset, 1);
  }
#else
  (void)address;
  (void)bytes;
#endif
}

}  // namespace convert

#endif  // VELM_CONVERT_ROWS_PREFETCH_H_

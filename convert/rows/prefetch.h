// A hint to the processor to bring memory into the cache ahead of use.
#ifndef VELM_CONVERT_ROWS_PREFETCH_H_
#define VELM_CONVERT_ROWS_PREFETCH_H_

#include <cstddef>

namespace convert {

// Asks for the cache line that holds `address`, which is about to be
// written, to be fetched now and owned by this processor. Where another
// processor last held the line (memory a pool thread read or wrote), a
// store to it waits for the other copy to be given up, and a run of such
// stores fills the processor's store queue and stalls everything after
// them; fetched ahead for writing, the line is ours before the store
// comes. Only a hint: it changes no value. On x86-64 it is the
// PREFETCHW instruction, which processors without it execute as a no-op
// (compilers emit it only when told the processor has it, hence the
// assembly); elsewhere the compiler's own write hint, or nothing.
inline void PrefetchLineForWrite(const void* address) {
#if (defined(__GNUC__) || defined(__clang__)) && defined(__x86_64__)
  asm volatile("prefetchw %0" : : "m"(*static_cast<const char*>(address)));
#elif defined(__GNUC__) || defined(__clang__)
  __builtin_prefetch(address, 1);
#else
  (void)address;
#endif
}

// Asks for the `bytes` bytes from `address` on, which are about to be read
// and written, to be fetched now. Only a hint: it changes no value, and it
// does nothing where the compiler offers no way to give it.
inline void PrefetchForWrite(const void* address, std::size_t bytes) {
  constexpr std::size_t kCacheLine = 64;
  const char* const start = static_cast<const char*>(address);
  for (std::size_t offset = 0; offset < bytes; offset += kCacheLine) {
    PrefetchLineForWrite(start + offset);
  }
}

}  // namespace convert

#endif  // VELM_CONVERT_ROWS_PREFETCH_H_

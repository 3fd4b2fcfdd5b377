// The searches for byte values that the line reader makes for every line
// end, and for NUL, '<' and 0x1A in every block: the program's own,
// sixteen bytes at a time, so that their speed does not depend on the C
// runtime's memchr (the Windows runtime's older one looks at one byte at a
// time, several times slower than a block of the file takes to arrive).
#ifndef VELM_CONVERT_TTP_BYTE_SEARCH_H_
#define VELM_CONVERT_TTP_BYTE_SEARCH_H_

#include <bit>
#include <cstddef>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64) || defined(_M_AMD64)
#include <emmintrin.h>
#define VELM_BYTE_SEARCH_SSE2 1
#endif

namespace convert {

// The first byte in [begin, end) equal to any of `wanted`'s bytes, or null
// when there is none. Reads only bytes inside the range.
template <std::size_t N>
inline const char* FindAnyByte(const char* begin, const char* end,
                               const char (&wanted)[N]) {
  static_assert(N >= 1 && N <= 4, "a search for one to four byte values");
  const auto isWanted = [&](char c) {
    for (const char w : wanted) {
      if (c == w) return true;
    }
    return false;
  };
#if defined(VELM_BYTE_SEARCH_SSE2)
  // SSE2 is part of every x86-64 processor. Sixteen bytes per step with
  // unaligned loads that stay inside the range. The tail of fewer than
  // sixteen bytes is the end of one more load that overlaps the bytes
  // already looked at, whose matches are shifted out; a range shorter than
  // sixteen bytes is looked at byte by byte.
  __m128i values[N];
  for (std::size_t k = 0; k < N; ++k) values[k] = _mm_set1_epi8(wanted[k]);
  const auto equal = [&](__m128i chunk) {
    __m128i any = _mm_cmpeq_epi8(chunk, values[0]);
    for (std::size_t k = 1; k < N; ++k) {
      any = _mm_or_si128(any, _mm_cmpeq_epi8(chunk, values[k]));
    }
    return any;
  };
  const auto matches = [&](const char* at) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    return static_cast<unsigned>(_mm_movemask_epi8(equal(chunk)));
  };
  const char* p = begin;
  if (end - p < 16) {
    for (; p < end; ++p) {
      if (isWanted(*p)) return p;
    }
    return nullptr;
  }
  // Long ranges (the searches over a whole block) four loads at a time,
  // with one test for all four.
  for (; end - p >= 64; p += 64) {
    const __m128i* const at = reinterpret_cast<const __m128i*>(p);
    const __m128i any =
        _mm_or_si128(_mm_or_si128(equal(_mm_loadu_si128(at)),
                                  equal(_mm_loadu_si128(at + 1))),
                     _mm_or_si128(equal(_mm_loadu_si128(at + 2)),
                                  equal(_mm_loadu_si128(at + 3))));
    if (_mm_movemask_epi8(any) != 0) break;
  }
  for (; end - p >= 16; p += 16) {
    const unsigned mask = matches(p);
    if (mask != 0) return p + std::countr_zero(mask);
  }
  if (p == end) return nullptr;
  const char* const last = end - 16;
  const unsigned mask = matches(last) >> (p - last);
  return mask != 0 ? p + std::countr_zero(mask) : nullptr;
#else
  if constexpr (N == 1) {
    return static_cast<const char*>(
        std::memchr(begin, static_cast<unsigned char>(wanted[0]),
                    static_cast<std::size_t>(end - begin)));
  } else {
    for (const char* p = begin; p < end; ++p) {
      if (isWanted(*p)) return p;
    }
    return nullptr;
  }
#endif
}

// The first byte equal to `byte` in [begin, end), or null when there is
// none. Reads only bytes inside the range.
inline const char* FindByte(const char* begin, const char* end, char byte) {
  const char wanted[1] = {byte};
  return FindAnyByte(begin, end, wanted);
}

inline char* FindByte(char* begin, char* end, char byte) {
  return const_cast<char*>(
      FindByte(static_cast<const char*>(begin), static_cast<const char*>(end), byte));
}

}  // namespace convert

#endif  // VELM_CONVERT_TTP_BYTE_SEARCH_H_

// The search for one byte value that the line reader makes for every line
// end, NUL and '<': the program's own, sixteen bytes at a time, so that its
// speed does not depend on the C runtime's memchr (the Windows runtime's
// older one looks at one byte at a time, several times slower than a
// block of the file takes to arrive).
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

// The first byte equal to `byte` in [begin, end), or null when there is
// none. Reads only bytes inside the range.
inline const char* FindByte(const char* begin, const char* end, char byte) {
#if defined(VELM_BYTE_SEARCH_SSE2)
  // SSE2 is part of every x86-64 processor. Sixteen bytes per step with
  // unaligned loads that stay inside the range. The tail of fewer than
  // sixteen bytes is the end of one more load that overlaps the bytes
  // already looked at, whose matches are shifted out; a range shorter than
  // sixteen bytes is looked at byte by byte.
  const __m128i wanted = _mm_set1_epi8(byte);
  const auto matches = [&](const char* at) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, wanted)));
  };
  const char* p = begin;
  if (end - p < 16) {
    for (; p < end; ++p) {
      if (*p == byte) return p;
    }
    return nullptr;
  }
  // Long ranges (the NUL and '<' searches over a whole block) four loads
  // at a time, with one test for all four.
  for (; end - p >= 64; p += 64) {
    const __m128i* const at = reinterpret_cast<const __m128i*>(p);
    const __m128i any = _mm_or_si128(
        _mm_or_si128(_mm_cmpeq_epi8(_mm_loadu_si128(at), wanted),
                     _mm_cmpeq_epi8(_mm_loadu_si128(at + 1), wanted)),
        _mm_or_si128(_mm_cmpeq_epi8(_mm_loadu_si128(at + 2), wanted),
                     _mm_cmpeq_epi8(_mm_loadu_si128(at + 3), wanted)));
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
  return static_cast<const char*>(
      std::memchr(begin, static_cast<unsigned char>(byte),
                  static_cast<std::size_t>(end - begin)));
#endif
}

inline char* FindByte(char* begin, char* end, char byte) {
  return const_cast<char*>(
      FindByte(static_cast<const char*>(begin), static_cast<const char*>(end), byte));
}

}  // namespace convert

#endif  // VELM_CONVERT_TTP_BYTE_SEARCH_H_

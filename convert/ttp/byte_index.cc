#include "convert/ttp/byte_index.h"

#include <bit>

#if defined(__SSE2__) || defined(_M_X64) || defined(_M_AMD64)
#include <emmintrin.h>
#define VELM_BYTE_INDEX_SSE2 1
#endif

namespace convert {
namespace {

constexpr char kEndOfFileByte = 0x1A;
// Bytes looked at in one step of the pass.
constexpr std::size_t kStep = 64;

}  // namespace

ByteIndex::ByteIndex() { Clear(); }

void ByteIndex::Clear() {
  if (lfs.empty()) lfs.resize(1);
  lfs[0] = kNoMore;
  lfCount = 0;
  angles.assign(1, kNoMore);
  nuls.assign(1, kNoMore);
}

std::size_t IndexBytes(const char* base, std::size_t from, std::size_t limit,
                       ByteIndex* index) {
  std::vector<std::uint32_t>& lfs = index->lfs;
  std::size_t& lfCount = index->lfCount;
  index->angles.clear();
  index->nuls.clear();
  lfCount = 0;
  // Notes the byte at `at`; false for a 0x1A, which ends the bytes there.
  // Expects room for one more LF.
  const auto indexByte = [&](std::size_t at) {
    switch (base[at]) {
      case '\n':
        lfs[lfCount++] = static_cast<std::uint32_t>(at);
        break;
      case '<':
        index->angles.push_back(static_cast<std::uint32_t>(at));
        break;
      case '\0':
        index->nuls.push_back(static_cast<std::uint32_t>(at));
        break;
      case kEndOfFileByte:
        return false;
      default:
        break;
    }
    return true;
  };
  // Ends each list; returns `stop`, where the bytes end.
  const auto closeAt = [&](std::size_t stop) {
    lfs[lfCount] = ByteIndex::kNoMore;
    index->angles.push_back(ByteIndex::kNoMore);
    index->nuls.push_back(ByteIndex::kNoMore);
    return stop;
  };
  std::size_t at = from;
#if defined(VELM_BYTE_INDEX_SSE2)
  // Sixty-four bytes per step (SSE2 is part of every x86-64 processor).
  // A step without NUL, '<' or 0x1A, nearly every one, takes its LFs from
  // one mask, with no branch on how many there are: the four places a
  // step of data rows may hold are written whatever their number. A step
  // with one of the others goes byte by byte.
  const __m128i lf = _mm_set1_epi8('\n');
  const __m128i angle = _mm_set1_epi8('<');
  const __m128i endOfFile = _mm_set1_epi8(kEndOfFileByte);
  const __m128i zero = _mm_setzero_si128();
  const auto others = [&](__m128i v) {
    return _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, zero), _mm_cmpeq_epi8(v, angle)),
                        _mm_cmpeq_epi8(v, endOfFile));
  };
  const auto lfMask = [&](__m128i v) {
    return static_cast<std::uint64_t>(
        static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, lf))));
  };
  for (; limit - at >= kStep; at += kStep) {
    // Room for every LF of the step and the closing entry.
    if (lfs.size() - lfCount < kStep + 1) lfs.resize(2 * lfs.size() + 2 * kStep);
    const __m128i* const p = reinterpret_cast<const __m128i*>(base + at);
    const __m128i v0 = _mm_loadu_si128(p);
    const __m128i v1 = _mm_loadu_si128(p + 1);
    const __m128i v2 = _mm_loadu_si128(p + 2);
    const __m128i v3 = _mm_loadu_si128(p + 3);
    const __m128i any =
        _mm_or_si128(_mm_or_si128(others(v0), others(v1)), _mm_or_si128(others(v2), others(v3)));
    if (_mm_movemask_epi8(any) != 0) {
      for (std::size_t k = at; k < at + kStep; ++k) {
        if (!indexByte(k)) return closeAt(k);
      }
      continue;
    }
    std::uint64_t mask = lfMask(v0) | lfMask(v1) << 16 | lfMask(v2) << 32 | lfMask(v3) << 48;
    std::uint32_t* const out = lfs.data() + lfCount;
    const std::uint32_t offset = static_cast<std::uint32_t>(at);
    // Counted as they are taken: a popcount instruction is not part of
    // every x86-64 processor, and the library's is a call.
    std::size_t count = 0;
    for (int k = 0; k < 4; ++k) {
      out[k] = offset + static_cast<std::uint32_t>(std::countr_zero(mask));
      count += mask != 0 ? 1 : 0;
      mask &= mask - 1;
    }
    for (; mask != 0; mask &= mask - 1) {
      out[count++] = offset + static_cast<std::uint32_t>(std::countr_zero(mask));
    }
    lfCount += count;
  }
#endif
  if (lfs.size() - lfCount < limit - at + 1) lfs.resize(lfCount + (limit - at) + 1);
  for (; at < limit; ++at) {
    if (!indexByte(at)) return closeAt(at);
  }
  return closeAt(limit);
}

}  // namespace convert

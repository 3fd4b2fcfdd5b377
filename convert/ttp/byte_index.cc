#include "convert/ttp/byte_index.h"

#include <algorithm>
#include <bit>

#if defined(__SSE2__) || defined(_M_X64) || defined(_M_AMD64)
#include <emmintrin.h>
#define VELM_BYTE_INDEX_SSE2 1
// With GCC and Clang the pass also has an AVX2 form, taken when the
// processor has AVX2, BMI1 and POPCNT (checked at run time: the program is
// built for every x86-64 processor).
#if defined(__GNUC__) || defined(__clang__)
#include <immintrin.h>
#define VELM_BYTE_INDEX_AVX2 1
#endif
#endif

#if defined(__GNUC__) || defined(__clang__)
#define VELM_ALWAYS_INLINE inline __attribute__((always_inline))
#else
#define VELM_ALWAYS_INLINE inline
#endif

namespace convert {
namespace {

// Bytes looked at in one step of the pass.
constexpr std::size_t kStep = 64;
// Places of LFs written for every step, whether it holds that many or not.
constexpr std::size_t kLineEndsWritten = 2;

// Writes the places of the LFs of the step at `offset` (bit k of `mask` for
// byte offset + k) at `out`; `count` is the number of bits set. The places
// a step of data rows may hold (rows are longer than 32 bytes) are written
// whatever their number: no branch on it, which would be taken one way or
// the other as unpredictably as lines end. Returns the end of the places.
inline std::uint32_t* PutLineEnds(std::uint32_t* out, std::uint32_t offset,
                                  std::uint64_t mask, std::size_t count) {
  // The top bit, or-ed in, makes no place of an LF that a set bit below
  // it gives, and keeps an empty mask from being a case of its own.
  constexpr std::uint64_t kTop = std::uint64_t{1} << 63;
  for (std::size_t k = 0; k < kLineEndsWritten; ++k) {
    out[k] = offset + static_cast<std::uint32_t>(std::countr_zero(mask | kTop));
    mask &= mask - 1;
  }
  for (std::size_t k = kLineEndsWritten; k < count; ++k) {
    out[k] = offset + static_cast<std::uint32_t>(std::countr_zero(mask));
    mask &= mask - 1;
  }
  return out + count;
}

// The number of bits set in `mask` without a popcount instruction (not
// part of every x86-64 processor; the library's is a call): one test per
// bit for those a step of data rows may hold, a loop for the rest.
inline std::size_t CountLineEnds(std::uint64_t mask) {
  std::size_t count = 0;
  for (std::size_t k = 0; k < kLineEndsWritten; ++k) {
    count += mask != 0 ? 1 : 0;
    mask &= mask - 1;
  }
  for (; mask != 0; mask &= mask - 1) ++count;
  return count;
}

// The pass over one range of a block, whichever instructions its steps use.
class Indexer {
 public:
  Indexer(const char* base, ByteIndex* index) : base_(base), index_(*index) {
    index_.angles.clear();
    index_.nuls.clear();
    index_.lfCount = 0;
  }

  // Where the next LF's place goes.
  std::uint32_t* Out() { return index_.lfs.data() + index_.lfCount; }
  // The LFs' places end at `out` (from Out, moved on).
  void SetOut(const std::uint32_t* out) {
    index_.lfCount = static_cast<std::size_t>(out - index_.lfs.data());
  }

  // The number of whole steps (at least one) whose LFs, however many, and
  // the closing entry have room after Out(); the room is made when short.
  std::size_t StepsWithRoom() {
    if ((index_.lfs.size() - index_.lfCount - 1) / kStep == 0) {
      index_.lfs.resize(2 * index_.lfs.size() + 2 * kStep);
    }
    return (index_.lfs.size() - index_.lfCount - 1) / kStep;
  }

  // Room for `count` more LFs and the closing entry.
  void MakeRoom(std::size_t count) {
    if (index_.lfs.size() - index_.lfCount < count + 1) {
      index_.lfs.resize(index_.lfCount + count + 1);
    }
  }

  // Notes the byte at `at` (room made for it); false for a 0x1A, which
  // ends the bytes there.
  bool Byte(std::size_t at) {
    switch (base_[at]) {
      case '\n':
        index_.lfs[index_.lfCount++] = static_cast<std::uint32_t>(at);
        break;
      case '<':
        index_.angles.push_back(static_cast<std::uint32_t>(at));
        break;
      case '\0':
        index_.nuls.push_back(static_cast<std::uint32_t>(at));
        break;
      case kEndOfFileByte:
        return false;
      default:
        break;
    }
    return true;
  }

  // Notes the step at `at` from the masks of its LFs, '<'s, NULs and
  // 0x1As (bit k for the byte at + k; room made for its LFs): a step of
  // tags or of a binary file has several of them, and the masks spare it a
  // test per byte. Only the bytes before a 0x1A count; false when there is
  // one, whose place is then *stop.
  bool Masks(std::size_t at, std::uint64_t lfs, std::uint64_t angles,
             std::uint64_t nuls, std::uint64_t ends, std::size_t* stop) {
    if (ends != 0) {
      const std::uint64_t before = (std::uint64_t{1} << std::countr_zero(ends)) - 1;
      lfs &= before;
      angles &= before;
      nuls &= before;
    }
    const auto place = [at](std::uint64_t mask) {
      return static_cast<std::uint32_t>(at + static_cast<std::size_t>(std::countr_zero(mask)));
    };
    for (; lfs != 0; lfs &= lfs - 1) index_.lfs[index_.lfCount++] = place(lfs);
    for (; angles != 0; angles &= angles - 1) index_.angles.push_back(place(angles));
    for (; nuls != 0; nuls &= nuls - 1) index_.nuls.push_back(place(nuls));
    if (ends == 0) return true;
    *stop = place(ends);
    return false;
  }

  // Ends each list; returns `stop`, where the bytes end.
  std::size_t Close(std::size_t stop) {
    index_.lfs[index_.lfCount] = ByteIndex::kNoMore;
    index_.angles.push_back(ByteIndex::kNoMore);
    index_.nuls.push_back(ByteIndex::kNoMore);
    return stop;
  }

 private:
  const char* const base_;
  ByteIndex& index_;
};

// The whole steps of [*at, limit), in runs that have room for every LF
// they may hold, so that no step checks for room; `step` indexes one step
// from its bytes and returns where its LFs' places end, or null when it
// met a 0x1A. Moves *at past the steps; false at a 0x1A.
//
// Always inlined: in the AVX2 form `step` can only be inlined into a caller
// built for AVX2 too, and a call per step costs more than the step.
template <typename IndexStep>
VELM_ALWAYS_INLINE bool IndexRuns(std::size_t* at, std::size_t limit, Indexer& indexer,
                                  IndexStep&& step) {
  std::size_t place = *at;  // a local, which the stores of places cannot reach
  while (limit - place >= kStep) {
    const std::size_t steps = std::min((limit - place) / kStep, indexer.StepsWithRoom());
    const std::size_t runEnd = place + steps * kStep;
    std::uint32_t* out = indexer.Out();
    for (; place < runEnd; place += kStep) {
      out = step(place, out);
      if (out == nullptr) return false;
    }
    indexer.SetOut(out);
  }
  *at = place;
  return true;
}

#if defined(VELM_BYTE_INDEX_SSE2)
// The whole steps of [*at, limit), sixteen bytes per instruction (SSE2 is
// part of every x86-64 processor). A step without NUL, '<' or 0x1A, nearly
// every one, takes its LFs from one mask; a step with one of them goes
// byte by byte. Moves *at past the steps; false at a 0x1A (*stop).
bool IndexStepsSse2(const char* base, std::size_t* at, std::size_t limit,
                    Indexer& indexer, std::size_t* stop) {
  const __m128i lf = _mm_set1_epi8('\n');
  const __m128i angle = _mm_set1_epi8('<');
  const __m128i endOfFile = _mm_set1_epi8(kEndOfFileByte);
  const __m128i zero = _mm_setzero_si128();
  const auto others = [&](__m128i v) {
    return _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, zero), _mm_cmpeq_epi8(v, angle)),
                        _mm_cmpeq_epi8(v, endOfFile));
  };
  const auto maskOf = [](__m128i v, __m128i byte) {
    return static_cast<std::uint64_t>(
        static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, byte))));
  };
  return IndexRuns(at, limit, indexer, [&](std::size_t place, std::uint32_t* out) {
    const __m128i* const p = reinterpret_cast<const __m128i*>(base + place);
    const __m128i v0 = _mm_loadu_si128(p);
    const __m128i v1 = _mm_loadu_si128(p + 1);
    const __m128i v2 = _mm_loadu_si128(p + 2);
    const __m128i v3 = _mm_loadu_si128(p + 3);
    const auto stepMask = [&](__m128i byte) {
      return maskOf(v0, byte) | maskOf(v1, byte) << 16 | maskOf(v2, byte) << 32 |
             maskOf(v3, byte) << 48;
    };
    const __m128i any =
        _mm_or_si128(_mm_or_si128(others(v0), others(v1)), _mm_or_si128(others(v2), others(v3)));
    if (_mm_movemask_epi8(any) != 0) {
      indexer.SetOut(out);
      if (!indexer.Masks(place, stepMask(lf), stepMask(angle), stepMask(zero),
                         stepMask(endOfFile), stop)) {
        return static_cast<std::uint32_t*>(nullptr);
      }
      return indexer.Out();
    }
    const std::uint64_t mask = stepMask(lf);
    return PutLineEnds(out, static_cast<std::uint32_t>(place), mask, CountLineEnds(mask));
  });
}
#endif

#if defined(VELM_BYTE_INDEX_AVX2)
// IndexStepsSse2 with thirty-two bytes per instruction and the processor's
// own popcount.
__attribute__((target("avx2,bmi,popcnt"))) bool IndexStepsAvx2(
    const char* base, std::size_t* at, std::size_t limit, Indexer& indexer,
    std::size_t* stop) {
  const __m256i lf = _mm256_set1_epi8('\n');
  const __m256i angle = _mm256_set1_epi8('<');
  const __m256i endOfFile = _mm256_set1_epi8(kEndOfFileByte);
  const __m256i zero = _mm256_setzero_si256();
  const auto others = [&](__m256i v) __attribute__((target("avx2"))) {
    return _mm256_or_si256(
        _mm256_or_si256(_mm256_cmpeq_epi8(v, zero), _mm256_cmpeq_epi8(v, angle)),
        _mm256_cmpeq_epi8(v, endOfFile));
  };
  const auto maskOf = [](__m256i v, __m256i byte) __attribute__((target("avx2"))) {
    return static_cast<std::uint64_t>(
        static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v, byte))));
  };
  return IndexRuns(
      at, limit, indexer,
      [&](std::size_t place, std::uint32_t* out) __attribute__((target("avx2,bmi,popcnt"))) {
        const __m256i* const p = reinterpret_cast<const __m256i*>(base + place);
        const __m256i v0 = _mm256_loadu_si256(p);
        const __m256i v1 = _mm256_loadu_si256(p + 1);
        const auto stepMask = [&](__m256i byte) __attribute__((target("avx2"))) {
          return maskOf(v0, byte) | maskOf(v1, byte) << 32;
        };
        const __m256i any = _mm256_or_si256(others(v0), others(v1));
        if (!_mm256_testz_si256(any, any)) {
          indexer.SetOut(out);
          if (!indexer.Masks(place, stepMask(lf), stepMask(angle), stepMask(zero),
                             stepMask(endOfFile), stop)) {
            return static_cast<std::uint32_t*>(nullptr);
          }
          return indexer.Out();
        }
        const std::uint64_t mask = stepMask(lf);
        return PutLineEnds(out, static_cast<std::uint32_t>(place), mask,
                           static_cast<std::size_t>(std::popcount(mask)));
      });
}

bool HasAvx2() {
  return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") &&
         __builtin_cpu_supports("popcnt");
}
#endif

}  // namespace

ByteIndex::ByteIndex() { Clear(); }

void ByteIndex::Clear() {
  if (lfs.empty()) lfs.resize(1);
  lfs[0] = kNoMore;
  lfCount = 0;
  angles.assign(1, kNoMore);
  nuls.assign(1, kNoMore);
}

bool IndexStepsAvailable(IndexSteps steps) {
  switch (steps) {
    case IndexSteps::kBest:
    case IndexSteps::kBytes:
      return true;
    case IndexSteps::kSse2:
#if defined(VELM_BYTE_INDEX_SSE2)
      return true;
#else
      return false;
#endif
    case IndexSteps::kAvx2:
#if defined(VELM_BYTE_INDEX_AVX2)
      return HasAvx2();
#else
      return false;
#endif
  }
  return false;
}

std::size_t IndexBytes(const char* base, std::size_t from, std::size_t limit,
                       ByteIndex* index, IndexSteps steps) {
  Indexer indexer(base, index);
  std::size_t at = from;
  std::size_t stop = limit;
  bool whole = true;  // no 0x1A met in the steps
#if defined(VELM_BYTE_INDEX_AVX2)
  if (steps == IndexSteps::kBest && HasAvx2()) steps = IndexSteps::kAvx2;
  if (steps == IndexSteps::kAvx2) {
    whole = IndexStepsAvx2(base, &at, limit, indexer, &stop);
  }
#endif
#if defined(VELM_BYTE_INDEX_SSE2)
  if (steps == IndexSteps::kBest || steps == IndexSteps::kSse2) {
    whole = IndexStepsSse2(base, &at, limit, indexer, &stop);
  }
#endif
  if (!whole) return indexer.Close(stop);
  // What the steps left (fewer than a step's bytes), or every byte when no
  // form of the steps is at hand.
  indexer.MakeRoom(limit - at);
  for (; at < limit; ++at) {
    if (!indexer.Byte(at)) return indexer.Close(at);
  }
  return indexer.Close(limit);
}

}  // namespace convert

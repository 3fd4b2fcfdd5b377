// Where the bytes the line reader acts on lie in a block of a file: the
// LFs that end lines, the '<' that starts every tag, the NULs that cut a
// line short and the 0x1A that ends the file's text.
//
// One pass over a block notes them all, so that the line reader hands out
// each line without a search of its own: the lines of a large file would
// otherwise cost a search each (with its setup and a mispredicted exit),
// and the block one pass for the NULs and 0x1A and another for the '<'s.
// The pass is the program's own, sixteen or thirty-two bytes per
// instruction on x86-64, so that its speed does not depend on the C runtime
// (the Windows runtime's older memchr looks at one byte at a time).
#ifndef VELM_CONVERT_TTP_BYTE_INDEX_H_
#define VELM_CONVERT_TTP_BYTE_INDEX_H_

#include <cstddef>
#include <cstdint>
#include <vector>

namespace convert {

// The byte that ends a text-mode file's text (Ctrl-Z): nothing after it is
// read.
inline constexpr char kEndOfFileByte = 0x1A;

struct ByteIndex {
  // Ends each list: above every place in a block.
  static constexpr std::uint32_t kNoMore = 0xFFFFFFFFu;

  // The places of the LFs, in order: the first lfCount entries, then
  // kNoMore. The vector only grows (to what the largest block needed), so
  // that entries past lfCount + 1 mean nothing.
  std::vector<std::uint32_t> lfs;
  std::size_t lfCount = 0;
  // The places of the '<'s and of the NULs, in order, each ended by kNoMore.
  std::vector<std::uint32_t> angles;
  std::vector<std::uint32_t> nuls;

  // An index of no bytes: each list holds only its end.
  ByteIndex();
  void Clear();
};

// The instructions the pass takes sixty-four bytes at a time with: kBest
// is the fastest form the build and the processor have (AVX2 where the
// processor has it, else SSE2 on x86-64, else byte by byte); the others
// are there so that the tests can check each form.
enum class IndexSteps { kBest, kSse2, kAvx2, kBytes };

// Whether IndexBytes can take `steps` in this build on this processor.
bool IndexStepsAvailable(IndexSteps steps);

// Indexes the bytes of `base` in [from, limit) (less than 2^32) into
// *index, which is cleared first: every LF, '<' and NUL up to the first
// 0x1A. Returns the place of that 0x1A, or `limit` when there is none.
// `steps` must be available (IndexStepsAvailable); every form gives the
// same index.
std::size_t IndexBytes(const char* base, std::size_t from, std::size_t limit,
                       ByteIndex* index, IndexSteps steps = IndexSteps::kBest);

}  // namespace convert

#endif  // VELM_CONVERT_TTP_BYTE_INDEX_H_

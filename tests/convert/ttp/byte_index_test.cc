#include "convert/ttp/byte_index.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace convert {
namespace {

// The index worked out byte by byte.
struct Expected {
  std::vector<std::uint32_t> lfs, angles, nuls;
  std::size_t stop = 0;
};

Expected IndexOneByOne(const std::string& bytes, std::size_t from, std::size_t limit) {
  Expected expected;
  expected.stop = limit;
  for (std::size_t at = from; at < limit; ++at) {
    const char c = bytes[at];
    if (c == 0x1A) {
      expected.stop = at;
      break;
    }
    if (c == '\n') expected.lfs.push_back(static_cast<std::uint32_t>(at));
    if (c == '<') expected.angles.push_back(static_cast<std::uint32_t>(at));
    if (c == '\0') expected.nuls.push_back(static_cast<std::uint32_t>(at));
  }
  expected.lfs.push_back(ByteIndex::kNoMore);
  expected.angles.push_back(ByteIndex::kNoMore);
  expected.nuls.push_back(ByteIndex::kNoMore);
  return expected;
}

void ExpectIndexWith(const std::string& bytes, std::size_t from, std::size_t limit,
                     ByteIndex& index, IndexSteps steps, const Expected& expected) {
  ASSERT_EQ(IndexBytes(bytes.data(), from, limit, &index, steps), expected.stop)
      << "from " << from << " limit " << limit;
  ASSERT_EQ(index.lfCount + 1, expected.lfs.size()) << "from " << from << " limit " << limit;
  const std::vector<std::uint32_t> lfs(index.lfs.begin(),
                                       index.lfs.begin() + static_cast<long>(index.lfCount) + 1);
  ASSERT_EQ(lfs, expected.lfs) << "from " << from << " limit " << limit;
  ASSERT_EQ(index.angles, expected.angles) << "from " << from << " limit " << limit;
  ASSERT_EQ(index.nuls, expected.nuls) << "from " << from << " limit " << limit;
}

// Every form of the pass this build and processor have.
std::vector<IndexSteps> AvailableSteps() {
  std::vector<IndexSteps> forms;
  for (const IndexSteps steps :
       {IndexSteps::kBest, IndexSteps::kSse2, IndexSteps::kAvx2, IndexSteps::kBytes}) {
    if (IndexStepsAvailable(steps)) forms.push_back(steps);
  }
  return forms;
}

void ExpectIndex(const std::string& bytes, std::size_t from, std::size_t limit,
                 ByteIndex& index) {
  const Expected expected = IndexOneByOne(bytes, from, limit);
  for (const IndexSteps steps : AvailableSteps()) {
    SCOPED_TRACE(static_cast<int>(steps));
    ASSERT_NO_FATAL_FAILURE(ExpectIndexWith(bytes, from, limit, index, steps, expected));
  }
}

// Random bytes with LFs of every density and, now and then, a '<', NUL or
// 0x1A, in ranges of every start and of lengths around the pass's 64-byte
// steps, inside a buffer whose bytes outside the range are all LFs or '<':
// nothing outside the range is indexed, and one index reused for every
// range forgets what it held.
TEST(ByteIndexTest, MatchesByteByByteIndexing) {
  std::mt19937 random(11);
  ByteIndex index;
  for (int round = 0; round < 60; ++round) {
    const unsigned lfShare = 10 + static_cast<unsigned>(round) * 15;  // of 1000
    std::string bytes(420, '\n');
    for (char& byte : bytes) {
      const unsigned r = random() % 1000;
      byte = r < 3                     ? '<'
             : r < 5                   ? '\0'
             : r < 6 && round % 3 == 0 ? '\x1A'
             : r < 6 + lfShare         ? '\n'
                                       : "0123456789,\rab"[r % 14];
    }
    for (std::size_t from = 0; from < 20; ++from) {
      for (std::size_t length : {0u, 1u, 15u, 63u, 64u, 65u, 127u, 128u, 200u, 399u}) {
        std::string framed = bytes;
        for (std::size_t i = 0; i < from; ++i) framed[i] = '<';
        for (std::size_t i = from + length; i < framed.size(); ++i) framed[i] = '\n';
        ASSERT_NO_FATAL_FAILURE(ExpectIndex(framed, from, from + length, index));
      }
    }
  }
}

// Steps of nothing but LFs (more than the four a step writes whatever
// their number), of none, and an index that must grow past its first size.
TEST(ByteIndexTest, StepsOfManyLineEndsAndOfNone) {
  ByteIndex index;
  ExpectIndex(std::string(1000, '\n'), 0, 1000, index);
  ExpectIndex(std::string(1000, 'x'), 3, 1000, index);
  std::string mixed;
  for (int i = 0; i < 300; ++i) mixed += i % 3 == 0 ? std::string(70, '\n') : std::string(50, 'y');
  ExpectIndex(mixed, 1, mixed.size(), index);
  EXPECT_EQ(IndexBytes(mixed.data(), 5, 5, &index), 5u);
  EXPECT_EQ(index.lfCount, 0u);
  EXPECT_EQ(index.lfs[0], ByteIndex::kNoMore);
  // The forms this machine has: every x86-64 one has SSE2.
#if defined(__x86_64__) || defined(_M_X64)
  EXPECT_TRUE(IndexStepsAvailable(IndexSteps::kSse2));
#endif
}

}  // namespace
}  // namespace convert

#include "convert/ttp/byte_search.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace convert {
namespace {

// Every start and length up to a little past two long steps of the search,
// with the byte at every place, twice, or nowhere, and other bytes that
// differ from it in one bit only: the result is exactly memchr's. The
// range sits inside a larger buffer whose bytes around it all match, so a
// search that looks outside the range finds them.
TEST(ByteSearchTest, FindsWhatMemchrFindsAndNothingOutsideTheRange) {
  constexpr char kByte = '\n';
  std::vector<char> buffer(256, kByte);
  std::mt19937 random(3);
  for (std::size_t start = 16; start < 16 + 17; ++start) {
    for (std::size_t length = 0; length <= 150; ++length) {
      for (int at = -1; at < static_cast<int>(length); ++at) {
        char* const begin = buffer.data() + start;
        for (std::size_t i = 0; i < length; ++i) {
          begin[i] = static_cast<char>(kByte ^ (1 << (random() % 8)));
        }
        if (at >= 0) {
          begin[at] = kByte;
          // A second match after the first must not be the one found.
          if (at + 3 < static_cast<int>(length)) begin[at + 3] = kByte;
        }
        const char* const expected = static_cast<const char*>(
            std::memchr(begin, kByte, length));
        ASSERT_EQ(FindByte(begin, begin + length, kByte), expected)
            << "start " << start << " length " << length << " at " << at;
        for (std::size_t i = 0; i < length; ++i) begin[i] = kByte;
      }
    }
  }
}

// The search for any of three values (a block's 0x1A, NUL and '<') finds
// the first byte that is one of them, whichever it is, over every start
// and length up to past two long steps, with the values placed at random
// among bytes one bit away from them; the bytes around the range all
// match.
TEST(ByteSearchTest, FindsTheFirstOfSeveralValues) {
  static constexpr char kWanted[] = {0x1A, '\0', '<'};
  std::vector<char> buffer(256, '<');
  std::mt19937 random(5);
  for (std::size_t start = 16; start < 16 + 17; ++start) {
    for (std::size_t length = 0; length <= 150; ++length) {
      for (int round = 0; round < 8; ++round) {
        char* const begin = buffer.data() + start;
        for (std::size_t i = 0; i < length; ++i) {
          const char value = kWanted[random() % 3];
          // Mostly near misses, a match now and then.
          begin[i] = random() % 40 == 0
                         ? value
                         : static_cast<char>(value ^ (1 << (random() % 8)));
        }
        const char* expected = nullptr;
        for (std::size_t i = 0; i < length && expected == nullptr; ++i) {
          for (const char w : kWanted) {
            if (begin[i] == w) expected = begin + i;
          }
        }
        ASSERT_EQ(FindAnyByte(begin, begin + length, kWanted), expected)
            << "start " << start << " length " << length;
        for (std::size_t i = 0; i < length; ++i) begin[i] = '<';
      }
    }
  }
}

TEST(ByteSearchTest, EveryByteValue) {
  for (int value = 0; value < 256; ++value) {
    const char byte = static_cast<char>(value);
    std::string text(37, static_cast<char>(value ^ 0x80));
    text[29] = byte;
    EXPECT_EQ(FindByte(text.data(), text.data() + text.size(), byte),
              text.data() + 29)
        << value;
  }
}

}  // namespace
}  // namespace convert

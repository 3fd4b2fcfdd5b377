/*
 * Checks OutputBuffer through sinks that record what they are offered. One test joins the blocks
 * and compares them with the text written, across writes larger than the buffer; the other refuses
 * the first block and checks that the failure stays.
 */
#include "tools/generator/output_buffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ttp_generator {
namespace {

// The lengths below are built around this size, so it must match the buffer's own for the flush
// cases to be reached.
constexpr std::size_t kCapacity = std::size_t{1} << 22;

TEST(OutputBufferTest, HandsOverExactlyWhatWasWrittenInOrder) {
  std::vector<std::string> blocks;
  OutputBuffer out(true, [&blocks](std::string_view block) {
    blocks.emplace_back(block);
    return true;
  });
  // Small writes, a text that only fits after a flush, one longer than the
  // whole buffer, then small writes again.
  const std::string nearlyFull(kCapacity - 10, 'a');
  // The 26 bytes written first plus nearlyFull make 4194320, 16 over the capacity.
  const std::string pastCapacity(kCapacity + 5, 'b');
  out.Text("x");
  out.UInt(18446744073709551615ull);
  out.Char(',');
  out.TwoDigits(7);
  out.EndLine();
  out.Text(nearlyFull);
  out.Text(pastCapacity);
  out.Line("end");
  // Read before Flush, so it counts bytes written, not bytes handed over.
  EXPECT_EQ(out.bytes(), 1 + 20 + 1 + 2 + 2 + nearlyFull.size() + pastCapacity.size() + 5);
  out.Flush();

  std::string all;
  for (const std::string& block : blocks) all += block;
  const std::string expected =
      "x18446744073709551615,07\r\n" + nearlyFull + pastCapacity + "end\r\n";
  // Not EXPECT_EQ: its message would print megabytes.
  EXPECT_EQ(all.size(), expected.size());
  // mismatch stops at the shorter text; the size check catches extra bytes in expected.
  const auto differ = std::mismatch(all.begin(), all.end(), expected.begin(), expected.end());
  EXPECT_TRUE(differ.first == all.end()) << "first difference at byte "
                                         << (differ.first - all.begin());
  EXPECT_FALSE(out.failed());
}

TEST(OutputBufferTest, SinkFailureIsKeptAndLaterBlocksAreNotOffered) {
  int offered = 0;
  OutputBuffer out(false, [&offered](std::string_view) {
    ++offered;
    return false;
  });
  out.Line("first");
  EXPECT_FALSE(out.failed());  // nothing handed over yet
  out.Flush();
  EXPECT_TRUE(out.failed());
  out.Line("second");
  out.Flush();
  EXPECT_TRUE(out.failed());
  EXPECT_EQ(offered, 1);
  // "first" and "second" with their line ends, 6 + 7; refused bytes count too.
  EXPECT_EQ(out.bytes(), std::uint64_t{13});  // LF only
}

}  // namespace
}  // namespace ttp_generator

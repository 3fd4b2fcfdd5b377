#include "convert/output/text_writer.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "tests/test_support.h"

namespace convert {
namespace {

using testing_support::ReadFileBytes;
using testing_support::TempDir;

TEST(TextWriterTest, WritesCrLfAndNumbers) {
  TempDir dir;
  const std::string path = dir.Join("out.txt");
  TextWriter writer;
  ASSERT_TRUE(writer.Create(path));
  writer.Write("a~b\nc");
  writer.WriteChar('\n');
  writer.WriteInt(-5);
  writer.WriteChar('~');
  writer.WriteUInt(4294967291u);
  writer.WriteChar('~');
  writer.WriteFixed2(0.004);
  writer.WriteChar('~');
  writer.WriteFixed2(2.675);  // binary value just below 2.675
  writer.WriteChar('~');
  writer.WriteFixed2(1e20);
  writer.Write("\n");
  ASSERT_TRUE(writer.Close());
  EXPECT_EQ(ReadFileBytes(path),
            "a~b\r\nc\r\n-5~4294967291~0.00~2.67~100000000000000000000.00\r\n");
}

// Records prepared elsewhere, in gathers of every size between translated
// writes: a single small text or few (copied into the buffer), large ones
// (written from where they lie, after what the buffer holds), many small
// ones: the file holds them all, in the order they came.
TEST(TextWriterTest, GatheredRecordsKeepTheirPlace) {
  TempDir dir;
  const std::string path = dir.Join("out.txt");
  TextWriter writer;
  ASSERT_TRUE(writer.Create(path));
  std::string expected;
  int fill = 0;
  for (const std::vector<std::size_t>& sizes :
       std::vector<std::vector<std::size_t>>{
           {}, {10}, {65535}, {65536}, {3}, {1000000}, {70000}, {std::size_t{2} << 20},
           {0}, {65537}, {10, 0, 20}, {30000, 0, 40000}, {std::size_t{1} << 20, 5},
           std::vector<std::size_t>(700, 300)}) {
    std::vector<std::string> texts;
    for (const std::size_t size : sizes) {
      texts.emplace_back(size, static_cast<char>('a' + fill++ % 26));
      expected += texts.back();
    }
    const std::vector<std::string_view> pieces(texts.begin(), texts.end());
    writer.WriteGathered(pieces);
    writer.Write("~\n");
    expected += "~\r\n";
  }
  ASSERT_TRUE(writer.Close());
  const std::string written = ReadFileBytes(path);
  ASSERT_EQ(written.size(), expected.size());
  EXPECT_TRUE(written == expected);
}

TEST(TextWriterTest, ReportsFailedWrites) {
  TextWriter writer;
  if (!writer.Create("/dev/full")) GTEST_SKIP() << "no /dev/full here";
  writer.Write(std::string(3 << 20, 'x'));
  EXPECT_FALSE(writer.Close());

  TextWriter gathered;
  ASSERT_TRUE(gathered.Create("/dev/full"));
  const std::string records(1 << 20, 'x');
  const std::string_view pieces[] = {records, records};
  gathered.WriteGathered(pieces);
  EXPECT_TRUE(gathered.failed());
  EXPECT_FALSE(gathered.Close());
}

// A record buffer keeps what it grew to for the next records: its room
// past the most it held stays within a quarter of that (plus one record),
// so that a buffer a little past a round size does not take twice its
// text. The text survives every growth, LFs stored as CR LF.
TEST(RecordBufferTest, GrowsByAQuarterKeepingItsText) {
  RecordBuffer buffer;
  std::string expected;
  for (const std::size_t target : {std::size_t{5000}, std::size_t{70000}, std::size_t{300001}}) {
    while (expected.size() < target) {
      buffer.Write("0123456789abcdef\n");
      expected += "0123456789abcdef\r\n";
      const std::size_t room = static_cast<std::size_t>(buffer.limit() - buffer.view().data());
      ASSERT_LE(room, expected.size() + expected.size() / 4 + 4096);
    }
    ASSERT_EQ(buffer.view(), expected);
  }
  buffer.Clear();
  EXPECT_TRUE(buffer.view().empty());
}

}  // namespace
}  // namespace convert

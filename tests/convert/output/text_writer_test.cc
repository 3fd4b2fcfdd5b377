#include "convert/output/text_writer.h"

#include <gtest/gtest.h>

#include <string>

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

// Verbatim texts of every size, small ones copied into the buffer and
// large ones written from where they are, between translated writes: the
// file holds them all, in the order they came.
TEST(TextWriterTest, VerbatimTextsKeepTheirPlace) {
  TempDir dir;
  const std::string path = dir.Join("out.txt");
  TextWriter writer;
  ASSERT_TRUE(writer.Create(path));
  std::string expected;
  int fill = 0;
  for (const std::size_t size :
       {std::size_t{10}, std::size_t{65535}, std::size_t{65536}, std::size_t{3},
        std::size_t{1000000}, std::size_t{70000}, std::size_t{2} << 20,
        std::size_t{0}, std::size_t{65537}}) {
    const std::string bytes(size, static_cast<char>('a' + fill++ % 26));
    writer.WriteVerbatim(bytes);
    writer.Write("~\n");
    expected += bytes + "~\r\n";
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
}

}  // namespace
}  // namespace convert

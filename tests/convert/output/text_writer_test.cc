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

TEST(TextWriterTest, ReportsFailedWrites) {
  TextWriter writer;
  if (!writer.Create("/dev/full")) GTEST_SKIP() << "no /dev/full here";
  writer.Write(std::string(3 << 20, 'x'));
  EXPECT_FALSE(writer.Close());
}

}  // namespace
}  // namespace convert

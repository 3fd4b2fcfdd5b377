/*
 * Checks how TrimLine strips a line's ends and how SkipToEnd moves a LineReader past a section.
 */
#include "convert/ttp/line_utils.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/test_support.h"

namespace convert {
namespace {

using testing_support::TempDir;
using testing_support::WriteFileBytes;

// The two ends differ: a leading carriage return stays, as in "\rtext", while trailing ones go.
TEST(LineUtilsTest, TrimLine) {
  const struct {
    std::string in, out;
  } cases[] = {
      {"  abc \t\r\n", "abc"},
      {"\t\t\n", ""},
      {"\r\n", ""},
      {"\rtext\n", "\rtext"},
      {" \n \r", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(TrimLine(c.in), c.out) << c.in;
}

TEST(LineUtilsTest, SkipToEndConsumesThroughEndLineOrFile) {
  TempDir dir;
  const std::string path = dir.Join("skip.ttp");
  // "<END>" counts anywhere in a line, and the whole line is consumed with it.
  WriteFileBytes(path, "one\nx<END>y\nafter\n");
  LineReader reader;
  ASSERT_TRUE(reader.Open(path));
  SkipToEnd(reader);
  std::string_view line;
  ASSERT_TRUE(reader.ReadLine(&line));
  EXPECT_EQ(line, "after\n");
  SkipToEnd(reader);  // no "<END>" left: consumes the rest
  EXPECT_FALSE(reader.ReadLine(&line));
}

}  // namespace
}  // namespace convert

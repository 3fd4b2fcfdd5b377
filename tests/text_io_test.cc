/*
 * Exercises the text layer on real files in a temporary folder and compares results byte for byte.
 * For the reader, raw bytes are written first and then pulled back through LineReader, so its CR
 * LF translation, line splitting and end-of-file handling are visible. For the writer, TextWriter
 * output is closed and then read back raw. The last tests cover the helpers built around lines,
 * where SkipToEnd moves the position of the reader it is given, and the allocator that ends the
 * process on failure.
 */
#include "convert/text_io.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "convert/line_utils.h"
#include "tests/test_support.h"

namespace convert {
namespace {

using testing_support::ReadFileBytes;
using testing_support::TempDir;
using testing_support::WriteFileBytes;

// Copies each view into its own string, so the result stays valid after the reader is gone. A
// failed Open is recorded as a failure but does not stop the caller.
std::vector<std::string> ReadAllLines(const std::string& path) {
  LineReader reader;
  EXPECT_TRUE(reader.Open(path));
  std::vector<std::string> lines;
  std::string_view line;
  while (reader.ReadLine(&line)) lines.emplace_back(line);
  return lines;
}

struct ReadCase {
  const char* name;
  std::string bytes;
  std::vector<std::string> lines;
};

// Only a CR directly before LF is dropped, so "a\r\r\n" keeps its first CR. The NUL case passes an
// explicit length of 9, since a plain literal would end at the NUL; its line shows "ab", yet
// reading resumes after the LF with "ef". The split literal after \x1a keeps the following 'c' out
// of the hex escape.
TEST(LineReaderTest, TranslatesAsWindowsTextMode) {
  const std::vector<ReadCase> cases = {
      {"crlf_pairs", "a\r\nb\r\n", {"a\n", "b\n"}},
      {"lone_cr_kept", "a\rb\r\nc", {"a\rb\n", "c"}},
      {"cr_at_end_of_file", "a\r", {"a\r"}},
      {"cr_cr_lf", "a\r\r\n", {"a\r\n"}},
      {"ctrl_z_ends_file", "a\r\nb\x1a" "c\r\nd\r\n", {"a\n", "b"}},
      {"nul_ends_visible_text", std::string("ab\0cd\nef\n", 9), {"ab", "ef\n"}},
      {"empty_file", "", {}},
      {"last_line_without_lf", "x\ny", {"x\n", "y"}},
  };
  TempDir dir;
  for (const ReadCase& c : cases) {
    const std::string path = dir.Join(c.name);
    WriteFileBytes(path, c.bytes);
    EXPECT_EQ(ReadAllLines(path), c.lines) << c.name;
  }
}

TEST(LineReaderTest, SplitsLongLinesInto4095CharacterPieces) {
  TempDir dir;
  const std::string path = dir.Join("long.ttp");
  // 5000 characters with CR LF: one piece of 4095, one of 905 plus LF.
  WriteFileBytes(path, std::string(5000, 'x') + "\r\nnext\r\n");
  const std::vector<std::string> lines = ReadAllLines(path);
  // Fatal, because the checks below index three elements.
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], std::string(4095, 'x'));
  EXPECT_EQ(lines[1], std::string(905, 'x') + "\n");
  EXPECT_EQ(lines[2], "next\n");
}

TEST(LineReaderTest, CrLfAcrossBlockBoundariesAndLargeFiles) {
  // Lines of varying length so that CR LF pairs straddle every position of
  // the reader's internal blocks.
  TempDir dir;
  const std::string path = dir.Join("big.ttp");
  std::string bytes;
  std::vector<std::string> expected;
  // Text lengths run from 0 to 96, so empty lines are included, and the loop goes on until at
  // least 3145728 bytes are collected. The length and letter cycles, 97 and 26, share no factor,
  // so a line recurs only after 2522 others.
  for (int i = 0; bytes.size() < (3u << 20); ++i) {
    std::string text(static_cast<std::size_t>(i % 97), static_cast<char>('a' + i % 26));
    bytes += text + "\r\n";
    expected.push_back(text + "\n");
  }
  WriteFileBytes(path, bytes);
  EXPECT_EQ(ReadAllLines(path), expected);
}

TEST(LineReaderTest, KeepsLastLineAfterEndOfFile) {
  TempDir dir;
  const std::string path = dir.Join("end.ttp");
  WriteFileBytes(path, "<TIME INTERVAL>\r\n");
  LineReader reader;
  ASSERT_TRUE(reader.Open(path));
  std::string_view line;
  ASSERT_TRUE(reader.ReadLine(&line));
  // The failing call must leave the view as it was, so a caller can still look at the last line
  // once the file has ended.
  EXPECT_FALSE(reader.ReadLine(&line));
  EXPECT_EQ(line, "<TIME INTERVAL>\n");
}

TEST(LineReaderTest, FolderOrMissingFileDoesNotOpen) {
  TempDir dir;
  LineReader reader;
  // One reader takes both failed attempts, and must still report itself closed afterwards.
  EXPECT_FALSE(reader.Open(dir.path()));
  EXPECT_FALSE(reader.Open(dir.Join("missing.ttp")));
  EXPECT_FALSE(reader.is_open());
}

TEST(TextWriterTest, WritesCrLfAndNumbers) {
  TempDir dir;
  const std::string path = dir.Join("out.txt");
  TextWriter writer;
  ASSERT_TRUE(writer.Create(path));
  writer.Write("a~b\nc");
  writer.WriteChar('\n');
  writer.WriteInt(-5);
  writer.WriteChar('~');
  // This is 2^32 - 5, beyond the signed 32-bit range: it would print as -5 if handled as an int.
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
  // On Linux this device opens normally but answers writes with "no space left", so creation
  // succeeds and the error has to surface by the time of Close.
  if (!writer.Create("/dev/full")) GTEST_SKIP() << "no /dev/full here";
  writer.Write(std::string(3 << 20, 'x'));
  EXPECT_FALSE(writer.Close());
}

// The two ends differ: a trailing CR is removed, a leading one stays, as in "\rtext\n".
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
  WriteFileBytes(path, "one\nx<END>y\nafter\n");
  LineReader reader;
  ASSERT_TRUE(reader.Open(path));
  // Passes over "one" and then the whole line holding the tag. The tag counts even in mid-line,
  // and the "y" after it is lost too.
  SkipToEnd(reader);
  std::string_view line;
  ASSERT_TRUE(reader.ReadLine(&line));
  EXPECT_EQ(line, "after\n");
  SkipToEnd(reader);  // no "<END>" left: consumes the rest
  EXPECT_FALSE(reader.ReadLine(&line));
}

TEST(LineUtilsTest, AllocZeroedIsZeroFilled) {
  std::unique_ptr<void, FreeDeleter> block(AllocZeroed(4096));
  const unsigned char* bytes = static_cast<const unsigned char*>(block.get());
  for (int i = 0; i < 4096; ++i) ASSERT_EQ(bytes[i], 0) << i;
}

// The statement runs in a child process, so the exit does not end the test run. Status 0 is
// expected although the allocation of 2^62 bytes fails.
TEST(LineUtilsDeathTest, AllocZeroedEndsProcessWithStatusZero) {
  // A size no allocator can satisfy.
  EXPECT_EXIT(
      {
        AllocZeroed(static_cast<std::size_t>(1) << 62);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace convert

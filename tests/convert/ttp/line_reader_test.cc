#include "convert/ttp/line_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "convert/work/work_pool.h"
#include "tests/test_support.h"

namespace convert {
namespace {

using testing_support::ReadFileBytes;
using testing_support::TempDir;
using testing_support::WriteFileBytes;

// How a reader under test gets its blocks: when asked for, read ahead by
// a task of a pool with a thread of its own, or read far ahead by several
// tasks at once, whose blocks are then read out of order.
enum class ReadMode { kOnDemand, kAhead, kFarAhead };

// A LineReader that reads in `mode`, with the pool it reads ahead on.
struct ModeReader {
  explicit ModeReader(ReadMode mode) : pool(mode == ReadMode::kFarAhead ? 3 : 1) {
    if (mode == ReadMode::kAhead) reader.SetReadAhead(&pool);
    if (mode == ReadMode::kFarAhead) {
      reader.SetReadAhead(&pool, WorkPool::Help::kWhenQueued, 4, 3);
    }
  }
  WorkPool pool;
  LineReader reader;
};

// Block sizes of a memory source that put block ends everywhere with a
// small text: blocks far shorter than a piece (a piece then spans many),
// around a piece's window of 4096 bytes, and longer than two pieces.
// (Blocks of a byte: MemorySourceGivesTheSamePiecesAtAnyBlockSize.)
constexpr std::size_t kSmallBlocks[] = {7, 61, 4095, 4096, 4097, 9001};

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

TEST(LineReaderTest, TranslatesAsWindowsTextMode) {
  const std::vector<ReadCase> cases = {
      {"crlf_pairs", "a\r\nb\r\n", {"a\n", "b\n"}},
      {"lone_cr_kept", "a\rb\r\nc", {"a\rb\n", "c"}},
      {"cr_at_end_of_file", "a\r", {"a\r"}},
      {"cr_cr_lf", "a\r\r\n", {"a\r\n"}},
      {"ctrl_z_ends_file", "a\r\nb\x1a" "c\r\nd\r\n", {"a\n", "b"}},
      {"nul_ends_visible_text", std::string("ab\0cd\nef\n", 9), {"ab", "ef\n"}},
      {"nuls_in_several_lines", std::string("a\0b\0c\r\n\0\r\nd\0\n", 13),
       {"a", "", "d"}},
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
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], std::string(4095, 'x'));
  EXPECT_EQ(lines[1], std::string(905, 'x') + "\n");
  EXPECT_EQ(lines[2], "next\n");
}

// The pieces of `bytes` read from memory in blocks of `blockSize` bytes,
// in `mode`.
std::vector<std::string> MemoryLines(const std::string& bytes, std::size_t blockSize,
                                     ReadMode mode) {
  ModeReader modeReader(mode);
  modeReader.reader.OpenMemory(bytes, blockSize);
  std::vector<std::string> lines;
  std::string_view line;
  while (modeReader.reader.ReadLine(&line)) lines.emplace_back(line);
  return lines;
}

TEST(LineReaderTest, CrLfAcrossBlockBoundaries) {
  // Lines of varying length so that CR LF pairs straddle every position of
  // the reader's blocks.
  std::string bytes;
  std::vector<std::string> expected;
  for (int i = 0; bytes.size() < (std::size_t{160} << 10); ++i) {
    std::string text(static_cast<std::size_t>(i % 97), static_cast<char>('a' + i % 26));
    bytes += text + "\r\n";
    expected.push_back(text + "\n");
  }
  for (const std::size_t blockSize : kSmallBlocks) {
    for (const ReadMode mode : {ReadMode::kOnDemand, ReadMode::kAhead}) {
      ASSERT_EQ(MemoryLines(bytes, blockSize, mode), expected)
          << "blocks of " << blockSize << (mode == ReadMode::kAhead ? ", read ahead" : "");
    }
  }
}

TEST(LineReaderTest, NulsAcrossBlockBoundariesAndInLongLines) {
  // NULs in some lines, at varying places, so that they fall at every
  // position of the reader's blocks, and in pieces of long lines.
  std::string bytes;
  std::vector<std::string> expected;
  for (int i = 0; bytes.size() < (std::size_t{160} << 10); ++i) {
    std::string text(static_cast<std::size_t>(i % 89), static_cast<char>('a' + i % 26));
    if (i % 100 == 99) text.assign(5000, 'L');  // pieces of 4095 and 905
    std::string seen = text + "\n";
    if (i % 3 == 0 && !text.empty()) {
      const std::size_t at = static_cast<std::size_t>(i) % text.size();
      text[at] = '\0';
      seen = text.substr(0, at);
    }
    bytes += text + "\r\n";
    if (text.size() > kMaxLinePiece) {
      const std::string first = text.substr(0, kMaxLinePiece);
      const std::string rest = text.substr(kMaxLinePiece) + "\n";
      expected.push_back(first.substr(0, first.find('\0')));
      expected.push_back(rest.substr(0, rest.find('\0')));
    } else {
      expected.push_back(seen);
    }
  }
  for (const std::size_t blockSize : kSmallBlocks) {
    for (const ReadMode mode : {ReadMode::kOnDemand, ReadMode::kAhead}) {
      ASSERT_EQ(MemoryLines(bytes, blockSize, mode), expected)
          << "blocks of " << blockSize << (mode == ReadMode::kAhead ? ", read ahead" : "");
    }
  }
}

TEST(LineReaderTest, KeepsLastLineAfterEndOfFile) {
  TempDir dir;
  const std::string path = dir.Join("end.ttp");
  WriteFileBytes(path, "<TIME INTERVAL>\r\n");
  LineReader reader;
  ASSERT_TRUE(reader.Open(path));
  std::string_view line;
  ASSERT_TRUE(reader.ReadLine(&line));
  EXPECT_FALSE(reader.ReadLine(&line));
  EXPECT_EQ(line, "<TIME INTERVAL>\n");
}

// The line rule written out plainly: translate the whole file first (0x1A
// ends it, the CR of each CR LF is dropped), then cut pieces of at most
// kMaxLinePiece characters ending at an LF, then end each at its first NUL.
std::vector<std::string> ReferenceLines(const std::string& bytes) {
  std::string text;
  text.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size() && bytes[i] != '\x1a'; ++i) {
    if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') continue;
    text += bytes[i];
  }
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t lf = text.find('\n', at);
    std::size_t length = (lf == std::string::npos ? text.size() : lf + 1) - at;
    if (length > kMaxLinePiece) length = kMaxLinePiece;
    const std::string piece = text.substr(at, length);
    lines.push_back(piece.substr(0, piece.find('\0')));
    at += length;
  }
  return lines;
}

// Reads `bytes` whole, from the file `path` when one is given, otherwise
// from memory in blocks of `blockSize`, and checks the pieces against the
// reference, and that the last piece stays readable after the read that
// met the end.
void ExpectLikeReferenceIn(ReadMode mode, const std::string& path, std::size_t blockSize,
                           const std::string& bytes, const std::string& what) {
  const std::vector<std::string> expected = ReferenceLines(bytes);
  ModeReader modeReader(mode);
  LineReader& reader = modeReader.reader;
  if (path.empty()) {
    reader.OpenMemory(bytes, blockSize);
  } else {
    ASSERT_TRUE(reader.Open(path)) << what;
  }
  std::vector<std::string> lines;
  std::string_view line;
  while (reader.ReadLine(&line)) {
    lines.emplace_back(line);
    // A piece with a '<' is never reported free of one.
    if (line.find('<') != std::string_view::npos) {
      ASSERT_TRUE(reader.LastPieceMayHoldAngle()) << what << ", piece " << lines.size();
    }
  }
  ASSERT_EQ(lines.size(), expected.size()) << what;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    ASSERT_EQ(lines[i], expected[i]) << what << ", piece " << i;
  }
  if (!expected.empty()) {
    EXPECT_EQ(line, expected.back()) << what;
  }
  EXPECT_FALSE(reader.ReadLine(&line)) << what;
}

// Every way of reading gives the same pieces, from memory in blocks of
// `blockSize`.
void ExpectLikeReference(std::size_t blockSize, const std::string& bytes,
                         const std::string& what) {
  const std::string blocks = ", blocks of " + std::to_string(blockSize);
  ExpectLikeReferenceIn(ReadMode::kOnDemand, "", blockSize, bytes,
                        what + blocks + ", on demand");
  ExpectLikeReferenceIn(ReadMode::kAhead, "", blockSize, bytes,
                        what + blocks + ", read ahead");
  ExpectLikeReferenceIn(ReadMode::kFarAhead, "", blockSize, bytes,
                        what + blocks + ", read far ahead");
}

// The same from the file `path` holding `bytes`, in a file's blocks.
void ExpectFileLikeReference(const std::string& path, const std::string& bytes,
                             const std::string& what) {
  ExpectLikeReferenceIn(ReadMode::kOnDemand, path, 0, bytes, what + ", on demand");
  ExpectLikeReferenceIn(ReadMode::kAhead, path, 0, bytes, what + ", read ahead");
  ExpectLikeReferenceIn(ReadMode::kFarAhead, path, 0, bytes, what + ", read far ahead");
}

// Random files made of the bytes that matter to the rule: CR, LF, CR LF,
// NUL, 0x1A, and runs of text of every length around a piece (4094 to 4097
// raw bytes with a CR LF end fill a piece exactly, or just miss it), read
// from memory in blocks of a size that changes from file to file, so that
// the reader's blocks end at all kinds of places: in a CR LF pair, just
// after a lone CR, inside a long line. The last two are files on disk,
// read in a file's blocks.
TEST(LineReaderTest, MatchesPlainRuleOnRandomFiles) {
  TempDir dir;
  std::mt19937 random(19950417);
  constexpr int kFiles = 26;
  for (int file = 0; file < kFiles; ++file) {
    const bool onDisk = file >= kFiles - 2;
    std::string bytes;
    const std::size_t size =
        onDisk ? BlockReader::kBlockSize * 2 + random() % 9000
               : (std::size_t{64} << 10) * (1 + file % 3) + random() % 9000;
    // Short lines in some files, many long runs in others.
    const unsigned longShare = file % 4 == 0 ? 40 : 4;
    while (bytes.size() < size) {
      const unsigned pick = random() % 100;
      if (pick < longShare) {
        bytes.append(4090 + random() % 10, 'a');
      } else if (pick < longShare + 2) {
        bytes.append(random() % 20000, 'b');
      } else if (pick < 49) {
        bytes.append(random() % 30, 'c');
      } else if (pick < 50) {
        bytes += '<';
      } else if (pick < 62) {
        bytes += '\r';
      } else if (pick < 74) {
        bytes += '\n';
      } else if (pick < 92) {
        bytes += "\r\n";
      } else if (pick < 96) {
        bytes += '\0';
      } else {
        bytes += "\r\r\n";
      }
    }
    // One file in three ends at a 0x1A somewhere in its last part.
    if (file % 3 == 1) bytes[size - 1 - random() % (size / 2)] = '\x1a';
    const std::string what = "file " + std::to_string(file);
    if (onDisk) {
      const std::string path = dir.Join("random" + std::to_string(file) + ".ttp");
      WriteFileBytes(path, bytes);
      ExpectFileLikeReference(path, bytes, what);
    } else {
      // Blocks of 1 to 60 bytes, around a piece's window, or up to 20,000.
      const std::size_t blockSize = file % 3 == 0   ? 1 + random() % 60
                                    : file % 3 == 1 ? 4093 + random() % 6
                                                    : 1 + random() % 20000;
      ExpectLikeReference(blockSize, bytes, what);
    }
    if (HasFailure()) return;
  }
}

// Lines of 0 to 149 characters ending in CR LF, at least `size` bytes.
std::string CrLfLinesOf(std::size_t size) {
  std::string lines;
  for (int i = 0; lines.size() < size; ++i) {
    lines.append(static_cast<std::size_t>(i % 150), 'x');
    lines += "\r\n";
  }
  return lines;
}

// The ends of a few blocks of `blockSize` bytes, past two pieces' worth
// of text, and a piece after them: where a text laid out to end "at a
// block" is made to end.
std::vector<std::size_t> BoundariesOf(std::size_t blockSize) {
  const std::size_t blocks = (8192 + blockSize - 1) / blockSize;
  return {blockSize * blocks, blockSize * blocks + 4096};
}

// The block sizes the boundary tests lay their texts out for: small ones
// and a file's.
constexpr std::size_t kBoundaryBlocks[] = {61, 4096, 4099, BlockReader::kBlockSize};

// Texts that end at an LF, a lone CR or a CR LF pair exactly at, or one
// byte around, the end of a block (and a block plus a piece), followed by
// nothing or by a 0x1A and more than a block of other text. When a block
// ends just there, the read that meets the 0x1A must not disturb the last
// piece handed out.
TEST(LineReaderTest, EndsOfFileAtBlockBoundaries) {
  for (const std::size_t block : kBoundaryBlocks) {
    std::string afterEnd = "\x1a";
    while (afterEnd.size() < block + 8192) afterEnd += "ZZZZZZZZZZZZZZZZZZZZZZZZZZZZZ\r\n";
    for (const std::size_t boundary : BoundariesOf(block)) {
      const std::string lines = CrLfLinesOf(boundary - 200);
      for (int shift = -1; shift <= 1; ++shift) {
        for (const std::string end : {"\n", "\r", "\r\n"}) {
          for (const bool more : {false, true}) {
            const std::size_t at = boundary + static_cast<std::size_t>(shift);
            std::string bytes = lines;
            bytes.append(at - bytes.size() - end.size(), 'y');
            bytes += end;
            if (more) bytes += afterEnd;
            ExpectLikeReference(block, bytes,
                                "boundary " + std::to_string(boundary) + " shift " +
                                    std::to_string(shift) + " end size " +
                                    std::to_string(end.size()) + " more " +
                                    std::to_string(more));
            if (HasFailure()) return;
          }
        }
      }
    }
  }
}

// Lines of about a piece's length, ending in CR LF, placed so that the CR
// falls just before, at or just after the end of a block: the block then
// ends with a tail that is a full piece only if the next byte is no LF.
TEST(LineReaderTest, PieceLongLinesAtBlockBoundaries) {
  for (const std::size_t block : kBoundaryBlocks) {
    for (const std::size_t boundary : BoundariesOf(block)) {
      const std::string lines = CrLfLinesOf(boundary - 5000);
      for (int shift = -2; shift <= 2; ++shift) {
        for (const std::size_t length : {4093, 4094, 4095, 4096}) {
          const std::size_t cr = boundary - 1 + static_cast<std::size_t>(shift);
          std::string bytes = lines;
          bytes.append(cr - length - bytes.size() - 2, 'w');
          bytes += "\r\n";
          bytes.append(length, 'y');
          bytes += "\r\nnext\r\n";
          ExpectLikeReference(block, bytes,
                              "boundary " + std::to_string(boundary) + " shift " +
                                  std::to_string(shift) + " length " +
                                  std::to_string(length));
          if (HasFailure()) return;
        }
      }
    }
  }
}

// Without NULs the hint is exact: it tells the pieces with a '<' from
// those without, also where a block ends next to one.
TEST(LineReaderTest, TellsPiecesWithAnAngleBracket) {
  std::string bytes;
  std::vector<bool> holds;
  std::mt19937 random(7);
  while (bytes.size() < (std::size_t{160} << 10)) {
    std::string line(random() % 600, 'x');
    const bool angle = random() % 5 == 0;
    if (angle) line.insert(random() % (line.size() + 1), 1, '<');
    bytes += line + (random() % 2 ? "\r\n" : "\n");
    holds.push_back(angle);
  }
  for (const std::size_t blockSize : kSmallBlocks) {
    for (const ReadMode mode : {ReadMode::kOnDemand, ReadMode::kAhead}) {
      ModeReader modeReader(mode);
      LineReader& reader = modeReader.reader;
      reader.OpenMemory(bytes, blockSize);
      std::string_view line;
      std::size_t piece = 0;
      while (reader.ReadLine(&line)) {
        ASSERT_LT(piece, holds.size());
        ASSERT_EQ(reader.LastPieceMayHoldAngle(), static_cast<bool>(holds[piece]))
            << "piece " << piece << ", blocks of " << blockSize
            << (mode == ReadMode::kAhead ? ", read ahead" : "");
        ++piece;
      }
      EXPECT_EQ(piece, holds.size());
    }
  }
}

// A reader that reads ahead can be left in the middle of a file, for
// another file or for none, while its thread is still reading: the next
// file is read from its start, whole, and nothing of the first one leaks
// into it.
TEST(LineReaderTest, ReadingAheadLeavesFilesMidway) {
  TempDir dir;
  std::string first, second;
  for (int i = 0; first.size() < (std::size_t{5} << 20); ++i) {
    first += "first " + std::to_string(i) + "\r\n";
  }
  for (int i = 0; second.size() < (std::size_t{3} << 20) + 77; ++i) {
    second += "second " + std::to_string(i) + std::string(i % 300, 's') + "\r\n";
  }
  const std::string firstPath = dir.Join("first.ttp");
  const std::string secondPath = dir.Join("second.ttp");
  WriteFileBytes(firstPath, first);
  WriteFileBytes(secondPath, second);
  const std::vector<std::string> expected = ReferenceLines(second);

  ModeReader modeReader(ReadMode::kAhead);
  LineReader& reader = modeReader.reader;
  for (const int linesOfFirst : {0, 1, 1000, 200000}) {
    ASSERT_TRUE(reader.Open(firstPath));
    std::string_view line;
    for (int i = 0; i < linesOfFirst; ++i) {
      ASSERT_TRUE(reader.ReadLine(&line));
      ASSERT_EQ(line, "first " + std::to_string(i) + "\n");
    }
    ASSERT_TRUE(reader.Open(secondPath));
    std::vector<std::string> lines;
    while (reader.ReadLine(&line)) lines.emplace_back(line);
    ASSERT_EQ(lines, expected) << "after " << linesOfFirst << " lines of the first file";
    // Left midway with no file after it.
    ASSERT_TRUE(reader.Open(firstPath));
    ASSERT_TRUE(reader.ReadLine(&line));
    reader.Close();
    EXPECT_FALSE(reader.ReadLine(&line));
  }
}

// A file opened ahead, while another is read, gives the pieces it gives
// when opened when its turn comes, whatever is opened in between: the
// first block read ahead is taken only by the Open of its own path, and a
// file opened ahead and passed over is not read again past its first
// block.
TEST(LineReaderTest, FileOpenedAheadGivesTheSamePieces) {
  TempDir dir;
  std::string large, small;
  for (int i = 0; large.size() < 3 * BlockReader::kBlockSize + 5; ++i) {
    large += "large " + std::to_string(i) + "\r\n";
  }
  for (int i = 0; i < 40; ++i) small += "small " + std::to_string(i) + "\r\n";
  const std::map<std::string, std::string> files = {
      {"large.ttp", large}, {"small.ttp", small}, {"empty.ttp", ""}};
  for (const auto& [name, bytes] : files) WriteFileBytes(dir.Join(name), bytes);

  struct Case {
    const char* name;
    const char* current;  // opened and read first
    const char* ahead;    // opened ahead meanwhile
    std::vector<const char*> then;  // opened and read after it, in turn
  };
  const Case cases[] = {
      {"small after large", "large.ttp", "small.ttp", {"small.ttp"}},
      {"large after small", "small.ttp", "large.ttp", {"large.ttp"}},
      {"empty file", "large.ttp", "empty.ttp", {"empty.ttp", "small.ttp"}},
      {"another path opened instead", "small.ttp", "large.ttp",
       {"small.ttp", "large.ttp"}},
      {"missing file", "small.ttp", "missing.ttp", {"missing.ttp", "small.ttp"}},
      {"same file again", "small.ttp", "small.ttp", {"small.ttp", "small.ttp"}},
  };
  for (const Case& c : cases) {
    ModeReader modeReader(ReadMode::kAhead);
    LineReader& reader = modeReader.reader;
    const auto readWhole = [&](const std::string& name) {
      std::vector<std::string> lines;
      if (!reader.Open(dir.Join(name))) return std::optional<std::vector<std::string>>{};
      std::string_view line;
      while (reader.ReadLine(&line)) lines.emplace_back(line);
      EXPECT_FALSE(reader.failed()) << c.name << ": " << name;
      return std::optional<std::vector<std::string>>{lines};
    };
    ASSERT_TRUE(reader.Open(dir.Join(c.current))) << c.name;
    reader.OpenAhead(dir.Join(c.ahead));
    std::string_view line;
    std::vector<std::string> lines;
    while (reader.ReadLine(&line)) lines.emplace_back(line);
    EXPECT_EQ(lines, ReferenceLines(files.at(c.current))) << c.name;
    for (const char* name : c.then) {
      const auto got = readWhole(name);
      if (files.count(name) == 0) {
        EXPECT_FALSE(got.has_value()) << c.name << ": " << name;
      } else {
        ASSERT_TRUE(got.has_value()) << c.name << ": " << name;
        EXPECT_EQ(*got, ReferenceLines(files.at(name))) << c.name << ": " << name;
      }
    }
  }

  // Without reading ahead nothing is opened ahead, and a reader destroyed
  // with a file opened ahead and not taken ends cleanly.
  {
    LineReader reader;
    reader.OpenAhead(dir.Join("small.ttp"));
    ASSERT_TRUE(reader.Open(dir.Join("small.ttp")));
    std::string_view line;
    ASSERT_TRUE(reader.ReadLine(&line));
    EXPECT_EQ(line, "small 0\n");
  }
  {
    ModeReader modeReader(ReadMode::kAhead);
    modeReader.reader.OpenAhead(dir.Join("large.ttp"));
  }
}

// Bytes in memory, taken in blocks of any size, give the pieces a file of
// them gives: the line rule does not depend on where blocks end. The text
// puts CR LF pairs, lone CRs, NULs, '<' and pieces of exactly 4095
// characters across the ends of small blocks, and ends at a 0x1A.
TEST(LineReaderTest, MemorySourceGivesTheSamePiecesAtAnyBlockSize) {
  std::string bytes;
  for (int i = 0; i < 40; ++i) {
    bytes.append(static_cast<std::size_t>(i * 7 % 23), static_cast<char>('a' + i % 26));
    bytes += i % 5 == 0 ? "\r\r\n" : i % 5 == 1 ? "\n" : i % 5 == 2 ? "<\r" : "\r\n";
    if (i % 9 == 4) bytes += '\0';
  }
  bytes += std::string(4095, 'L') + "\r\n" + std::string(4096, 'M') + "\n\r";
  bytes += "tail\x1a" "after\r\n";
  const std::vector<std::string> expected = ReferenceLines(bytes);
  for (const ReadMode mode : {ReadMode::kOnDemand, ReadMode::kAhead, ReadMode::kFarAhead}) {
    ModeReader modeReader(mode);
  LineReader& reader = modeReader.reader;
    for (const std::size_t blockSize : {std::size_t{1}, std::size_t{2}, std::size_t{3},
                                        std::size_t{64}, std::size_t{4095}, std::size_t{4096},
                                        std::size_t{4097}, BlockReader::kBlockSize}) {
      reader.OpenMemory(bytes, blockSize);
      EXPECT_TRUE(reader.is_open());
      std::vector<std::string> lines;
      std::string_view line;
      while (reader.ReadLine(&line)) lines.emplace_back(line);
      ASSERT_EQ(lines, expected) << "blocks of " << blockSize
                                 << (mode != ReadMode::kOnDemand ? ", read ahead" : "");
      EXPECT_EQ(line, expected.back());
    }
    reader.Close();
    EXPECT_FALSE(reader.is_open());
  }
}

// A read that fails ends the pieces at the last whole line before it: the
// partial line the failure cuts off is not handed out, and failed() tells
// the failure from the end of the file, at any byte, for any placement of
// block ends, in both modes. A 0x1A before the failure ends the text
// first, and then no read fails.
TEST(LineReaderTest, FailedReadEndsAtTheLastWholeLine) {
  std::string bytes;
  for (int i = 0; i < 12; ++i) {
    bytes.append(static_cast<std::size_t>(i * 5 % 9), static_cast<char>('a' + i));
    bytes += i % 4 == 0 ? "\r\r\n" : i % 4 == 1 ? "\n" : i % 4 == 2 ? "<\r" : "\r\n";
    if (i % 5 == 3) bytes += std::string("n\0ul", 4);
  }
  const std::size_t endOfText = bytes.size() + 4;
  bytes += "tail\x1a" "after\r\n";
  for (const ReadMode mode : {ReadMode::kOnDemand, ReadMode::kAhead, ReadMode::kFarAhead}) {
    ModeReader modeReader(mode);
  LineReader& reader = modeReader.reader;
    for (std::size_t failAfter = 0; failAfter <= bytes.size(); ++failAfter) {
      const bool fails = failAfter <= endOfText;
      std::vector<std::string> expected = ReferenceLines(bytes);
      if (fails) {
        const std::size_t lf = failAfter == 0 ? std::string::npos
                                              : bytes.rfind('\n', failAfter - 1);
        expected = ReferenceLines(bytes.substr(0, lf == std::string::npos ? 0 : lf + 1));
      }
      for (const std::size_t blockSize : {std::size_t{1}, std::size_t{3}, std::size_t{16},
                                          BlockReader::kBlockSize}) {
        const std::string what = "failing after " + std::to_string(failAfter) +
                                 " bytes, blocks of " + std::to_string(blockSize) +
                                 (mode != ReadMode::kOnDemand ? ", read ahead" : "");
        reader.OpenMemory(bytes, blockSize, failAfter);
        std::vector<std::string> lines;
        std::string_view line;
        while (reader.ReadLine(&line)) lines.emplace_back(line);
        ASSERT_EQ(lines, expected) << what;
        EXPECT_EQ(reader.failed(), fails) << what;
        // At the end the last piece stays readable; after a failure none
        // is left. Either way the reader stays where it ended.
        if (fails) {
          EXPECT_EQ(line, "") << what;
        } else {
          EXPECT_EQ(line, expected.back()) << what;
        }
        EXPECT_FALSE(reader.ReadLine(&line)) << what;
        EXPECT_EQ(reader.failed(), fails) << what;
      }
    }
    reader.Close();
    EXPECT_FALSE(reader.failed());
    // Without a failure point the same bytes read to their end.
    reader.OpenMemory(bytes, 5);
    std::vector<std::string> lines;
    std::string_view line;
    while (reader.ReadLine(&line)) lines.emplace_back(line);
    EXPECT_EQ(lines, ReferenceLines(bytes));
    EXPECT_FALSE(reader.failed());
  }
}

#if defined(__GLIBC__)
// A stream whose read fails once after `failAfter` bytes, and would then
// go on with the rest, as a flaky device might.
struct FlakyStream {
  std::string bytes;
  std::size_t failAfter = 0;
  std::size_t at = 0;
  bool failedOnce = false;
};

ssize_t ReadFlaky(void* cookie, char* into, std::size_t size) {
  FlakyStream& stream = *static_cast<FlakyStream*>(cookie);
  if (stream.at == stream.failAfter && !stream.failedOnce) {
    stream.failedOnce = true;
    errno = EIO;
    return -1;
  }
  const std::size_t limit = stream.at < stream.failAfter ? stream.failAfter
                                                         : stream.bytes.size();
  const std::size_t count = std::min(size, limit - stream.at);
  std::memcpy(into, stream.bytes.data() + stream.at, count);
  stream.at += count;
  return static_cast<ssize_t>(count);
}

// A file's read that fails (fread short, with the stream's error set), on
// its first read or after blocks and bytes read all right: the pieces end
// at the last whole line before the failure, and nothing after it is read,
// though the stream would give more.
TEST(LineReaderTest, FileWhoseReadFailsMidwayEndsThere) {
  std::string bytes;
  for (int i = 0; bytes.size() < 3 * BlockReader::kBlockSize; ++i) {
    bytes += "line " + std::to_string(i) + "\r\n";
  }
  // Read on demand, read ahead, opened ahead (then the first block, and
  // the failure when it comes there, is read while another file is), and
  // read far ahead: a stream without places is still read in order, by
  // one task at a time.
  for (const int mode : {0, 1, 2, 3}) {
    for (const std::size_t failAfter :
         {std::size_t{0}, std::size_t{9}, BlockReader::kBlockSize,
          BlockReader::kBlockSize + 100003, bytes.size()}) {
      const std::string what =
          "failing after " + std::to_string(failAfter) +
          (mode == 0 ? "" : mode == 1 ? ", read ahead" : mode == 2 ? ", opened ahead" : ", far ahead");
      FlakyStream stream{bytes, failAfter};
      std::FILE* const file =
          fopencookie(&stream, "rb", cookie_io_functions_t{ReadFlaky, nullptr, nullptr, nullptr});
      ASSERT_NE(file, nullptr);
      ModeReader modeReader(mode == 0   ? ReadMode::kOnDemand
                            : mode == 3 ? ReadMode::kFarAhead
                                        : ReadMode::kAhead);
      LineReader& reader = modeReader.reader;
      if (mode == 2) {
        const std::string other = "other line\n";
        reader.OpenMemory(other);
        reader.AdoptAhead("flaky.ttp", platform::FilePtr(file));
        std::string_view line;
        ASSERT_TRUE(reader.ReadLine(&line));
        ASSERT_EQ(line, other) << what;
        ASSERT_TRUE(reader.Open("flaky.ttp")) << what;
      } else {
        reader.Adopt(platform::FilePtr(file));
      }
      std::vector<std::string> lines;
      std::string_view line;
      while (reader.ReadLine(&line)) lines.emplace_back(line);
      const std::size_t lf = failAfter == 0 ? std::string::npos
                                            : bytes.rfind('\n', failAfter - 1);
      ASSERT_EQ(lines, ReferenceLines(bytes.substr(0, lf == std::string::npos ? 0 : lf + 1)))
          << what;
      EXPECT_TRUE(reader.failed()) << what;
      EXPECT_TRUE(stream.failedOnce) << what;
      EXPECT_EQ(stream.at, failAfter) << what;
    }
  }
}
#endif

TEST(LineReaderTest, FolderOrMissingFileDoesNotOpen) {
  TempDir dir;
  LineReader reader;
  EXPECT_FALSE(reader.Open(dir.path()));
  EXPECT_FALSE(reader.Open(dir.Join("missing.ttp")));
  EXPECT_FALSE(reader.is_open());
}

}  // namespace
}  // namespace convert

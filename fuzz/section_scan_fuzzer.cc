// Fuzz target: the scanning of TTP section lines (ScanLine) against the C
// library's sscanf, with each pattern the program scans its lines with.
// The count of fields stored and every field, stored or left as it was,
// must be the same.
//
// Input layout:
//   byte 0   bits 0-2: the pattern (kPatterns; 7 is 0); bit 3: the line starts with
//            the pattern's text before its first conversion (so that the
//            fuzzer spends its time past the keyword)
//   bytes 1..  the line, up to its first NUL byte (the line reader never
//            hands out a NUL)
//
// One difference is intended and passed over: a %d field whose digits go
// beyond the signed 64-bit range, where the C library here saturates before
// it keeps the low 32 bits, and the program wraps modulo 2^32 on every
// platform. The integer fields are not compared when the line holds such a
// run of digits (sscanf's ERANGE is not a reliable sign of it: it is lost
// when the line ends within the pattern); the count and the text fields
// still are.
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "convert/ttp/line_scan.h"
#include "fuzz/fuzz_support.h"

namespace {

using convert::ScanTarget;
using fuzz_support::Escaped;
using fuzz_support::Fail;

// Each pattern and the kinds of its conversions: 'd' an integer, 't' a text.
struct PatternCase {
  std::string_view pattern;
  std::string_view kinds;
};

constexpr PatternCase kPatterns[7] = {
    {convert::kVersionPattern, "dd"},
    {convert::kSystemPattern, "tt"},
    {convert::kFirstFieldPattern, "t"},
    {convert::kModelPattern, "dt"},
    {convert::kMetricHeaderPattern, "tttt"},
    {convert::kTimestampPattern, "dddddd"},
    {convert::kDataHeaderPattern, "ttttd"},
};

constexpr std::int32_t kUnsetInt = -123456789;
constexpr std::string_view kUnsetText = "\x01unset";
constexpr int kMostFields = 6;

// sscanf with the pattern `index`, each conversion into its slot.
int LibraryScan(int index, const char* line, const char* pattern, int* n,
                std::vector<std::vector<char>>& t) {
  switch (index) {
    case 0:
      return std::sscanf(line, pattern, &n[0], &n[1]);
    case 1:
      return std::sscanf(line, pattern, t[0].data(), t[1].data());
    case 2:
      return std::sscanf(line, pattern, t[0].data());
    case 3:
      return std::sscanf(line, pattern, &n[0], t[1].data());
    case 4:
      return std::sscanf(line, pattern, t[0].data(), t[1].data(), t[2].data(),
                         t[3].data());
    case 5:
      return std::sscanf(line, pattern, &n[0], &n[1], &n[2], &n[3], &n[4],
                         &n[5]);
    default:
      return std::sscanf(line, pattern, t[0].data(), t[1].data(), t[2].data(),
                         t[3].data(), &n[4]);
  }
}

// True when `line` holds a run of decimal digits whose value is beyond
// 2^63 - 1.
bool HoldsNumberBeyond63Bits(std::string_view line) {
  constexpr std::string_view kLargest = "9223372036854775807";
  std::size_t i = 0;
  while (i < line.size()) {
    if (line[i] < '0' || line[i] > '9') {
      ++i;
      continue;
    }
    while (i < line.size() && line[i] == '0') ++i;
    const std::size_t start = i;
    while (i < line.size() && line[i] >= '0' && line[i] <= '9') ++i;
    const std::string_view digits = line.substr(start, i - start);
    if (digits.size() > kLargest.size() ||
        (digits.size() == kLargest.size() && digits > kLargest)) {
      return true;
    }
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz_support::InputBytes input(data, size);
  const std::uint8_t control = input.Byte();
  const int index = (control & 7) % 7;
  const PatternCase& pc = kPatterns[index];
  std::string line;
  if ((control & 8) != 0) line = std::string(pc.pattern.substr(0, pc.pattern.find('%')));
  line += fuzz_support::UpToNul(input.Rest());

  // The program's scan, every target starting from a marked value.
  std::int32_t ints[kMostFields];
  std::string_view texts[kMostFields];
  ScanTarget targets[kMostFields];
  for (int i = 0; i < kMostFields; ++i) {
    ints[i] = kUnsetInt;
    texts[i] = kUnsetText;
    const bool integer = i < static_cast<int>(pc.kinds.size()) && pc.kinds[i] == 'd';
    targets[i] = integer ? ScanTarget::Int(&ints[i]) : ScanTarget::Text(&texts[i]);
  }
  const int stored = convert::ScanLine(
      line, pc.pattern,
      {targets[0], targets[1], targets[2], targets[3], targets[4], targets[5]});

  // The library's, from the same marked values.
  int libraryInts[kMostFields];
  std::vector<std::vector<char>> libraryTexts(kMostFields);
  for (int i = 0; i < kMostFields; ++i) {
    libraryInts[i] = kUnsetInt;
    libraryTexts[i].assign(line.size() + kUnsetText.size() + 1, '\0');
    libraryTexts[i].insert(libraryTexts[i].begin(), kUnsetText.begin(), kUnsetText.end());
  }
  const std::string pattern(pc.pattern);
  int libraryStored = LibraryScan(index, line.c_str(), pattern.c_str(),
                                  libraryInts, libraryTexts);
  const bool outOfRange = HoldsNumberBeyond63Bits(line);
  if (libraryStored == EOF) libraryStored = 0;  // input ended before the first field

  const std::string where = "pattern \"" + pattern + "\" on \"" + Escaped(line) + "\"";
  if (stored != libraryStored) {
    Fail(where + ": " + std::to_string(stored) + " fields stored, sscanf " +
         std::to_string(libraryStored));
  }
  for (std::size_t i = 0; i < pc.kinds.size(); ++i) {
    const std::string field = where + ", field " + std::to_string(i + 1);
    if (pc.kinds[i] == 'd') {
      if (!outOfRange && ints[i] != libraryInts[i]) {
        Fail(field + ": " + std::to_string(ints[i]) + ", sscanf " +
             std::to_string(libraryInts[i]));
      }
    } else {
      fuzz_support::ExpectSame(texts[i], libraryTexts[i].data(), field);
    }
  }
  return 0;
}

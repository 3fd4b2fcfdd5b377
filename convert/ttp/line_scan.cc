#include "convert/ttp/line_scan.h"

#include <cstddef>

namespace convert {
namespace {

bool IsScanSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' ||
         c == '\r';
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A character set of a "%[...]" directive: the characters between the
// brackets, and whether they are the excluded ones.
struct CharSet {
  std::string_view members;
  bool negated = false;

  bool Accepts(char c) const {
    const bool listed = members.find(c) != std::string_view::npos;
    return negated ? !listed : listed;
  }
};

// Parses the set that starts right after "%[" at pattern[*p]. On success
// *p is past the closing ']'. False when the set is not closed.
bool ParseCharSet(std::string_view pattern, std::size_t* p, CharSet* set) {
  std::size_t i = *p;
  if (i < pattern.size() && pattern[i] == '^') {
    set->negated = true;
    ++i;
  }
  const std::size_t first = i;
  // A ']' that opens the list is a member, not the end.
  if (i < pattern.size() && pattern[i] == ']') ++i;
  while (i < pattern.size() && pattern[i] != ']') ++i;
  if (i >= pattern.size()) return false;
  set->members = pattern.substr(first, i - first);
  *p = i + 1;
  return true;
}

void SkipSpace(std::string_view line, std::size_t* in) {
  while (*in < line.size() && IsScanSpace(line[*in])) ++*in;
}

// The optional width of a conversion, from pattern[*p] on; *p is left at
// the conversion letter. No width: no limit.
std::size_t ParseWidth(std::string_view pattern, std::size_t* p) {
  std::size_t width = 0;
  while (*p < pattern.size() && IsDigit(pattern[*p])) {
    // Widths are small pattern constants; a huge one only means "no limit".
    if (width < 100000) width = width * 10 + static_cast<std::size_t>(pattern[*p] - '0');
    ++*p;
  }
  return width == 0 ? static_cast<std::size_t>(-1) : width;
}

// "%d" at line[*in]: white space, an optional sign, decimal digits, the
// sign and digits together at most `width` characters. False when no digit
// is read; the value wraps modulo 2^32.
bool ScanDecimal(std::string_view line, std::size_t* in, std::size_t width,
                 std::int32_t* target) {
  SkipSpace(line, in);
  std::size_t taken = 0;
  bool negative = false;
  if (*in < line.size() && (line[*in] == '+' || line[*in] == '-') &&
      taken < width) {
    negative = line[*in] == '-';
    ++*in;
    ++taken;
  }
  std::uint32_t value = 0;
  std::size_t digits = 0;
  while (*in < line.size() && IsDigit(line[*in]) && taken < width) {
    value = value * 10u + static_cast<std::uint32_t>(line[*in] - '0');
    ++*in;
    ++taken;
    ++digits;
  }
  if (digits == 0) return false;
  if (negative) value = 0u - value;
  *target = static_cast<std::int32_t>(value);
  return true;
}

// The run of at most `width` characters from line[*in] on that `accepts`
// takes, into *target; false when the run is empty.
template <typename Accepts>
bool ScanRun(std::string_view line, std::size_t* in, std::size_t width,
             Accepts&& accepts, std::string_view* target) {
  const std::size_t start = *in;
  while (*in < line.size() && accepts(line[*in]) && *in - start < width) ++*in;
  if (*in == start) return false;
  *target = line.substr(start, *in - start);
  return true;
}

// One conversion: the letter pattern[*p] (a "%[" set runs on to its ']'),
// stored in `target`. False when it does not match, or the pattern or the
// target does not fit.
bool ScanConversion(std::string_view line, std::size_t* in,
                    std::string_view pattern, std::size_t* p,
                    std::size_t width, const ScanTarget& target) {
  const char conversion = pattern[(*p)++];
  switch (conversion) {
    case 'd':
      return target.integer != nullptr &&
             ScanDecimal(line, in, width, target.integer);
    case 's':
      if (target.text == nullptr) return false;
      SkipSpace(line, in);
      return ScanRun(line, in, width, [](char c) { return !IsScanSpace(c); },
                     target.text);
    case '[': {
      CharSet set;
      return target.text != nullptr && ParseCharSet(pattern, p, &set) &&
             ScanRun(line, in, width, [&](char c) { return set.Accepts(c); },
                     target.text);
    }
    default:
      return false;  // a conversion this scanner does not know
  }
}

}  // namespace

int ScanLine(std::string_view line, std::string_view pattern,
             std::initializer_list<ScanTarget> targets) {
  const ScanTarget* target = targets.begin();
  int stored = 0;
  std::size_t in = 0;  // position in line
  std::size_t p = 0;   // position in pattern
  while (p < pattern.size()) {
    const char pc = pattern[p];
    if (IsScanSpace(pc)) {
      while (p < pattern.size() && IsScanSpace(pattern[p])) ++p;
      SkipSpace(line, &in);
      continue;
    }
    if (pc != '%' || (p + 1 < pattern.size() && pattern[p + 1] == '%')) {
      // Ordinary character (or "%%", which stands for one '%').
      if (in >= line.size() || line[in] != pc) return stored;
      ++in;
      p += pc == '%' ? 2 : 1;
      continue;
    }
    // A conversion: '%', an optional width, the conversion letter.
    ++p;
    const std::size_t width = ParseWidth(pattern, &p);
    if (p >= pattern.size() || target == targets.end()) return stored;
    if (!ScanConversion(line, &in, pattern, &p, width, *target)) return stored;
    ++target;
    ++stored;
  }
  return stored;
}

}  // namespace convert

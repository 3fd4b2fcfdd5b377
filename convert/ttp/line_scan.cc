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

}  // namespace

int ScanLine(std::string_view line, std::string_view pattern,
             std::initializer_list<ScanTarget> targets) {
  const ScanTarget* target = targets.begin();
  int stored = 0;
  std::size_t in = 0;  // position in line
  std::size_t p = 0;   // position in pattern

  auto skip_space = [&] {
    while (in < line.size() && IsScanSpace(line[in])) ++in;
  };

  while (p < pattern.size()) {
    const char pc = pattern[p];
    if (IsScanSpace(pc)) {
      while (p < pattern.size() && IsScanSpace(pattern[p])) ++p;
      skip_space();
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
    std::size_t width = 0;
    while (p < pattern.size() && IsDigit(pattern[p])) {
      // Widths are small pattern constants; a huge one only means "no limit".
      if (width < 100000) width = width * 10 + static_cast<std::size_t>(pattern[p] - '0');
      ++p;
    }
    if (width == 0) width = static_cast<std::size_t>(-1);
    if (p >= pattern.size() || target == targets.end()) return stored;
    const char conversion = pattern[p++];

    if (conversion == 'd') {
      if (target->integer == nullptr) return stored;
      skip_space();
      std::size_t taken = 0;
      bool negative = false;
      if (in < line.size() && (line[in] == '+' || line[in] == '-') &&
          taken < width) {
        negative = line[in] == '-';
        ++in;
        ++taken;
      }
      std::uint32_t value = 0;
      std::size_t digits = 0;
      while (in < line.size() && IsDigit(line[in]) && taken < width) {
        value = value * 10u + static_cast<std::uint32_t>(line[in] - '0');
        ++in;
        ++taken;
        ++digits;
      }
      if (digits == 0) return stored;
      if (negative) value = 0u - value;
      *target->integer = static_cast<std::int32_t>(value);
    } else if (conversion == 's') {
      if (target->text == nullptr) return stored;
      skip_space();
      const std::size_t start = in;
      while (in < line.size() && !IsScanSpace(line[in]) && in - start < width) {
        ++in;
      }
      if (in == start) return stored;
      *target->text = line.substr(start, in - start);
    } else if (conversion == '[') {
      if (target->text == nullptr) return stored;
      CharSet set;
      if (!ParseCharSet(pattern, &p, &set)) return stored;
      const std::size_t start = in;
      while (in < line.size() && set.Accepts(line[in]) && in - start < width) {
        ++in;
      }
      if (in == start) return stored;
      *target->text = line.substr(start, in - start);
    } else {
      return stored;  // a conversion this scanner does not know
    }
    ++target;
    ++stored;
  }
  return stored;
}

}  // namespace convert

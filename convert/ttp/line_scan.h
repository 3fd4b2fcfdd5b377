// Field scanning of the TTP section lines by C scan patterns, made exact and
// identical on every platform: no locale, no fixed-size text buffers, no
// undefined behaviour on overflow.
#ifndef VELM_CONVERT_TTP_LINE_SCAN_H_
#define VELM_CONVERT_TTP_LINE_SCAN_H_

#include <cstdint>
#include <initializer_list>
#include <string_view>

namespace convert {

// The patterns of the section lines.
inline constexpr std::string_view kVersionPattern = "<VERSION: %d.%d>";
inline constexpr std::string_view kSystemPattern = "<%[^:]: %[^>]";
inline constexpr std::string_view kModelPattern = "%d.Model = %s";
inline constexpr std::string_view kMetricHeaderPattern =
    "<METRIC: %[^,],%[^,],%[^,],%[^>]";
inline constexpr std::string_view kTimestampPattern =
    "<TIMESTAMP: %4d%02d%02d, %02d%02d%02d>";
inline constexpr std::string_view kDataHeaderPattern =
    "<DATA: %[^,], %[^,], %[^,], %[^,], %d>";
inline constexpr std::string_view kFirstFieldPattern = "%[^,],";

// Where one conversion of a pattern stores what it reads: exactly one of
// the two pointers is set. %d takes an integer target; %s and %[...] a text
// target, which receives a view into the scanned line (valid as long as the
// line is).
struct ScanTarget {
  std::int32_t* integer = nullptr;
  std::string_view* text = nullptr;

  static ScanTarget Int(std::int32_t* target) { return {target, nullptr}; }
  static ScanTarget Text(std::string_view* target) { return {nullptr, target}; }
};

// Matches `line` against `pattern` from the line's first character, the way
// sscanf does, and stores each converted field in the next target.
//
// - A white-space character in the pattern matches any run of white space
//   in the line (space, tab, LF, VT, FF, CR), or none.
// - Any other character except '%' must equal the next character of the
//   line; "%%" matches one '%'.
// - "%d" (optionally with a width, e.g. "%4d" or "%02d") skips white space,
//   then reads an optional sign and decimal digits; the width, when given,
//   limits the sign and digits together. At least one digit is needed. The
//   value wraps modulo 2^32 (no saturation).
// - "%s" skips white space and takes the run of non-white-space characters
//   that follows (at least one).
// - "%[^xy]" takes the run of characters that are none of x, y (at least
//   one); "%[xy]" the run of characters that are among them. A ']' right
//   after "[" or "[^" belongs to the set. Ranges are not interpreted.
// - Text fields are kept whole: no width applies unless the pattern gives
//   one.
//
// Scanning stops at the first mismatch, at the end of the line when a
// conversion needs a character, at a malformed directive, or when the
// targets run out. Fields not reached keep their previous values.
// Returns the number of fields stored.
int ScanLine(std::string_view line, std::string_view pattern,
             std::initializer_list<ScanTarget> targets);

// True when `text` occurs anywhere in `line` (the section keyword test).
inline bool Contains(std::string_view line, std::string_view text) {
  return line.find(text) != std::string_view::npos;
}

}  // namespace convert

#endif  // VELM_CONVERT_TTP_LINE_SCAN_H_

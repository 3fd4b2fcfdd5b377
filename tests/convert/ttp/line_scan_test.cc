/*
 * Checks ScanLine, which matches a line against a scanf-like pattern, stores what it converts
 * through typed targets and returns how many it stored. Integer and text conversions run from
 * tables of cases, while the patterns that mix both kinds are checked one call at a time. Targets
 * start with recognisable values, so the tests see both what a scan stored and what it left alone
 * after stopping early.
 */
#include "convert/ttp/line_scan.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace convert {
namespace {

// Scans with integer targets only; unreached ones keep the sentinel 777.
struct IntCase {
  const char* name;
  std::string_view pattern;
  std::string_view line;
  // Expected return value: the number of targets stored before the scan ended, so 1 for "<VERSION:
  // 5>", which fills only the first of two.
  int stored;
  // The length also sets how many targets the test passes, and only 1, 2 and 6 are handled below.
  std::vector<std::int32_t> values;
};

// Overflow keeps the low 32 bits: -2147483649 plus 2^32 gives 2147483647. A width counts the sign
// as a character, so "%2d%d" on "-12" reads "-1" and then "2". Literal text has to match from the
// line's first character, which is why "x<VERSION: 5.2>" stores nothing.
TEST(ScanLineTest, IntegerConversions) {
  const std::vector<IntCase> cases = {
      {"version", kVersionPattern, "<VERSION: 5.2>", 2, {5, 2}},
      {"blank_matches_run", kVersionPattern, "<VERSION:   \t7.10>", 2, {7, 10}},
      {"blank_matches_none", kVersionPattern, "<VERSION:7.1>", 2, {7, 1}},
      {"d_skips_white_space", "%d.%d", "  3. \t4", 2, {3, 4}},
      {"every_c_white_space", " %d", "\t\n\v\f\r 42", 1, {42}},
      {"signs", "<TIMEZONE: %d:%d>", "<TIMEZONE: -5:+30>", 2, {-5, 30}},
      {"text_before_keyword", kVersionPattern, "x<VERSION: 5.2>", 0, {777, 777}},
      {"second_field_missing", kVersionPattern, "<VERSION: 5>", 1, {5, 777}},
      {"sign_without_digits", kVersionPattern, "<VERSION: -.2>", 0, {777, 777}},
      {"empty_line", kVersionPattern, "", 0, {777, 777}},
      {"wraps_modulo_2_32", "%d", "4294967297", 1, {1}},
      {"wraps_negative", "%d", "-2147483649", 1, {2147483647}},
      // Beyond 2^63 too, where this platform's sscanf would saturate first.
      {"wraps_beyond_64_bits", "%d", "18446744073709551617", 1, {1}},
      {"timestamp_widths", kTimestampPattern,
       "<TIMESTAMP: 20120315, 081559>", 6, {2012, 3, 15, 8, 15, 59}},
      {"width_counts_sign", "%2d%d", "-12", 2, {-1, 2}},
      {"timestamp_short_time", kTimestampPattern,
       "<TIMESTAMP: 20120315, 0815>", 5, {2012, 3, 15, 8, 15, 777}},
      {"timestamp_comma_missing", kTimestampPattern,
       "<TIMESTAMP: 20120315 081500>", 3, {2012, 3, 15, 777, 777, 777}},
      {"percent_literal", "%%%d", "%42", 1, {42}},
      {"unknown_conversion_stops", "%d %x", "1 2", 1, {1, 777}},
  };
  for (const IntCase& c : cases) {
    std::vector<std::int32_t> values(c.values.size(), 777);
    int stored = 0;
    // The targets are written out as a braced list, so each count needs its own branch. A case of
    // another length reaches FAIL, which leaves the test and skips the cases after it.
    switch (values.size()) {
      case 1:
        stored = ScanLine(c.line, c.pattern, {ScanTarget::Int(&values[0])});
        break;
      case 2:
        stored = ScanLine(c.line, c.pattern,
                          {ScanTarget::Int(&values[0]), ScanTarget::Int(&values[1])});
        break;
      case 6:
        stored = ScanLine(c.line, c.pattern,
                          {ScanTarget::Int(&values[0]), ScanTarget::Int(&values[1]),
                           ScanTarget::Int(&values[2]), ScanTarget::Int(&values[3]),
                           ScanTarget::Int(&values[4]), ScanTarget::Int(&values[5])});
        break;
      default:
        FAIL() << c.name;
    }
    EXPECT_EQ(stored, c.stored) << c.name;
    EXPECT_EQ(values, c.values) << c.name;
  }
}

// Four text targets; unreached ones keep "<kept>".
struct TextCase {
  const char* name;
  std::string_view pattern;
  std::string_view line;
  int stored;
  // May list fewer than the four targets; those left out are not compared.
  std::vector<std::string> fields;
};

// A set such as "%[^,]" needs at least one character, so an empty field ends the scan and its
// target keeps its value. A "]" directly after "[" belongs to the set: "%[]a]" takes "]a]a" from
// "]a]ab" and stops at "b".
TEST(ScanLineTest, TextConversions) {
  const std::string longSerial(200, '7');
  // Has to outlive the cases, because TextCase::line is only a view of this string.
  const std::string longSerialLine = "<Symmetrix: " + longSerial + ">";
  const std::vector<TextCase> cases = {
      {"system", kSystemPattern, "<Symmetrix: 000123456789>", 2,
       {"Symmetrix", "000123456789"}},
      {"serial_keeps_inner_and_trailing_blanks", kSystemPattern,
       "<Clariion:   CK 2000 >", 2, {"Clariion", "CK 2000 "}},
      {"serial_without_closing_bracket", kSystemPattern, "<Symmetrix: 12\n", 2,
       {"Symmetrix", "12\n"}},
      {"serial_missing", kSystemPattern, "<Symmetrix:>", 1, {"Symmetrix", "<kept>"}},
      {"type_empty", kSystemPattern, "<: 12>", 0, {"<kept>", "<kept>"}},
      {"long_text_kept_whole", kSystemPattern, longSerialLine, 2,
       {"Symmetrix", longSerial}},
      {"metric_header", kMetricHeaderPattern, "<METRIC: Sym,1, x ,  Devices >", 4,
       {"Sym", "1", " x ", "  Devices "}},
      {"metric_header_three_fields", kMetricHeaderPattern, "<METRIC: a,b,c>", 3,
       {"a", "b", "c>", "<kept>"}},
      {"metric_header_empty_fourth", kMetricHeaderPattern, "<METRIC: a,b,c,>", 3,
       {"a", "b", "c", "<kept>"}},
      {"first_field", kFirstFieldPattern, "ios per sec,longlong,x", 1,
       {"ios per sec"}},
      {"first_field_no_comma", kFirstFieldPattern, "name only", 1, {"name only"}},
      {"first_field_empty", kFirstFieldPattern, ",longlong,x", 0, {"<kept>"}},
      {"bracket_member", "%[]a]", "]a]ab", 1, {"]a]a"}},
      {"unclosed_set", "%[^,", "abc", 0, {"<kept>"}},
  };
  for (const TextCase& c : cases) {
    std::vector<std::string_view> views(4, "<kept>");
    // Four targets are passed whatever the pattern holds; surplus ones are allowed and stay
    // untouched, as with kFirstFieldPattern, which stores one at most.
    const int stored =
        ScanLine(c.line, c.pattern,
                 {ScanTarget::Text(&views[0]), ScanTarget::Text(&views[1]),
                  ScanTarget::Text(&views[2]), ScanTarget::Text(&views[3])});
    EXPECT_EQ(stored, c.stored) << c.name;
    for (std::size_t i = 0; i < c.fields.size(); ++i) {
      EXPECT_EQ(views[i], c.fields[i]) << c.name << " field " << i;
    }
  }
}

TEST(ScanLineTest, MixedFieldsOfDataHeaderAndModelLine) {
  // These variables are shared by the data header scans and not reset between them, so a field
  // that a scan does not reach still shows the earlier value.
  std::string_view f1 = "-", f2 = "-", f3 = "-", name = "-";
  std::int32_t count = -1;
  auto scan_data = [&](std::string_view line) {
    return ScanLine(line, kDataHeaderPattern,
                    {ScanTarget::Text(&f1), ScanTarget::Text(&f2),
                     ScanTarget::Text(&f3), ScanTarget::Text(&name),
                     ScanTarget::Int(&count)});
  };
  EXPECT_EQ(scan_data("<DATA: Sym,  1,2, Devices , 12>"), 5);
  EXPECT_EQ(f1, "Sym");
  EXPECT_EQ(f2, "1");
  EXPECT_EQ(f3, "2");
  EXPECT_EQ(name, "Devices ");  // blanks before the comma belong to the name
  EXPECT_EQ(count, 12);

  // Only four fields: the name runs on to the end of the line.
  EXPECT_EQ(scan_data("<DATA: a, b, c, Devices>"), 4);
  // With no comma to stop it, the name takes the closing bracket too.
  EXPECT_EQ(name, "Devices>");

  // The %d target must be an integer target: a text target stops the scan.
  std::string_view text = "kept";
  EXPECT_EQ(ScanLine("12", "%d", {ScanTarget::Text(&text)}), 0);
  EXPECT_EQ(text, "kept");

  std::int32_t number = 0;
  std::string_view model;
  // Blanks around "=" are optional, as the next line without them shows, and the model ends at the
  // first white space, which drops " extra".
  EXPECT_EQ(ScanLine("1.Model   =  DMX-3 extra", kModelPattern,
                     {ScanTarget::Int(&number), ScanTarget::Text(&model)}),
            2);
  EXPECT_EQ(number, 1);
  EXPECT_EQ(model, "DMX-3");
  EXPECT_EQ(ScanLine("1.Model=VMAX", kModelPattern,
                     {ScanTarget::Int(&number), ScanTarget::Text(&model)}),
            2);
  EXPECT_EQ(model, "VMAX");
  // Nothing after "=": %s finds no character, the model keeps its value.
  EXPECT_EQ(ScanLine("2.Model = ", kModelPattern,
                     {ScanTarget::Int(&number), ScanTarget::Text(&model)}),
            1);
  // The number was stored before the model failed, so a caller has to look at the returned count
  // to know which targets are new.
  EXPECT_EQ(number, 2);
  EXPECT_EQ(model, "VMAX");
}

}  // namespace
}  // namespace convert

/*
 * Feeds hand-built argument lists to ParseCommandLine and compares everything it writes with the
 * expected values. Both tests go through Scan, which starts the outputs at marker values, so an
 * option that was not recognised or had no value shows up as a marker left in place. The first
 * test covers the ordinary options in a table, the second the separate --check request.
 */
#include "app/options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace app {
namespace {

// The table below fills this by position, so the order of the fields matters. Fields left out keep
// these defaults, which is why an expected {} means that the scan changed nothing.
struct Scanned {
  std::string host = "(host)";
  std::string date = "(date)";
  std::string summaryPath = "(perf)";
  // Differs from the 0 that "-top abc" gives, so a count read as zero can be told from one never
  // written.
  int topCount = -99;
  bool verbose = false;
  bool check = false;
};

// Runs the scan on "prog" followed by `args`, starting from values that no
// option produces, so that a value written by mistake shows.
Scanned Scan(std::vector<std::string> args) {
  args.insert(args.begin(), "prog");
  // These pointers lead into the strings of args, so the program name has to be inserted first: a
  // later insertion could move the strings and leave the pointers dangling.
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  // The scan is given no argument count, so this null is what marks the end of the list.
  argv.push_back(nullptr);
  Scanned s;
  ParseCommandLine(argv.data(), s.host, s.date, s.summaryPath, s.topCount,
                   s.verbose, &s.check);
  return s;
}

TEST(ParseCommandLineTest, OptionRules) {
  // The last number of an expected value is verbose, as 0 or 1. In {"-host", "-verb"} the second
  // word is used up as the host, so verbose stays 0. "-top-verb" contains two option names but
  // acts only as -top, taking 5.
  const struct {
    const char* what;
    std::vector<std::string> args;
    Scanned expected;
  } cases[] = {
      {"no arguments", {}, {}},
      {"all options",
       {"-host", "SYM1", "-date", "20120222", "-perf", "out.txt", "-top", "5",
        "-verb"},
       {"SYM1", "20120222", "out.txt", 5, 1}},
      {"value taken whatever it holds", {"-host", "-date", "20120222"},
       {"-date", "(date)", "(perf)", -99, 0}},
      {"value that names -verb", {"-host", "-verb"},
       {"-verb", "(date)", "(perf)", -99, 0}},
      {"substring match", {"--perf", "out.txt", "-hostname", "H", "my-date", "D"},
       {"H", "D", "out.txt", -99, 0}},
      {"-top before -verb", {"-top-verb", "5"},
       {"(host)", "(date)", "(perf)", 5, 0}},
      {"-date before -host", {"-date-host", "X"},
       {"(host)", "X", "(perf)", -99, 0}},
      {"top without digits", {"-top", "abc"}, {"(host)", "(date)", "(perf)", 0, 0}},
      {"top stops at non-digit", {"-top", "7x"}, {"(host)", "(date)", "(perf)", 7, 0}},
      {"top with blanks and sign", {"-top", "  -3"}, {"(host)", "(date)", "(perf)", -3, 0}},
      {"last occurrence wins", {"-date", "20120221", "-date", "20120222"},
       {"(host)", "20120222", "(perf)", -99, 0}},
      {"empty value is copied", {"-perf", ""}, {"(host)", "(date)", "", -99, 0}},
      {"case-sensitive", {"-HOST", "H", "-Verb"}, {}},
      {"others passed over", {"stray", "-x", "20120222", "-host", "H"},
       {"H", "(date)", "(perf)", -99, 0}},
      {"value missing at the end keeps the earlier one",
       {"-date", "20120221", "-date"}, {"(host)", "20120221", "(perf)", -99, 0}},
      {"top missing at the end", {"-verb", "-top"},
       {"(host)", "(date)", "(perf)", -99, 1}},
      {"host missing at the end", {"-host"}, {}},
  };
  for (const auto& c : cases) {
    const Scanned got = Scan(c.args);
    EXPECT_EQ(got.host, c.expected.host) << c.what;
    EXPECT_EQ(got.date, c.expected.date) << c.what;
    EXPECT_EQ(got.summaryPath, c.expected.summaryPath) << c.what;
    EXPECT_EQ(got.topCount, c.expected.topCount) << c.what;
    EXPECT_EQ(got.verbose, c.expected.verbose) << c.what;
    // No row holds --check, so the flag must keep its initial false.
    EXPECT_FALSE(got.check) << c.what;
  }
}

TEST(ParseCommandLineTest, CheckModeOnlyAsAnArgumentOfItsOwn) {
  // Anywhere among the options, and the other options read as without it.
  const Scanned check = Scan({"-host", "H", "--check", "-date", "D", "-verb"});
  EXPECT_TRUE(check.check);
  EXPECT_EQ(check.host, "H");
  EXPECT_EQ(check.date, "D");
  EXPECT_TRUE(check.verbose);
  // As an option's value, or inside another argument, it is no request.
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"-perf", "--check"},
                                             {"-host", "--check", "-date", "D"},
                                             {"--checked"},
                                             {"-check"},
                                             {"x--check"}}) {
    // "x--check" stays false although "my-date" counts as -date: --check needs the whole argument
    // to match, not a part of it.
    EXPECT_FALSE(Scan(args).check) << testing::PrintToString(args);
  }
}

}  // namespace
}  // namespace app

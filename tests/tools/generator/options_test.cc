/*
 * Feeds argument lists to ParseOptions and checks the action it returns together with the options
 * or the error text. The checks run from the defaults through a list of many settings and the help
 * request to a table of refused lists, and end just inside the limit of the day. The calls share
 * no state.
 */
#include "tools/generator/options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ttp_generator {
namespace {

TEST(TtpGenerateTest, ParsesOptions) {
  // --out alone is enough to generate. The ASSERT stops the test before it reads options of a
  // failed parse.
  const ParseOutcome defaults = ParseOptions({"--out", "d"});
  ASSERT_EQ(defaults.action, ParseOutcome::Action::kGenerate) << defaults.error;
  EXPECT_EQ(defaults.options.indices, (std::vector<int>{0, 1, 2, 3}));
  EXPECT_EQ(defaults.options.host, "000190101234");
  EXPECT_EQ(defaults.options.date, "20120222");
  EXPECT_FALSE(defaults.options.lfOnly);

  // A value may follow "=" or stand as the next argument. The indices 9,2 come back as 2,9, the
  // rising order in which GenerateArchive then writes the files.
  const ParseOutcome set = ParseOptions(
      {"--out=d", "--seed=7", "--lf", "--system-type", "Clariion", "--indices",
       "9,2", "--metrics", "40", "--interval", "300", "--timestamps", "6"});
  ASSERT_EQ(set.action, ParseOutcome::Action::kGenerate) << set.error;
  EXPECT_EQ(set.options.seed, 7u);
  EXPECT_TRUE(set.options.lfOnly);
  EXPECT_EQ(set.options.systemType, SystemType::kClariion);
  EXPECT_EQ(set.options.indices, (std::vector<int>{2, 9}));
  EXPECT_EQ(set.options.metrics, 40);
  EXPECT_EQ(set.options.intervalSeconds, 300);
  EXPECT_EQ(set.options.timestamps, 6);

  EXPECT_EQ(ParseOptions({"--help"}).action, ParseOutcome::Action::kHelp);

  // Most rows break one rule beside a valid --out. 20120230 has eight digits but names no real
  // day, while 2012022 is a digit short.
  const std::vector<std::vector<std::string>> bad = {
      {},                                             // no --out
      {"--out", "d", "--bogus", "1"},                 // unknown option
      {"--out", "d", "--devices"},                    // missing value
      {"--out", "d", "--lf=1"},                       // flag with a value
      {"--out", "d", "--metrics", "13"},              // fewer than the named ones
      {"--out", "d", "--metrics", "257"},             // more than a category holds
      {"--out", "d", "--devices", "12x"},
      {"--out", "d", "--seed", "-1"},
      {"--out", "d", "--date", "20120230"},
      {"--out", "d", "--date", "2012022"},
      {"--out", "d", "--host", "a/b"},
      {"--out", "d", "--system-type", "symmetrix"},
      {"--out", "d", "--indices", "1,1"},
      {"--out", "d", "--indices", "1,,2"},
      {"--out", "d", "--indices", "1440"},
      {"--out", "d", "--indices", "5", "--files", "2"},
      {"--out", "d", "--files", "0"},
      {"--out", "d", "--files", "3", "--first-index", "1438"},
      {"--out", "d", "--interval", "0"},
      {"--out", "d", "--timestamps", "0"},
      // With 4 samples a minute apart, file 479 would end at 24:00:00.
      {"--out", "d", "--indices", "479"},
      {"--out", "d", "--indices", "1439", "--timestamps", "2"},
  };
  // A refusal must also say why. The joined arguments identify the failing row.
  for (const auto& args : bad) {
    const ParseOutcome outcome = ParseOptions(args);
    std::string joined;
    for (const std::string& a : args) joined += a + " ";
    EXPECT_EQ(outcome.action, ParseOutcome::Action::kError) << joined;
    EXPECT_FALSE(outcome.error.empty()) << joined;
  }
  // The last sample of the day may lie at 23:59:00.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--out", "d", "--indices", "478"},
        std::vector<std::string>{"--out", "d", "--indices", "1438", "--timestamps", "2"}}) {
    // args[3] is the index list, the only part that tells which case failed.
    EXPECT_EQ(ParseOptions(args).action, ParseOutcome::Action::kGenerate) << args[3];
  }
}

}  // namespace
}  // namespace ttp_generator

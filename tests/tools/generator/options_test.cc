#include "tools/generator/options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ttp_generator {
namespace {

TEST(TtpGenerateTest, ParsesOptions) {
  const ParseOutcome defaults = ParseOptions({"--out", "d"});
  ASSERT_EQ(defaults.action, ParseOutcome::Action::kGenerate) << defaults.error;
  EXPECT_EQ(defaults.options.indices, (std::vector<int>{0, 1, 2, 3}));
  EXPECT_EQ(defaults.options.host, "000190101234");
  EXPECT_EQ(defaults.options.date, "20120222");
  EXPECT_FALSE(defaults.options.lfOnly);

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

  // The irregular day's options, which are all off by default.
  EXPECT_EQ(defaults.options.missingRowsPercent, 0);
  EXPECT_EQ(defaults.options.lateDevicesPercent, -1);
  const ParseOutcome irregular = ParseOptions(
      {"--out", "d", "--missing-rows", "5", "--late-devices", "0", "--number-forms=100",
       "--junk-fields", "2", "--text-metrics", "32", "--messy-lines", "7"});
  ASSERT_EQ(irregular.action, ParseOutcome::Action::kGenerate) << irregular.error;
  EXPECT_EQ(irregular.options.missingRowsPercent, 5);
  EXPECT_EQ(irregular.options.lateDevicesPercent, 0);
  EXPECT_EQ(irregular.options.numberFormsPercent, 100);
  EXPECT_EQ(irregular.options.junkFieldsPercent, 2);
  EXPECT_EQ(irregular.options.textMetrics, 32);
  EXPECT_EQ(irregular.options.messyLinesPercent, 7);

  EXPECT_EQ(ParseOptions({"--help"}).action, ParseOutcome::Action::kHelp);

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
      {"--out", "d", "--missing-rows", "101"},
      {"--out", "d", "--late-devices", "101"},
      {"--out", "d", "--number-forms", "-1"},
      {"--out", "d", "--junk-fields", "x"},
      {"--out", "d", "--messy-lines", "200"},
      {"--out", "d", "--text-metrics", "33"},
      {"--out", "d", "--metrics", "250", "--text-metrics", "7"},  // over 256
  };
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
    EXPECT_EQ(ParseOptions(args).action, ParseOutcome::Action::kGenerate) << args[3];
  }
}

}  // namespace
}  // namespace ttp_generator

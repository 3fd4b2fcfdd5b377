/*
 * Pins, for five values, the longest text CheckValueLimits accepts and the exact message for one
 * character more. Each test starts from short defaults, overwrites the fields it is about and
 * passes them through Check, where an empty string means that all were accepted. When several
 * values are too long, a single message is expected.
 */
#include "app/value_limits.h"

#include <gtest/gtest.h>

#include <string>

namespace app {
namespace {

struct Values {
  std::string dataDirectory = "D:\\data";
  std::string emcDataDirectory = "E:\\ttp";
  std::string host = "SYM1";
  std::string date = "20120222";
  std::string summaryPath = "perf.txt";
};

std::string Check(const Values& v) {
  return CheckValueLimits(
      {v.dataDirectory, v.emcDataDirectory, v.host, v.date, v.summaryPath});
}

TEST(ValueLimitsTest, EachValueAtAndOverItsLimit) {
  const struct {
    const char* name;
    // A pointer to member lets one loop lengthen a different field each time while the others keep
    // their short defaults.
    std::string Values::*field;
    std::size_t limit;
  } fields[] = {
      {"DataDirectory", &Values::dataDirectory, 511},
      {"EMCDataDirectory", &Values::emcDataDirectory, 511},
      {"-host", &Values::host, 127},
      {"-date", &Values::date, 31},
      {"-perf", &Values::summaryPath, 1023},
  };
  for (const auto& f : fields) {
    Values v;
    v.*f.field = std::string(f.limit, 'x');
    EXPECT_EQ(Check(v), "") << f.name;
    // One more character steps just over the limit: a host of 127 passes, 128 is refused.
    v.*f.field += 'x';
    EXPECT_EQ(Check(v), "velm_convert_ttp: value of " + std::string(f.name) +
                            " is too long (" + std::to_string(f.limit + 1) +
                            " characters, at most " + std::to_string(f.limit) +
                            ")\n")
        << f.name;
  }
}

TEST(ValueLimitsTest, AllValuesAtTheirLimitsTogetherAreAccepted) {
  // The result messages that name them grow to over 2000 characters; they
  // are printed whole, so they limit nothing.
  Values v;
  v.dataDirectory = std::string(511, 'd');
  v.emcDataDirectory = std::string(511, 'e');
  v.host = std::string(127, 'h');
  v.date = std::string(31, '2');
  v.summaryPath = std::string(1023, 'p');
  EXPECT_EQ(Check(v), "");
}

TEST(ValueLimitsTest, FirstOffendingValueIsReported) {
  Values v;
  v.host = std::string(128, 'h');
  // Stays too long through both checks, yet is named in neither: DataDirectory is reported first,
  // then -host once that is short again.
  v.summaryPath = std::string(1024, 'p');
  v.dataDirectory = std::string(512, 'd');
  EXPECT_EQ(Check(v),
            "velm_convert_ttp: value of DataDirectory is too long (512 "
            "characters, at most 511)\n");
  v.dataDirectory = "D:\\data";
  EXPECT_EQ(Check(v),
            "velm_convert_ttp: value of -host is too long (128 characters, at "
            "most 127)\n");
}

}  // namespace
}  // namespace app

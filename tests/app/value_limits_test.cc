#include "app/value_limits.h"

#include <gtest/gtest.h>

#include <string>

namespace app {
namespace {

// Lengths of the result messages around their values, counted here from
// the message texts themselves.
constexpr std::size_t kPerfMessageFrame =
    std::string_view("velm_convert_ttp: ProcessEMCttp failed, error opening "
                     "perf file: ''\n").size();
constexpr std::size_t kNoDataMessageFrame =
    std::string_view("velm_convert_ttp: ProcessEMCttp failed, no ttp data "
                     "found for this date '': data dir '\\' \n").size();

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
  // At its own limit a value passes that check; EMCDataDirectory and -perf
  // then make their result message too long, which is refused as well.
  const struct {
    const char* name;
    std::string Values::*field;
    std::size_t limit;
    const char* atLimitNames;  // what the refusal at the limit names, or ""
  } fields[] = {
      {"DataDirectory", &Values::dataDirectory, 511, ""},
      {"EMCDataDirectory", &Values::emcDataDirectory, 511,
       "-date, -host and EMCDataDirectory"},
      {"-host", &Values::host, 127, ""},
      {"-date", &Values::date, 31, ""},
      {"-perf", &Values::summaryPath, 1023, "-perf"},
  };
  for (const auto& f : fields) {
    Values v;
    v.*f.field = std::string(f.limit, 'x');
    const std::string atLimit = Check(v);
    if (*f.atLimitNames == '\0') {
      EXPECT_EQ(atLimit, "") << f.name;
    } else {
      EXPECT_TRUE(atLimit.starts_with("velm_convert_ttp: value of " +
                                      std::string(f.atLimitNames) +
                                      " is too long for the result message ("))
          << f.name << ": " << atLimit;
    }
    v.*f.field += 'x';
    EXPECT_EQ(Check(v), "velm_convert_ttp: value of " + std::string(f.name) +
                            " is too long (" + std::to_string(f.limit + 1) +
                            " characters, at most " + std::to_string(f.limit) +
                            ")\n")
        << f.name;
  }
}

TEST(ValueLimitsTest, ResultMessagesAtAndOverTheirLimit) {
  Values v;
  v.summaryPath = std::string(255 - kPerfMessageFrame, 'p');
  EXPECT_EQ(Check(v), "");
  v.summaryPath += 'p';
  EXPECT_EQ(Check(v),
            "velm_convert_ttp: value of -perf is too long for the result "
            "message (256 characters, at most 255)\n");

  // Each value within its own limit, the three together too long.
  v = Values{};
  v.host = std::string(100, 'h');
  v.date = "20120222";
  v.emcDataDirectory =
      std::string(255 - kNoDataMessageFrame - v.host.size() - v.date.size(), 'e');
  EXPECT_EQ(Check(v), "");
  v.emcDataDirectory += "ee";
  EXPECT_EQ(Check(v),
            "velm_convert_ttp: value of -date, -host and EMCDataDirectory is "
            "too long for the result message (257 characters, at most 255)\n");

  // The longest date still fits the invalid-date message.
  v = Values{};
  v.date = std::string(31, 'd');
  EXPECT_EQ(Check(v), "");
}

TEST(ValueLimitsTest, FirstOffendingValueIsReported) {
  Values v;
  v.host = std::string(128, 'h');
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

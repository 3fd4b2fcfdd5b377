// The requested date: how its text is split, which texts are refused before
// anything is opened, and the file names built from it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "convert/conversion.h"
#include "convert/driver.h"
#include "tests/test_support.h"

namespace convert {
namespace {

TEST(RequestedDateTest, SplitAndIntervalFileName) {
  const struct {
    const char* date;
    bool accepted;
    const char* cpcName;  // when accepted
  } cases[] = {
      {"20120222", true, "D\\tuvo_H_2012Feb22_1.cpc"},
      {"20121105", true, "D\\tuvo_H_2012Nov05_1.cpc"},
      // Days are not checked against the calendar.
      {"20120231", true, "D\\tuvo_H_2012Feb31_1.cpc"},
      {"20120200", true, "D\\tuvo_H_2012Feb00_1.cpc"},
      // The day is everything from the seventh character on.
      {"201202221", true, "D\\tuvo_H_2012Feb221_1.cpc"},
      {"20120222 extra", true, "D\\tuvo_H_2012Feb22_1.cpc"},
      // Each part is read as atoi reads: no digits give 0, a sign counts.
      {"abcd0222", true, "D\\tuvo_H_0000Feb22_1.cpc"},
      {"-0120222", true, "D\\tuvo_H_-012Feb22_1.cpc"},
      {"201202xx", true, "D\\tuvo_H_2012Feb00_1.cpc"},
      // Fewer than eight characters, or a month without a name.
      {"", false, ""},
      {"2012022", false, ""},
      {"20120022", false, ""},
      {"20121322", false, ""},
      {"2012ab22", false, ""},
      {"2012-122", false, ""},
  };
  ConversionRequest request;
  request.dataDirectory = "D";
  request.host = "H";
  for (const auto& c : cases) {
    RequestedDate date{-1, -1, -1};
    EXPECT_EQ(SplitRequestedDate(c.date, &date), c.accepted) << c.date;
    if (c.accepted) {
      EXPECT_EQ(CpcFileName(request, date), c.cpcName) << c.date;
    } else {
      EXPECT_EQ(date.year, -1) << c.date << ": untouched when refused";
    }
  }
}

TEST(RequestedDateTest, TtpFileNamesUseTheDateTextAsGiven) {
  ConversionRequest request;
  request.archiveDirectory = "A";
  request.host = "H";
  request.date = "201202221";
  EXPECT_EQ(TtpFileName(request, 0), "A\\H\\interval\\201202221_0.ttp");
  EXPECT_EQ(TtpFileName(request, 1439), "A\\H\\interval\\201202221_1439.ttp");
}

// A refused date creates neither output, even when the archive holds files
// under that date text.
TEST(RequestedDateTest, RefusedDateCreatesNothing) {
  testing_support::TempDir dir;
  testing_support::WriteFileBytes(dir.Join("H/interval/2012022_0.ttp"),
                                  "<TIME INTERVAL>\r\n60\r\n<END>\r\n");
  ConversionRequest request;
  request.archiveDirectory = dir.path();
  request.host = "H";
  request.date = "2012022";
  request.dataDirectory = dir.path();
  request.summaryPath = dir.Join("summary.txt");
  EXPECT_EQ(ProcessEMCttp(request), kInvalidDate);
  // Only the archive's host folder is there.
  int entries = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    EXPECT_EQ(entry.path().filename(), "H");
    ++entries;
  }
  EXPECT_EQ(entries, 1);
}

}  // namespace
}  // namespace convert

// The two passes' reading of TTP files (ttp_reader.h), through the engine's
// entry: each case is a day of in-memory files converted whole.
#include "convert/ttp_reader.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "convert/conversion.h"
#include "convert/driver.h"
#include "tests/convert/memory_day_files.h"
#include "tests/test_support.h"

namespace convert {
namespace {

using testing_support::ReadFileBytes;
using testing_support::TempDir;
using testing_support::WithCrLf;
using testing_support::WriteFileBytes;

// A day of TTP texts (stored with CR LF line ends) converted whole, as the
// program converts a day, from memory: host 000123456789, 15 March 2012,
// both output files. What the first pass takes from the files' headers
// shows in the summary file's header records, what it writes in the
// interval CPC file; what the second pass reads, in the summary file's
// report lines.
class DayConversion {
 public:
  DayConversion() {
    WriteFileBytes(dir_.Join("data/.keep"), "");
    request.host = "000123456789";
    request.date = "20120315";
    request.dataDirectory = dir_.Join("data");
    request.summaryPath = dir_.Join("perf.txt");
  }

  // From its second opening on (the second pass), file `index` holds
  // `text` instead, so that a test can give each pass its own lines.
  void SetSecondText(int index, const std::string& text) {
    secondTexts_.emplace_back(index, WithCrLf(text));
  }

  // Converts the day whose files 0, 1, ... hold `texts`.
  ConversionResult Convert(const std::vector<std::string>& texts) {
    DayTexts files;
    for (std::size_t i = 0; i < texts.size(); ++i) {
      files.emplace_back(static_cast<int>(i), WithCrLf(texts[i]));
    }
    MemoryDay day(std::move(files));
    for (const auto& [index, text] : secondTexts_) day.SetSecondText(index, text);
    return ConvertDay(request, day);
  }

  // The interval CPC file, LF line ends; empty when none was written.
  std::string Output() const {
    return WithoutCr(
        ReadFileBytes(request.dataDirectory + "/tuvo_" + request.host + "_2012Mar15_1.cpc"));
  }

  // The header facts and the last timestamp of the first pass, in one
  // comparable line, from the summary file's 100, 101 and 200 records.
  std::string Facts() const {
    const std::vector<std::string> lines = SummaryLines();
    if (lines.size() < 11) return "no summary file";
    const std::vector<std::string> start = Fields(lines[8]);
    const std::vector<std::string> end = Fields(lines[9]);
    const std::vector<std::string> system = Fields(lines[10]);
    if (start.size() != 12 || end.size() != 11 || system.size() != 9 ||
        !system[1].starts_with("EMC ")) {
      return "unexpected header records";
    }
    return "v" + system[2] + " type=" + system[1].substr(4) + " serial=" + system[3] +
           " interval=" + start[11] + " model=" + system[4] + " time=" + end[6] + "-" +
           end[5] + "-" + end[4] + " " + end[3] + ":" + end[2] + ":" + end[1];
  }

  // The start time of the summary file's 100 record: the time of the first
  // timestamp of the first file that held two ("h:m:s"; 0:0:0 when none).
  std::string StartTime() const {
    const std::vector<std::string> lines = SummaryLines();
    if (lines.size() < 9) return "no summary file";
    const std::vector<std::string> start = Fields(lines[8]);
    return start[3] + ":" + start[2] + ":" + start[1];
  }

  // The summary file's lines after its header records, DATA_END left out:
  // the interval markers and report lines of the second pass.
  std::string Reports() const {
    const std::vector<std::string> lines = SummaryLines();
    std::string reports;
    for (std::size_t i = 11; i + 1 < lines.size(); ++i) reports += lines[i] + "\n";
    return reports;
  }

  ConversionRequest request;

 private:
  static std::string WithoutCr(const std::string& bytes) {
    std::string text;
    for (const char c : bytes) {
      if (c != '\r') text += c;
    }
    return text;
  }
  static std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::size_t at = 0;
    for (std::size_t next; (next = text.find(separator, at)) != std::string::npos;
         at = next + 1) {
      parts.push_back(text.substr(at, next - at));
    }
    parts.push_back(text.substr(at));
    return parts;
  }
  static std::vector<std::string> Fields(const std::string& record) {
    return Split(record, '~');
  }
  std::vector<std::string> SummaryLines() const {
    const std::string text = WithoutCr(ReadFileBytes(request.summaryPath));
    if (text.empty()) return {};
    std::vector<std::string> lines = Split(text, '\n');
    lines.pop_back();  // after the last line end
    return lines;
  }

  TempDir dir_;
  std::vector<std::pair<int, std::string>> secondTexts_;
};

constexpr const char* kStartFacts =
    "v0.0 type= serial= interval=0 model= time=2012-3-15 0:0:0";

struct KeywordCase {
  const char* name;
  std::string text;
  std::string facts;
  std::string output;  // the META records tell the categories made
};

TEST(TtpFirstPassTest, KeywordOrderAndSubstringMatching) {
  const std::vector<KeywordCase> cases = {
      {"trimmed_version", "  <VERSION: 5.2>  \n",
       "v5.2 type= serial= interval=0 model= time=2012-3-15 0:0:0", ""},
      {"text_before_keyword", "x<VERSION: 5.2>\n", kStartFacts, ""},
      {"keyword_case_sensitive", "<version: 5.2>\n<symmetrix: 1>\n", kStartFacts, ""},
      {"version_before_system", "<VERSION: 5.2> <Symmetrix: 999>\n",
       "v5.2 type= serial= interval=0 model= time=2012-3-15 0:0:0", ""},
      {"system_before_interval", "<Symmetrix: 000123456789> <TIME INTERVAL>\n60\n",
       "v0.0 type=Symmetrix serial=000123456789 interval=0 model= time=2012-3-15 "
       "0:0:0",
       ""},
      {"clariion_never_checked", "<Clariion:  CK 200 >\n",
       "v0.0 type=Clariion serial=CK 200  interval=0 model= time=2012-3-15 0:0:0",
       ""},
      {"timezone_before_interval", "<TIMEZONE: -5:0> <TIME INTERVAL>\n60\n<END>\n",
       kStartFacts, ""},
      {"interval_before_ucfg", "<TIME INTERVAL> <UCFG: System>\n  -15abc \nx\n<END>\n",
       "v0.0 type= serial= interval=-15 model= time=2012-3-15 0:0:0",
       "<HEADER>~9~2~000123456789~-15~0~13~2012~3~15~0~0\n"},
      {"ucfg_system_before_metric",
       "<UCFG: System> <METRIC: a,b,c,X>\n1.Model = VMAX 2\nb\nc\n<END>\n",
       "v0.0 type= serial= interval=0 model=VMAX time=2012-3-15 0:0:0", ""},
      {"other_ucfg_skipped", "<UCFG: Disks> <METRIC: a,b,c,X>\nm,int,\n<END>\n",
       kStartFacts, ""},
      {"metric_header_line_not_retested",
       "<METRIC: a,b,c,X> <TIMESTAMP: 20120316, 010203>\nm,int,\n<END>\n", kStartFacts,
       "<META>~10000~X~1~1\n10001~m\n<ENDMETA>\n"},
      {"metric_end_line_retested",
       "<METRIC: a,b,c,X>\nm,int,\n<END><TIMESTAMP: 20120316, 010203>\n",
       // Counted as a timestamp, but its scan fails at the first character.
       "v0.0 type= serial= interval=0 model= time=2012-3-15 0:0:0",
       "<META>~10000~X~1~1\n10001~m\n<ENDMETA>\n<CONFIG>\n<ENDCONFIG>\n"},
      {"metric_cut_off_in_timestamp_line",
       "<METRIC: a,b,c,X>\n<TIMESTAMP: 20120316, 010203>",
       "v0.0 type= serial= interval=0 model= time=2012-3-16 1:2:3",
       "<META>~10000~X~1~1\n10001~<TIMESTAMP: 20120316\n<ENDMETA>\n<CONFIG>\n"
       "<ENDCONFIG>\n"},
      {"timestamp_before_data", "<DATA: a, b, c, X, 1> <TIMESTAMP: 20120316, 010203>\n",
       "v0.0 type= serial= interval=0 model= time=2012-3-15 0:0:0",
       "<CONFIG>\n<ENDCONFIG>\n"},
      {"timestamp_partial", "<TIMESTAMP: 20120316, 01>\n",
       "v0.0 type= serial= interval=0 model= time=2012-3-16 1:0:0",
       "<CONFIG>\n<ENDCONFIG>\n"},
      {"stray_lines", "<END>\nhello\n\t\n<TIMESTAMP 20120316, 010203>\n", kStartFacts, ""},
  };
  for (const KeywordCase& c : cases) {
    DayConversion conversion;
    EXPECT_EQ(conversion.Convert({c.text}), kConversionSucceeded) << c.name;
    EXPECT_EQ(conversion.Facts(), c.facts) << c.name;
    EXPECT_EQ(conversion.Output(), c.output) << c.name;
  }
}

constexpr const char* kFirstFile =
    "<VERSION: 5.2>\n"
    "<Symmetrix: 000123456789>\n"
    "<TIME INTERVAL>\n60\n<END>\n"
    "<UCFG: System>\n1.Model = DMX-3\n1.MicrocodeVersion = 5773\n"
    "1.MicrocodePatchLvl = 1\n<END>\n"
    "<METRIC: a,b,c,System>\nios,longlong,ConvertToRate,\n<END>\n";

struct LaterFileCase {
  const char* name;
  std::string text;
  ConversionResult result;
  std::string facts;
};

TEST(TtpFirstPassTest, FirstFileRulesAgainstLaterFiles) {
  const std::string firstFacts =
      "v5.2 type=Symmetrix serial=000123456789 interval=60 model=DMX-3 "
      "time=2012-3-15 0:0:0";
  const std::vector<LaterFileCase> cases = {
      {"version_ignored", "<VERSION: 6.1>\n", kConversionSucceeded, firstFacts},
      {"other_serial_not_rejected", "<Symmetrix: 999999999999>\n", kConversionSucceeded,
       firstFacts},
      {"clariion_ignored", "<Clariion: CK1>\n", kConversionSucceeded, firstFacts},
      {"interval_taken", "<TIME INTERVAL>\n30\n<END>\n", kConversionSucceeded,
       "v5.2 type=Symmetrix serial=000123456789 interval=30 model=DMX-3 "
       "time=2012-3-15 0:0:0"},
      {"model_taken", "<UCFG: System>\n2.Model = VMAX\na\nb\n<END>\n",
       kConversionSucceeded,
       "v5.2 type=Symmetrix serial=000123456789 interval=60 model=VMAX "
       "time=2012-3-15 0:0:0"},
      {"metric_skipped",
       "<METRIC: a,b,c,Disks>\nx,int,\n<END>\n<VERSION: 7.0>\n", kConversionSucceeded,
       firstFacts},
  };
  const std::string firstOutput =
      "<HEADER>~9~2~000123456789~60~0~13~2012~3~15~0~0\n"
      "<META>~10000~System~1~0\n10001~ios\n<ENDMETA>\n";
  for (const LaterFileCase& c : cases) {
    DayConversion conversion;
    EXPECT_EQ(conversion.Convert({kFirstFile, c.text}), c.result) << c.name;
    EXPECT_EQ(conversion.Facts(), c.facts) << c.name;
    // Later files add neither categories nor header or META records.
    EXPECT_EQ(conversion.Output(), firstOutput) << c.name;
  }
}

TEST(TtpFirstPassTest, IdentifierCheckComparesTheFirstFilesSerial) {
  struct Case {
    const char* name;
    const char* first;
    const char* later;
    ConversionResult firstResult;
    ConversionResult laterResult;
  };
  const Case cases[] = {
      {"letter_case", "<Symmetrix: 000123456789AB>\n", "", kIdMismatch,
       kConversionSucceeded},
      {"trailing_blank", "<Symmetrix: 000123456789 >\n", "", kIdMismatch,
       kConversionSucceeded},
      {"match_then_any_later", "<Symmetrix: 000123456789>\n", "<Symmetrix: 1>\n",
       kConversionSucceeded, kConversionSucceeded},
      // The serial of a first Clariion file is what a later Symmetrix line
      // is checked against.
      {"clariion_then_symmetrix", "<Clariion: CK1>\n", "<Symmetrix: 000123456789>\n",
       kConversionSucceeded, kIdMismatch},
      {"no_system_line_then_symmetrix", "", "<Symmetrix: 000123456789>\n",
       kConversionSucceeded, kIdMismatch},
      {"over_long_serial_compared_whole",
       "<Symmetrix: 000123456789000123456789000123456789000123456789000123456789"
       "000123456789>\n",
       "", kIdMismatch, kConversionSucceeded},
  };
  for (const Case& c : cases) {
    DayConversion conversion;
    const ConversionResult result =
        conversion.Convert({std::string(c.first) + "<TIMESTAMP: 20120316, 0>\n", c.later});
    if (c.firstResult == kIdMismatch) {
      EXPECT_EQ(result, kIdMismatch) << c.name;
      // Nothing after the mismatching line was read: its timestamp would
      // have written the configuration record. No summary file either.
      EXPECT_EQ(conversion.Output(), "") << c.name;
      EXPECT_EQ(conversion.Facts(), "no summary file") << c.name;
      continue;
    }
    EXPECT_EQ(result, c.laterResult) << c.name;
  }

  // A serial as long as the host is compared and kept whole. (No interval
  // file: its name, which holds the host, would be too long for a file.)
  DayConversion longHost;
  longHost.request.host = std::string(300, 'S');
  longHost.request.dataDirectory.clear();
  EXPECT_EQ(longHost.Convert({"<Symmetrix: " + std::string(300, 'S') + ">\n"}),
            kConversionSucceeded);
  EXPECT_EQ(longHost.Facts(), "v0.0 type=Symmetrix serial=" + std::string(300, 'S') +
                                  " interval=0 model= time=2012-3-15 0:0:0");
}

TEST(TtpFirstPassTest, SectionsTakeTheirFollowingLinesWhateverTheyHold) {
  DayConversion conversion;
  // The interval line is the section's own <END>: interval 0, and the skip
  // runs on through the next section (the 5.2 version line is not seen).
  conversion.Convert({
      "<TIME INTERVAL>\n<END>\n<VERSION: 5.2>\n<UCFG: Disks>\n<END>\n"
      "<VERSION: 7.7>\n"
      // Two lines only: the <END> is taken as the third line.
      "<UCFG: System>\n1.Model = A\n2.MicrocodeVersion = x\n<END>\n"
      "<VERSION: 8.8>\n<END>\n"
      "<TIME INTERVAL>\n 90 \nextra\n<END>\n"
      // At the end of the file the section line itself is the interval line.
      "<TIME INTERVAL>"});
  EXPECT_EQ(conversion.Facts(),
            "v7.7 type= serial= interval=0 model=A time=2012-3-15 0:0:0");
  // Every interval section of the first file writes a header record.
  EXPECT_EQ(conversion.Output(),
            "<HEADER>~9~2~000123456789~0~0~13~2012~3~15~0~0\n"
            "<HEADER>~9~2~000123456789~90~0~13~2012~3~15~0~0\n"
            "<HEADER>~9~2~000123456789~0~0~13~2012~3~15~0~0\n");
}

TEST(TtpFirstPassTest, TimestampsLabelIntervalsAndCaptureStartTime) {
  const std::string oneTimestamp = "<TIMESTAMP: 20120315, 080000>\n";
  // One timestamp only: the configuration record, nothing else, and no
  // start time.
  DayConversion alone;
  ASSERT_EQ(alone.Convert({oneTimestamp}), kConversionSucceeded);
  EXPECT_EQ(alone.StartTime(), "0:0:0");
  EXPECT_EQ(alone.Output(), "<CONFIG>\n<ENDCONFIG>\n");

  // The start time is the first timestamp of the first file with two; the
  // configuration record comes once, and each timestamp after a file's
  // first labels the interval before it with that interval's start.
  DayConversion conversion;
  ASSERT_EQ(conversion.Convert({oneTimestamp,
                                "<TIMESTAMP: 20120315, 090000>\n<TIMESTAMP: 20120315, 090100>\n"
                                "  <TIMESTAMP: 20120315, 090200>  \n",
                                "<TIMESTAMP: 20120316, 100000>\n<TIMESTAMP: 20120316, 100100>\n"}),
            kConversionSucceeded);
  EXPECT_EQ(conversion.StartTime(), "9:0:0");
  EXPECT_EQ(conversion.Facts(),
            "v0.0 type= serial= interval=0 model= time=2012-3-16 10:1:0");
  EXPECT_EQ(conversion.Output(),
            "<CONFIG>\n<ENDCONFIG>\n1~9~0~0\n1~9~1~0\n1~10~0~0\n");
}

constexpr const char* kCatalogueFile =
    "<TIME INTERVAL>\n60\n<END>\n"
    "<METRIC: a,b,c,System>\nios,longlong,ConvertToRate,\n<END>\n"
    "<METRIC: a,b,c,Disks>\nreads,int,ConvertToRate,\n<END>\n"
    "<METRIC: a,b,c,Disks>\nother,int,\n<END>\n"
    "<METRIC: a,b,c>\nnameless,int,\n<END>\n";

TEST(TtpFirstPassTest, DataBlocks) {
  DayConversion conversion;
  ASSERT_EQ(conversion.Convert({
      std::string(kCatalogueFile) +
      // Before the first timestamp: a baseline, nothing written.
      "<DATA: a, b, c, Disks, 1>\nD1,60\n<END>\n"
      "<TIMESTAMP: 20120315, 080000>\n"
      "<DATA: a, b, c, Disks, 1>\nD1,120\nD2,60\n<END>\n"
      "<TIMESTAMP: 20120315, 080100>\n"
      // Unknown, blank-ended and four-field names: skipped with their rows.
      "<DATA: a, b, c, Unknown, 1>\nU1,5\n<TIMESTAMP: 20120315, 999999>\n<END>\n"
      "<DATA: a, b, c, Disks , 1>\nU2,5\n<END>\n"
      "<DATA: a, b, c, Disks>\nU3,5\n<END>\n"
      // No fourth field: the category named "".
      "<DATA: a, b, c>\n  N1,7  \n\n<END>\n"
      // System rows carry no key in the file; empty lines are skipped; a
      // line holding <END> after other text ends the block.
      "<DATA: a, b, c, System, 1>\nSYS,600\n\nrest <END>\n"
      "<DATA: a, b, c, Disks, 1>\nD1,300\nD2,60\n<END>\n"
      "<DATA: a, b, c, Disks, 1>\n<END>\n"
      // Cut off by the end of the file: still closed.
      "<DATA: a, b, c, Disks, 1>\nD3,120"}),
            kConversionSucceeded);
  // The first Disks category takes every Disks block (D1, D2, D3); the
  // second has no instance; the nameless one has N1.
  EXPECT_EQ(conversion.Output(),
            "<HEADER>~9~2~000123456789~60~0~13~2012~3~15~0~0\n"
            "<META>~10000~System~1~0\n10001~ios\n<ENDMETA>\n"
            "<META>~10002~Disks~1~1\n10003~reads\n<ENDMETA>\n"
            "<META>~10004~Disks~1~1\n10005~other\n<ENDMETA>\n"
            "<META>~10006~~1~1\n10007~nameless\n<ENDMETA>\n"
            "<CONFIG>\n<ENDCONFIG>\n"
            "1~8~0~0\n"
            "2~10006\n5~10007\n4~N1~1\n6~7\n3~10006\n"
            "2~10000\n5~10001\n6~10.00\n3~10000\n"
            "2~10002\n5~10003\n4~D1~1\n6~3.00\n4~D2~1\n6~0\n3~10002\n"
            "2~10002\n5~10003\n3~10002\n"
            "2~10002\n5~10003\n4~D3~1\n6~2.00\n3~10002\n");
}

TEST(TtpFirstPassTest, LinesLongerThan4095CharactersArriveInPieces) {
  DayConversion conversion;
  // "K1,5," and 4090 x make the first piece; the rest, "x,7", is a row of
  // its own with the key "x".
  ASSERT_EQ(conversion.Convert({"<METRIC: a,b,c,Disks>\nv,int,\n<END>\n"
                                "<TIMESTAMP: 20120315, 080000>\n<TIMESTAMP: 20120315, 080100>\n"
                                "<DATA: a, b, c, Disks, 1>\nK1,5," +
                                std::string(4091, 'x') + ",7\n<END>\n"}),
            kConversionSucceeded);
  EXPECT_EQ(conversion.Output(),
            "<META>~10000~Disks~1~1\n10001~v\n<ENDMETA>\n<CONFIG>\n<ENDCONFIG>\n"
            "1~8~0~0\n2~10000\n5~10001\n4~K1~1\n6~5\n4~x~1\n6~7\n3~10000\n");
}

// A first file whose one category, Devices, has the metric that the
// summary's first ranked record kind (8001) lists: the second pass's
// values show in its report lines.
constexpr const char* kDevicesHead =
    "<TIME INTERVAL>\n60\n<END>\n"
    "<METRIC: a,b,c,Devices>\nios per sec,longlong,ConvertToRate,\n<END>\n";

TEST(TtpSecondPassTest, FollowsTimestampsAndReevaluatesRows) {
  DayConversion conversion;
  // The first pass: D1 at 1 per second over the day's one interval, which
  // starts at 08:00; the interval markers count minutes from there.
  const std::string firstFile =
      std::string(kDevicesHead) +
      "<TIMESTAMP: 20120315, 080000>\n<DATA: a, b, c, Devices, 1>\nD1,60\n<END>\n"
      "<TIMESTAMP: 20120315, 080100>\n<DATA: a, b, c, Devices, 1>\nD1,120\n<END>\n";
  // What each file holds when the second pass reads it.
  conversion.SetSecondText(
      0,
      // Header sections and blocks before the first timestamp are passed
      // over (the interval of 6 seconds is not taken).
      "<TIME INTERVAL>\n6\n<END>\n<DATA: a, b, c, Devices, 1>\nD1,999999\n<END>\n"
      // Lines with leading blanks are read as the first pass reads them.
      "  <TIMESTAMP: 20120316, 070000>  \n"
      "\t<DATA: a, b, c, Devices, 1>\nD1,180\nNEW,5\n<END>\n"
      "<DATA: a, b, c, Unknown, 1>\nD1,0\n<END>\n"
      " <TIMESTAMP: 20120316, 070100>\n"
      "<DATA: a, b, c, Devices, 1>\n\n  D1,300  \n<END>\n");
  // A block cut off by the end of the file: its rows are still evaluated,
  // but it gives no report.
  conversion.SetSecondText(
      1,
      "<TIMESTAMP: 20120316, 070200>\n<DATA: a, b, c, Devices, 1>\nD1,420\n<END>\n"
      "<TIMESTAMP: 20120316, 070300>\n<DATA: a, b, c, Devices, 1>\nD1,660");
  // Rated against the cut-off block's row: the last raw value is 660.
  conversion.SetSecondText(
      2,
      "<TIMESTAMP: 20120316, 070400>\n<TIMESTAMP: 20120316, 070500>\n"
      "<DATA: a, b, c, Devices, 1>\n<END>\n"
      "<DATA: a, b, c, Devices, 1>\nD1,720\n<END>\n");
  ASSERT_EQ(conversion.Convert({firstFile, "", ""}), kConversionSucceeded);
  EXPECT_EQ(conversion.StartTime(), "8:0:0");
  // 07:01 is 60 minutes before the start; the row after 07:01 is rated
  // against the baseline row after 07:00 (180) over the first pass's 60
  // seconds. The cut-off block's rate (4.00) is reported by the next
  // file's first block, which has no row of D1.
  EXPECT_EQ(conversion.Reports(),
            "110~-60\n8001~D1~2.00\n"
            "110~-58\n"
            "110~-56\n8001~D1~4.00\n8001~D1~1.00\n");
}

TEST(TtpSecondPassTest, SearchForTheFirstTimestamp) {
  DayConversion conversion;
  // No timestamp in the first pass: the markers count minutes from 00:00
  // of the requested day.
  // No line holds "TIMESTAMP: ": the time stays (even though this last
  // line would match the pattern).
  conversion.SetSecondText(0, "<TIMESTAMP:20120320, 050000>\n");
  // The search stops at the first line holding "TIMESTAMP: "; it does not
  // match the pattern, so the time stays, and the next real timestamp is
  // the file's second (its marker shows the time still at 00:00). Its
  // block's row is of no instance of the first pass: nothing is reported.
  conversion.SetSecondText(1,
                           "note TIMESTAMP: 1\n<TIMESTAMP: 20120321, 060000>\n"
                           "<DATA: a, b, c, Devices, 1>\nD9,5\n<END>\n");
  // The found line is trimmed before it is scanned: 05:04 is 304 minutes.
  conversion.SetSecondText(2,
                           "\t <TIMESTAMP: 20120322, 050403>\n"
                           "<TIMESTAMP: 20120322, 060000>\n");
  ASSERT_EQ(conversion.Convert({kDevicesHead, "", ""}), kConversionSucceeded);
  EXPECT_EQ(conversion.StartTime(), "0:0:0");
  EXPECT_EQ(conversion.Reports(), "110~0\n110~304\n");
}

}  // namespace
}  // namespace convert

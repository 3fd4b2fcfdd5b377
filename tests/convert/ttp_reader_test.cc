#include "convert/ttp_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "convert/output/summary_writer.h"
#include "tests/test_support.h"

namespace convert {
namespace {

using testing_support::ReadFileBytes;
using testing_support::TempDir;
using testing_support::WithCrLf;
using testing_support::WriteFileBytes;

// One conversion's state fed file by file, as the driver and the summary
// writer feed the readers, with interval output to a temporary file.
class Conversion {
 public:
  Conversion() {
    state.request.host = "000123456789";
    state.currentTimestamp = {2012, 3, 15, 0, 0, 0};
    state.cpc.set_enabled(true);
    EXPECT_TRUE(state.cpc.Create(dir_.Join("out.cpc")));
  }

  // Reads `text` (stored with CR LF line ends) as the next file of the first
  // pass, and has its rows evaluated and its records written.
  ConversionResult FirstPass(const std::string& text) {
    ConversionResult result;
    {
      LineReader reader;
      reader.SetBlockKeeper(&records_);
      Open(reader, text);
      result = ReadTtpFirstPass(reader, firstFile_, state, records_);
    }
    records_.Finish();
    firstFile_ = false;
    return result;
  }

  void SecondPass(const std::string& text) {
    LineReader reader;
    Open(reader, text);
    SummaryWriter summary;
    ReadTtpSecondPass(reader, state, summary);
  }

  // The interval CPC file as written so far, LF line ends (the writer is
  // closed).
  std::string Output() {
    EXPECT_TRUE(state.cpc.Close());
    std::string bytes = ReadFileBytes(dir_.Join("out.cpc"));
    std::string text;
    for (char c : bytes) {
      if (c != '\r') text += c;
    }
    return text;
  }

  // The header facts and the timestamp, in one comparable line.
  std::string Facts() const {
    const HeaderFacts& f = state.headerFacts;
    const Timestamp& t = state.currentTimestamp;
    return "v" + std::to_string(f.versionMajor) + "." + std::to_string(f.versionMinor) +
           " type=" + f.systemType + " serial=" + f.systemSerial +
           " interval=" + std::to_string(f.intervalSeconds) + " model=" + f.model +
           " time=" + std::to_string(t.year) + "-" + std::to_string(t.month) + "-" +
           std::to_string(t.day) + " " + std::to_string(t.hour) + ":" +
           std::to_string(t.minute) + ":" + std::to_string(t.second);
  }

  ConversionState state;

 private:
  void Open(LineReader& reader, const std::string& text) {
    const std::string path = dir_.Join("in" + std::to_string(files_++) + ".ttp");
    WriteFileBytes(path, WithCrLf(text));
    EXPECT_TRUE(reader.Open(path));
  }

  TempDir dir_;
  int files_ = 0;
  bool firstFile_ = true;
  WorkPool pool_{0};
  IntervalRecords records_{state.cpc, pool_};
};

constexpr const char* kStartFacts =
    "v0.0 type= serial= interval=0 model= time=2012-3-15 0:0:0";

struct KeywordCase {
  const char* name;
  std::string text;
  std::string facts;
  std::string output;
  std::size_t categories;
};

TEST(TtpFirstPassTest, KeywordOrderAndSubstringMatching) {
  const std::vector<KeywordCase> cases = {
      {"trimmed_version", "  <VERSION: 5.2>  \n",
       "v5.2 type= serial= interval=0 model= time=2012-3-15 0:0:0", "", 0},
      {"text_before_keyword", "x<VERSION: 5.2>\n", kStartFacts, "", 0},
      {"keyword_case_sensitive", "<version: 5.2>\n<symmetrix: 1>\n", kStartFacts, "", 0},
      {"version_before_system", "<VERSION: 5.2> <Symmetrix: 999>\n",
       "v5.2 type= serial= interval=0 model= time=2012-3-15 0:0:0", "", 0},
      {"system_before_interval", "<Symmetrix: 000123456789> <TIME INTERVAL>\n60\n",
       "v0.0 type=Symmetrix serial=000123456789 interval=0 model= time=2012-3-15 "
       "0:0:0",
       "", 0},
      {"clariion_never_checked", "<Clariion:  CK 200 >\n",
       "v0.0 type=Clariion serial=CK 200  interval=0 model= time=2012-3-15 0:0:0",
       "", 0},
      {"timezone_before_interval", "<TIMEZONE: -5:0> <TIME INTERVAL>\n60\n<END>\n",
       kStartFacts, "", 0},
      {"interval_before_ucfg", "<TIME INTERVAL> <UCFG: System>\n  -15abc \nx\n<END>\n",
       "v0.0 type= serial= interval=-15 model= time=2012-3-15 0:0:0",
       "<HEADER>~9~2~000123456789~-15~0~13~2012~3~15~0~0\n", 0},
      {"ucfg_system_before_metric",
       "<UCFG: System> <METRIC: a,b,c,X>\n1.Model = VMAX 2\nb\nc\n<END>\n",
       "v0.0 type= serial= interval=0 model=VMAX time=2012-3-15 0:0:0", "", 0},
      {"other_ucfg_skipped", "<UCFG: Disks> <METRIC: a,b,c,X>\nm,int,\n<END>\n",
       kStartFacts, "", 0},
      {"metric_header_line_not_retested",
       "<METRIC: a,b,c,X> <TIMESTAMP: 20120316, 010203>\nm,int,\n<END>\n", kStartFacts,
       "<META>~10000~X~1~1\n10001~m\n<ENDMETA>\n", 1},
      {"metric_end_line_retested",
       "<METRIC: a,b,c,X>\nm,int,\n<END><TIMESTAMP: 20120316, 010203>\n",
       // Counted as a timestamp, but its scan fails at the first character.
       "v0.0 type= serial= interval=0 model= time=2012-3-15 0:0:0",
       "<META>~10000~X~1~1\n10001~m\n<ENDMETA>\n<CONFIG>\n<ENDCONFIG>\n", 1},
      {"metric_cut_off_in_timestamp_line",
       "<METRIC: a,b,c,X>\n<TIMESTAMP: 20120316, 010203>",
       "v0.0 type= serial= interval=0 model= time=2012-3-16 1:2:3",
       "<META>~10000~X~1~1\n10001~<TIMESTAMP: 20120316\n<ENDMETA>\n<CONFIG>\n"
       "<ENDCONFIG>\n",
       1},
      {"timestamp_before_data", "<DATA: a, b, c, X, 1> <TIMESTAMP: 20120316, 010203>\n",
       "v0.0 type= serial= interval=0 model= time=2012-3-15 0:0:0",
       "<CONFIG>\n<ENDCONFIG>\n", 0},
      {"timestamp_partial", "<TIMESTAMP: 20120316, 01>\n",
       "v0.0 type= serial= interval=0 model= time=2012-3-16 1:0:0",
       "<CONFIG>\n<ENDCONFIG>\n", 0},
      {"stray_lines", "<END>\nhello\n\t\n<TIMESTAMP 20120316, 010203>\n", kStartFacts, "",
       0},
  };
  for (const KeywordCase& c : cases) {
    Conversion conversion;
    EXPECT_EQ(conversion.FirstPass(c.text), kConversionSucceeded) << c.name;
    EXPECT_EQ(conversion.Facts(), c.facts) << c.name;
    EXPECT_EQ(conversion.state.catalogue.categories.size(), c.categories) << c.name;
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
    Conversion conversion;
    ASSERT_EQ(conversion.FirstPass(kFirstFile), kConversionSucceeded) << c.name;
    EXPECT_EQ(conversion.FirstPass(c.text), c.result) << c.name;
    EXPECT_EQ(conversion.Facts(), c.facts) << c.name;
    // Later files add neither categories nor header or META records.
    EXPECT_EQ(conversion.state.catalogue.categories.size(), 1u) << c.name;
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
    Conversion conversion;
    EXPECT_EQ(conversion.FirstPass(std::string(c.first) + "<TIMESTAMP: 20120316, 0>\n"),
              c.firstResult)
        << c.name;
    if (c.firstResult == kIdMismatch) {
      // Nothing after the mismatching line was read.
      EXPECT_EQ(conversion.state.currentTimestamp.day, 15) << c.name;
      continue;
    }
    EXPECT_EQ(conversion.FirstPass(c.later), c.laterResult) << c.name;
  }

  Conversion longHost;
  longHost.state.request.host = std::string(300, 'S');
  EXPECT_EQ(longHost.FirstPass("<Symmetrix: " + std::string(300, 'S') + ">\n"),
            kConversionSucceeded);
  EXPECT_EQ(longHost.state.headerFacts.systemSerial.size(), 300u);
}

TEST(TtpFirstPassTest, SectionsTakeTheirFollowingLinesWhateverTheyHold) {
  Conversion conversion;
  // The interval line is the section's own <END>: interval 0, and the skip
  // runs on through the next section (the 5.2 version line is not seen).
  conversion.FirstPass(
      "<TIME INTERVAL>\n<END>\n<VERSION: 5.2>\n<UCFG: Disks>\n<END>\n"
      "<VERSION: 7.7>\n"
      // Two lines only: the <END> is taken as the third line.
      "<UCFG: System>\n1.Model = A\n2.MicrocodeVersion = x\n<END>\n"
      "<VERSION: 8.8>\n<END>\n"
      "<TIME INTERVAL>\n 90 \nextra\n<END>\n"
      // At the end of the file the section line itself is the interval line.
      "<TIME INTERVAL>");
  EXPECT_EQ(conversion.Facts(),
            "v7.7 type= serial= interval=0 model=A time=2012-3-15 0:0:0");
  // Every interval section of the first file writes a header record.
  EXPECT_EQ(conversion.Output(),
            "<HEADER>~9~2~000123456789~0~0~13~2012~3~15~0~0\n"
            "<HEADER>~9~2~000123456789~90~0~13~2012~3~15~0~0\n"
            "<HEADER>~9~2~000123456789~0~0~13~2012~3~15~0~0\n");
}

TEST(TtpFirstPassTest, TimestampsLabelIntervalsAndCaptureStartTime) {
  Conversion conversion;
  // One timestamp only: the configuration record, nothing else, and no
  // start time.
  conversion.FirstPass("<TIMESTAMP: 20120315, 080000>\n");
  EXPECT_FALSE(conversion.state.startTime.captured);
  conversion.FirstPass(
      "<TIMESTAMP: 20120315, 090000>\n<TIMESTAMP: 20120315, 090100>\n"
      "  <TIMESTAMP: 20120315, 090200>  \n");
  conversion.FirstPass("<TIMESTAMP: 20120316, 100000>\n<TIMESTAMP: 20120316, 100100>\n");
  const StartTime& start = conversion.state.startTime;
  EXPECT_TRUE(start.captured);
  EXPECT_EQ(start.hour * 10000 + start.minute * 100 + start.second, 90000);
  EXPECT_EQ(conversion.Facts(),
            "v0.0 type= serial= interval=0 model= time=2012-3-16 10:1:0");
  EXPECT_EQ(conversion.Output(),
            "<CONFIG>\n<ENDCONFIG>\n1~9~0~0\n1~9~1~0\n1~10~0~0\n");
}

TEST(TtpFirstPassTest, ConfigurationRecordIsSettledEvenWhenNotWritten) {
  Conversion conversion;
  conversion.state.cpc.set_enabled(false);
  conversion.FirstPass("<TIMESTAMP: 20120315, 080000>\n");
  EXPECT_TRUE(conversion.state.configRecordWritten);
  conversion.state.cpc.set_enabled(true);
  conversion.FirstPass("<TIMESTAMP: 20120315, 090000>\n<TIMESTAMP: 20120315, 090100>\n");
  EXPECT_EQ(conversion.Output(), "1~9~0~0\n");
}

constexpr const char* kCatalogueFile =
    "<TIME INTERVAL>\n60\n<END>\n"
    "<METRIC: a,b,c,System>\nios,longlong,ConvertToRate,\n<END>\n"
    "<METRIC: a,b,c,Disks>\nreads,int,ConvertToRate,\n<END>\n"
    "<METRIC: a,b,c,Disks>\nother,int,\n<END>\n"
    "<METRIC: a,b,c>\nnameless,int,\n<END>\n";

TEST(TtpFirstPassTest, DataBlocks) {
  Conversion conversion;
  conversion.FirstPass(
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
      "<DATA: a, b, c, Disks, 1>\nD3,120");
  const TtpCatalogue& catalogue = conversion.state.catalogue;
  EXPECT_EQ(catalogue.categories[1]->instanceCount(), 3);  // D1 D2 D3
  EXPECT_EQ(catalogue.categories[2]->instanceCount(), 0);  // second Disks
  EXPECT_EQ(catalogue.categories[3]->instanceCount(), 1);  // ""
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
  Conversion conversion;
  // "K1,5," and 4090 x make the first piece; the rest, "x,7", is a row of
  // its own with the key "x".
  conversion.FirstPass(
      "<METRIC: a,b,c,Disks>\nv,int,\n<END>\n"
      "<TIMESTAMP: 20120315, 080000>\n<TIMESTAMP: 20120315, 080100>\n"
      "<DATA: a, b, c, Disks, 1>\nK1,5," +
      std::string(4091, 'x') + ",7\n<END>\n");
  EXPECT_EQ(conversion.Output(),
            "<META>~10000~Disks~1~1\n10001~v\n<ENDMETA>\n<CONFIG>\n<ENDCONFIG>\n"
            "1~8~0~0\n2~10000\n5~10001\n4~K1~1\n6~5\n4~x~1\n6~7\n3~10000\n");
}

TEST(TtpSecondPassTest, FollowsTimestampsAndReevaluatesRows) {
  Conversion conversion;
  conversion.FirstPass(
      std::string(kCatalogueFile) +
      "<TIMESTAMP: 20120315, 080000>\n<DATA: a, b, c, Disks, 1>\nD1,60\n<END>\n"
      "<TIMESTAMP: 20120315, 080100>\n<DATA: a, b, c, Disks, 1>\nD1,120\n<END>\n");
  TtpCategory& disks = *conversion.state.catalogue.categories[1];
  TtpInstance& d1 = *ReadingOf(conversion.state, disks).lookup.FindInstance("D1");
  EXPECT_DOUBLE_EQ(d1.total[0], 1.0);

  conversion.SecondPass(
      // Header sections and blocks before the first timestamp are passed
      // over (the interval of 6 seconds is not taken).
      "<TIME INTERVAL>\n6\n<END>\n<DATA: a, b, c, Disks, 1>\nD1,999999\n<END>\n"
      // Lines with leading blanks are read as the first pass reads them.
      "  <TIMESTAMP: 20120316, 070000>  \n"
      "\t<DATA: a, b, c, Disks, 1>\nD1,180\nNEW,5\n<END>\n"
      "<DATA: a, b, c, Unknown, 1>\nD1,0\n<END>\n"
      " <TIMESTAMP: 20120316, 070100>\n"
      "<DATA: a, b, c, Disks, 1>\n\n  D1,300  \n<END>\n");
  const ConversionState& state = conversion.state;
  EXPECT_EQ(state.currentTimestamp.day, 16);
  EXPECT_EQ(state.currentTimestamp.minute, 1);
  // The baseline row after 07:00 stored 180; the row after 07:01 is rated
  // against it over the first pass's 60 seconds. Totals stay.
  EXPECT_DOUBLE_EQ(d1.current[0], 2.0);
  EXPECT_EQ(d1.previousRaw[0], 300);
  EXPECT_DOUBLE_EQ(d1.total[0], 1.0);
  EXPECT_EQ(state.catalogue.categories[1]->instanceCount(), 1);

  // A block cut off by the end of the file: its rows are still evaluated.
  conversion.SecondPass(
      "<TIMESTAMP: 20120316, 070200>\n<DATA: a, b, c, Disks, 1>\nD1,420\n<END>\n"
      "<TIMESTAMP: 20120316, 070300>\n<DATA: a, b, c, Disks, 1>\nD1,660");
  EXPECT_DOUBLE_EQ(d1.current[0], 4.0);
  EXPECT_EQ(d1.previousRaw[0], 660);
}

TEST(TtpSecondPassTest, SearchForTheFirstTimestamp) {
  Conversion conversion;
  conversion.FirstPass(kCatalogueFile);
  // No line holds "TIMESTAMP: ": the time stays (even though this last
  // line would match the pattern), the count is 1.
  conversion.SecondPass("<TIMESTAMP:20120320, 050000>\n");
  EXPECT_EQ(conversion.Facts(),
            "v0.0 type= serial= interval=60 model= time=2012-3-15 0:0:0");
  // The search stops at the first line holding "TIMESTAMP: "; it does not
  // match the pattern, so the time stays, and the next real timestamp is
  // the file's second.
  conversion.SecondPass(
      "note TIMESTAMP: 1\n<TIMESTAMP: 20120321, 060000>\n"
      "<DATA: a, b, c, Disks, 1>\nD9,5\n<END>\n");
  EXPECT_EQ(conversion.Facts(),
            "v0.0 type= serial= interval=60 model= time=2012-3-21 6:0:0");
  EXPECT_EQ(conversion.state.catalogue.categories[1]->instanceCount(), 0);

  // The found line is trimmed before it is scanned.
  conversion.SecondPass("\t <TIMESTAMP: 20120322, 050403>\n");
  EXPECT_EQ(conversion.Facts(),
            "v0.0 type= serial= interval=60 model= time=2012-3-22 5:4:3");
}

}  // namespace
}  // namespace convert

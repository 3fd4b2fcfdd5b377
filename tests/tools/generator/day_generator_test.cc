/*
 * Generates small days in memory and checks them through a parser written here, so that the
 * generator's output is not judged by its own code. Parse turns a file's text into header lines,
 * metric definitions and timed samples; the tests then compare declared counts with actual ones,
 * rows with their definitions, and files with their neighbours. Tiny supplies the options and
 * AllFiles the texts of a day. Several tests depend on files overlapping by one sample, the last
 * of one file being the first of the next.
 */
#include "tools/generator/day_generator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "tests/test_support.h"
#include "tools/generator/archive.h"
#include "tools/generator/options.h"

namespace ttp_generator {
namespace {

using testing_support::ReadFileBytes;
using testing_support::TempDir;

// ---------------------------------------------------------------------------
// An independent reading of a generated file, by the format's own rules
// (substring tags, comma-separated fields, derived metrics without a field).

enum class FieldType { kInt, kLongLong, kFloat, kString };

// One definition line. The type stays kInt when the line names none of the other three.
struct MetricLine {
  std::string name;
  bool derived = false;
  bool rate = false;
  FieldType type = FieldType::kInt;
};

// One METRIC section. The declared count is kept apart from the parsed metrics so that a test can
// compare them; -1 remains if the tag does not split into four fields.
struct MetricBlock {
  std::string category;
  int declaredMetrics = -1;
  bool keyLine = false;
  std::vector<MetricLine> metrics;

  // The metrics that take a field in data rows, in row order.
  std::vector<MetricLine> FieldMetrics() const {
    // Derived metrics are defined but have no column, so position j in this list matches column j
    // + 1 of a row, after the key.
    std::vector<MetricLine> out;
    for (const MetricLine& m : metrics) {
      if (!m.derived) out.push_back(m);
    }
    return out;
  }
};

// One DATA section. In a row, element 0 is the instance key and the values follow it. The declared
// counts stay -1 if the tag does not split into five fields.
struct DataBlock {
  std::string category;
  int declaredMetrics = -1;
  long declaredRows = -1;
  std::vector<std::vector<std::string>> rows;
};

struct Sample {
  std::string timestamp;  // the TIMESTAMP line
  std::vector<DataBlock> blocks;
};

// Besides the sections, this records departures from the expected layout, stray lines and late
// METRIC blocks, and leaves it to the tests to reject them.
struct ParsedFile {
  std::vector<std::string> header;  // lines before the first METRIC block
  std::vector<MetricBlock> metricBlocks;
  std::vector<Sample> samples;
  bool metricAfterTimestamp = false;
  std::vector<std::string> stray;  // lines that belong to no section

  // Returns a pointer into this object, so it must not outlive the ParsedFile. Null means that the
  // category has no METRIC block.
  const MetricBlock* Metrics(const std::string& category) const {
    for (const MetricBlock& b : metricBlocks) {
      if (b.category == category) return &b;
    }
    return nullptr;
  }
};

// Keeps empty parts: "a,,b" gives "a", "" and "b", and an empty text gives one empty part, so the
// result always has an element 0.
std::vector<std::string> Split(std::string_view text, char separator) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = text.find(separator, start);
    // For the last part, end is npos and the count is far too large; substr cuts it to what is
    // left.
    parts.emplace_back(text.substr(start, end - start));
    if (end == std::string_view::npos) return parts;
    start = end + 1;
  }
}

std::vector<std::string> Lines(std::string_view text) {
  std::vector<std::string> lines = Split(text, '\n');
  // A text that ends in LF leaves one empty part behind its last line, which is not a line:
  // "a\r\nb\r\n" gives "a" and "b". Blank lines before it are kept.
  if (!lines.empty() && lines.back().empty()) lines.pop_back();
  for (std::string& line : lines) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
  }
  return lines;
}

bool Contains(std::string_view line, std::string_view token) {
  return line.find(token) != std::string_view::npos;
}

// "<TAG: a,b,c,Name>" or "<DATA: a, b, c, Name, N>": the fields between the
// first blank and the closing '>'.
std::vector<std::string> TagFields(const std::string& line, char separator) {
  const std::size_t open = line.find(' ');
  const std::size_t close = line.rfind('>');
  std::vector<std::string> fields =
      Split(std::string_view(line).substr(open + 1, close - open - 1), separator);
  for (std::string& f : fields) {
    // Removes a single blank, so tags with ", " and tags with "," between fields give the same
    // names.
    if (!f.empty() && f.front() == ' ') f.erase(0, 1);
  }
  return fields;
}

// Makes one pass with a shared index i: the inner loops take a section's body up to its <END>, and
// the outer loop goes on behind it. Nothing is rejected here. A section without <END> runs to the
// end of the text.
ParsedFile Parse(std::string_view text) {
  ParsedFile file;
  const std::vector<std::string> lines = Lines(text);
  std::size_t i = 0;
  while (i < lines.size() && !Contains(lines[i], "<METRIC: ")) {
    file.header.push_back(lines[i++]);
  }
  while (i < lines.size()) {
    // The index already points behind the tag line, which is where the body loops below start.
    const std::string& line = lines[i++];
    if (Contains(line, "<METRIC: ")) {
      // Noted rather than refused, since the block is still parsed as usual.
      if (!file.samples.empty()) file.metricAfterTimestamp = true;
      MetricBlock block;
      const std::vector<std::string> f = TagFields(line, ',');
      // The last two of the four fields are the metric count and the category name.
      if (f.size() == 4) {
        block.declaredMetrics = std::atoi(f[2].c_str());
        block.category = f[3];
      }
      for (; i < lines.size() && !Contains(lines[i], "<END>"); ++i) {
        const std::string& def = lines[i];
        // Must come before the type tests: the key line also contains ",string," and would
        // otherwise be added as a metric, putting the count off by one.
        if (Contains(def, ",string,Key")) {
          block.keyLine = true;
          continue;
        }
        MetricLine m;
        // The name is the text before the first comma, so blanks and brackets in it survive, as in
        // "sampled average read time (ms)".
        m.name = def.substr(0, def.find(','));
        m.derived = Contains(def, ",Derived,");
        m.rate = Contains(def, ",ConvertToRate,");
        m.type = Contains(def, ",longlong,") ? FieldType::kLongLong
                 : Contains(def, ",float,")  ? FieldType::kFloat
                 : Contains(def, ",string,") ? FieldType::kString
                                             : FieldType::kInt;
        block.metrics.push_back(m);
      }
      ++i;  // <END>
      file.metricBlocks.push_back(block);
    } else if (Contains(line, "<TIMESTAMP: ")) {
      // Later DATA blocks attach to this sample until the next TIMESTAMP line.
      file.samples.push_back({line, {}});
    } else if (Contains(line, "<DATA:") && !file.samples.empty()) {
      DataBlock block;
      const std::vector<std::string> f = TagFields(line, ',');
      if (f.size() == 5) {
        block.declaredMetrics = std::atoi(f[2].c_str());
        block.category = f[3];
        block.declaredRows = std::atol(f[4].c_str());
      }
      for (; i < lines.size() && !Contains(lines[i], "<END>"); ++i) {
        block.rows.push_back(Split(lines[i], ','));
      }
      // If <END> was absent, i ends up one past the size, which the outer condition handles.
      ++i;  // <END>
      file.samples.back().blocks.push_back(block);
    } else {
      // A DATA tag ahead of the first TIMESTAMP also lands here, since there is no sample to hold
      // it.
      file.stray.push_back(line);
    }
  }
  return file;
}

// ---------------------------------------------------------------------------

Options Tiny(const std::string& outDir = "unused") {
  // Three files of three samples keep the tests quick, while 40 devices leave room for idle,
  // waking and late ones. Tests that do not write to disk can leave the folder name at its
  // default.
  Options o;
  o.outDir = outDir;
  o.indices = {0, 1, 2};
  o.timestamps = 3;
  o.devices = 40;
  o.disks = 3;
  o.directors = 2;
  o.ports = 2;
  o.metrics = 18;
  return o;
}

// One generator serves the whole day. FileText takes the position in o.indices, not the index
// value: with indices {4, 5, 6}, position 0 is file 4.
std::vector<std::string> AllFiles(const Options& o) {
  const DayGenerator generator(o);
  std::vector<std::string> texts;
  for (std::size_t n = 0; n < o.indices.size(); ++n) {
    texts.push_back(generator.FileText(n));
  }
  return texts;
}

// Text that does not start with a number gives 0, so callers that care about the form check it
// separately.
std::uint64_t ToU64(const std::string& field) {
  return std::strtoull(field.c_str(), nullptr, 10);
}

// The key and first value of every Devices row of a file, in file order.
std::vector<std::pair<std::string, std::string>> DeviceRows(const ParsedFile& f) {
  std::vector<std::pair<std::string, std::string>> rows;
  for (const Sample& s : f.samples) {
    for (const DataBlock& b : s.blocks) {
      if (b.category != "Devices") continue;
      // Element 0 always exists after Split, but a row with nothing behind its key makes at(1)
      // throw.
      for (const auto& row : b.rows) rows.emplace_back(row[0], row.at(1));
    }
  }
  return rows;
}

TEST(TtpGenerateTest, SameSeedGivesSameBytesAndAnotherSeedOtherBytes) {
  TempDir dir;
  Options o = Tiny(dir.path());
  const std::vector<std::string> first = AllFiles(o);
  // The second call builds a fresh generator, so equality shows that the text depends on the
  // options and not on state left from an earlier run.
  EXPECT_EQ(AllFiles(o), first);

  // The files on disk are the same bytes.
  const GenerateResult result = GenerateArchive(o);
  ASSERT_TRUE(result.ok) << result.error;
  EXPECT_EQ(result.files, 3);
  std::uint64_t bytes = 0;
  for (std::size_t n = 0; n < o.indices.size(); ++n) {
    // FilePath wants the index value while the texts are stored by position; the two happen to
    // agree for {0, 1, 2}.
    EXPECT_EQ(ReadFileBytes(FilePath(o, o.indices[n]).string()), first[n]);
    bytes += first[n].size();
  }
  EXPECT_EQ(result.bytes, bytes);

  // Relies on the default seed not being 2.
  o.seed = 2;
  const std::vector<std::string> other = AllFiles(o);
  for (std::size_t n = 0; n < other.size(); ++n) {
    EXPECT_NE(other[n], first[n]) << "file " << n;
    // Only the values move with the seed, not the layout.
    EXPECT_EQ(Parse(other[n]).metricBlocks.size(), Parse(first[n]).metricBlocks.size());
  }
}

TEST(TtpGenerateTest, SectionsComeInFileOrder) {
  for (const SystemType type : {SystemType::kSymmetrix, SystemType::kClariion}) {
    Options o = Tiny();
    o.systemType = type;
    o.host = "000190105678";
    // Three samples span two intervals, so with 300 seconds a file covers 10 minutes and file 1
    // begins at 001000.
    o.intervalSeconds = 300;
    const ParsedFile f = Parse(DayGenerator(o).FileText(1));

    const std::string system = type == SystemType::kSymmetrix
                                   ? "<Symmetrix: 000190105678>"
                                   : "<Clariion: 000190105678>";
    // Fatal, because the checks below read header elements up to 11.
    ASSERT_GE(f.header.size(), 12u);
    const std::vector<std::string> expected = {
        "<VERSION: 5.2>", system, "<TIMEZONE: -5:0>", "<TIME INTERVAL>", "300",
        "<END>", "<UCFG: System>"};
    EXPECT_EQ(std::vector<std::string>(f.header.begin(), f.header.begin() + 7),
              expected);
    EXPECT_EQ(f.header[7].rfind("1.Model = ", 0), 0u);
    EXPECT_EQ(f.header[8].rfind("2.MicrocodeVersion = ", 0), 0u);
    EXPECT_EQ(f.header[9].rfind("3.MicrocodePatchLvl = ", 0), 0u);
    EXPECT_EQ(f.header[10], "<END>");
    EXPECT_EQ(f.header[11], "<UCFG: Disks>");
    EXPECT_EQ(f.header.back(), "<END>");
    // The streamed front() is evaluated only when the check fails, that is, when stray has an
    // element.
    EXPECT_TRUE(f.stray.empty()) << f.stray.front();
    EXPECT_FALSE(f.metricAfterTimestamp);

    std::vector<std::string> categories;
    for (const MetricBlock& b : f.metricBlocks) {
      categories.push_back(b.category);
      EXPECT_TRUE(b.keyLine) << b.category;
      // The key line is left out on both sides of this comparison.
      EXPECT_EQ(b.declaredMetrics, static_cast<int>(b.metrics.size())) << b.category;
    }
    for (const char* needed : {"System", "Devices", "Disks", "Dir-Fibre", "Dir-DA",
                               "Dir-Port", "Space"}) {
      EXPECT_NE(std::find(categories.begin(), categories.end(), needed),
                categories.end())
          << needed;
    }

    // Every sample holds one DATA block per category, in METRIC order; file
    // 1 starts where file 0 ended: at (T-1) * interval = 10 minutes.
    const std::vector<std::string> times = {"001000", "001500", "002000"};
    ASSERT_EQ(f.samples.size(), times.size());
    for (std::size_t t = 0; t < times.size(); ++t) {
      EXPECT_EQ(f.samples[t].timestamp, "<TIMESTAMP: 20120222, " + times[t] + ">");
      std::vector<std::string> order;
      for (const DataBlock& b : f.samples[t].blocks) order.push_back(b.category);
      // Equality of the full lists rules out missing, repeated and reordered blocks at once.
      EXPECT_EQ(order, categories);
    }
  }
}

// Accepts "0" and "120"; refuses "", "007", "-1" and "1.5".
bool IsPlainDecimal(const std::string& field) {
  // "%i" reads a leading 0 as octal: only "0" itself may start with 0.
  return !field.empty() && field.find_first_not_of("0123456789") == std::string::npos &&
         (field == "0" || field[0] != '0');
}

TEST(TtpGenerateTest, RowsHoldOneReadableFieldPerNonDerivedMetric) {
  // 14 is the number of Devices names that the summary test below asks for; the larger counts show
  // that additional metrics keep rows and definitions in step.
  for (const int metrics : {14, 18, 40}) {
    Options o = Tiny();
    o.metrics = metrics;
    const ParsedFile f = Parse(DayGenerator(o).FileText(0));
    ASSERT_NE(f.Metrics("Devices"), nullptr);
    EXPECT_EQ(f.Metrics("Devices")->metrics.size(), static_cast<std::size_t>(metrics));

    bool sawFloat = false, sawString = false;
    for (const Sample& s : f.samples) {
      for (const DataBlock& b : s.blocks) {
        const MetricBlock* def = f.Metrics(b.category);
        // Fatal, as the definition is dereferenced next; a DATA block needs a METRIC block of its
        // category.
        ASSERT_NE(def, nullptr) << b.category;
        EXPECT_EQ(b.declaredMetrics, static_cast<int>(def->metrics.size()));
        EXPECT_EQ(b.declaredRows, static_cast<long>(b.rows.size())) << b.category;
        const std::vector<MetricLine> fields = def->FieldMetrics();
        for (const auto& row : b.rows) {
          // The extra element is the key. With 14 metrics of which 2 are derived, a row has 13
          // elements.
          ASSERT_EQ(row.size(), fields.size() + 1) << b.category << " " << row[0];
          for (std::size_t j = 0; j < fields.size(); ++j) {
            const std::string& v = row[j + 1];
            switch (fields[j].type) {
              case FieldType::kInt:
                ASSERT_TRUE(IsPlainDecimal(v)) << b.category << " " << v;
                // An int field is read as 32 bits: stay clear of the wrap.
                EXPECT_LT(ToU64(v), 1ull << 31) << fields[j].name;
                break;
              case FieldType::kLongLong:
                ASSERT_TRUE(IsPlainDecimal(v)) << b.category << " " << v;
                break;
              case FieldType::kFloat:
                sawFloat = true;
                EXPECT_NE(v.find('.'), std::string::npos) << v;
                break;
              case FieldType::kString:
                sawString = true;
                EXPECT_FALSE(v.empty());
                break;
            }
          }
        }
      }
    }
    // Without these two flags the float and string branches could go unvisited and the test would
    // still pass.
    EXPECT_TRUE(sawFloat);
    EXPECT_TRUE(sawString);
  }
}

TEST(TtpGenerateTest, DefinesTheMetricsTheSummaryReports) {
  const ParsedFile f = Parse(DayGenerator(Tiny()).FileText(0));
  const std::map<std::string, std::vector<std::string>> needed = {
      {"System",
       {"ios per sec", "reads per sec", "writes per sec", "read hits per sec",
        "write hits per sec", "Kbytes read per sec", "Kbytes written per sec",
        "deferred writes per sec"}},
      {"Devices",
       {"ios per sec", "reads per sec", "writes per sec", "read hits sec",
        "write hits per sec", "Kbytes read per sec", "Kbytes written per sec",
        "write pending count", "sampled reads per sec", "sampled writes per sec",
        "sampled read time per sec", "sampled write time per sec",
        "sampled average read time (ms)", "sampled average write time (ms)"}},
      {"Disks",
       {"read commands per sec", "write commands per sec", "verify commands per sec",
        "skip mask commands per sec", "XOR write commands per sec",
        "Kbytes read per sec", "Kbytes written per sec", "total read time per sec",
        "total write time per sec"}},
      {"Dir-Fibre", {"ios per sec", "reads per sec", "writes per sec"}},
      {"Dir-DA", {"ios per sec", "reads per sec", "writes per sec"}},
      {"Dir-Port", {"ios per sec", "throughput in Kbytes per sec"}},
      {"Space", {"Mbytes used", "Mbytes unused"}},
  };
  // Looks names up wherever they stand, so further metrics in a category do no harm.
  for (const auto& [category, names] : needed) {
    const MetricBlock* block = f.Metrics(category);
    ASSERT_NE(block, nullptr) << category;
    for (const std::string& name : names) {
      const auto m = std::find_if(block->metrics.begin(), block->metrics.end(),
                                  [&](const MetricLine& x) { return x.name == name; });
      // Fatal, since m is dereferenced below.
      ASSERT_NE(m, block->metrics.end()) << category << ": " << name;
      const bool average = name.find("average") != std::string::npos;
      // Holds in both directions: names with "average" must be derived, and the others must take a
      // field.
      EXPECT_EQ(m->derived, average) << name;
      // Counters are rates, readings (pending count, space) are not.
      const bool reading = name == "write pending count" || name.rfind("Mbytes", 0) == 0;
      // The rate flag is checked for metrics with a field of their own; derived ones are left out.
      if (!average) {
        EXPECT_EQ(m->rate, !reading) << category << ": " << name;
      }
    }
  }
  // The first Devices value is the one a reader tests for idle rows.
  EXPECT_EQ(f.Metrics("Devices")->metrics.front().name, "ios per sec");
}

TEST(TtpGenerateTest, CountersGrowAndEachFileStartsWhereTheLastEnded) {
  Options o = Tiny();
  // Consecutive indices, starting away from 0, so that each file has its predecessor's end to
  // continue from.
  o.indices = {4, 5, 6};
  const std::vector<std::string> texts = AllFiles(o);
  std::vector<ParsedFile> files;
  for (const std::string& t : texts) files.push_back(Parse(t));

  // instance "category/key" -> last row seen
  std::map<std::string, std::vector<std::string>> last;
  // Distinct increases of the first Devices value between neighbouring samples, kept as text.
  std::set<std::string> deviceIosSteps;
  for (std::size_t n = 0; n < files.size(); ++n) {
    const ParsedFile& f = files[n];
    ASSERT_EQ(f.samples.size(), 3u);
    if (n > 0) {
      // Neighbouring files share one point in time, which is why their rows can be compared for
      // equality below.
      EXPECT_EQ(f.samples.front().timestamp, files[n - 1].samples.back().timestamp);
    }
    for (std::size_t t = 0; t < f.samples.size(); ++t) {
      for (const DataBlock& b : f.samples[t].blocks) {
        const std::vector<MetricLine> fields = f.Metrics(b.category)->FieldMetrics();
        for (const auto& row : b.rows) {
          const std::string id = b.category + "/" + row[0];
          const auto before = last.find(id);
          // Applies from the second file on. An instance listed for the first time has no earlier
          // row, so it is stored without a comparison.
          if (before != last.end() && t == 0) {
            // A file's baseline repeats the previous file's last sample.
            EXPECT_EQ(row, before->second) << id;
          } else if (before != last.end()) {
            for (std::size_t j = 0; j < fields.size(); ++j) {
              // Readings such as a pending count may fall, so only rate metrics have to grow.
              if (!fields[j].rate) continue;
              EXPECT_GE(ToU64(row[j + 1]), ToU64(before->second[j + 1]))
                  << id << " " << fields[j].name;
            }
            if (b.category == "Devices") {
              // Column 1 is "ios per sec". The subtraction is unsigned, so a falling counter would
              // show up as a huge step, besides failing the check above.
              deviceIosSteps.insert(std::to_string(ToU64(row[1]) -
                                                   ToU64(before->second[1])));
            }
          }
          // Comes after the comparisons, which need the previous row.
          last[id] = row;
        }
      }
    }
  }
  // Rates differ between devices and intervals.
  EXPECT_GT(deviceIosSteps.size(), 10u);
}

TEST(TtpGenerateTest, LineEndsAreCrLfUnlessAskedForLf) {
  Options o = Tiny();
  const std::string crlf = DayGenerator(o).FileText(0);
  std::size_t lf = 0;
  // Checks both directions, so neither a bare LF nor a bare CR can pass.
  for (std::size_t i = 0; i < crlf.size(); ++i) {
    if (crlf[i] == '\n') {
      ++lf;
      ASSERT_TRUE(i > 0 && crlf[i - 1] == '\r') << "at byte " << i;
    } else if (crlf[i] == '\r') {
      ASSERT_TRUE(i + 1 < crlf.size() && crlf[i + 1] == '\n') << "at byte " << i;
    }
  }
  // Makes sure that the loop above met a real number of line ends and did not pass on a nearly
  // empty text.
  EXPECT_GT(lf, 100u);
  ASSERT_EQ(crlf.substr(crlf.size() - 2), "\r\n");

  o.lfOnly = true;
  const std::string lfOnly = DayGenerator(o).FileText(0);
  EXPECT_EQ(lfOnly.find('\r'), std::string::npos);
  // The option must change the line ends and nothing else: putting the CRs back has to restore the
  // first text.
  EXPECT_EQ(testing_support::WithCrLf(lfOnly), crlf);
}

TEST(TtpGenerateTest, DayHasIdleWakingAndLateDevices) {
  Options o = Tiny();
  o.indices = {0, 1, 2, 3};
  std::vector<std::vector<std::pair<std::string, std::string>>> rows;
  // The outer index is the file, the inner list its Devices rows across all samples.
  for (const std::string& text : AllFiles(o)) rows.push_back(DeviceRows(Parse(text)));

  std::set<std::string> allKeys;
  std::map<std::string, std::vector<std::string>> firstValues;  // over the day
  std::vector<std::set<std::string>> keysPerFile;
  for (const auto& file : rows) {
    keysPerFile.emplace_back();
    for (const auto& [key, first] : file) {
      keysPerFile.back().insert(key);
      allKeys.insert(key);
      // Files and samples are visited in time order, so each list is a device's history; the
      // samples that files share appear in it twice.
      firstValues[key].push_back(first);
    }
  }
  // Keys: upper-case hexadecimal of one width, numbered from 000.
  EXPECT_EQ(allKeys.size(), 40u);
  EXPECT_EQ(*allKeys.begin(), "000");
  // Hexadecimal 27 is 39, the last of 40 devices counted from 0.
  EXPECT_EQ(*allKeys.rbegin(), "027");

  int idle = 0, waking = 0;
  for (const auto& [key, values] : firstValues) {
    const bool allZero = std::all_of(values.begin(), values.end(),
                                     [](const std::string& v) { return v == "0"; });
    // The bool adds 0 or 1. Idle devices read 0 all day; waking ones start at 0 and move later, as
    // in "0", "0", "12".
    idle += allZero;
    waking += !allZero && values.front() == "0";
    // A device that has started counting never reads 0 again.
    const auto moving = std::find_if(values.begin(), values.end(),
                                     [](const std::string& v) { return v != "0"; });
    // For an idle device, moving is the end of the list, and the empty range passes.
    EXPECT_TRUE(std::none_of(moving, values.end(),
                             [](const std::string& v) { return v == "0"; }))
        << key;
  }
  EXPECT_GE(idle, 1);
  EXPECT_GE(waking, 1);

  // Late devices: missing from the first file, listed from some later file
  // on, and never dropped again.
  std::set<std::string> late;
  for (const std::string& key : allKeys) {
    // Absence from the first file is what makes a device late.
    if (!keysPerFile.front().count(key)) late.insert(key);
  }
  EXPECT_GE(late.size(), 1u);
  for (const std::string& key : late) EXPECT_TRUE(keysPerFile.back().count(key)) << key;
  for (std::size_t n = 1; n < keysPerFile.size(); ++n) {
    // std::includes needs sorted ranges, which std::set provides. Each file's keys must contain
    // those of the file before, so devices can join during the day but not leave.
    EXPECT_TRUE(std::includes(keysPerFile[n].begin(), keysPerFile[n].end(),
                              keysPerFile[n - 1].begin(), keysPerFile[n - 1].end()));
  }
}

}  // namespace
}  // namespace ttp_generator

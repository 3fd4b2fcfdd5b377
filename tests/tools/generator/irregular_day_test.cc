// The irregular day: rows left out, devices that join late at random,
// numbers in other forms, junk fields, float and string metrics among the
// counters, messy lines; and the converter's reading of such a day.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "convert/conversion.h"
#include "convert/ttp/number_scan.h"
#include "tests/test_support.h"
#include "tests/tools/generator/generated_text.h"
#include "tools/generator/archive.h"
#include "tools/generator/day_generator.h"
#include "tools/generator/options.h"

namespace ttp_generator {
namespace {

using testing_support::ReadFileBytes;
using testing_support::TempDir;

Options Small(const std::string& outDir = "unused") {
  Options o;
  o.outDir = outDir;
  o.indices = {0, 1, 2, 3};
  o.timestamps = 3;
  o.devices = 300;
  o.disks = 40;
  o.metrics = 20;
  return o;
}

// Small() with every irregular option on.
Options SmallIrregular(const std::string& outDir = "unused") {
  Options o = Small(outDir);
  o.missingRowsPercent = 10;
  o.lateDevicesPercent = 20;
  o.numberFormsPercent = 30;
  o.junkFieldsPercent = 5;
  o.textMetrics = 4;
  o.messyLinesPercent = 10;
  return o;
}

// A DATA block as read back: its category, declared row count and rows
// (each split at its commas, line ends and trailing blanks dropped, blank
// lines passed over as the converter passes them over).
struct Block {
  std::string category;
  long declaredRows = -1;
  std::vector<std::vector<std::string>> rows;
};

std::string TrimEnd(std::string line) {
  while (!line.empty() && std::string_view(" \t\r\n").find(line.back()) != std::string_view::npos) {
    line.pop_back();
  }
  return line;
}

std::vector<Block> DataBlocks(std::string_view text) {
  std::vector<Block> blocks;
  Block* current = nullptr;
  for (const std::string& raw : Split(text, '\n')) {
    const std::string line = TrimEnd(raw);
    if (line.find("<DATA: ") != std::string::npos) {
      const std::vector<std::string> f = Split(line.substr(0, line.size() - 1), ',');
      blocks.push_back({f.at(3).substr(1), std::atol(f.at(4).c_str()), {}});
      current = &blocks.back();
    } else if (line.find("<END>") != std::string::npos) {
      current = nullptr;
    } else if (current != nullptr && line.find_first_not_of(" \t") != std::string::npos) {
      current->rows.push_back(Split(line, ','));
    }
  }
  return blocks;
}

// The keys of the Devices rows of a file, block by block.
std::vector<std::vector<std::string>> DeviceKeys(std::string_view text) {
  std::vector<std::vector<std::string>> keys;
  for (const Block& b : DataBlocks(text)) {
    if (b.category != "Devices") continue;
    keys.emplace_back();
    for (const auto& row : b.rows) keys.back().push_back(row.at(0));
  }
  return keys;
}

TEST(IrregularDayTest, ReproducibleFromTheSeed) {
  Options o = SmallIrregular();
  const std::vector<std::string> first = AllFiles(o);
  EXPECT_EQ(AllFiles(o), first);
  o.seed = 2;
  const std::vector<std::string> other = AllFiles(o);
  for (std::size_t n = 0; n < first.size(); ++n) EXPECT_NE(other[n], first[n]) << n;
}

// True when `part` is `whole` with some elements left out.
bool IsSubsequence(const std::vector<std::vector<std::string>>& part,
                   const std::vector<std::vector<std::string>>& whole) {
  std::size_t w = 0;
  for (const auto& row : part) {
    while (w < whole.size() && whole[w] != row) ++w;
    if (w == whole.size()) return false;
    ++w;
  }
  return true;
}

TEST(IrregularDayTest, MissingRowsShiftPlacesAndKeepTheDeclaredCounts) {
  Options o = Small();
  o.missingRowsPercent = 25;
  const std::vector<std::string> irregular = AllFiles(o);
  o.missingRowsPercent = 0;
  const std::vector<std::string> regular = AllFiles(o);
  std::size_t listed = 0, possible = 0;
  std::set<std::size_t> placesOfOneDevice;
  for (std::size_t n = 0; n < regular.size(); ++n) {
    const auto all = DataBlocks(regular[n]), some = DataBlocks(irregular[n]);
    ASSERT_EQ(all.size(), some.size());
    for (std::size_t b = 0; b < all.size(); ++b) {
      EXPECT_EQ(some[b].declaredRows, static_cast<long>(some[b].rows.size()))
          << some[b].category;
      if (all[b].category != "Devices" && all[b].category != "Disks") {
        EXPECT_EQ(all[b].rows, some[b].rows) << all[b].category;
        continue;
      }
      possible += all[b].rows.size();
      listed += some[b].rows.size();
      // The rows left are rows of the regular day, unchanged, in its order.
      EXPECT_TRUE(IsSubsequence(some[b].rows, all[b].rows)) << all[b].category;
      for (std::size_t r = 0; r < some[b].rows.size(); ++r) {
        if (all[b].category == "Devices" && some[b].rows[r][0] == all[b].rows[200][0]) {
          placesOfOneDevice.insert(r);
        }
      }
    }
  }
  const double share = 1.0 - static_cast<double>(listed) / static_cast<double>(possible);
  EXPECT_GT(share, 0.22);
  EXPECT_LT(share, 0.28);
  // The same device stands at many places of its blocks.
  EXPECT_GT(placesOfOneDevice.size(), 3u);
}

TEST(IrregularDayTest, LateDevicesAreAbsentFromEarlyFilesAndSpreadOverTheBlock) {
  Options o = Small();
  o.indices = {0, 1, 2, 3, 4, 5};
  o.lateDevicesPercent = 30;
  const std::vector<std::string> files = AllFiles(o);
  std::vector<std::set<std::string>> keysPerFile;
  for (const std::string& text : files) {
    const auto blocks = DeviceKeys(text);
    keysPerFile.emplace_back(blocks.front().begin(), blocks.front().end());
    // Every block of a file lists the same devices.
    for (const auto& keys : blocks) {
      EXPECT_EQ(std::set<std::string>(keys.begin(), keys.end()), keysPerFile.back());
    }
  }
  const std::set<std::string>& all = keysPerFile.back();
  EXPECT_EQ(all.size(), 300u);
  std::size_t late = 0;
  for (const std::string& key : all) late += !keysPerFile.front().count(key);
  EXPECT_GT(late, 60u);
  EXPECT_LT(late, 120u);
  // Once listed, a device stays; some late devices join in each later file.
  for (std::size_t n = 1; n < keysPerFile.size(); ++n) {
    EXPECT_TRUE(std::includes(keysPerFile[n].begin(), keysPerFile[n].end(),
                              keysPerFile[n - 1].begin(), keysPerFile[n - 1].end()));
    EXPECT_GT(keysPerFile[n].size(), keysPerFile[n - 1].size()) << n;
  }
  // Not only the newest: some late device comes before the first file's last.
  EXPECT_LT(*std::find_if(all.begin(), all.end(),
                          [&](const std::string& k) { return !keysPerFile.front().count(k); }),
            *keysPerFile.front().rbegin());
}

// Which of the spellings a field shows; "" for plain decimal.
std::string FormOf(const std::string& field) {
  if (field.empty() || field == "n/a") return "junk";
  if (field.find('\t') != std::string::npos) return "tab";
  if (field[0] == ' ') return "blank";
  if (field.rfind("0x", 0) == 0) return "hex";
  if (field.rfind("0X", 0) == 0) return "HEX";
  if (field[0] == '+' || field[0] == '-') return "signed";
  if (field.size() > 1 && field[0] == '0' &&
      field.find_first_not_of("01234567") == std::string::npos) {
    return "octal";
  }
  if (field.find_first_not_of("0123456789") != std::string::npos) return "junk after";
  // Generated values stay below 10^19; k * 2^64 has 20 digits or more.
  if (field.size() >= 20) return "wide";
  return "";
}

TEST(IrregularDayTest, NumberFormsReadAsTheValueOfTheRegularDay) {
  Options o = Small();
  o.numberFormsPercent = 60;
  o.junkFieldsPercent = 10;
  const std::vector<std::string> formed = AllFiles(o);
  o.numberFormsPercent = 0;
  o.junkFieldsPercent = 0;
  const std::vector<std::string> plain = AllFiles(o);
  std::map<std::string, int> forms;
  std::size_t fields = 0, junk = 0;
  for (std::size_t n = 0; n < plain.size(); ++n) {
    const auto want = DataBlocks(plain[n]), got = DataBlocks(formed[n]);
    ASSERT_EQ(want.size(), got.size());
    for (std::size_t b = 0; b < want.size(); ++b) {
      ASSERT_EQ(want[b].rows.size(), got[b].rows.size());
      for (std::size_t r = 0; r < want[b].rows.size(); ++r) {
        const auto& w = want[b].rows[r];
        const auto& g = got[b].rows[r];
        ASSERT_EQ(w.size(), g.size());
        EXPECT_EQ(g[0], w[0]);
        for (std::size_t f = 1; f < w.size(); ++f) {
          // Float and string fields are written as they are.
          if (w[f].find_first_not_of("0123456789") != std::string::npos) {
            EXPECT_EQ(g[f], w[f]);
            continue;
          }
          const std::string form = FormOf(g[f]);
          ++forms[form];
          ++fields;
          if (form == "junk") {
            ++junk;
            EXPECT_NE(f, 1u) << "a row's first field is never junk: " << w[0];
            continue;
          }
          // Wide numbers wrap modulo 2^64 to the value itself.
          EXPECT_EQ(convert::ScanfIntegerValue(g[f]), convert::ScanfIntegerValue(w[f]))
              << "'" << g[f] << "' for " << w[f];
        }
      }
    }
  }
  for (const char* form : {"blank", "tab", "hex", "HEX", "signed", "octal", "junk after",
                           "wide", "junk"}) {
    EXPECT_GT(forms[form], 20) << form;
  }
  EXPECT_NEAR(static_cast<double>(junk) / static_cast<double>(fields), 0.10, 0.02);
  EXPECT_NEAR(static_cast<double>(fields - forms[""]) / static_cast<double>(fields),
              0.10 + 0.9 * 0.6, 0.04);
}

TEST(IrregularDayTest, TextMetricsSitAmongTheCountersAfterTheFirst) {
  Options o = Small();
  o.textMetrics = 4;
  const std::string text = DayGenerator(o).FileText(0);
  // The METRIC block of Devices: where float and string metrics stand.
  const std::size_t start = text.find(",Devices>");
  const std::vector<std::string> lines =
      Split(text.substr(start, text.find("<END>", start) - start), '\n');
  std::vector<std::string> kinds;  // of the metrics that take a field
  for (std::size_t i = 2; i < lines.size(); ++i) {
    if (TrimEnd(lines[i]).empty() || lines[i].find(",Derived,") != std::string::npos) continue;
    kinds.push_back(lines[i].find(",float,") != std::string::npos    ? "float"
                    : lines[i].find(",string,") != std::string::npos ? "string"
                                                                     : "number");
  }
  ASSERT_EQ(kinds.size(), 18u + 4u);
  EXPECT_EQ(kinds.front(), "number");
  EXPECT_EQ(std::count(kinds.begin(), kinds.end(), "float"), 2);
  EXPECT_EQ(std::count(kinds.begin(), kinds.end(), "string"), 2);
  EXPECT_NE(kinds.back(), "float");
  EXPECT_NE(kinds.back(), "string");
  // Every Devices row carries a field for each.
  for (const Block& b : DataBlocks(text)) {
    if (b.category != "Devices") continue;
    for (const auto& row : b.rows) {
      ASSERT_EQ(row.size(), 1 + kinds.size()) << row[0];
      for (std::size_t f = 0; f < kinds.size(); ++f) {
        if (kinds[f] == "float") {
          EXPECT_NE(row[f + 1].find('.'), std::string::npos) << row[f + 1];
        }
        if (kinds[f] == "string") {
          EXPECT_TRUE(std::isalpha(static_cast<unsigned char>(row[f + 1][0]))) << row[f + 1];
        }
      }
    }
  }
}

TEST(IrregularDayTest, MessyLinesHoldTheRegularDaysLines) {
  Options o = Small();
  o.messyLinesPercent = 30;
  const std::string messy = DayGenerator(o).FileText(1);
  o.messyLinesPercent = 0;
  const std::string tidy = DayGenerator(o).FileText(1);
  std::size_t blank = 0, trailing = 0, bareLf = 0;
  std::vector<std::string> kept;
  for (const std::string& line : Split(messy, '\n')) {
    const bool crlf = !line.empty() && line.back() == '\r';
    bareLf += !crlf;
    const std::string trimmed = TrimEnd(line);
    if (trimmed.empty()) {
      ++blank;
      continue;
    }
    trailing += trimmed.size() + (crlf ? 1 : 0) != line.size();
    kept.push_back(trimmed + "\r");
  }
  // Without blank lines, trailing blanks and with CR LF throughout, the
  // file is the tidy one.
  std::string rebuilt;
  for (const std::string& line : kept) rebuilt += line + "\n";
  EXPECT_EQ(rebuilt, tidy);
  EXPECT_GT(blank, 30u);
  EXPECT_GT(trailing, 30u);
  EXPECT_GT(bareLf, 30u);
}

// Converts the day of `o` (written to disk) and returns the interval CPC
// file and the summary file, one after the other.
std::string Convert(const Options& o, const std::string& dataDir) {
  const GenerateResult generated = GenerateArchive(o);
  EXPECT_TRUE(generated.ok) << generated.error;
  convert::ConversionRequest request;
  request.host = o.host;
  request.date = o.date;
  request.archiveDirectory = o.outDir;
  request.dataDirectory = dataDir;
  request.summaryPath = dataDir + "/summary.txt";
  testing_support::WriteFileBytes(dataDir + "/.keep", "");
  EXPECT_EQ(convert::ProcessEMCttp(request), convert::kConversionSucceeded);
  return ReadFileBytes(dataDir + "/tuvo_000190101234_2012Feb22_1.cpc") + "\n----\n" +
         ReadFileBytes(dataDir + "/summary.txt");
}

TEST(IrregularDayTest, ConverterReadsTheFormsAndMessyLinesAsTheRegularDay) {
  TempDir dir;
  Options o = Small(dir.Join("tidy"));
  const std::string tidy = Convert(o, dir.Join("tidy-out"));
  ASSERT_GT(tidy.size(), 10000u);
  o.outDir = dir.Join("untidy");
  o.numberFormsPercent = 100;
  o.messyLinesPercent = 50;
  EXPECT_EQ(Convert(o, dir.Join("untidy-out")), tidy);
  // The same in a day of LF line ends, where messy rows end in CR LF.
  o.outDir = dir.Join("lf");
  o.lfOnly = true;
  EXPECT_EQ(Convert(o, dir.Join("lf-out")), tidy);
}

TEST(IrregularDayTest, ConverterTakesTheWholeIrregularDay) {
  TempDir dir;
  const Options o = SmallIrregular(dir.Join("day"));
  const std::string out = Convert(o, dir.Join("out"));
  // The float and string metrics are in the catalogue; nearly every device
  // (all but the idle ones, about 1 in 16) has instance records.
  EXPECT_NE(out.find("~average queue length"), std::string::npos);
  EXPECT_NE(out.find("~device type"), std::string::npos);
  std::set<std::string> devices;
  for (const std::string& line : Split(out, '\n')) {
    if (line.rfind("4~", 0) != 0) continue;
    const std::string key = line.substr(2, line.find('~', 2) - 2);
    // Device ids are three hexadecimal digits; other keys hold a '-'.
    if (key.size() == 3 && key.find('-') == std::string::npos) devices.insert(key);
  }
  EXPECT_GT(devices.size(), 250u);
  EXPECT_NE(out.find("DATA_END"), std::string::npos);
}

}  // namespace
}  // namespace ttp_generator

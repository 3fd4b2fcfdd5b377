// What the two conversion fuzz targets share: the layout of their input (a
// control byte and up to three TTP files), the folders they convert in,
// and the checks of what must hold for any input on both output files.
//
// Input layout:
//   byte 0       control bits (below)
//   bytes 1..    up to three TTP files, separated by kFileSeparator; a
//                fourth piece and later ones stay part of the third file.
//
// Control bits:
//   0-1  file indices: {0,1,2}, {0,719,1439}, {3,4,1000}, {1437,1438,1439}
//   2    empty data directory (no interval CPC file)
//   3    no summary file (empty summary path)
//   4-5  top count: 10, 0, 1, -1
//   6    convert twice and require the same bytes
//   7    date 20121105 instead of 20120222
//
// A broken invariant prints what was seen on standard error and aborts, so
// that libFuzzer keeps the input as a crash.
#ifndef VELM_FUZZ_DAY_CHECKS_H_
#define VELM_FUZZ_DAY_CHECKS_H_

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "convert/conversion.h"
#include "convert/output/summary_records.h"

namespace day_checks {

namespace fs = std::filesystem;

inline constexpr std::string_view kFileSeparator = "<<<FILE>>>";
inline constexpr const char* kHost = "000190101234";

inline constexpr int kIndexSets[4][3] = {
    {0, 1, 2}, {0, 719, 1439}, {3, 4, 1000}, {1437, 1438, 1439}};
inline constexpr std::int32_t kTopCounts[4] = {10, 0, 1, -1};

[[noreturn]] inline void Fail(const std::string& what, std::string_view bytes = {}) {
  std::fprintf(stderr, "\n*** broken invariant: %s\n", what.c_str());
  if (!bytes.empty()) {
    const std::size_t shown = bytes.size() < 2000 ? bytes.size() : 2000;
    std::fprintf(stderr, "--- output (%zu bytes, first %zu) ---\n%.*s\n---\n",
                 bytes.size(), shown, static_cast<int>(shown), bytes.data());
  }
  std::abort();
}

// The working folder of this process, made once and removed at exit.
struct Workspace {
  fs::path root;
  fs::path archive;   // holds <host>/interval
  fs::path interval;  // the day's TTP files
  fs::path data;      // the data directory

  Workspace() {
    // VELM_FUZZ_TMP when set, else a memory file system when there is one.
    std::error_code ec;
    fs::path base = "/dev/shm";
    if (const char* chosen = std::getenv("VELM_FUZZ_TMP"); chosen && *chosen) {
      base = chosen;
    } else if (!fs::is_directory(base, ec)) {
      base = fs::temp_directory_path();
    }
    std::string pattern = (base / "velm_fuzz_XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) Fail("cannot make a temporary folder");
    root = pattern;
    archive = root / "archive";
    interval = archive / kHost / "interval";
    data = root / "data";
    fs::create_directories(interval);
    fs::create_directories(data);
  }
  ~Workspace() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
};

inline Workspace& Work() {
  static Workspace workspace;
  return workspace;
}

inline std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return std::move(bytes).str();
}

inline void WriteAll(const fs::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) Fail("cannot write a TTP file");
}

// Lines of a text file whose line ends must all be CR LF. The file must be
// empty or end with CR LF, and hold no LF without its CR.
inline std::vector<std::string_view> CrLfLines(std::string_view bytes,
                                        const char* which) {
  std::vector<std::string_view> lines;
  if (bytes.empty()) return lines;
  if (bytes.size() < 2 || bytes.substr(bytes.size() - 2) != "\r\n") {
    Fail(std::string(which) + " does not end with CR LF", bytes);
  }
  std::size_t start = 0;
  while (start < bytes.size()) {
    const std::size_t lf = bytes.find('\n', start);
    if (lf == 0 || bytes[lf - 1] != '\r') {
      Fail(std::string(which) + " holds an LF without CR", bytes);
    }
    lines.push_back(bytes.substr(start, lf - 1 - start));
    start = lf + 1;
  }
  return lines;
}

inline bool IsInteger(std::string_view text) {
  if (!text.empty() && text[0] == '-') text.remove_prefix(1);
  if (text.empty()) return false;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

inline bool IsUnsigned(std::string_view text) {
  return !text.empty() && text[0] != '-' && IsInteger(text);
}

// A value field of either file: "0", an integer, a positive value with two
// decimals, or inf.
inline bool IsValueField(std::string_view text) {
  if (text == "inf" || IsInteger(text)) return true;
  const std::size_t point = text.find('.');
  return point != std::string_view::npos && IsUnsigned(text.substr(0, point)) &&
         text.size() == point + 3 && IsUnsigned(text.substr(point + 1));
}

inline std::vector<std::string_view> SplitTilde(std::string_view text) {
  std::vector<std::string_view> fields;
  std::size_t start = 0;
  for (;;) {
    const std::size_t tilde = text.find('~', start);
    fields.push_back(text.substr(start, tilde - start));
    if (tilde == std::string_view::npos) return fields;
    start = tilde + 1;
  }
}

inline std::int64_t ToInt(std::string_view text) {
  return std::strtoll(std::string(text).c_str(), nullptr, 10);
}

// The interval CPC file is a sequence of whole records: META sections with
// as many metric lines as they announce, ids drawn in order, and data blocks
// that open with "2~id" and its column list and close with "3~id", holding
// only instance records whose value lines have the same number of fields
// throughout a category.
inline void CheckCpcFile(std::string_view bytes) {
  const std::vector<std::string_view> lines = CrLfLines(bytes, "interval CPC file");
  struct Category {
    bool system = false;
    std::vector<std::int64_t> metricIds;
    long fieldsPerRow = -1;
  };
  std::map<std::int64_t, Category> categories;
  std::int64_t lastId = 9999;
  int configRecords = 0;
  const std::string headerStart = std::string("<HEADER>~9~2~") + kHost + "~";

  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string_view line = lines[i];
    if (line.starts_with(headerStart)) {
      const auto fields = SplitTilde(line.substr(headerStart.size()));
      if (fields.size() != 8 || fields[1] != "0" || fields[2] != "13") {
        Fail("malformed header record", bytes);
      }
      for (const auto field : fields) {
        if (!IsInteger(field)) Fail("header record field is not a number", bytes);
      }
    } else if (line.starts_with("<META>~")) {
      const auto fields = SplitTilde(line);
      if (fields.size() < 5) Fail("short META record", bytes);
      const std::int64_t id = ToInt(fields[1]);
      const std::string_view flag = fields.back();
      const std::string_view countText = fields[fields.size() - 2];
      if (!IsUnsigned(fields[1]) || id != lastId + 1 || !IsUnsigned(countText) ||
          (flag != "0" && flag != "1")) {
        Fail("malformed META record", bytes);
      }
      const std::size_t nameStart = 7 + fields[1].size() + 1;
      const std::size_t nameEnd = line.size() - flag.size() - countText.size() - 2;
      const std::string_view name = line.substr(nameStart, nameEnd - nameStart);
      if ((flag == "0") != (name == "System")) Fail("META flag of System", bytes);
      Category& category = categories[id];
      category.system = flag == "0";
      lastId = id;
      const std::int64_t count = ToInt(countText);
      for (std::int64_t k = 0; k < count; ++k) {
        if (++i >= lines.size()) Fail("META record cut short", bytes);
        const std::string_view metric = lines[i];
        const std::size_t tilde = metric.find('~');
        if (tilde == std::string_view::npos ||
            ToInt(metric.substr(0, tilde)) != lastId + 1 ||
            !IsUnsigned(metric.substr(0, tilde))) {
          Fail("metric line of a META record", bytes);
        }
        category.metricIds.push_back(++lastId);
      }
      if (++i >= lines.size() || lines[i] != "<ENDMETA>") {
        Fail("META record without its end", bytes);
      }
    } else if (line == "<CONFIG>") {
      if (++configRecords > 1) Fail("two configuration records", bytes);
      if (++i >= lines.size() || lines[i] != "<ENDCONFIG>") {
        Fail("configuration record without its end", bytes);
      }
    } else if (line.starts_with("1~")) {
      const auto fields = SplitTilde(line);
      if (fields.size() != 4 || !IsInteger(fields[1]) || !IsInteger(fields[2]) ||
          !IsInteger(fields[3])) {
        Fail("malformed interval time record", bytes);
      }
    } else if (line.starts_with("2~")) {
      const std::string_view idText = line.substr(2);
      const auto found = categories.find(ToInt(idText));
      if (!IsUnsigned(idText) || found == categories.end()) {
        Fail("block of a category without META record", bytes);
      }
      Category& category = found->second;
      std::string columns = "5";
      for (const std::int64_t id : category.metricIds) {
        columns += "~" + std::to_string(id);
      }
      if (++i >= lines.size() || lines[i] != columns) {
        Fail("column list record does not list the category's metrics", bytes);
      }
      const std::string closing = "3~" + std::string(idText);
      for (;;) {
        if (++i >= lines.size()) Fail("data block without its closing record", bytes);
        std::string_view row = lines[i];
        if (row == closing) break;
        if (!category.system) {
          if (!row.starts_with("4~") || !row.ends_with("~1") || row.size() < 5) {
            Fail("instance record without its key record", bytes);
          }
          if (++i >= lines.size()) Fail("key record without values", bytes);
          row = lines[i];
        }
        if (row.empty() || row[0] != '6' || (row.size() > 1 && row[1] != '~')) {
          Fail("values line expected", bytes);
        }
        const auto fields = SplitTilde(row);
        for (std::size_t f = 1; f < fields.size(); ++f) {
          if (!IsValueField(fields[f])) Fail("malformed value field", bytes);
        }
        const long count = static_cast<long>(fields.size()) - 1;
        if (count > static_cast<long>(category.metricIds.size())) {
          Fail("more values than metrics", bytes);
        }
        if (category.fieldsPerRow < 0) category.fieldsPerRow = count;
        if (category.fieldsPerRow != count) {
          Fail("values lines of one category differ in length", bytes);
        }
      }
    } else {
      Fail("unexpected line in the interval CPC file: " + std::string(line), bytes);
    }
  }
}

// The summary file: its fixed head, the 100, 101 and 200 records, then only
// interval markers and report lines of the built-in record kinds, and
// DATA_END as its last line.
inline void CheckSummaryFile(std::string_view bytes) {
  const std::vector<std::string_view> lines = CrLfLines(bytes, "summary file");
  static const std::vector<std::string_view> kHead = {
      "PERF-VERSION V9.2", "HEADER_START",       "META_START",
      "META_END",          "CLASSIFICATION_START", "CLASSIFICATION_END",
      "HEADER_END",        "DATA_START"};
  if (lines.size() < kHead.size() + 4) Fail("summary file too short", bytes);
  for (std::size_t i = 0; i < kHead.size(); ++i) {
    if (lines[i] != kHead[i]) Fail("summary head", bytes);
  }
  if (!lines[8].starts_with("100~") || !lines[9].starts_with("101~") ||
      !lines[10].starts_with("200~EMC ")) {
    Fail("summary header records", bytes);
  }
  if (lines.back() != "DATA_END") Fail("summary file does not end with DATA_END", bytes);

  std::set<std::string> recordIds;
  for (const convert::SummaryRecordDef* def = convert::kSummaryRecords;
       def->title != nullptr; ++def) {
    recordIds.insert(std::to_string(def->recordId));
  }
  for (std::size_t i = 11; i + 1 < lines.size(); ++i) {
    const auto fields = SplitTilde(lines[i]);
    if (fields[0] == "110") {
      if (fields.size() != 2 || !IsInteger(fields[1])) Fail("interval marker", bytes);
      continue;
    }
    if (recordIds.count(std::string(fields[0])) == 0 || fields.size() < 2) {
      Fail("unexpected line in the summary file: " + std::string(lines[i]), bytes);
    }
    if (fields[0] == "8000") {  // System: no key, values only
      for (std::size_t f = 1; f < fields.size(); ++f) {
        if (!IsValueField(fields[f])) Fail("malformed System value", bytes);
      }
    }
  }
}

// One fuzzed day: what the control byte asks for and the files' bytes.
struct FuzzDay {
  std::vector<std::string_view> files;
  std::vector<int> indices;  // file k is file indices[k] of the day
  bool intervalOutput = true;
  bool summaryWanted = true;
  bool twice = false;
  std::string date;
  std::string stamp;  // the date as the interval CPC file's name spells it
  std::int32_t topCount = 10;
};

// Splits the input (at least one byte) into the control byte's choices and
// up to three files.
inline FuzzDay ParseDay(const std::uint8_t* data, std::size_t size) {
  FuzzDay day;
  const std::uint8_t control = data[0];
  const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::size_t start = 0;
  while (day.files.size() < 2) {
    const std::size_t at = rest.find(kFileSeparator, start);
    if (at == std::string_view::npos) break;
    day.files.push_back(rest.substr(start, at - start));
    start = at + kFileSeparator.size();
  }
  day.files.push_back(rest.substr(start));
  for (std::size_t k = 0; k < day.files.size(); ++k) {
    day.indices.push_back(kIndexSets[control & 0x03][k]);
  }
  day.intervalOutput = (control & 0x04) == 0;
  day.summaryWanted = (control & 0x08) == 0;
  day.topCount = kTopCounts[(control >> 4) & 0x03];
  day.twice = (control & 0x40) != 0;
  day.date = (control & 0x80) != 0 ? "20121105" : "20120222";
  day.stamp = (control & 0x80) != 0 ? "2012Nov05" : "2012Feb22";
  return day;
}

inline fs::path SummaryPath(const Workspace& work) { return work.root / "summary.txt"; }

inline fs::path CpcPath(const FuzzDay& day, const Workspace& work) {
  return work.data / (std::string("tuvo_") + kHost + "_" + day.stamp + "_1.cpc");
}

// The request of a fuzzed day, its outputs in the workspace.
inline convert::ConversionRequest DayRequest(const FuzzDay& day, const Workspace& work) {
  convert::ConversionRequest request;
  request.host = kHost;
  request.date = day.date;
  request.archiveDirectory = work.archive.string();
  request.dataDirectory = day.intervalOutput ? work.data.string() : std::string();
  request.summaryPath = day.summaryWanted ? SummaryPath(work).string() : std::string();
  request.topCount = day.topCount;
  return request;
}

struct Outputs {
  convert::ConversionResult result = 0;
  bool cpcExists = false;
  bool summaryExists = false;
  std::string cpc;
  std::string summary;
};

// Runs `convert` (which returns the conversion's result) and collects
// both output files, removing them.
template <typename Convert>
Outputs ConvertAndCollect(const FuzzDay& day, const Workspace& work, Convert&& convert) {
  Outputs out;
  out.result = convert();
  const fs::path cpcPath = CpcPath(day, work);
  const fs::path summaryPath = SummaryPath(work);
  std::error_code ec;
  out.cpcExists = fs::exists(cpcPath, ec);
  out.summaryExists = fs::exists(summaryPath, ec);
  if (out.cpcExists) out.cpc = ReadAll(cpcPath);
  if (out.summaryExists) out.summary = ReadAll(summaryPath);
  fs::remove(cpcPath, ec);
  fs::remove(summaryPath, ec);
  return out;
}

// What must hold after any conversion of a fuzzed day of regular files in
// writable folders with a valid date.
inline void CheckOutputs(const FuzzDay& day, const Workspace& work, const Outputs& first) {
  // Only these results can come: anything else is a fault.
  if (first.result != convert::kConversionSucceeded &&
      first.result != convert::kIdMismatch) {
    Fail("unexpected result " + std::to_string(first.result));
  }
  if (first.result == convert::kIdMismatch) {
    bool symmetrix = false;
    for (const std::string_view file : day.files) {
      symmetrix = symmetrix || file.find("<Symmetrix:") != std::string_view::npos;
    }
    if (!symmetrix) Fail("id mismatch without a Symmetrix line");
    if (first.summaryExists) Fail("summary file written after an id mismatch");
  }
  if (first.cpcExists != day.intervalOutput) {
    Fail(day.intervalOutput ? "no interval CPC file" : "interval CPC file without data directory");
  }
  if (first.cpcExists) CheckCpcFile(first.cpc);
  const bool summaryExpected =
      day.summaryWanted && first.result == convert::kConversionSucceeded;
  if (first.summaryExists != summaryExpected) {
    Fail(summaryExpected ? "no summary file" : "summary file that was not asked for");
  }
  if (first.summaryExists) CheckSummaryFile(first.summary);

  // Nothing else may appear: not in the workspace, not in the working
  // folder, not in the root folder (where an empty data directory would put
  // "\tuvo_...").
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(work.data, ec)) {
    Fail("stray file in the data directory: " + entry.path().string());
  }
  for (const auto& entry : fs::directory_iterator(work.root, ec)) {
    if (entry.path() != work.archive && entry.path() != work.data) {
      Fail("stray file in the workspace: " + entry.path().string());
    }
  }
  const std::string cpcName = CpcPath(day, work).filename().string();
  if (fs::exists(fs::path("/") / cpcName, ec) || fs::exists(cpcName, ec)) {
    Fail("interval CPC file outside the data directory");
  }
}

// A second conversion must give the same result and bytes.
inline void CheckSame(const Outputs& first, const Outputs& second, const char* how) {
  if (second.result != first.result || second.cpc != first.cpc ||
      second.summary != first.summary) {
    Fail(std::string("a second conversion of the same day (") + how +
         ") gave other results or bytes");
  }
}

}  // namespace day_checks

#endif  // VELM_FUZZ_DAY_CHECKS_H_

/*
 * Turns command-line arguments into a checked Options value, or into an error text or a request
 * for help. A table ties each option name to its usage text and to a setter, and it serves both
 * ParseOptions and UsageText, so a new option needs one entry there. Setters write into a
 * ParseState and mostly check only the spelling of a value. Once all arguments are read,
 * SettleIndices turns the range or list into file indices, and ValidateOptions then checks the
 * ranges and how the options fit together. The first problem found ends the parse.
 */
#include "tools/generator/options.h"

#include <algorithm>
#include <charconv>
#include <string_view>
#include <system_error>
#include <utility>

#include "tools/generator/time_layout.h"

namespace ttp_generator {
namespace {

// Reads the whole of `text` as a decimal number; false when anything is
// left over or the number does not fit.
template <typename Int>
bool ParseWhole(std::string_view text, Int* value) {
  if (text.empty()) return false;
  const char* end = text.data() + text.size();
  const auto result = std::from_chars(text.data(), end, *value);
  // Both tests are needed: "12ab" parses as 12 but stops at the "a", while a number too large for
  // the type sets ec. A leading plus sign or blank is refused too. After a false return *value may
  // already have been overwritten, as with 12 here.
  return result.ec == std::errc() && result.ptr == end;
}

bool IsLeapYear(int year) {
  // 2012 and 2000 are leap years, 1900 is not.
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// What the arguments have said so far: the options, and the file indices
// either as a range or as a list (which of the two decides at the end).
struct ParseState {
  Options options;
  // The defaults of the three range numbers are repeated in the help texts of kOptionDefs and have
  // to change together with them. Left alone, they give files 0, 1, 2 and 3.
  int files = 4;
  int firstIndex = 0;
  int indexStep = 1;
  // Records that an option was named, not that it changed anything: "--files 4" equals the default
  // and still conflicts with --indices.
  bool rangeGiven = false;
  bool listGiven = false;
  std::vector<int> list;
};

// Takes an option's value into `state`; false when the value is bad.
using Setter = bool (*)(std::string_view value, ParseState& state);

struct OptionDef {
  const char* name;
  // ParseOptions relies on this to decide whether to consume the next argument.
  const char* valueName;  // nullptr for a flag, which takes no value
  // Usage text, with the default in parentheses; nullptr for an option
  // that the usage line itself shows.
  const char* help;
  Setter set;
};

// A number of Options, in decimal.
template <auto field>
bool SetNumber(std::string_view value, ParseState& state) {
  // The number is parsed in the type of the member itself, so a value too large for that type is
  // refused here. Limits such as 1..1000 are left to ValidateOptions.
  return ParseWhole(value, &(state.options.*field));
}

template <std::string Options::*field>
bool SetText(std::string_view value, ParseState& state) {
  // Any text is accepted, even an empty one; ValidateOptions judges the directory, the host and
  // the date.
  state.options.*field = std::string(value);
  return true;
}

template <bool Options::*field>
bool SetFlag(std::string_view, ParseState& state) {
  state.options.*field = true;
  return true;
}

// One of the three numbers of an index range, which must lie in
// [low, high].
template <int ParseState::*field, int low, int high>
bool SetRangePart(std::string_view value, ParseState& state) {
  // Set before the value is parsed, and the target may be left out of range on failure; neither
  // matters, since ParseOptions stops at the first setter that returns false.
  state.rangeGiven = true;
  int& target = state.*field;
  return ParseWhole(value, &target) && target >= low && target <= high;
}

bool SetIndexList(std::string_view value, ParseState& state) {
  state.listGiven = true;
  // A second --indices replaces the first list instead of adding to it.
  state.list.clear();
  while (true) {
    const std::size_t comma = value.find(',');
    int index = 0;
    // When no comma is left, substr takes the rest of the text, so the last item needs no special
    // case. An empty item, as in "1,,2" or "1,", fails to parse and rejects the whole list.
    if (!ParseWhole(value.substr(0, comma), &index)) return false;
    state.list.push_back(index);
    if (comma == std::string_view::npos) return true;
    value.remove_prefix(comma + 1);
  }
}

bool SetSystemType(std::string_view value, ParseState& state) {
  if (value == "Symmetrix") {
    state.options.systemType = SystemType::kSymmetrix;
  } else if (value == "Clariion") {
    state.options.systemType = SystemType::kClariion;
  } else {
    return false;
  }
  return true;
}

// Every option, in the order of the usage text.
const OptionDef kOptionDefs[] = {
    {"--out", "DIR", nullptr, SetText<&Options::outDir>},
    {"--host", "ID", "system identifier and serial (000190101234)",
     SetText<&Options::host>},
    {"--date", "YYYYMMDD", "day (20120222)", SetText<&Options::date>},
    {"--files", "N", "number of files (4)",
     SetRangePart<&ParseState::files, 1, kFilesPerDay>},
    {"--first-index", "K", "index of the first file (0)",
     SetRangePart<&ParseState::firstIndex, 0, kFilesPerDay - 1>},
    {"--index-step", "S", "distance between indices (1)",
     SetRangePart<&ParseState::indexStep, 1, kFilesPerDay - 1>},
    {"--indices", "a,b,c", "explicit indices, instead of the three above",
     SetIndexList},
    {"--timestamps", "T", "samples per file (4)", SetNumber<&Options::timestamps>},
    {"--interval", "SECONDS", "time between samples (60)",
     SetNumber<&Options::intervalSeconds>},
    {"--devices", "N", "Devices instances (64)", SetNumber<&Options::devices>},
    {"--disks", "N", "Disks instances (16)", SetNumber<&Options::disks>},
    {"--directors", "N", "instances per director category (2)",
     SetNumber<&Options::directors>},
    {"--ports", "N", "ports per Dir-Fibre director (4)", SetNumber<&Options::ports>},
    {"--metrics", "N", "Devices metrics, 14..256 (16)", SetNumber<&Options::metrics>},
    {"--system-type", "T", "Symmetrix or Clariion (Symmetrix)", SetSystemType},
    {"--seed", "S", "seed of the values (1)", SetNumber<&Options::seed>},
    {"--lf", nullptr, "LF line ends instead of CR LF", SetFlag<&Options::lfOnly>},
    {"--verbose", nullptr, "print a one-line summary", SetFlag<&Options::verbose>},
    // An irregular day; each option alone changes only what it names.
    {"--missing-rows", "PCT",
     "share of Devices and Disks rows left out of each\n"
     "                       block, at random (0)",
     SetNumber<&Options::missingRowsPercent>},
    {"--late-devices", "PCT",
     "share of devices, picked at random, first listed\n"
     "                       in a later file (default: the newest 1/32)",
     SetNumber<&Options::lateDevicesPercent>},
    {"--number-forms", "PCT",
     "share of number fields spelt otherwise with the\n"
     "                       same value: 0x hex, octal, signed, blank or tab\n"
     "                       padded, junk after the digits (12ab), wider than\n"
     "                       64 bits (0)",
     SetNumber<&Options::numberFormsPercent>},
    {"--junk-fields", "PCT",
     "share of number fields (not a row's first) left empty or\n"
     "                       n/a (0)",
     SetNumber<&Options::junkFieldsPercent>},
    {"--text-metrics", "N",
     "float and string Devices metrics among the counters,\n"
     "                       0..32 (0)",
     SetNumber<&Options::textMetrics>},
    {"--messy-lines", "PCT",
     "share of data rows with a blank line before them,\n"
     "                       trailing blanks or tabs, or the other line end (0)",
     SetNumber<&Options::messyLinesPercent>},
};

// Names must match in full; there are no abbreviations. The pointer refers to the static table and
// stays valid, and nullptr means an unknown name.
const OptionDef* FindOption(std::string_view name) {
  for (const OptionDef& option : kOptionDefs) {
    if (name == option.name) return &option;
  }
  return nullptr;
}

// The indices the arguments ask for, into state.options; an error text
// when they cannot be had.
std::string SettleIndices(ParseState& state) {
  // Tested only after all arguments are read, so the order in which they were given makes no
  // difference.
  if (state.listGiven && state.rangeGiven) {
    return "--indices cannot be combined with --files, --first-index or "
           "--index-step";
  }
  std::vector<int>& indices = state.options.indices;
  if (state.listGiven) {
    // Sorting lets the list be typed in any order, while ValidateOptions needs ascending indices.
    // It also puts duplicates side by side: "5,2,5" becomes 2, 5, 5 and is refused there.
    std::sort(state.list.begin(), state.list.end());
    indices = std::move(state.list);
    return {};
  }
  indices.clear();
  for (int n = 0; n < state.files; ++n) {
    const long long index =
        state.firstIndex + static_cast<long long>(n) * state.indexStep;
    // With first index 1430, step 4 and 4 files, the last index would be 1442, past the end of the
    // day. A step of at least 1 keeps the indices ascending.
    if (index >= kFilesPerDay) return "file indices must lie in 0..1439";
    indices.push_back(static_cast<int>(index));
  }
  return {};
}

}  // namespace

// Returns the first problem found, or an empty string when there is none. The order of the checks
// matters, because later ones use what earlier ones have established: the date is split only once
// it is eight digits, and the last index is read only once the list is known not to be empty.
std::string ValidateOptions(const Options& o) {
  if (o.outDir.empty()) return "--out is required";
  if (o.host.empty() || o.host.size() > kMaxHostLength) {
    return "--host must have 1 to 63 characters";
  }
  // The cast to unsigned char keeps bytes above 0x7F from turning negative where char is signed;
  // they would otherwise be refused along with blanks and control characters.
  for (char c : o.host) {
    // The host names a folder and ends the system line at '>'.
    if (c == '/' || c == '\\' || c == '>' || c == ':' || c == ',' ||
        static_cast<unsigned char>(c) <= ' ') {
      return "--host holds a character that cannot name a folder or a serial";
    }
  }
  if (o.date.size() != 8 ||
      o.date.find_first_not_of("0123456789") != std::string::npos) {
    return "--date must be YYYYMMDD";
  }
  // Eight digits: each part parses.
  const std::string_view date = o.date;
  int year = 0, month = 0, day = 0;
  ParseWhole(date.substr(0, 4), &year);
  ParseWhole(date.substr(4, 2), &month);
  ParseWhole(date.substr(6, 2), &day);
  static constexpr int kDaysInMonth[] = {31, 28, 31, 30, 31, 30,
                                         31, 31, 30, 31, 30, 31};
  // The month is tested before it indexes the table. For February the leap day is added to the
  // limit, so 20120229 passes and 20110229 does not.
  if (year < 1 || month < 1 || month > 12 || day < 1 ||
      day > kDaysInMonth[month - 1] + (month == 2 && IsLeapYear(year) ? 1 : 0)) {
    return "--date is not a day of the calendar";
  }
  if (o.indices.empty()) return "no file index to write";
  for (std::size_t i = 0; i < o.indices.size(); ++i) {
    if (o.indices[i] < 0 || o.indices[i] >= kFilesPerDay) {
      return "file indices must lie in 0..1439";
    }
    // Comparing neighbours is enough to find duplicates only because the order must be strictly
    // ascending. It also refuses an unsorted list in Options that did not come through
    // ParseOptions.
    if (i > 0 && o.indices[i] <= o.indices[i - 1]) {
      return "file indices must be distinct";
    }
  }
  if (o.timestamps < 1 || o.timestamps > kMaxTimestamps) {
    return "--timestamps must lie in 1..1000";
  }
  if (o.intervalSeconds < 1 || o.intervalSeconds > kMaxInterval) {
    return "--interval must lie in 1..3600";
  }
  // Checking the last sample of the last file covers the rest, since the indices ascend. With 4
  // timestamps at 60 seconds, file 478 ends at second 86220 and is accepted; file 479 would end at
  // 86400, which is already the next day.
  if (SampleSeconds(o, o.indices.back(), o.timestamps - 1) >= kSecondsPerDay) {
    return "the last file's samples run past 23:59:59; use fewer or lower "
           "indices, fewer timestamps or a shorter interval";
  }
  if (o.devices < 1 || o.devices > kMaxDevices) {
    return "--devices must lie in 1..1000000";
  }
  if (o.disks < 1 || o.disks > kMaxDisks) return "--disks must lie in 1..100000";
  if (o.directors < 1 || o.directors > kMaxDirectors) {
    return "--directors must lie in 1..99";
  }
  if (o.ports < 1 || o.ports > kMaxPorts) return "--ports must lie in 1..64";
  if (o.metrics < kNamedDeviceMetrics || o.metrics > kMaxMetricsPerCategory) {
    return "--metrics must lie in 14..256";
  }
  // The braced list requires all pairs to have the same type, so a percentage added here must be
  // declared like the others.
  for (const auto& [value, message] :
       {std::pair{o.missingRowsPercent, "--missing-rows must lie in 0..100"},
        std::pair{o.numberFormsPercent, "--number-forms must lie in 0..100"},
        std::pair{o.junkFieldsPercent, "--junk-fields must lie in 0..100"},
        std::pair{o.messyLinesPercent, "--messy-lines must lie in 0..100"}}) {
    if (value < 0 || value > 100) return message;
  }
  // -1 stands for the default rule and is not spelt on the command line.
  if (o.lateDevicesPercent < -1 || o.lateDevicesPercent > 100) {
    return "--late-devices must lie in 0..100";
  }
  if (o.textMetrics < 0 || o.textMetrics > kMaxTextMetrics) {
    return "--text-metrics must lie in 0..32";
  }
  // Each number may be within its own limit and the sum still too large: 250 metrics and 10 text
  // metrics make 260.
  if (o.metrics + o.textMetrics > kMaxMetricsPerCategory) {
    return "--metrics and --text-metrics together must be at most 256";
  }
  return {};
}

std::string UsageText() {
  std::string text =
      "usage: ttp_generate --out DIR [options]\n"
      "Writes one day of TTP interval files to DIR/HOST/interval/DATE_N.ttp.\n";
  for (const OptionDef& option : kOptionDefs) {
    if (option.help == nullptr) continue;
    std::string usage = option.name;
    if (option.valueName != nullptr) usage.append(" ").append(option.valueName);
    // Help texts may run over several lines, each continued under the
    // first.
    usage.resize(std::max<std::size_t>(usage.size(), 20), ' ');
    // Two blanks, the 20-character column and one more blank put the help text at column 23, which
    // is why continuation lines in kOptionDefs are indented by 23 blanks. A longer option and
    // value name would push its own help text to the right.
    text.append("  ").append(usage).append(" ").append(option.help).append("\n");
  }
  text +=
      "File n's first sample is n*max(T-1,1)*SECONDS after midnight; it repeats\n"
      "the last sample of file n-1.\n";
  return text;
}

ParseOutcome ParseOptions(const std::vector<std::string>& args) {
  ParseOutcome out;
  // Returns a copy of `out`, whose options still hold their defaults, because the parsed ones are
  // moved in only at the very end.
  auto fail = [&out](std::string message) {
    out.action = ParseOutcome::Action::kError;
    out.error = std::move(message);
    return out;
  };

  ParseState state;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string name = args[i];
    std::string value;
    bool hasValue = false;
    // Only the first '=' splits, so "--out=a=b" names the directory "a=b". "--files=" counts as
    // having a value, an empty one, and does not reach for the next argument.
    if (const auto eq = name.find('='); eq != std::string::npos) {
      value = name.substr(eq + 1);
      name.resize(eq);
      hasValue = true;
    }
    // Help ends the parse at once: arguments after it are not looked at, but an error before it
    // has already been reported.
    if (name == "--help" || name == "-h") {
      out.action = ParseOutcome::Action::kHelp;
      return out;
    }
    const OptionDef* option = FindOption(name);
    if (option != nullptr && option->valueName == nullptr) {
      if (hasValue) return fail(name + " takes no value");
      option->set({}, state);
      continue;
    }
    // Every option but a flag takes a value, an unknown one too: "--bogus 1"
    // is one unknown option, not an unknown option and a stray "1".
    if (!hasValue) {
      if (i + 1 >= args.size()) return fail(name + " needs a value");
      // The next argument is taken whatever it looks like, so "--host --lf" makes "--lf" the host.
      // Advancing `i` keeps the loop from reading it again as an option.
      value = args[++i];
    }
    if (option == nullptr) return fail("unknown option " + name);
    // Setters overwrite, so when an option is repeated the last value counts.
    if (!option->set(value, state)) return fail("bad value '" + value + "' for " + name);
  }

  // Has to run before ValidateOptions, which checks the indices this call fills in.
  if (std::string error = SettleIndices(state); !error.empty()) {
    return fail(std::move(error));
  }
  if (std::string error = ValidateOptions(state.options); !error.empty()) {
    return fail(std::move(error));
  }
  out.options = std::move(state.options);
  out.action = ParseOutcome::Action::kGenerate;
  return out;
}

}  // namespace ttp_generator

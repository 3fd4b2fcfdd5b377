// Generator of realistic TTP archives: one storage system's day of interval
// files, for demos, end-to-end tests and benchmarks.
//
// Header-only, so that the ttp_generate tool (one .cc file) and the tests
// share it without a library of their own.
//
// Every value comes from integer arithmetic on a seeded hash (splitmix64),
// never from floating point or from the standard library's random
// distributions, so the same options give the same bytes on every platform
// and with every standard library.
//
// Time layout. A file holds T samples `interval` seconds apart. Its first
// sample only sets the reader's baseline, so file n starts where file n-1
// ended: file n's first sample lies n * (T-1) * interval seconds after
// midnight (n * interval when T is 1), and it repeats the readings of file
// n-1's last sample. A run of consecutive indices thus covers its stretch of
// the day without gaps and without counting an interval twice; a missing
// index leaves a gap. Every counter is a function of the instance and of the
// absolute sample number of the day, so a file's content does not depend on
// which other files are generated, apart from the choice of the late devices'
// first file and of the waking devices' wake-up time (see DeviceTraits).
#ifndef VELM_TOOLS_TTP_ARCHIVE_GENERATOR_H_
#define VELM_TOOLS_TTP_ARCHIVE_GENERATOR_H_

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace ttp_generator {

inline constexpr int kFilesPerDay = 1440;
inline constexpr int kSecondsPerDay = 86400;
inline constexpr int kMaxMetricsPerCategory = 256;
inline constexpr int kMaxInterval = 3600;
inline constexpr int kMaxTimestamps = 1000;
inline constexpr int kMaxDevices = 1000000;
inline constexpr int kMaxDisks = 100000;
inline constexpr int kMaxDirectors = 99;
inline constexpr int kMaxPorts = 64;
// The serial is compared with the host by the converter and held there in
// 63 characters.
inline constexpr std::size_t kMaxHostLength = 63;

enum class SystemType { kSymmetrix, kClariion };

struct Options {
  std::string outDir;
  std::string host = "000190101234";
  std::string date = "20120222";
  // File indices to write: ascending, distinct, each 0..1439.
  std::vector<int> indices = {0, 1, 2, 3};
  int timestamps = 4;
  int intervalSeconds = 60;
  int devices = 64;
  int disks = 16;
  int directors = 2;  // per director category
  int ports = 4;      // per Dir-Fibre director
  int metrics = 16;   // Devices metrics, derived ones included
  SystemType systemType = SystemType::kSymmetrix;
  std::uint64_t seed = 1;
  bool lfOnly = false;  // LF line ends instead of CR LF
  bool verbose = false;
};

// The named Devices metrics: those the summary reports and the six behind
// the derived response times. --metrics can add filler metrics, never
// remove these.
inline constexpr int kNamedDeviceMetrics = 14;

// ---------------------------------------------------------------------------
// Small helpers

namespace detail {

inline std::uint64_t Mix(std::uint64_t x) {
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

inline std::uint64_t Combine(std::uint64_t key, std::uint64_t salt) {
  return Mix(key ^ Mix(salt));
}

// A number in [0, bound) from a hash; bound must be below 2^32. Uses the
// high half of the hash, which splitmix mixes best.
inline std::uint64_t Below(std::uint64_t hash, std::uint64_t bound) {
  return ((hash >> 32) * bound) >> 32;
}

template <typename Int>
bool ParseWhole(std::string_view text, Int* value) {
  if (text.empty()) return false;
  const char* end = text.data() + text.size();
  const auto result = std::from_chars(text.data(), end, *value);
  return result.ec == std::errc() && result.ptr == end;
}

inline bool IsLeapYear(int year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

}  // namespace detail

// ---------------------------------------------------------------------------
// Time layout

// Samples between the first samples of files n and n+1.
inline int StepsPerFile(const Options& options) {
  return std::max(options.timestamps - 1, 1);
}

// Absolute sample number (0 at midnight) of sample `t` of file `index`.
inline std::int64_t SampleStep(const Options& options, int index, int t) {
  return static_cast<std::int64_t>(index) * StepsPerFile(options) + t;
}

inline std::int64_t SampleSeconds(const Options& options, int index, int t) {
  return SampleStep(options, index, t) * options.intervalSeconds;
}

// ---------------------------------------------------------------------------
// Options

// Returns an empty text when the options can be generated, otherwise what
// is wrong with them.
inline std::string ValidateOptions(const Options& o) {
  if (o.outDir.empty()) return "--out is required";
  if (o.host.empty() || o.host.size() > kMaxHostLength) {
    return "--host must have 1 to 63 characters";
  }
  for (char c : o.host) {
    // The host names a folder and ends the system line at '>'.
    if (c == '/' || c == '\\' || c == '>' || c == ':' || c == ',' ||
        static_cast<unsigned char>(c) <= ' ') {
      return "--host holds a character that cannot name a folder or a serial";
    }
  }
  int year = 0, month = 0, day = 0;
  if (o.date.size() != 8 ||
      !detail::ParseWhole(std::string_view(o.date).substr(0, 4), &year) ||
      !detail::ParseWhole(std::string_view(o.date).substr(4, 2), &month) ||
      !detail::ParseWhole(std::string_view(o.date).substr(6, 2), &day) ||
      o.date.find_first_not_of("0123456789") != std::string::npos) {
    return "--date must be YYYYMMDD";
  }
  static constexpr int kDaysInMonth[] = {31, 28, 31, 30, 31, 30,
                                         31, 31, 30, 31, 30, 31};
  if (year < 1 || month < 1 || month > 12 || day < 1 ||
      day > kDaysInMonth[month - 1] +
                (month == 2 && detail::IsLeapYear(year) ? 1 : 0)) {
    return "--date is not a day of the calendar";
  }
  if (o.indices.empty()) return "no file index to write";
  for (std::size_t i = 0; i < o.indices.size(); ++i) {
    if (o.indices[i] < 0 || o.indices[i] >= kFilesPerDay) {
      return "file indices must lie in 0..1439";
    }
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
  return {};
}

inline const char* UsageText() {
  return "usage: ttp_generate --out DIR [options]\n"
         "Writes one day of TTP interval files to DIR/HOST/interval/DATE_N.ttp.\n"
         "  --host ID            system identifier and serial (000190101234)\n"
         "  --date YYYYMMDD      day (20120222)\n"
         "  --files N            number of files (4)\n"
         "  --first-index K      index of the first file (0)\n"
         "  --index-step S       distance between indices (1)\n"
         "  --indices a,b,c      explicit indices, instead of the three above\n"
         "  --timestamps T       samples per file (4)\n"
         "  --interval SECONDS   time between samples (60)\n"
         "  --devices N          Devices instances (64)\n"
         "  --disks N            Disks instances (16)\n"
         "  --directors N        instances per director category (2)\n"
         "  --ports N            ports per Dir-Fibre director (4)\n"
         "  --metrics N          Devices metrics, 14..256 (16)\n"
         "  --system-type T      Symmetrix or Clariion (Symmetrix)\n"
         "  --seed S             seed of the values (1)\n"
         "  --lf                 LF line ends instead of CR LF\n"
         "  --verbose            print a one-line summary\n"
         "File n's first sample is n*max(T-1,1)*SECONDS after midnight; it repeats\n"
         "the last sample of file n-1.\n";
}

struct ParseOutcome {
  enum class Action { kGenerate, kHelp, kError };
  Action action = Action::kError;
  Options options;
  std::string error;
};

// Parses the arguments after the program name. Options take their value as
// the next argument or after '='.
inline ParseOutcome ParseOptions(const std::vector<std::string>& args) {
  ParseOutcome out;
  Options& o = out.options;
  int files = 4, firstIndex = 0, indexStep = 1;
  bool rangeGiven = false, listGiven = false;
  std::vector<int> list;

  auto fail = [&](std::string message) {
    out.action = ParseOutcome::Action::kError;
    out.error = std::move(message);
    return out;
  };

  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string name = args[i];
    std::string value;
    bool hasValue = false;
    if (const auto eq = name.find('='); eq != std::string::npos) {
      value = name.substr(eq + 1);
      name.resize(eq);
      hasValue = true;
    }
    if (name == "--help" || name == "-h") {
      out.action = ParseOutcome::Action::kHelp;
      return out;
    }
    if (name == "--lf" || name == "--verbose") {
      if (hasValue) return fail(name + " takes no value");
      (name == "--lf" ? o.lfOnly : o.verbose) = true;
      continue;
    }
    if (!hasValue) {
      if (i + 1 >= args.size()) return fail(name + " needs a value");
      value = args[++i];
    }
    auto number = [&](int* target) {
      return detail::ParseWhole(std::string_view(value), target);
    };
    bool ok = true;
    if (name == "--out") {
      o.outDir = value;
    } else if (name == "--host") {
      o.host = value;
    } else if (name == "--date") {
      o.date = value;
    } else if (name == "--files") {
      ok = number(&files) && files >= 1 && files <= kFilesPerDay;
      rangeGiven = true;
    } else if (name == "--first-index") {
      ok = number(&firstIndex) && firstIndex >= 0 && firstIndex < kFilesPerDay;
      rangeGiven = true;
    } else if (name == "--index-step") {
      ok = number(&indexStep) && indexStep >= 1 && indexStep < kFilesPerDay;
      rangeGiven = true;
    } else if (name == "--indices") {
      listGiven = true;
      list.clear();
      std::string_view rest = value;
      while (ok) {
        const auto comma = rest.find(',');
        int index = 0;
        ok = detail::ParseWhole(rest.substr(0, comma), &index);
        list.push_back(index);
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
      }
    } else if (name == "--timestamps") {
      ok = number(&o.timestamps);
    } else if (name == "--interval") {
      ok = number(&o.intervalSeconds);
    } else if (name == "--devices") {
      ok = number(&o.devices);
    } else if (name == "--disks") {
      ok = number(&o.disks);
    } else if (name == "--directors") {
      ok = number(&o.directors);
    } else if (name == "--ports") {
      ok = number(&o.ports);
    } else if (name == "--metrics") {
      ok = number(&o.metrics);
    } else if (name == "--system-type") {
      if (value == "Symmetrix") {
        o.systemType = SystemType::kSymmetrix;
      } else if (value == "Clariion") {
        o.systemType = SystemType::kClariion;
      } else {
        ok = false;
      }
    } else if (name == "--seed") {
      ok = detail::ParseWhole(std::string_view(value), &o.seed);
    } else {
      return fail("unknown option " + name);
    }
    if (!ok) return fail("bad value '" + value + "' for " + name);
  }

  if (listGiven && rangeGiven) {
    return fail("--indices cannot be combined with --files, --first-index "
                "or --index-step");
  }
  if (listGiven) {
    std::sort(list.begin(), list.end());
    o.indices = std::move(list);
  } else {
    o.indices.clear();
    for (int n = 0; n < files; ++n) {
      const long long index = firstIndex + static_cast<long long>(n) * indexStep;
      if (index >= kFilesPerDay) return fail("file indices must lie in 0..1439");
      o.indices.push_back(static_cast<int>(index));
    }
  }
  if (std::string error = ValidateOptions(o); !error.empty()) {
    return fail(std::move(error));
  }
  out.action = ParseOutcome::Action::kGenerate;
  return out;
}

// ---------------------------------------------------------------------------
// Catalogue of what the files define

// How a metric is declared, which decides the definition line and whether a
// data row carries a field for it.
enum class MetricKind {
  kLongLongRate,  // "name,longlong,ConvertToRate,"
  kIntRate,       // "name,int,ConvertToRate,"
  kInt,           // "name,int,": a reading
  kLongLong,      // "name,longlong,": a reading
  kDerived,       // "name,longlong,Derived,": no field in data rows
  kFloat,         // "name,float,"
  kString,        // "name,string,"
};

struct MetricDef {
  std::string name;
  MetricKind kind;
};

struct CategoryDef {
  std::string name;
  std::string keyName;  // first field of the ",string,Key" line
  std::vector<MetricDef> metrics;

  int FieldCount() const {
    int fields = 0;
    for (const MetricDef& m : metrics) fields += m.kind != MetricKind::kDerived;
    return fields;
  }
};

inline std::string DefinitionLine(const MetricDef& metric) {
  switch (metric.kind) {
    case MetricKind::kLongLongRate:
      return metric.name + ",longlong,ConvertToRate,";
    case MetricKind::kIntRate:
      return metric.name + ",int,ConvertToRate,";
    case MetricKind::kInt:
      return metric.name + ",int,";
    case MetricKind::kLongLong:
      return metric.name + ",longlong,";
    case MetricKind::kDerived:
      return metric.name + ",longlong,Derived,";
    case MetricKind::kFloat:
      return metric.name + ",float,";
    case MetricKind::kString:
      return metric.name + ",string,";
  }
  return metric.name + ",";
}

namespace detail {

// Plausible extra Devices counters, used in this order before numbered
// ones.
struct FillerName {
  const char* name;
  MetricKind kind;
};
inline constexpr FillerName kDeviceFillers[] = {
    {"seq reads per sec", MetricKind::kLongLongRate},
    {"seq writes per sec", MetricKind::kLongLongRate},
    {"random reads per sec", MetricKind::kLongLongRate},
    {"random writes per sec", MetricKind::kLongLongRate},
    {"random read hits per sec", MetricKind::kLongLongRate},
    {"random write hits per sec", MetricKind::kLongLongRate},
    {"read misses per sec", MetricKind::kLongLongRate},
    {"write misses per sec", MetricKind::kLongLongRate},
    {"queue depth", MetricKind::kInt},
    {"prefetched tracks per sec", MetricKind::kLongLongRate},
    {"prefetched tracks used per sec", MetricKind::kLongLongRate},
    {"destaged tracks per sec", MetricKind::kIntRate},
    {"copy tracks per sec", MetricKind::kLongLongRate},
    {"blocks read per sec", MetricKind::kLongLongRate},
    {"blocks written per sec", MetricKind::kLongLongRate},
    {"format pending tracks", MetricKind::kInt},
};

struct DirectorCategory {
  const char* name;
  const char* prefix;        // key prefix
  std::uint64_t iosPerSec;  // typical peak load of one director
};
// Front-end directors carry the hosts' I/O, back-end ones the disks' share
// of it, and the remote and mainframe ones much less.
inline constexpr DirectorCategory kDirectorCategories[] = {
    {"Dir-Fibre", "FA", 4000}, {"Dir-SA", "SA", 600}, {"Dir-RA1", "RA", 600},
    {"Dir-RFb", "RF", 600},    {"Dir-DA", "DA", 2500},
};

inline constexpr const char* kDiskTechnologies[] = {"FC", "SATA", "EFD"};

// Load of the day, per hour, from the quiet night (2) to the peak (16);
// weights between hours are interpolated linearly.
inline constexpr std::uint32_t kMinWeight = 2;
inline constexpr std::uint32_t kPeakWeight = 16;
inline constexpr std::uint32_t kHourWeights[24] = {
    3, 2, 2, 2, 2, 3, 5, 8, 12, 14, 15, 16, 14, 15, 16, 15, 13, 11, 9, 7, 6, 5,
    4, 3};

}  // namespace detail

inline std::vector<CategoryDef> BuildCategories(const Options& o) {
  using K = MetricKind;
  std::vector<CategoryDef> categories;

  categories.push_back(
      {"System",
       "system id",
       {{"ios per sec", K::kLongLongRate},
        {"reads per sec", K::kLongLongRate},
        {"writes per sec", K::kLongLongRate},
        {"read hits per sec", K::kLongLongRate},
        {"write hits per sec", K::kLongLongRate},
        {"Kbytes read per sec", K::kLongLongRate},
        {"Kbytes written per sec", K::kLongLongRate},
        {"deferred writes per sec", K::kLongLongRate},
        {"write pending count", K::kInt},
        {"percent cache used", K::kFloat}}});

  // The order of these fourteen is what DeviceRow writes.
  CategoryDef devices{"Devices",
                      "device id",
                      {{"ios per sec", K::kLongLongRate},
                       {"reads per sec", K::kLongLongRate},
                       {"writes per sec", K::kLongLongRate},
                       {"read hits sec", K::kLongLongRate},
                       {"write hits per sec", K::kLongLongRate},
                       {"Kbytes read per sec", K::kLongLongRate},
                       {"Kbytes written per sec", K::kLongLongRate},
                       {"write pending count", K::kInt},
                       {"sampled reads per sec", K::kLongLongRate},
                       {"sampled writes per sec", K::kLongLongRate},
                       {"sampled read time per sec", K::kLongLongRate},
                       {"sampled write time per sec", K::kLongLongRate},
                       {"sampled average read time (ms)", K::kDerived},
                       {"sampled average write time (ms)", K::kDerived}}};
  constexpr int kNamedFillers =
      static_cast<int>(std::size(detail::kDeviceFillers));
  for (int k = 0; k < o.metrics - kNamedDeviceMetrics; ++k) {
    if (k < kNamedFillers) {
      devices.metrics.push_back(
          {detail::kDeviceFillers[k].name, detail::kDeviceFillers[k].kind});
    } else {
      devices.metrics.push_back(
          {"extra counter " + std::to_string(k - kNamedFillers + 1) + " per sec",
           K::kLongLongRate});
    }
  }
  categories.push_back(std::move(devices));

  categories.push_back({"Disks",
                        "disk id",
                        {{"read commands per sec", K::kLongLongRate},
                         {"write commands per sec", K::kLongLongRate},
                         {"verify commands per sec", K::kLongLongRate},
                         {"skip mask commands per sec", K::kLongLongRate},
                         {"XOR write commands per sec", K::kLongLongRate},
                         {"Kbytes read per sec", K::kLongLongRate},
                         {"Kbytes written per sec", K::kLongLongRate},
                         {"total read time per sec", K::kLongLongRate},
                         {"total write time per sec", K::kLongLongRate},
                         {"disk technology", K::kString},
                         {"capacity (MB)", K::kInt}}});

  for (const auto& director : detail::kDirectorCategories) {
    categories.push_back({director.name,
                          "director id",
                          {{"ios per sec", K::kLongLongRate},
                           {"reads per sec", K::kLongLongRate},
                           {"writes per sec", K::kLongLongRate},
                           {"percent busy", K::kInt}}});
  }

  categories.push_back({"Dir-Port",
                        "port id",
                        {{"ios per sec", K::kLongLongRate},
                         {"throughput in Kbytes per sec", K::kLongLongRate},
                         {"percent busy", K::kInt}}});

  categories.push_back({"Space",
                        "pool id",
                        {{"Mbytes used", K::kLongLong},
                         {"Mbytes unused", K::kLongLong},
                         {"Mbytes total", K::kLongLong}}});
  return categories;
}

// ---------------------------------------------------------------------------
// Output

// Text output through one large buffer handed to `sink` in blocks. Numbers
// are formatted with std::to_chars straight into the buffer.
class OutputBuffer {
 public:
  using Sink = std::function<bool(std::string_view)>;

  OutputBuffer(bool crlf, Sink sink)
      : crlf_(crlf), sink_(std::move(sink)), data_(new char[kCapacity]) {}
  OutputBuffer(const OutputBuffer&) = delete;
  OutputBuffer& operator=(const OutputBuffer&) = delete;

  // Makes room for `bytes` more bytes; a single write never needs more than
  // a row, far below the capacity.
  void Reserve(std::size_t bytes) {
    if (kCapacity - used_ < bytes) Flush();
  }
  void Text(std::string_view text) {
    if (text.size() > kCapacity - used_) {
      Flush();
      if (text.size() > kCapacity) {
        Hand(text);
        return;
      }
    }
    std::memcpy(data_.get() + used_, text.data(), text.size());
    used_ += text.size();
  }
  void Char(char c) {
    Reserve(1);
    data_[used_++] = c;
  }
  void UInt(std::uint64_t value) {
    Reserve(20);
    char* out = data_.get() + used_;
    used_ += static_cast<std::size_t>(std::to_chars(out, out + 20, value).ptr - out);
  }
  // Two digits with a leading zero, for times.
  void TwoDigits(int value) {
    Reserve(2);
    data_[used_++] = static_cast<char>('0' + value / 10 % 10);
    data_[used_++] = static_cast<char>('0' + value % 10);
  }
  void EndLine() {
    Reserve(2);
    if (crlf_) data_[used_++] = '\r';
    data_[used_++] = '\n';
  }
  void Line(std::string_view text) {
    Text(text);
    EndLine();
  }
  // Hands what is buffered to the sink.
  void Flush() {
    if (used_ == 0) return;
    Hand(std::string_view(data_.get(), used_));
    used_ = 0;
  }
  bool failed() const { return failed_; }
  std::uint64_t bytes() const { return handed_ + used_; }

 private:
  static constexpr std::size_t kCapacity = std::size_t{1} << 22;

  void Hand(std::string_view block) {
    if (!failed_ && !sink_(block)) failed_ = true;
    handed_ += block.size();
  }

  bool crlf_;
  Sink sink_;
  std::unique_ptr<char[]> data_;
  std::size_t used_ = 0;
  std::uint64_t handed_ = 0;
  bool failed_ = false;
};

// ---------------------------------------------------------------------------
// Values

// Cumulative load of the day by sample number: a counter's growth up to a
// sample is its peak rate times this sum, so rates follow the day's load.
class DayProfile {
 public:
  DayProfile(int intervalSeconds, std::int64_t samples) {
    weights_.resize(static_cast<std::size_t>(samples));
    cumulative_.resize(static_cast<std::size_t>(samples) + 1);
    for (std::int64_t s = 0; s < samples; ++s) {
      const std::int64_t t = (s * intervalSeconds) % kSecondsPerDay;
      const std::int64_t hour = t / 3600, into = t % 3600;
      const std::uint32_t w =
          static_cast<std::uint32_t>((detail::kHourWeights[hour] * (3600 - into) +
                                      detail::kHourWeights[(hour + 1) % 24] * into) /
                                     3600);
      weights_[s] = w;
      cumulative_[s + 1] = cumulative_[s] + w;
    }
  }
  // Sum of the weights of the samples before `step`.
  std::uint64_t Cumulative(std::int64_t step) const { return cumulative_[step]; }
  std::uint32_t Weight(std::int64_t step) const { return weights_[step]; }

 private:
  std::vector<std::uint32_t> weights_;
  std::vector<std::uint64_t> cumulative_;
};

// A counter that never decreases and grows by about `perPeak` per sample at
// the day's peak. The jitter is at most the smallest growth of one sample
// (perPeak at the minimum weight), so the counter cannot go back while its
// rate still varies from sample to sample.
struct Counter {
  std::uint64_t key = 0;
  std::uint64_t perPeak = 0;
  std::uint64_t base = 0;  // reading at midnight: counted since a reset

  Counter() = default;
  Counter(std::uint64_t key_, std::uint64_t perPeak_)
      : key(key_),
        perPeak(perPeak_),
        base(perPeak_ * (60 + detail::Below(detail::Mix(key_), 1440))) {}

  std::uint64_t At(const DayProfile& profile, std::int64_t step) const {
    if (perPeak == 0) return base;
    const std::uint64_t jitterMax =
        perPeak * detail::kMinWeight / detail::kPeakWeight;
    return base + perPeak * profile.Cumulative(step) / detail::kPeakWeight +
           detail::Below(detail::Mix(key + static_cast<std::uint64_t>(step) *
                                               0xD1B54A32D192ED03ull),
                         std::min<std::uint64_t>(jitterMax, 0xFFFFFFFEull) + 1);
  }
};

// A reading that moves around a level within [0, max] with the day's load.
inline std::uint64_t Gauge(const DayProfile& profile, std::uint64_t key,
                           std::int64_t step, std::uint64_t max) {
  if (max == 0) return 0;
  const std::uint64_t level = max * profile.Weight(step) / detail::kPeakWeight;
  const std::uint64_t noise = detail::Below(
      detail::Mix(key ^ static_cast<std::uint64_t>(step) * 0x9E3779B97F4A7C15ull),
      max / 4 + 1);
  return std::min(max, level + noise);
}

// What one device does through the day, drawn once per device.
struct DeviceTraits {
  std::uint64_t key = 0;
  std::string id;  // hexadecimal, like 0A0
  bool idle = false;  // every counter 0 all day
  // Counters stay 0 up to this sample and count from 0 afterwards; -1 for
  // devices that are busy all day. Chosen inside the generated stretch so
  // that the run shows the device both asleep and awake.
  std::int64_t wakeStep = -1;
  // Position (in Options::indices) of the first file that lists the device:
  // late devices were added to the configuration during the day.
  std::size_t firstOrdinal = 0;
  Counter reads, writes, readTime, writeTime;
  std::uint32_t readHitPct = 0, writeHitPct = 0;
  std::uint32_t kbPerRead = 0, kbPerWrite = 0;
  std::uint32_t writePendingMax = 0;
};

// One sample of a device's named counters.
struct DeviceSample {
  std::uint64_t reads = 0, writes = 0, readHits = 0, writeHits = 0;
  std::uint64_t kbRead = 0, kbWritten = 0, readTime = 0, writeTime = 0;
  std::uint64_t writePending = 0;
};

// ---------------------------------------------------------------------------
// The generator

class ArchiveGenerator {
 public:
  // `options` must pass ValidateOptions.
  explicit ArchiveGenerator(Options options)
      : o_(std::move(options)),
        categories_(BuildCategories(o_)),
        profile_(o_.intervalSeconds,
                 SampleStep(o_, o_.indices.back(), o_.timestamps - 1) + 1) {
    BuildDevices();
  }

  const Options& options() const { return o_; }
  const std::vector<CategoryDef>& categories() const { return categories_; }
  const std::vector<DeviceTraits>& devices() const { return devices_; }

  // <out>/<host>/interval/<date>_<index>.ttp
  std::filesystem::path FilePath(int index) const {
    return std::filesystem::path(o_.outDir) / o_.host / "interval" /
           (o_.date + "_" + std::to_string(index) + ".ttp");
  }

  // Writes the file at position `ordinal` of the indices into `out`.
  void WriteFile(std::size_t ordinal, OutputBuffer& out) const {
    const int index = o_.indices[ordinal];
    WriteHeader(out);
    for (std::size_t c = 0; c < categories_.size(); ++c) {
      WriteMetricBlock(out, c);
    }
    for (int t = 0; t < o_.timestamps; ++t) {
      const std::int64_t step = SampleStep(o_, index, t);
      WriteTimestamp(out, step * o_.intervalSeconds);
      WriteSystemBlock(out, step);
      WriteDeviceBlock(out, ordinal, step);
      WriteDiskBlock(out, step);
      for (std::size_t d = 0; d < std::size(detail::kDirectorCategories); ++d) {
        WriteDirectorBlock(out, d, step);
      }
      WritePortBlock(out, step);
      WriteSpaceBlock(out, step);
    }
    out.Flush();
  }

  // The whole file at position `ordinal` as text (small configurations).
  std::string FileText(std::size_t ordinal) const {
    std::string text;
    OutputBuffer out(!o_.lfOnly, [&text](std::string_view block) {
      text.append(block);
      return true;
    });
    WriteFile(ordinal, out);
    return text;
  }

 private:
  // Category positions in categories_, as BuildCategories orders them.
  static constexpr std::size_t kSystem = 0, kDevices = 1, kDisks = 2,
                               kFirstDirector = 3;
  static constexpr std::size_t kPort =
      kFirstDirector + std::size(detail::kDirectorCategories);
  static constexpr std::size_t kSpace = kPort + 1;

  // Salts that keep the hash streams of categories and metrics apart.
  enum Salt : std::uint64_t {
    kSaltDevice = 1,
    kSaltDisk,
    kSaltDirector,
    kSaltPort,
    kSaltPool,
    kSaltSystem,
    kSaltFiller = 1000,
  };

  std::uint64_t InstanceKey(std::uint64_t salt, std::uint64_t number) const {
    return detail::Combine(detail::Combine(o_.seed, salt), number);
  }

  void BuildDevices() {
    using detail::Below;
    using detail::Combine;
    const int n = o_.devices;
    int width = 3;
    while ((static_cast<std::uint64_t>(n - 1) >> (4 * width)) != 0) ++width;
    // The newest devices (the highest numbers) joined during the day.
    const int late = (n >= 2 && o_.indices.size() >= 2) ? std::max(1, n / 32) : 0;
    const std::int64_t firstStep = SampleStep(o_, o_.indices.front(), 0);
    const std::int64_t lastStep =
        SampleStep(o_, o_.indices.back(), o_.timestamps - 1);
    const std::uint64_t iv = static_cast<std::uint64_t>(o_.intervalSeconds);

    devices_.resize(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
      DeviceTraits& d = devices_[static_cast<std::size_t>(i)];
      d.key = InstanceKey(kSaltDevice, static_cast<std::uint64_t>(i));
      d.id.assign(static_cast<std::size_t>(width), '0');
      for (int pos = width - 1, v = i; pos >= 0 && v > 0; --pos, v >>= 4) {
        d.id[static_cast<std::size_t>(pos)] = "0123456789ABCDEF"[v & 15];
      }
      const bool isLate = i >= n - late;
      if (isLate) {
        d.firstOrdinal = 1 + Below(Combine(d.key, 1), o_.indices.size() - 1);
      } else {
        d.idle = Below(Combine(d.key, 2), 16) == 0 || (i == 1 && n >= 4);
        if (!d.idle && lastStep > firstStep &&
            (Below(Combine(d.key, 3), 32) == 0 || (i == 2 && n >= 8))) {
          d.wakeStep = firstStep +
                       static_cast<std::int64_t>(Below(
                           Combine(d.key, 4),
                           static_cast<std::uint64_t>(lastStep - firstStep)));
        }
      }
      // Operations per second at the peak: mostly modest, a few very busy.
      const std::uint64_t u = Below(Combine(d.key, 5), 1000);
      const std::uint64_t ios = 1 + u * u * u / 2000000;
      const std::uint64_t readPct = 50 + Below(Combine(d.key, 6), 45);
      const std::uint64_t readsPerSec = ios * readPct / 100;
      const std::uint64_t writesPerSec = ios - readsPerSec;
      d.reads = Counter(Combine(d.key, 7), readsPerSec * iv);
      d.writes = Counter(Combine(d.key, 8), writesPerSec * iv);
      // Response times in tenths of a millisecond, per sampled operation
      // (a quarter of the operations are sampled).
      const std::uint64_t readTenths = 5 + Below(Combine(d.key, 9), 200);
      const std::uint64_t writeTenths = 3 + Below(Combine(d.key, 10), 60);
      d.readTime = Counter(Combine(d.key, 11), readsPerSec * iv / 4 * readTenths / 10);
      d.writeTime =
          Counter(Combine(d.key, 12), writesPerSec * iv / 4 * writeTenths / 10);
      d.readHitPct = static_cast<std::uint32_t>(40 + Below(Combine(d.key, 13), 59));
      d.writeHitPct = static_cast<std::uint32_t>(85 + Below(Combine(d.key, 14), 16));
      static constexpr std::uint32_t kSizes[] = {4, 8, 16, 32, 64, 128};
      d.kbPerRead = kSizes[Below(Combine(d.key, 15), 6)];
      d.kbPerWrite = kSizes[Below(Combine(d.key, 16), 5)];
      d.writePendingMax = static_cast<std::uint32_t>(
          std::min<std::uint64_t>(ios / 4, 5000) * Below(Combine(d.key, 17), 3));
    }
  }

  // A device counter as it reads at `step`: 0 for idle devices and for
  // sleeping ones before they wake, then counting from 0.
  std::uint64_t DeviceCounter(const DeviceTraits& d, const Counter& c,
                              std::int64_t step) const {
    if (d.idle) return 0;
    if (d.wakeStep < 0) return c.At(profile_, step);
    if (step <= d.wakeStep) return 0;
    return c.At(profile_, step) - c.At(profile_, d.wakeStep);
  }

  DeviceSample SampleDevice(const DeviceTraits& d, std::int64_t step) const {
    DeviceSample s;
    s.reads = DeviceCounter(d, d.reads, step);
    s.writes = DeviceCounter(d, d.writes, step);
    s.readHits = s.reads * d.readHitPct / 100;
    s.writeHits = s.writes * d.writeHitPct / 100;
    s.kbRead = s.reads * d.kbPerRead;
    s.kbWritten = s.writes * d.kbPerWrite;
    s.readTime = DeviceCounter(d, d.readTime, step);
    s.writeTime = DeviceCounter(d, d.writeTime, step);
    const bool asleep = d.idle || (d.wakeStep >= 0 && step <= d.wakeStep);
    s.writePending = asleep ? 0
                            : Gauge(profile_, d.key ^ 0x5A5A, step,
                                    d.writePendingMax);
    return s;
  }

  // Filler metric `k` (0 = first after the named ones) of a device.
  std::uint64_t DeviceFiller(const DeviceTraits& d, int k, MetricKind kind,
                             std::int64_t step) const {
    using detail::Below;
    const std::uint64_t key = detail::Combine(d.key, kSaltFiller + static_cast<std::uint64_t>(k));
    const bool asleep = d.idle || (d.wakeStep >= 0 && step <= d.wakeStep);
    // About a third of the extra counters never move on a given device.
    const std::uint64_t share = Below(key, 150);
    if (share < 50 || asleep) return 0;
    if (kind == MetricKind::kInt) return Gauge(profile_, key, step, share - 50);
    // A share of the device's reads, so that busy devices are busy in every
    // counter; int counters are held small enough never to wrap in a day.
    const std::uint64_t perPeak =
        (d.reads.perPeak + d.writes.perPeak) * (share - 50) / 100;
    const Counter c(key, kind == MetricKind::kIntRate
                             ? std::min<std::uint64_t>(perPeak, 20 * o_.intervalSeconds)
                             : perPeak);
    return DeviceCounter(d, c, step);
  }

  void WriteHeader(OutputBuffer& out) const {
    out.Line("<VERSION: 5.2>");
    const bool symmetrix = o_.systemType == SystemType::kSymmetrix;
    out.Text(symmetrix ? "<Symmetrix: " : "<Clariion: ");
    out.Text(o_.host);
    out.Line(">");
    out.Line("<TIMEZONE: -5:0>");
    out.Line("<TIME INTERVAL>");
    out.UInt(static_cast<std::uint64_t>(o_.intervalSeconds));
    out.EndLine();
    out.Line("<END>");
    out.Line("<UCFG: System>");
    out.Line(symmetrix ? "1.Model = VS-4800" : "1.Model = MS-960");
    out.Line(symmetrix ? "2.MicrocodeVersion = 5.2.118" : "2.MicrocodeVersion = 3.26.40");
    out.Line("3.MicrocodePatchLvl = 42");
    out.Line("<END>");
    out.Line("<UCFG: Disks>");
    out.Text("1.DiskCount = ");
    out.UInt(static_cast<std::uint64_t>(o_.disks));
    out.EndLine();
    out.Line("2.DiskTechnologies = FC SATA EFD");
    out.Line("<END>");
  }

  // "<METRIC: ordinal,key columns,metric count,Category>", the key
  // declaration, one definition line per metric, "<END>".
  void WriteMetricBlock(OutputBuffer& out, std::size_t c) const {
    const CategoryDef& category = categories_[c];
    out.Text("<METRIC: ");
    out.UInt(c + 1);
    out.Text(",1,");
    out.UInt(category.metrics.size());
    out.Char(',');
    out.Text(category.name);
    out.Line(">");
    out.Text(category.keyName);
    out.Line(",string,Key");
    for (const MetricDef& metric : category.metrics) out.Line(DefinitionLine(metric));
    out.Line("<END>");
  }

  void WriteTimestamp(OutputBuffer& out, std::int64_t seconds) const {
    out.Text("<TIMESTAMP: ");
    out.Text(o_.date);
    out.Text(", ");
    out.TwoDigits(static_cast<int>(seconds / 3600));
    out.TwoDigits(static_cast<int>(seconds / 60 % 60));
    out.TwoDigits(static_cast<int>(seconds % 60));
    out.Line(">");
  }

  void BeginData(OutputBuffer& out, std::size_t c, std::size_t rows) const {
    const CategoryDef& category = categories_[c];
    out.Text("<DATA: ");
    out.UInt(c + 1);
    out.Text(", 1, ");
    out.UInt(category.metrics.size());
    out.Text(", ");
    out.Text(category.name);
    out.Text(", ");
    out.UInt(rows);
    out.Line(">");
  }

  // Room for a row's key and its fields; keys are short.
  void ReserveRow(OutputBuffer& out, std::size_t c, std::size_t keyLength) const {
    out.Reserve(keyLength + 2 + 21 * categories_[c].metrics.size());
  }

  static void Field(OutputBuffer& out, std::uint64_t value) {
    out.Char(',');
    out.UInt(value);
  }

  bool Listed(const DeviceTraits& d, std::size_t ordinal) const {
    return ordinal >= d.firstOrdinal;
  }

  void WriteSystemBlock(OutputBuffer& out, std::int64_t step) const {
    // The system counts the I/O of every device, listed or not.
    DeviceSample sum;
    for (const DeviceTraits& d : devices_) {
      const DeviceSample s = SampleDevice(d, step);
      sum.reads += s.reads;
      sum.writes += s.writes;
      sum.readHits += s.readHits;
      sum.writeHits += s.writeHits;
      sum.kbRead += s.kbRead;
      sum.kbWritten += s.kbWritten;
      sum.writePending += s.writePending;
    }
    const std::uint64_t key = InstanceKey(kSaltSystem, 0);
    BeginData(out, kSystem, 1);
    ReserveRow(out, kSystem, o_.host.size());
    out.Text(o_.host);
    Field(out, sum.reads + sum.writes);
    Field(out, sum.reads);
    Field(out, sum.writes);
    Field(out, sum.readHits);
    Field(out, sum.writeHits);
    Field(out, sum.kbRead);
    Field(out, sum.kbWritten);
    Field(out, sum.writeHits * 15 / 16);  // deferred writes
    Field(out, std::min<std::uint64_t>(sum.writePending, 0x7FFFFFFF));
    // Percent of the cache in use, with one decimal.
    const std::uint64_t tenths = 300 + Gauge(profile_, key, step, 600);
    Field(out, tenths / 10);
    out.Char('.');
    out.UInt(tenths % 10);
    out.EndLine();
    out.Line("<END>");
  }

  void WriteDeviceBlock(OutputBuffer& out, std::size_t ordinal,
                        std::int64_t step) const {
    std::size_t rows = 0;
    for (const DeviceTraits& d : devices_) rows += Listed(d, ordinal);
    BeginData(out, kDevices, rows);
    const std::vector<MetricDef>& metrics = categories_[kDevices].metrics;
    for (const DeviceTraits& d : devices_) {
      if (!Listed(d, ordinal)) continue;
      const DeviceSample s = SampleDevice(d, step);
      ReserveRow(out, kDevices, d.id.size());
      out.Text(d.id);
      Field(out, s.reads + s.writes);  // ios per sec
      Field(out, s.reads);
      Field(out, s.writes);
      Field(out, s.readHits);
      Field(out, s.writeHits);
      Field(out, s.kbRead);
      Field(out, s.kbWritten);
      Field(out, s.writePending);
      Field(out, s.reads / 4);   // sampled reads
      Field(out, s.writes / 4);  // sampled writes
      Field(out, s.readTime);
      Field(out, s.writeTime);
      // The two averages are derived by the reader and take no field.
      for (std::size_t m = kNamedDeviceMetrics; m < metrics.size(); ++m) {
        Field(out, DeviceFiller(d, static_cast<int>(m - kNamedDeviceMetrics),
                                metrics[m].kind, step));
      }
      out.EndLine();
    }
    out.Line("<END>");
  }

  void WriteDiskBlock(OutputBuffer& out, std::int64_t step) const {
    using detail::Below;
    using detail::Combine;
    const std::uint64_t iv = static_cast<std::uint64_t>(o_.intervalSeconds);
    BeginData(out, kDisks, static_cast<std::size_t>(o_.disks));
    char id[32];
    for (int i = 0; i < o_.disks; ++i) {
      const std::uint64_t key = InstanceKey(kSaltDisk, static_cast<std::uint64_t>(i));
      // Disk key: back-end director number, bus letter, target number.
      const int length = std::snprintf(id, sizeof id, "%02d-%c%X", i / 64 + 1,
                                       'C' + (i % 64) / 16, i % 16);
      const std::uint64_t readsPerSec = 5 + Below(Combine(key, 1), 300);
      const std::uint64_t writesPerSec = 3 + Below(Combine(key, 2), 150);
      const bool parity = Below(Combine(key, 3), 3) == 0;
      const Counter reads(Combine(key, 4), readsPerSec * iv);
      const Counter writes(Combine(key, 5), writesPerSec * iv);
      const Counter verify(Combine(key, 6), Below(Combine(key, 7), 4) * iv);
      const Counter skipMask(Combine(key, 8),
                             Below(Combine(key, 9), 4) == 0 ? iv : 0);
      const Counter xorWrites(Combine(key, 10), parity ? writesPerSec * iv / 2 : 0);
      const std::uint64_t kbPerCommand = 8u << Below(Combine(key, 11), 4);
      const std::uint64_t msPerRead = 4 + Below(Combine(key, 12), 12);
      const std::uint64_t msPerWrite = 2 + Below(Combine(key, 13), 8);
      const Counter readTime(Combine(key, 14), readsPerSec * iv * msPerRead);
      const Counter writeTime(Combine(key, 15), writesPerSec * iv * msPerWrite);
      const std::size_t tech = Below(Combine(key, 16), std::size(detail::kDiskTechnologies));
      static constexpr std::uint64_t kCapacities[] = {140014, 286102, 572325, 1144641};

      const std::uint64_t r = reads.At(profile_, step);
      const std::uint64_t w = writes.At(profile_, step);
      ReserveRow(out, kDisks, static_cast<std::size_t>(length));
      out.Text(std::string_view(id, static_cast<std::size_t>(length)));
      Field(out, r);
      Field(out, w);
      Field(out, verify.At(profile_, step));
      Field(out, skipMask.At(profile_, step));
      Field(out, xorWrites.At(profile_, step));
      Field(out, r * kbPerCommand);
      Field(out, w * kbPerCommand);
      Field(out, readTime.At(profile_, step));
      Field(out, writeTime.At(profile_, step));
      out.Char(',');
      out.Text(detail::kDiskTechnologies[tech]);
      Field(out, kCapacities[Below(Combine(key, 17), 4)]);
      out.EndLine();
    }
    out.Line("<END>");
  }

  static int DirectorIdText(char* id, std::size_t size, const char* prefix, int i) {
    return std::snprintf(id, size, "%s-%02d%c", prefix, i / 2 + 1, 'A' + i % 2);
  }

  void WriteDirectorBlock(OutputBuffer& out, std::size_t which,
                          std::int64_t step) const {
    using detail::Below;
    using detail::Combine;
    const std::size_t c = kFirstDirector + which;
    const std::uint64_t iv = static_cast<std::uint64_t>(o_.intervalSeconds);
    const std::uint64_t scale = detail::kDirectorCategories[which].iosPerSec;
    BeginData(out, c, static_cast<std::size_t>(o_.directors));
    char id[32];
    for (int i = 0; i < o_.directors; ++i) {
      const std::uint64_t key =
          InstanceKey(kSaltDirector + 16 * which, static_cast<std::uint64_t>(i));
      const int length = DirectorIdText(id, sizeof id,
                                        detail::kDirectorCategories[which].prefix, i);
      const std::uint64_t iosPerSec = scale / 4 + Below(Combine(key, 1), scale);
      const std::uint64_t readsPerSec = iosPerSec * (55 + Below(Combine(key, 2), 35)) / 100;
      const Counter reads(Combine(key, 3), readsPerSec * iv);
      const Counter writes(Combine(key, 4), (iosPerSec - readsPerSec) * iv);
      const std::uint64_t r = reads.At(profile_, step);
      const std::uint64_t w = writes.At(profile_, step);
      ReserveRow(out, c, static_cast<std::size_t>(length));
      out.Text(std::string_view(id, static_cast<std::size_t>(length)));
      Field(out, r + w);
      Field(out, r);
      Field(out, w);
      Field(out, Gauge(profile_, key, step, 20 + Below(Combine(key, 5), 70)));
      out.EndLine();
    }
    out.Line("<END>");
  }

  void WritePortBlock(OutputBuffer& out, std::int64_t step) const {
    using detail::Below;
    using detail::Combine;
    const std::uint64_t iv = static_cast<std::uint64_t>(o_.intervalSeconds);
    BeginData(out, kPort, static_cast<std::size_t>(o_.directors) *
                              static_cast<std::size_t>(o_.ports));
    char id[48];
    for (int i = 0; i < o_.directors; ++i) {
      for (int p = 0; p < o_.ports; ++p) {
        const std::uint64_t key = InstanceKey(
            kSaltPort, static_cast<std::uint64_t>(i) * kMaxPorts + p);
        int length = DirectorIdText(id, sizeof id, detail::kDirectorCategories[0].prefix, i);
        length += std::snprintf(id + length, sizeof id - length, ":%d", p);
        const std::uint64_t iosPerSec = 100 + Below(Combine(key, 1), 1500);
        const std::uint64_t kbPerIo = 4 + Below(Combine(key, 2), 60);
        const Counter ios(Combine(key, 3), iosPerSec * iv);
        const std::uint64_t value = ios.At(profile_, step);
        ReserveRow(out, kPort, static_cast<std::size_t>(length));
        out.Text(std::string_view(id, static_cast<std::size_t>(length)));
        Field(out, value);
        Field(out, value * kbPerIo);
        Field(out, Gauge(profile_, key, step, 10 + Below(Combine(key, 4), 80)));
        out.EndLine();
      }
    }
    out.Line("<END>");
  }

  void WriteSpaceBlock(OutputBuffer& out, std::int64_t step) const {
    using detail::Below;
    using detail::Combine;
    const int pools = std::min(64, (o_.disks + 7) / 8);
    BeginData(out, kSpace, static_cast<std::size_t>(pools));
    char id[16];
    for (int i = 0; i < pools; ++i) {
      const std::uint64_t key = InstanceKey(kSaltPool, static_cast<std::uint64_t>(i));
      const int length = std::snprintf(id, sizeof id, "Pool-%02d", i + 1);
      const int poolDisks = std::min(8, o_.disks - 8 * i);
      const std::uint64_t total = static_cast<std::uint64_t>(poolDisks) * 286102;
      // Space fills slowly through the day from a level of 30 to 80 %.
      const std::uint64_t start = total * (30 + Below(Combine(key, 1), 50)) / 100;
      const std::uint64_t growth = Below(Combine(key, 2), 4) *
                                   static_cast<std::uint64_t>(o_.intervalSeconds) / 60;
      const std::uint64_t used =
          std::min(total, start + growth * static_cast<std::uint64_t>(step));
      ReserveRow(out, kSpace, static_cast<std::size_t>(length));
      out.Text(std::string_view(id, static_cast<std::size_t>(length)));
      Field(out, used);
      Field(out, total - used);
      Field(out, total);
      out.EndLine();
    }
    out.Line("<END>");
  }

  Options o_;
  std::vector<CategoryDef> categories_;
  DayProfile profile_;
  std::vector<DeviceTraits> devices_;
};

// ---------------------------------------------------------------------------
// Whole archive

struct GenerateResult {
  bool ok = false;
  std::string error;
  int files = 0;
  std::uint64_t bytes = 0;
};

// Writes every file of `options` (which must pass ValidateOptions).
inline GenerateResult GenerateArchive(const Options& options) {
  GenerateResult result;
  const ArchiveGenerator generator(options);
  std::error_code ec;
  const std::filesystem::path folder = generator.FilePath(0).parent_path();
  std::filesystem::create_directories(folder, ec);
  if (ec) {
    result.error = "cannot create " + folder.string() + ": " + ec.message();
    return result;
  }
  for (std::size_t ordinal = 0; ordinal < options.indices.size(); ++ordinal) {
    const std::filesystem::path path =
        generator.FilePath(options.indices[ordinal]);
    std::FILE* file = std::fopen(path.string().c_str(), "wb");
    if (file == nullptr) {
      result.error = "cannot create " + path.string();
      return result;
    }
    OutputBuffer out(!options.lfOnly, [file](std::string_view block) {
      return std::fwrite(block.data(), 1, block.size(), file) == block.size();
    });
    generator.WriteFile(ordinal, out);
    const bool closed = std::fclose(file) == 0;
    if (out.failed() || !closed) {
      result.error = "cannot write " + path.string();
      return result;
    }
    result.bytes += out.bytes();
    ++result.files;
  }
  result.ok = true;
  return result;
}

}  // namespace ttp_generator

#endif  // VELM_TOOLS_TTP_ARCHIVE_GENERATOR_H_

// The conversion's model of what the TTP files measure: categories (one per
// METRIC block of the first file), their metrics in definition order, and
// their instances (one per distinct data-row key) with the values the
// evaluation computes and the links the ranking sets. A plain model: how
// rows find their instances (InstanceLookup) and how they are evaluated
// (rows/) is kept by the stages that do it.
//
// Thread safety: the catalogue's shape (categories, metrics, instances and
// their keys) is built and changed only by the thread that reads the TTP
// files. The values of an instance (previousRaw, current, total) are
// written by whichever thread evaluates that instance's row (a task of the
// first pass's IntervalRecords), never two at once, as one task at a time
// evaluates an instance's rows. Instances are added (never moved: a deque)
// while rows of others are under evaluation; nothing those rows read of
// the category changes meanwhile. Only the reading thread reads the values
// once IntervalRecords::Finish has returned (ranking, summary). In the
// second pass the shape does not change
// at all: the scanning threads (RunSecondPass) read the categories, their
// names and the instance keys while the reading thread writes values.
#ifndef VELM_CONVERT_CATALOGUE_CATALOGUE_H_
#define VELM_CONVERT_CATALOGUE_CATALOGUE_H_

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "convert/catalogue/zeroed_memory.h"

namespace convert {

// How a metric's field is read from a data row.
enum class ValueType : std::int32_t {
  Int = 0,       // "%i,": 32 bits, taken as unsigned
  LongLong = 1,  // "%lli,": signed 64 bits
  Float = 2,     // "%f,": passed over
  String = 3,    // "%[^,],": passed over
};

struct TtpMetric {
  std::string name;  // first field of the definition line
  ValueType valueType = ValueType::Int;
  bool convertToRate = false;  // ",ConvertToRate," on the definition line
  bool derived = false;        // ",Derived,": takes no field from data rows
  bool ranked = false;         // set by the ranking from the summary table
  std::int32_t id = 0;
  // Index (in TtpCategory::instances) of the first instance of this
  // metric's ranking chain; -1 when the chain is empty or not built.
  std::int32_t rankHead = -1;
};

// One instance of a category. Its four arrays have exactly the category's
// metricCount elements, indexed by metric index, and lie one after another
// in zero-filled memory that the category owns (TtpCategory::arrayChunks).
struct TtpInstance {
  std::string key;
  std::int64_t* previousRaw = nullptr;  // raw reading of the previous row
  double* current = nullptr;            // value of the current interval
  double* total = nullptr;              // sum over the day (first pass)
  // Per metric, the index of the next instance of that metric's ranking
  // chain; -1 at the end of the chain.
  std::int32_t* rankNext = nullptr;
};

// Metric indices in the Devices category of the six metrics behind the two
// derived response times (each average is the time metric over the count
// metric); -1 until met.
struct DerivedColumns {
  std::int32_t avgReadTime = -1;
  std::int32_t avgWriteTime = -1;
  std::int32_t readTime = -1;
  std::int32_t writeTime = -1;
  std::int32_t reads = -1;
  std::int32_t writes = -1;

  bool operator==(const DerivedColumns&) const = default;
};

// Each column of DerivedColumns with the name of the metric it records:
// the one list of the six, which the catalogue fills the columns from, the
// evaluation checks them by and the summary's reads cover.
struct DerivedColumnRole {
  std::int32_t DerivedColumns::*column;
  std::string_view name;
};
inline constexpr DerivedColumnRole kDerivedColumnRoles[] = {
    {&DerivedColumns::avgReadTime, "sampled average read time (ms)"},
    {&DerivedColumns::avgWriteTime, "sampled average write time (ms)"},
    {&DerivedColumns::readTime, "sampled read time per sec"},
    {&DerivedColumns::writeTime, "sampled write time per sec"},
    {&DerivedColumns::reads, "sampled reads per sec"},
    {&DerivedColumns::writes, "sampled writes per sec"},
};

// The name of the metric that `column` (a member of DerivedColumns) records.
constexpr std::string_view DerivedColumnName(std::int32_t DerivedColumns::*column) {
  for (const DerivedColumnRole& role : kDerivedColumnRoles) {
    if (role.column == column) return role.name;
  }
  return {};
}

struct TtpCategory {
  std::string name;  // fourth field of the METRIC header, trimmed
  std::int32_t id = 0;
  std::vector<TtpMetric> metrics;  // definition order; index = metric index
  // In order of first appearance (AddInstance). A deque, so that an
  // instance never moves while later ones are added.
  std::deque<TtpInstance> instances;
  // The memory of the instances' arrays: zero-filled chunks from
  // AllocZeroed, each holding the arrays of many instances one after
  // another. A block of its own per instance cost a call into the
  // allocator each, and the allocator's writes put the first touch of
  // every fresh page on the reading thread; a chunk's pages are first
  // touched where the rows are evaluated.
  std::vector<std::unique_ptr<void, FreeDeleter>> arrayChunks;
  char* nextArrays = nullptr;  // in the last chunk: where the next arrays go
  std::size_t arraysLeft = 0;  // and the bytes left there
  std::size_t arrayChunkBytes = 0;  // the size the last chunk was made for
  bool isDevices = false;  // name is exactly "Devices"
  bool isSystem = false;   // name is exactly "System"

  std::int32_t metricCount() const {
    return static_cast<std::int32_t>(metrics.size());
  }
  std::int32_t instanceCount() const {
    return static_cast<std::int32_t>(instances.size());
  }
};

// The first id a file's categories and metrics draw.
inline constexpr std::int32_t kFirstCatalogueId = 10000;

struct TtpCatalogue {
  // In METRIC block order. Owned; a category never moves.
  std::vector<std::unique_ptr<TtpCategory>> categories;
  DerivedColumns derivedColumns;
  // Each id drawn is this value, then +1. Every TTP file numbers its
  // categories and metrics afresh: the first pass sets it back to
  // kFirstCatalogueId when it opens a file.
  std::int32_t nextId = kFirstCatalogueId;
  // The first category of each name (later ones of the same name are
  // never found by name).
  std::unordered_map<std::string_view, TtpCategory*> categoryIndex;
};

// Appends a new category named `name` (its id drawn from the counter) and
// returns it. A name already in use gives a second category that lookups by
// name never find.
TtpCategory& AddCategory(TtpCatalogue& catalogue, std::string_view name);

// Appends `metric` to `category` with an id drawn from the counter and
// returns its metric index. In a category named exactly "Devices" it
// records the metric's index in every DerivedColumns entry that names it
// and is still -1. Metrics are added before any instance exists.
std::int32_t AddMetric(TtpCatalogue& catalogue, TtpCategory& category,
                       TtpMetric metric);

// The first category whose name equals `name` byte for byte, or null.
// Only reads the catalogue: threads may look up at once while none changes it.
TtpCategory* FindCategory(const TtpCatalogue& catalogue, std::string_view name);

// The first metric of `category` named exactly `name`: its index, or -1.
std::int32_t FindMetricIndex(const TtpCategory& category, std::string_view name);

// Appends an instance with key `key` to `category`, its four arrays of
// metricCount() elements each all zero, and returns it. The caller has made
// sure that no instance of the category has this key (InstanceLookup).
// The metrics must not change afterwards.
TtpInstance& AddInstance(TtpCategory& category, std::string_view key);

// Frees every category with its metrics and instances; the catalogue is
// empty afterwards (its derived columns and id counter are left as they are).
void ReleaseCatalogue(TtpCatalogue& catalogue);

}  // namespace convert

#endif  // VELM_CONVERT_CATALOGUE_CATALOGUE_H_

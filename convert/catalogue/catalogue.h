// The conversion's model of what the TTP files measure: categories (one per
// METRIC block of the first file), their metrics in definition order, and
// their instances (one per distinct data-row key) with the values the
// evaluation computes and the links the ranking sets.
#ifndef VELM_CONVERT_CATALOGUE_CATALOGUE_H_
#define VELM_CONVERT_CATALOGUE_CATALOGUE_H_

#include <cstdint>
#include <deque>
#include <limits>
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

// What the evaluation of a data row needs of a metric, in one byte (kept in
// TtpCategory::fieldKinds beside the metrics): the row loop reads one byte
// per field instead of three members of a TtpMetric. The kinds that read a
// 32-bit field are odd.
enum class FieldKind : std::uint8_t {
  kDerived = 0,        // takes no field of the row
  kPassedOver = 1,     // float or string: the field is passed over
  kRateLongLong = 2,   // counters whose rate is written
  kRateInt = 3,
  kValueLongLong = 4,  // values written as they are read
  kValueInt = 5,
};

// The kind of `metric`'s field.
FieldKind FieldKindOf(const TtpMetric& metric);

// One instance of a category. Its four arrays have exactly the category's
// metricCount elements, indexed by metric index, and live in one zero-filled
// block from AllocZeroed owned by the instance.
struct TtpInstance {
  std::string key;
  std::int64_t* previousRaw = nullptr;  // raw reading of the previous row
  double* current = nullptr;            // value of the current interval
  double* total = nullptr;              // sum over the day (first pass)
  // Per metric, the index of the next instance of that metric's ranking
  // chain; -1 at the end of the chain.
  std::int32_t* rankNext = nullptr;
  std::unique_ptr<void, FreeDeleter> storage;
  // Whether the second pass evaluates this instance's rows. The summary
  // file reads the values of only a few instances of a large category (its
  // top lists); the others are passed over, which changes nothing written.
  // The row hints keep a copy: call RefreshRowHints after changing it.
  bool secondPassReads = true;
  // Serial of the last row batch (RowBatchEvaluator) that took a row of
  // this instance; 0 before any.
  std::uint64_t lastBatch = 0;
};

// The hash index of a category's instance keys: open addressing with linear
// probing, at most half full. A slot holds the low 32 bits of the key's hash
// and the instance's index in TtpCategory::instances (-1: empty).
struct InstanceIndex {
  struct Slot {
    std::uint32_t hash = 0;
    std::int32_t instance = -1;
  };
  std::vector<Slot> slots;  // empty, or a power of two in size
  std::int32_t used = 0;    // slots that hold an instance
};

// Metric indices in the Devices category of the six metrics behind the two
// derived response times; -1 until met.
struct DerivedColumns {
  std::int32_t avgReadTime = -1;   // "sampled average read time (ms)"
  std::int32_t avgWriteTime = -1;  // "sampled average write time (ms)"
  std::int32_t readTime = -1;      // "sampled read time per sec"
  std::int32_t writeTime = -1;     // "sampled write time per sec"
  std::int32_t reads = -1;         // "sampled reads per sec"
  std::int32_t writes = -1;        // "sampled writes per sec"

  bool operator==(const DerivedColumns&) const = default;
};

// What the evaluation of a category's rows makes of the catalogue's derived
// columns, worked out for the columns in `basis` and again whenever they
// change.
struct DerivedPlan {
  bool made = false;
  DerivedColumns basis;
  // Metric index of each derived average that the category computes: the
  // recorded position when it holds the metric of that name; else -1.
  std::int32_t avgReadTime = -1;
  std::int32_t avgWriteTime = -1;
  // Whether both operands of each average are metrics of the category at
  // the recorded positions (an average without them is 0).
  bool readOperands = false;
  bool writeOperands = false;
};

struct TtpCategory {
  std::string name;  // fourth field of the METRIC header, trimmed
  std::int32_t metricCount = 0;
  std::int32_t id = 0;
  std::vector<TtpMetric> metrics;  // definition order; index = metric index
  std::vector<FieldKind> fieldKinds;  // FieldKindOf each metric, same order
  // In order of first appearance. A deque, so that an instance never moves
  // while later ones are added.
  std::deque<TtpInstance> instances;
  std::int32_t instanceCount = 0;
  InstanceIndex instanceIndex;
  // Index of the instance the last lookup found or added; -1 before the
  // first. Rows mostly come in the same order in every block, so a lookup
  // tries the instances right after it before the hash index.
  std::int32_t lastFound = -1;
  // Rows come in the same order in every block: for each place in a block,
  // the instance the row there had last time, tried before any other
  // lookup. The hint holds the key's length and first eight bytes and the
  // instance's secondPassReads, so that checking it reads no instance (for
  // keys of up to eight bytes). nextRow is the place of the next row of the
  // current block; the readers set it to 0 where a block starts.
  struct RowHint {
    std::int32_t instance = -1;  // -1: none yet
    bool secondPassReads = true;
    std::size_t keyLength = 0;
    std::uint64_t keyHead = 0;  // zero-padded
  };
  std::vector<RowHint> rowHints;
  std::int32_t nextRow = 0;
  bool isDevices = false;  // name is exactly "Devices"
  bool isSystem = false;   // name is exactly "System"
  DerivedPlan derivedPlan;  // kept by EvaluateDataRow
  // How many of the metrics, from the first on, the second pass evaluates;
  // -1: all. Set before the second pass to those the summary file reads.
  std::int32_t secondPassMetrics = -1;
};

struct TtpCatalogue {
  // In METRIC block order. Owned; a category never moves.
  std::vector<std::unique_ptr<TtpCategory>> categories;
  DerivedColumns derivedColumns;
  std::int32_t nextId = 10000;  // each id drawn is this value, then +1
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
TtpCategory* FindCategory(TtpCatalogue& catalogue, std::string_view name);

// The first metric of `category` named exactly `name`: its index, or -1.
std::int32_t FindMetricIndex(const TtpCategory& category, std::string_view name);

// The category's instance with exactly this key, appended (arrays all zero)
// when there is none.
TtpInstance& FindOrAddInstance(TtpCategory& category, std::string_view key);

// The category's instance with exactly this key, or null.
TtpInstance* FindInstance(TtpCategory& category, std::string_view key);

// FindOrAddInstance (`add`) or FindInstance for the row at place nextRow of
// the current block, which it counts: the instance that row had in the last
// block is tried first. The result is the same as that of the plain lookup.
TtpInstance* FindInstanceOfRow(TtpCategory& category, std::string_view key,
                               bool add);

// The hint of the row at place nextRow when the instance it names has
// exactly the key `key`; null otherwise (also when that place has no
// instance yet). Counts no row.
const TtpCategory::RowHint* RowHintFor(TtpCategory& category,
                                       std::string_view key);

// Copies each instance's secondPassReads into the hints that name it.
void RefreshRowHints(TtpCategory& category);

// Counts a row of the current block that is passed over without a lookup.
inline void SkipRow(TtpCategory& category) {
  if (category.nextRow < std::numeric_limits<std::int32_t>::max()) {
    ++category.nextRow;
  }
}

// Frees every category with its metrics and instances; the catalogue is
// empty afterwards (its derived columns and id counter are left as they are).
void ReleaseCatalogue(TtpCatalogue& catalogue);

}  // namespace convert

#endif  // VELM_CONVERT_CATALOGUE_CATALOGUE_H_

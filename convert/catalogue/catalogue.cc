#include "convert/catalogue/catalogue.h"

#include <cstring>
#include <limits>
#include <utility>

namespace convert {
namespace {

// A multiply-xorshift hash over the key, eight bytes at a time.
std::uint64_t HashKey(std::string_view key) {
  constexpr std::uint64_t kMultiplier = 0x9E3779B97F4A7C15ull;
  std::uint64_t hash = key.size() * kMultiplier;
  const char* p = key.data();
  std::size_t left = key.size();
  for (;;) {
    std::uint64_t word = 0;
    const std::size_t n = left < 8 ? left : 8;
    std::memcpy(&word, p, n);
    hash = (hash ^ word) * kMultiplier;
    hash ^= hash >> 29;
    if (left <= 8) break;
    p += 8;
    left -= 8;
  }
  return hash ^ (hash >> 32);
}

// Whether `key` is exactly `other`. Keys are mostly a few characters long:
// those are compared here rather than through a library call.
inline bool SameKey(const std::string& key, std::string_view other) {
  const std::size_t size = key.size();
  if (size != other.size()) return false;
  if (size > 16) return std::memcmp(key.data(), other.data(), size) == 0;
  const char* const a = key.data();
  const char* const b = other.data();
  unsigned char differ = 0;
  for (std::size_t i = 0; i < size; ++i) {
    differ |= static_cast<unsigned char>(a[i] ^ b[i]);
  }
  return differ == 0;
}

// Four bytes from `p` on, the first lowest (compilers make it one load).
inline std::uint64_t LoadFour(const char* p) {
  const auto* b = reinterpret_cast<const unsigned char*>(p);
  return std::uint64_t{b[0]} | std::uint64_t{b[1]} << 8 |
         std::uint64_t{b[2]} << 16 | std::uint64_t{b[3]} << 24;
}

// The first eight bytes of `key`, the first lowest, zero-padded. Put
// together in a register from loads that stay inside the key (two that
// overlap for four to seven bytes): a copy of a variable length through
// memory would be read back before the copy's stores could be forwarded,
// a stall on every row.
std::uint64_t KeyHead(std::string_view key) {
  const char* const p = key.data();
  const std::size_t size = key.size();
  if (size >= 8) return LoadFour(p) | LoadFour(p + 4) << 32;
  if (size >= 4) return LoadFour(p) | LoadFour(p + size - 4) << (8 * (size - 4));
  if (size == 0) return 0;
  const auto* b = reinterpret_cast<const unsigned char*>(p);
  return std::uint64_t{b[0]} | std::uint64_t{b[size / 2]} << (8 * (size / 2)) |
         std::uint64_t{b[size - 1]} << (8 * (size - 1));
}

// The index of the instance with exactly this key, or -1.
std::int32_t LookUpKey(const TtpCategory& category, std::string_view key,
                       std::uint32_t hash) {
  const std::vector<InstanceIndex::Slot>& slots = category.instanceIndex.slots;
  if (slots.empty()) return -1;
  const std::size_t mask = slots.size() - 1;
  for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
    const InstanceIndex::Slot& slot = slots[at];
    if (slot.instance < 0) return -1;
    if (slot.hash == hash &&
        SameKey(category.instances[static_cast<std::size_t>(slot.instance)].key,
                key)) {
      return slot.instance;
    }
  }
}

void PlaceSlot(std::vector<InstanceIndex::Slot>& slots,
               InstanceIndex::Slot slot) {
  const std::size_t mask = slots.size() - 1;
  std::size_t at = slot.hash & mask;
  while (slots[at].instance >= 0) at = (at + 1) & mask;
  slots[at] = slot;
}

// Adds an instance that the index does not hold yet, doubling the table
// when it would be more than half full.
void IndexInstance(InstanceIndex& index, std::uint32_t hash,
                   std::int32_t instance) {
  if (static_cast<std::size_t>(index.used + 1) * 2 > index.slots.size()) {
    std::vector<InstanceIndex::Slot> grown(
        index.slots.empty() ? 16 : index.slots.size() * 2);
    for (const InstanceIndex::Slot& slot : index.slots) {
      if (slot.instance >= 0) PlaceSlot(grown, slot);
    }
    index.slots = std::move(grown);
  }
  PlaceSlot(index.slots, {hash, instance});
  ++index.used;
}

}  // namespace

TtpCategory& AddCategory(TtpCatalogue& catalogue, std::string_view name) {
  auto category = std::make_unique<TtpCategory>();
  category->name = std::string(name);
  category->id = catalogue.nextId++;
  category->isDevices = category->name == "Devices";
  category->isSystem = category->name == "System";
  TtpCategory& added = *category;
  catalogue.categories.push_back(std::move(category));
  // emplace keeps the first category of a name: later ones are never found.
  catalogue.categoryIndex.emplace(added.name, &added);
  return added;
}

std::int32_t AddMetric(TtpCatalogue& catalogue, TtpCategory& category,
                       TtpMetric metric) {
  metric.id = catalogue.nextId++;
  const std::int32_t index = category.metricCount;
  if (category.isDevices) {
    DerivedColumns& columns = catalogue.derivedColumns;
    const std::pair<const char*, std::int32_t*> roles[] = {
        {"sampled average read time (ms)", &columns.avgReadTime},
        {"sampled average write time (ms)", &columns.avgWriteTime},
        {"sampled read time per sec", &columns.readTime},
        {"sampled write time per sec", &columns.writeTime},
        {"sampled reads per sec", &columns.reads},
        {"sampled writes per sec", &columns.writes},
    };
    for (const auto& [name, column] : roles) {
      if (*column < 0 && metric.name == name) *column = index;
    }
  }
  category.fieldKinds.push_back(FieldKindOf(metric));
  category.metrics.push_back(std::move(metric));
  ++category.metricCount;
  return index;
}

FieldKind FieldKindOf(const TtpMetric& metric) {
  if (metric.derived) return FieldKind::kDerived;
  const bool isInt = metric.valueType == ValueType::Int;
  switch (metric.valueType) {
    case ValueType::Float:
    case ValueType::String:
      return FieldKind::kPassedOver;
    case ValueType::Int:
    case ValueType::LongLong:
      break;
  }
  if (metric.convertToRate) return isInt ? FieldKind::kRateInt : FieldKind::kRateLongLong;
  return isInt ? FieldKind::kValueInt : FieldKind::kValueLongLong;
}

TtpCategory* FindCategory(TtpCatalogue& catalogue, std::string_view name) {
  const auto found = catalogue.categoryIndex.find(name);
  return found == catalogue.categoryIndex.end() ? nullptr : found->second;
}

std::int32_t FindMetricIndex(const TtpCategory& category,
                             std::string_view name) {
  for (std::size_t i = 0; i < category.metrics.size(); ++i) {
    if (category.metrics[i].name == name) return static_cast<std::int32_t>(i);
  }
  return -1;
}

TtpInstance* FindInstance(TtpCategory& category, std::string_view key) {
  // Keys are unique within a category, so the instance found here is the
  // one the hash index would give.
  const std::int32_t last = category.lastFound;
  for (std::int32_t next = last + 1;
       next <= last + 2 && next < category.instanceCount; ++next) {
    TtpInstance& candidate = category.instances[static_cast<std::size_t>(next)];
    if (SameKey(candidate.key, key)) {
      category.lastFound = next;
      return &candidate;
    }
  }
  const std::int32_t found =
      LookUpKey(category, key, static_cast<std::uint32_t>(HashKey(key)));
  if (found < 0) return nullptr;
  category.lastFound = found;
  return &category.instances[static_cast<std::size_t>(found)];
}

const TtpCategory::RowHint* RowHintFor(TtpCategory& category,
                                       std::string_view key) {
  const std::size_t place = static_cast<std::size_t>(category.nextRow);
  if (place >= category.rowHints.size()) return nullptr;
  const TtpCategory::RowHint& hint = category.rowHints[place];
  if (hint.instance < 0 || hint.instance >= category.instanceCount) return nullptr;
  if (hint.keyLength != key.size() || hint.keyHead != KeyHead(key)) return nullptr;
  // Longer keys: the rest is compared with the instance's own.
  if (key.size() > sizeof hint.keyHead &&
      !SameKey(category.instances[static_cast<std::size_t>(hint.instance)].key,
               key)) {
    return nullptr;
  }
  return &hint;
}

void RefreshRowHints(TtpCategory& category) {
  for (TtpCategory::RowHint& hint : category.rowHints) {
    if (hint.instance >= 0 && hint.instance < category.instanceCount) {
      hint.secondPassReads =
          category.instances[static_cast<std::size_t>(hint.instance)].secondPassReads;
    }
  }
}

TtpInstance* FindInstanceOfRow(TtpCategory& category, std::string_view key,
                               bool add) {
  if (const TtpCategory::RowHint* hint = RowHintFor(category, key)) {
    SkipRow(category);
    category.lastFound = hint->instance;
    return &category.instances[static_cast<std::size_t>(hint->instance)];
  }
  // A place beyond every block seen so far that is much longer than the
  // category is not remembered: the hints stay the size of the catalogue.
  const std::size_t place = static_cast<std::size_t>(category.nextRow);
  SkipRow(category);
  TtpInstance* found = add ? &FindOrAddInstance(category, key)
                           : FindInstance(category, key);
  if (found == nullptr) return nullptr;
  std::vector<TtpCategory::RowHint>& hints = category.rowHints;
  const std::size_t limit =
      2 * static_cast<std::size_t>(category.instanceCount) + 1024;
  if (place >= hints.size() && place < limit) hints.resize(place + 1);
  if (place < hints.size()) {
    hints[place] = {category.lastFound, found->secondPassReads, key.size(),
                    KeyHead(key)};
  }
  return found;
}

TtpInstance& FindOrAddInstance(TtpCategory& category, std::string_view key) {
  if (TtpInstance* found = FindInstance(category, key)) return *found;

  const std::size_t n = static_cast<std::size_t>(category.metricCount);
  TtpInstance& instance = category.instances.emplace_back();
  instance.key = std::string(key);
  // One block for the four arrays: the 8-byte arrays first, so that every
  // array is aligned.
  const std::size_t bytes =
      n * (sizeof(std::int64_t) + 2 * sizeof(double) + sizeof(std::int32_t));
  instance.storage.reset(AllocZeroed(bytes));
  char* block = static_cast<char*>(instance.storage.get());
  instance.previousRaw = reinterpret_cast<std::int64_t*>(block);
  instance.current = reinterpret_cast<double*>(block + n * 8);
  instance.total = reinterpret_cast<double*>(block + n * 16);
  instance.rankNext = reinterpret_cast<std::int32_t*>(block + n * 24);
  IndexInstance(category.instanceIndex, static_cast<std::uint32_t>(HashKey(key)),
                category.instanceCount);
  category.lastFound = category.instanceCount;
  ++category.instanceCount;
  return instance;
}

void ReleaseCatalogue(TtpCatalogue& catalogue) {
  catalogue.categoryIndex.clear();
  catalogue.categories.clear();
}

}  // namespace convert

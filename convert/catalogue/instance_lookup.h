// How a data row finds its instance in a category: a hash index of the
// instance keys, and a memory of which instance each place of a block held
// last time.
//
// Rows mostly come in the same order in every block, so the instance a
// place had in the last block is tried first; a key that is not there is
// found through the hash index. Either way the instance found is the one
// with exactly that key: keys are unique within a category.
//
// Thread safety: an InstanceLookup is used by the thread that reads the TTP
// files only (both passes). It holds no lock; the instances it hands out may
// be evaluated on other threads (see RowBatchEvaluator).
#ifndef VELM_CONVERT_CATALOGUE_INSTANCE_LOOKUP_H_
#define VELM_CONVERT_CATALOGUE_INSTANCE_LOOKUP_H_

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string_view>
#include <vector>

#include "convert/catalogue/catalogue.h"

namespace convert {

// An instance and its index in its category's instances.
struct FoundInstance {
  TtpInstance* instance = nullptr;  // null: none
  std::int32_t index = -1;
};

class InstanceLookup {
 public:
  // What a place of a block remembers of the row it held last: the
  // instance, and the key's length and first eight bytes, so that checking
  // the place reads no instance (for keys of up to eight bytes).
  struct RowHint {
    std::int32_t instance = -1;  // -1: none yet
    std::size_t keyLength = 0;
    std::uint64_t keyHead = 0;  // zero-padded
  };

  // A lookup over `category`'s instances, which must outlive it. Instances
  // already in the category are indexed; later ones must be added through
  // FindOrAddInstance.
  explicit InstanceLookup(TtpCategory& category);
  InstanceLookup(const InstanceLookup&) = delete;
  InstanceLookup& operator=(const InstanceLookup&) = delete;

  // The instance with exactly this key, or null.
  TtpInstance* FindInstance(std::string_view key);

  // The instance with exactly this key, appended (arrays all zero) when
  // there is none.
  TtpInstance& FindOrAddInstance(std::string_view key);

  // A block starts: its first row is at place 0.
  void BeginBlock() { nextRow_ = 0; }

  // FindOrAddInstance (`add`) or FindInstance for the row at the current
  // place of the block, which it counts: the instance that place held in
  // the last block is tried first. The result is that of the plain lookup.
  FoundInstance FindInstanceOfRow(std::string_view key, bool add);

  // The hint of the row at the current place when the instance it names has
  // exactly the key `key`; null otherwise (also when that place has no
  // instance yet). Counts no row.
  const RowHint* RowHintFor(std::string_view key) const;

  // How many places of a block are remembered: at most twice the
  // category's instances and 1024, however long a block gets.
  std::size_t RememberedPlaces() const { return rowHints_.size(); }

  // Counts a row of the current block that is passed over without a lookup.
  void SkipRow() {
    if (nextRow_ < std::numeric_limits<std::int32_t>::max()) ++nextRow_;
  }

 private:
  // A slot of the hash index: open addressing with linear probing, at most
  // half full. It holds the low 32 bits of the key's hash and the
  // instance's index (-1: empty).
  struct Slot {
    std::uint32_t hash = 0;
    std::int32_t instance = -1;
  };

  std::int32_t LookUpKey(std::string_view key, std::uint32_t hash) const;
  void IndexInstance(std::uint32_t hash, std::int32_t instance);

  TtpCategory& category_;
  std::vector<Slot> slots_;  // empty, or a power of two in size
  std::int32_t used_ = 0;    // slots that hold an instance
  // Index of the instance the last lookup found or added; -1 before the
  // first. A lookup tries the instances right after it before the index.
  std::int32_t lastFound_ = -1;
  // For each place of a block, the row it held last time.
  std::vector<RowHint> rowHints_;
  std::int32_t nextRow_ = 0;  // place of the next row of the current block
};

}  // namespace convert

#endif  // VELM_CONVERT_CATALOGUE_INSTANCE_LOOKUP_H_

// How a data row finds its instance in a category: a hash index of the
// instance keys, and a memory of which row followed each instance's row
// last time.
//
// Rows mostly come in the same order in every block, so the row that
// followed the previous row's instance last time is tried first, then the
// one that followed that one (the row expected may be missing from this
// block). Rows that come and go otherwise (a device appearing later in the
// day, a row back after a block without it) cost one look into the hash
// index each: the rows after them find their successors again, wherever in
// the block they now stand. Either way
// the instance found is the one with exactly that key: keys are unique
// within a category.
//
// Thread safety: an InstanceLookup is used by the thread that reads the TTP
// files only, but for IndexOf, which the second pass's scanning threads
// call while nothing changes the lookup. It holds no lock; the instances it
// hands out may be evaluated on other threads (see IntervalRecords).
#ifndef VELM_CONVERT_CATALOGUE_INSTANCE_LOOKUP_H_
#define VELM_CONVERT_CATALOGUE_INSTANCE_LOOKUP_H_

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "convert/catalogue/catalogue.h"
#include "convert/catalogue/key_filter.h"

namespace convert {

// An instance and its index in its category's instances.
struct FoundInstance {
  TtpInstance* instance = nullptr;  // null: none
  std::int32_t index = -1;
};

class InstanceLookup {
 public:
  // A lookup over `category`'s instances, which must outlive it. Instances
  // already in the category are indexed; later ones must be added through
  // FindOrAddInstance.
  explicit InstanceLookup(TtpCategory& category);
  InstanceLookup(const InstanceLookup&) = delete;
  InstanceLookup& operator=(const InstanceLookup&) = delete;

  // The instance with exactly this key, or null.
  TtpInstance* FindInstance(std::string_view key);

  // The index of the instance with exactly this key, or -1. Changes
  // nothing: any number of threads may call it at once while no instance
  // is added (the second pass scans files on several threads).
  std::int32_t IndexOf(std::string_view key) const {
    return LookUpKey(key, static_cast<std::uint32_t>(HashKey(key)));
  }

  // The instance at `index` (from IndexOf or a FoundInstance).
  TtpInstance& InstanceAt(std::int32_t index) {
    return category_.instances[static_cast<std::size_t>(index)];
  }

  // The instance with exactly this key, appended (arrays all zero) when
  // there is none.
  TtpInstance& FindOrAddInstance(std::string_view key);

  // A block starts: no row of it has been found yet.
  void BeginBlock() { previous_ = -1; }

  // What FindInstanceOfRow does with a key that no instance has.
  enum class IfMissing {
    kAdd,    // adds the instance (FindOrAddInstance): the first pass
    kLeave,  // finds none (FindInstance)
  };

  // FindOrAddInstance or FindInstance, as `ifMissing` says, for the next
  // row of the block, whose key is `key`: the row that followed the
  // previous row's instance (or began the block) last time is tried first.
  // The result is that of the plain lookup; the row becomes the previous
  // row. (Inline: nearly every row is the one expected, and the call would
  // cost that row more than the check.)
  FoundInstance FindInstanceOfRow(std::string_view key, IfMissing ifMissing) {
    const RowHint& hint =
        previous_ < 0 ? firstRow_ : successors_[static_cast<std::size_t>(previous_)];
    if (Matches(hint, key)) {
      const std::int32_t instance = hint.instance;
      previous_ = instance;
      lastFound_ = instance;
      return {&InstanceAt(instance), instance};
    }
    return FindUnexpectedRow(key, ifMissing);
  }

 private:
  // The row expected next: its instance, and the key's length and first
  // eight bytes, so that checking it reads no instance (for keys of up to
  // eight bytes).
  struct RowHint {
    std::int32_t instance = -1;  // -1: none yet
    std::uint32_t keyLength = 0;
    std::uint64_t keyHead = 0;  // zero-padded
  };

  // FindInstanceOfRow for a row that is not the one expected.
  FoundInstance FindUnexpectedRow(std::string_view key, IfMissing ifMissing);

  // A slot of the hash index: open addressing with linear probing, at most
  // half full. It holds the low 32 bits of the key's hash and the
  // instance's index (-1: empty).
  struct Slot {
    std::uint32_t hash = 0;
    std::int32_t instance = -1;
  };

  // Whether `hint` names an instance whose key is exactly `key`.
  bool Matches(const RowHint& hint, std::string_view key) const {
    if (hint.instance < 0) return false;
    if (hint.keyLength != key.size() || hint.keyHead != KeyHead(key)) return false;
    // Longer keys: the rest is compared with the instance's own.
    return key.size() <= sizeof hint.keyHead ||
           SameKey(category_.instances[static_cast<std::size_t>(hint.instance)].key, key);
  }

  // Whether `key` is exactly `other`. Keys are mostly a few characters
  // long: those are compared here rather than through a library call.
  static bool SameKey(const std::string& key, std::string_view other) {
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

  // The first eight bytes of `key` (all of a shorter one), first lowest
  // and zero-padded: what a row hint keeps of its key.
  static std::uint64_t KeyHead(std::string_view key) {
    return KeyWord(key.data(), key.size() < 8 ? key.size() : 8);
  }
  std::int32_t LookUpKey(std::string_view key, std::uint32_t hash) const;
  void IndexInstance(std::uint32_t hash, std::int32_t instance);

  TtpCategory& category_;
  std::vector<Slot> slots_;  // empty, or a power of two in size
  std::int32_t used_ = 0;    // slots that hold an instance
  // Index of the instance the last lookup found or added; -1 before the
  // first. A lookup tries the instances right after it before the index.
  std::int32_t lastFound_ = -1;
  // By instance index: the row that followed the instance's row the last
  // time it had one.
  std::vector<RowHint> successors_;
  RowHint firstRow_;           // the first row of the last block
  std::int32_t previous_ = -1;  // instance of the block's previous row; -1: none
};

}  // namespace convert

#endif  // VELM_CONVERT_CATALOGUE_INSTANCE_LOOKUP_H_

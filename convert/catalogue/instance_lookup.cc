#include "convert/catalogue/instance_lookup.h"

#include <algorithm>
#include <cstring>

#include "convert/catalogue/key_filter.h"

namespace convert {


InstanceLookup::InstanceLookup(TtpCategory& category) : category_(category) {
  for (std::int32_t i = 0; i < category.instanceCount(); ++i) {
    const std::string& key = category.instances[static_cast<std::size_t>(i)].key;
    IndexInstance(static_cast<std::uint32_t>(HashKey(key)), i);
  }
  successors_.resize(category.instances.size());
}

std::int32_t InstanceLookup::LookUpKey(std::string_view key,
                                       std::uint32_t hash) const {
  if (slots_.empty()) return -1;
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
    const Slot& slot = slots_[at];
    if (slot.instance < 0) return -1;
    if (slot.hash == hash &&
        SameKey(category_.instances[static_cast<std::size_t>(slot.instance)].key,
                key)) {
      return slot.instance;
    }
  }
}

// Adds an instance that the index does not hold yet, doubling the table
// when it would be more than half full.
void InstanceLookup::IndexInstance(std::uint32_t hash, std::int32_t instance) {
  const auto place = [](std::vector<Slot>& slots, Slot slot) {
    const std::size_t mask = slots.size() - 1;
    std::size_t at = slot.hash & mask;
    while (slots[at].instance >= 0) at = (at + 1) & mask;
    slots[at] = slot;
  };
  if (static_cast<std::size_t>(used_ + 1) * 2 > slots_.size()) {
    std::vector<Slot> grown(slots_.empty() ? 16 : slots_.size() * 2);
    for (const Slot& slot : slots_) {
      if (slot.instance >= 0) place(grown, slot);
    }
    slots_ = std::move(grown);
  }
  place(slots_, {hash, instance});
  ++used_;
}

TtpInstance* InstanceLookup::FindInstance(std::string_view key) {
  // Keys are unique within a category, so the instance found here is the
  // one the hash index would give.
  const std::int32_t last = lastFound_;
  const std::int32_t count = category_.instanceCount();
  for (std::int32_t next = last + 1; next <= last + 2 && next < count; ++next) {
    TtpInstance& candidate = category_.instances[static_cast<std::size_t>(next)];
    if (SameKey(candidate.key, key)) {
      lastFound_ = next;
      return &candidate;
    }
  }
  const std::int32_t found =
      LookUpKey(key, static_cast<std::uint32_t>(HashKey(key)));
  if (found < 0) return nullptr;
  lastFound_ = found;
  return &category_.instances[static_cast<std::size_t>(found)];
}

TtpInstance& InstanceLookup::FindOrAddInstance(std::string_view key) {
  if (TtpInstance* found = FindInstance(key)) return *found;
  const std::int32_t index = category_.instanceCount();
  TtpInstance& instance = AddInstance(category_, key);
  IndexInstance(static_cast<std::uint32_t>(HashKey(key)), index);
  successors_.emplace_back();
  lastFound_ = index;
  return instance;
}

FoundInstance InstanceLookup::FindUnexpectedRow(std::string_view key,
                                               IfMissing ifMissing) {
  // The row expected next may be missing from this block: the one that
  // followed it last time is as likely as any to come instead.
  const RowHint& expected =
      previous_ < 0 ? firstRow_ : successors_[static_cast<std::size_t>(previous_)];
  TtpInstance* found = nullptr;
  if (expected.instance >= 0 &&
      Matches(successors_[static_cast<std::size_t>(expected.instance)], key)) {
    lastFound_ = successors_[static_cast<std::size_t>(expected.instance)].instance;
    found = &category_.instances[static_cast<std::size_t>(lastFound_)];
  } else {
    found = ifMissing == IfMissing::kAdd ? &FindOrAddInstance(key)
                                         : FindInstance(key);
    if (found == nullptr) return {};
  }
  // The row that follows the previous one is this one now.
  (previous_ < 0 ? firstRow_ : successors_[static_cast<std::size_t>(previous_)]) =
      {lastFound_, static_cast<std::uint32_t>(key.size()), KeyHead(key)};
  previous_ = lastFound_;
  return {found, lastFound_};
}

}  // namespace convert

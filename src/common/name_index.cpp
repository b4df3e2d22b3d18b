/*
 * Fills and grows the hash table behind the name lookups. Insert appends the bytes to the arena
 * and an entry to the list, then Place derives a slot from that entry, so the slots can be rebuilt
 * from the entries at any size.
 */
#include "common/name_index.h"

#include <algorithm>
#include <new>

#include "common/pages.h"

namespace cxeval {

void NameIndex::Clear() {
  arena_.clear();
  entries_.clear();
  slots_.assign(2, Slot{});
  mask_ = 1;
  shift_ = 63;
}

// Puts entry k in the first free slot of its probe sequence.
void NameIndex::Place(size_t k) {
  const Entry& e = entries_[k];
  std::string_view name(arena_.data() + e.offset, e.size);
  Slot s;
  uint64_t h;
  if (e.size <= kShortName) {
    ShortKey key = KeyOf(name.data(), name.size());
    s.lo = key.lo;
    s.hi = key.hi;
    h = KeyHash(key);
  } else {
    s.lo = Load8(name.data());
    s.hi = e.offset;
    h = Hash(name);
  }
  s.size = e.size;
  s.value = e.value;
  size_t i = static_cast<size_t>(h >> shift_);
  while (slots_[i].size != kEmpty) i = (i + 1) & mask_;
  slots_[i] = s;
}

void NameIndex::Grow() {
  size_t n = slots_.size() < 64 ? 64 : slots_.size() * 2;
  std::vector<Slot> fresh;
  ResizeFaulted(fresh, n);
  slots_.swap(fresh);
  mask_ = n - 1;
  // With 64 slots the shift is 58: the top six hash bits give a position 0..63.
  shift_ = static_cast<unsigned>(64 - std::countr_zero(n));
  for (size_t k = 0; k < entries_.size(); ++k) Place(k);
}

void NameIndex::Insert(std::string_view name, int32_t value) {
  // The length lives in 32 bits, one value of which marks a free slot.
  if (name.size() >= kEmpty) throw std::bad_alloc();
  // At least half the slots stay free, so probing ends: the 33rd name takes 64 slots to 128.
  // Growing after the append would place the new entry twice.
  if ((entries_.size() + 1) * 2 > slots_.size()) Grow();
  Entry e{arena_.size(), static_cast<uint32_t>(name.size()), value};
  arena_.insert(arena_.end(), name.begin(), name.end());
  entries_.push_back(e);
  Place(entries_.size() - 1);
}

// A negative value would read as absent on the next call and be inserted again.
int32_t NameIndex::FindOrInsert(std::string_view name, int32_t value) {
  int32_t found = Find(name);
  if (found >= 0) return found;
  Insert(name, value);
  return value;
}

std::vector<uint32_t> NameIndex::SortedOrder() const {
  std::vector<uint32_t> order(entries_.size());
  for (uint32_t k = 0; k < order.size(); ++k) order[k] = k;
  // std::string_view compares bytes as unsigned char, a prefix first.
  std::sort(order.begin(), order.end(),
            [this](uint32_t a, uint32_t b) { return NameAt(a) < NameAt(b); });
  return order;
}

}  // namespace cxeval

#include "common/name_index.h"

#include <algorithm>

namespace cxeval {

void NameIndex::Clear() {
  arena_.clear();
  entries_.clear();
  slots_.clear();
}

void NameIndex::Place(uint32_t entry, uint64_t h) {
  size_t mask = slots_.size() - 1;
  size_t i = h & mask;
  while (slots_[i].entry != 0) i = (i + 1) & mask;
  slots_[i] = Slot{entry, static_cast<uint32_t>(h >> 32)};
}

void NameIndex::Grow() {
  size_t n = slots_.empty() ? 64 : slots_.size() * 2;
  slots_.assign(n, Slot{0, 0});
  for (uint32_t k = 0; k < entries_.size(); ++k) Place(k + 1, Hash(NameAt(k)));
}

void NameIndex::Insert(std::string_view name, int32_t value) {
  if ((entries_.size() + 1) * 2 > slots_.size()) Grow();
  Entry e{arena_.size(), static_cast<uint32_t>(name.size()), value};
  arena_.insert(arena_.end(), name.begin(), name.end());
  entries_.push_back(e);
  Place(static_cast<uint32_t>(entries_.size()), Hash(name));
}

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

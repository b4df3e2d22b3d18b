// Name index: folded name (any bytes) -> non-negative int, with iteration in
// byte order of the names. An open-addressing hash table whose slots hold a
// name of up to 16 bytes inline (the usual protein or location name), so that
// a lookup touches one slot and follows no pointer; a longer name keeps its
// first bytes and its place in the arena of name bytes. Byte order is
// produced by sorting when asked for.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace cxeval {

class NameIndex {
 public:
  static_assert(std::endian::native == std::endian::little, "keys are little-endian words");

  // Names of up to this many bytes live in the slots.
  static constexpr size_t kShortName = 16;
  // A short name as two words of its bytes in memory order, zero-padded, and
  // its length: equal keys are equal names, NUL bytes included.
  struct ShortKey {
    uint64_t lo, hi;
    uint32_t size;
  };
  // The key of `s`, n <= kShortName; reads s[0..n) only.
  static ShortKey KeyOf(const char* s, size_t n) {
    ShortKey k{0, 0, static_cast<uint32_t>(n)};
    if (n >= 8) {
      k.lo = Load8(s);
      if (n > 8) k.hi = Load8(s + n - 8) >> (8 * (16 - n));
    } else if (n >= 4) {
      k.lo = Load4(s) | (uint64_t{Load4(s + n - 4)} << (8 * (n - 4)));
    } else {
      for (size_t i = 0; i < n; ++i) k.lo |= uint64_t{static_cast<unsigned char>(s[i])} << (8 * i);
    }
    return k;
  }
  // The same when 16 bytes may be read at `s` whatever n (<= kShortName) is.
  static ShortKey WideKeyOf(const char* s, size_t n) {
    uint64_t lo = Load8(s), hi = Load8(s + 8);
    // Shifts by less than 64: a mask of the first n bytes of each word.
    uint64_t lo_mask = n >= 8 ? ~uint64_t{0} : ~(~uint64_t{0} << (8 * n));
    uint64_t hi_mask = n <= 8 ? 0 : (n >= 16 ? ~uint64_t{0} : ~(~uint64_t{0} << (8 * (n - 8))));
    return ShortKey{lo & lo_mask, hi & hi_mask, static_cast<uint32_t>(n)};
  }

  NameIndex() = default;

  // The index of `name`, or -1 when absent.
  int32_t Find(std::string_view name) const {
    if (name.size() <= kShortName) return FindKey(KeyOf(name.data(), name.size()));
    return FindLong(name);
  }
  // Find for a short name given by its key.
  int32_t FindKey(const ShortKey& k) const { return FindKeyFrom(k, Home(k)); }
  // The two halves of FindKey, for callers that overlap the cache misses of
  // many lookups: Home gives (and prefetches) the slot where the search for
  // `k` starts; FindKeyFrom searches from it.
  size_t Home(const ShortKey& k) const {
    size_t i = static_cast<size_t>(KeyHash(k) >> shift_);
    __builtin_prefetch(&slots_[i]);
    return i;
  }
  int32_t FindKeyFrom(const ShortKey& k, size_t home) const {
    for (size_t i = home;; i = (i + 1) & mask_) {
      const Slot& s = slots_[i];
      if (s.lo == k.lo && s.hi == k.hi && s.size == k.size) return s.value;
      if (s.size == kEmpty) return -1;
    }
  }

  // Adds `name`, which Find reported absent, with `value`.
  void Insert(std::string_view name, int32_t value);
  // Inserts `name` with `value` unless present; returns the index it has.
  int32_t FindOrInsert(std::string_view name, int32_t value);
  size_t Size() const { return entries_.size(); }
  bool Empty() const { return entries_.empty(); }
  void Clear();

  // Visits (name, index) in ascending byte order of the names.
  template <class F>
  void Iterate(F&& visit) const {
    std::vector<uint32_t> order = SortedOrder();
    for (uint32_t k : order) visit(NameAt(k), entries_[k].value);
  }
  // Visits (name, index) in insertion order.
  template <class F>
  void ForEachEntry(F&& visit) const {
    for (size_t k = 0; k < entries_.size(); ++k) visit(NameAt(k), entries_[k].value);
  }
  // Names in insertion order, for callers that number by first appearance.
  std::string_view NameAt(size_t k) const {
    return std::string_view(arena_.data() + entries_[k].offset, entries_[k].size);
  }

  // Hash of a name longer than kShortName.
  static uint64_t Hash(std::string_view s) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(s.data());
    size_t n = s.size();
    uint64_t h = 0x9E3779B97F4A7C15ull ^ (n * 0xC2B2AE3D27D4EB4Full);
    while (n >= 8) {
      uint64_t w;
      std::memcpy(&w, p, 8);
      h = Mix(h ^ w);
      p += 8;
      n -= 8;
    }
    uint64_t w = 0;
    for (size_t i = 0; i < n; ++i) w |= static_cast<uint64_t>(p[i]) << (8 * i);
    return Mix(h ^ w ^ (uint64_t{n} << 59));
  }

 private:
  static constexpr uint32_t kEmpty = UINT32_MAX;
  // A short name: its key. A longer one: `lo` its first eight bytes, `hi`
  // its offset in the arena. `size` tells which (kEmpty: a free slot).
  struct Slot {
    uint64_t lo = 0;
    uint64_t hi = 0;
    uint32_t size = kEmpty;
    int32_t value = -1;
  };
  struct Entry {
    uint64_t offset;
    uint32_t size;
    int32_t value;
  };
  // The slot position comes from the top bits, where both products mix all
  // the bytes of the key.
  static uint64_t KeyHash(const ShortKey& k) {
    return (k.lo * 0x9E3779B97F4A7C15ull) ^ ((k.hi + k.size) * 0xC2B2AE3D27D4EB4Full);
  }
  int32_t FindLong(std::string_view name) const {
    uint64_t first = Load8(name.data());
    for (size_t i = static_cast<size_t>(Hash(name) >> shift_);; i = (i + 1) & mask_) {
      const Slot& s = slots_[i];
      if (s.size == name.size() && s.lo == first &&
          std::memcmp(arena_.data() + s.hi, name.data(), name.size()) == 0)
        return s.value;
      if (s.size == kEmpty) return -1;
    }
  }
  static uint64_t Load8(const char* p) {
    uint64_t w;
    std::memcpy(&w, p, 8);
    return w;
  }
  static uint32_t Load4(const char* p) {
    uint32_t w;
    std::memcpy(&w, p, 4);
    return w;
  }
  static uint64_t Mix(uint64_t x) {
    x *= 0xBF58476D1CE4E5B9ull;
    x ^= x >> 31;
    x *= 0x94D049BB133111EBull;
    x ^= x >> 29;
    return x;
  }
  void Grow();
  void Place(size_t k);
  std::vector<uint32_t> SortedOrder() const;

  std::vector<char> arena_;
  std::vector<Entry> entries_;
  // Never empty: an index without names has two free slots, found from the
  // top bit of the hash.
  std::vector<Slot> slots_ = std::vector<Slot>(2);
  size_t mask_ = 1;
  unsigned shift_ = 63;
};

// 'a'..'z' become upper case; every other byte stays.
inline void ProteinNameFold(char* s, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (static_cast<unsigned char>(s[i] - 'a') < 26) s[i] = static_cast<char>(s[i] - 0x20);
}
inline void ProteinNameFold(std::string& s) { ProteinNameFold(s.data(), s.size()); }

// 'A'..'Z' become lower case; every other byte stays.
inline void LocationNameFold(char* s, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (static_cast<unsigned char>(s[i] - 'A') < 26) s[i] = static_cast<char>(s[i] + 0x20);
}
inline void LocationNameFold(std::string& s) { LocationNameFold(s.data(), s.size()); }

}  // namespace cxeval

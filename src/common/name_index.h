// Name index: folded name (any bytes) -> non-negative int, with iteration in
// byte order of the names. An open-addressing hash table over one arena of
// name bytes; byte order is produced by sorting when asked for.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace cxeval {

class NameIndex {
 public:
  NameIndex() = default;

  // The index of `name`, or -1 when absent.
  int32_t Find(std::string_view name) const {
    if (entries_.empty()) return -1;
    uint64_t h = Hash(name);
    uint32_t tag = static_cast<uint32_t>(h >> 32);
    size_t mask = slots_.size() - 1;
    for (size_t i = h & mask;; i = (i + 1) & mask) {
      const Slot& s = slots_[i];
      if (s.entry == 0) return -1;
      if (s.tag == tag) {
        const Entry& e = entries_[s.entry - 1];
        if (e.size == name.size() && SameBytes(arena_.data() + e.offset, name.data(), name.size()))
          return e.value;
      }
    }
  }
  // Adds `name`, which Find reported absent, with `value`.
  void Insert(std::string_view name, int32_t value);
  // Inserts `name` with `value` unless present; returns the index it has.
  int32_t FindOrInsert(std::string_view name, int32_t value);
  size_t Size() const { return entries_.size(); }
  void Clear();

  // Visits (name, index) in ascending byte order of the names.
  template <class F>
  void Iterate(F&& visit) const {
    std::vector<uint32_t> order = SortedOrder();
    for (uint32_t k : order) visit(NameAt(k), entries_[k].value);
  }
  // Names in insertion order, for callers that number by first appearance.
  std::string_view NameAt(size_t k) const {
    return std::string_view(arena_.data() + entries_[k].offset, entries_[k].size);
  }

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
  struct Entry {
    uint64_t offset;
    uint32_t size;
    int32_t value;
  };
  struct Slot {
    uint32_t entry;  // entries_ position + 1; 0 is empty
    uint32_t tag;
  };
  // Equal bytes; short names (the usual protein name) without a call.
  static bool SameBytes(const char* a, const char* b, size_t n) {
    if (n > 16) return std::memcmp(a, b, n) == 0;
    if (n >= 8) return Load8(a) == Load8(b) && Load8(a + n - 8) == Load8(b + n - 8);
    if (n >= 4) return Load4(a) == Load4(b) && Load4(a + n - 4) == Load4(b + n - 4);
    for (size_t i = 0; i < n; ++i)
      if (a[i] != b[i]) return false;
    return true;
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
  void Place(uint32_t entry, uint64_t h);
  std::vector<uint32_t> SortedOrder() const;

  std::vector<char> arena_;
  std::vector<Entry> entries_;
  std::vector<Slot> slots_;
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

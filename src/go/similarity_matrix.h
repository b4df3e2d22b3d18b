#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

#include "common/name_index.h"
#include "common/pages.h"

namespace cxeval {

class CoMembers;
class SimilarityPrefetch;

// Releases the cells: a large matrix is mapped (bytes > 0), a small one comes
// from calloc.
struct MatrixCellsFree {
  size_t bytes = 0;
  void operator()(double* p) const;
};

// A stored pair: its key (PairTable::Key) and its value.
struct PairEntry {
  uint64_t key;
  double value;
};

// Pairs {a, b} (a <= b) to values, by open addressing on a key of both. A
// slot holds the key inverted, so that zeroed memory is an empty table: no
// key is all ones, no slot of a pair is 0. Once read, the slots are settled
// into the ordered pairs, and the table is no more.
class PairShard {
 public:
  PairShard() { Allocate(16); }
  ~PairShard() { Release(); }
  PairShard(const PairShard&) = delete;
  PairShard& operator=(const PairShard&) = delete;
  // Where the search for `key` starts; asks the memory for it.
  size_t Home(uint64_t key) const {
    size_t i = static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> shift_);
    __builtin_prefetch(&slots_[i]);
    return i;
  }
  // Inserts, or replaces the value of a pair already there.
  void Assign(uint64_t key, double value, size_t home);
  void Assign(uint64_t key, double value) { Assign(key, value, Home(key)); }
  // The pairs the table will likely hold in the end: a growth goes up to
  // four times at once toward them.
  void Expect(uint64_t pairs) { expected_ = pairs; }
  size_t size() const { return count_; }
  size_t capacity() const { return mask_ + 1; }
  // Moves the pairs to the front, keys as given, and hands the memory past
  // them back: size() entries, in no order. No Assign after this.
  PairEntry* Settle();

 private:
  static constexpr uint64_t kEmpty = 0;
  using Slot = PairEntry;  // key inverted; kEmpty when free
  static bool Fits(uint64_t pairs, uint64_t slots) { return pairs * 10 <= slots * 7; }
  void Allocate(size_t slots);
  void Release();
  void Rehash(size_t slots);
  Slot* slots_ = nullptr;
  size_t mapped_ = 0;
  size_t mask_ = 0;
  unsigned shift_ = 64;
  size_t count_ = 0;
  uint64_t expected_ = 0;
};

// The pairs, split by a hash of their key into shards, so that as many
// threads can store at once, each into its own shard.
class PairTable {
 public:
  static uint64_t Key(uint32_t a, uint32_t b) {
    return a <= b ? (uint64_t{b} << 32) | a : (uint64_t{a} << 32) | b;
  }
  PairTable() { SetShards(1); }
  // Empties the table into `n` shards.
  void SetShards(unsigned n);
  // By the larger protein b alone, so that the partners of b all end in
  // one shard and are ordered there; a hash apart from the shards' own slot
  // hash.
  static unsigned ShardOf(uint64_t key, size_t shards) {
    if (shards == 1) return 0;
    uint64_t h = ((key >> 32) * 0xA0761D6478BD642Full) >> 32;
    return static_cast<unsigned>((h * shards) >> 32);
  }
  unsigned ShardOf(uint64_t key) const { return ShardOf(key, shards_.size()); }
  PairShard& shard(unsigned s) { return *shards_[s]; }
  unsigned shards() const { return static_cast<unsigned>(shards_.size()); }
  size_t size() const {
    size_t n = 0;
    for (const auto& s : shards_) n += s->size();
    return n;
  }

 private:
  std::vector<std::unique_ptr<PairShard>> shards_;
};

// The similarity value of every unordered pair {i, j} of protein indexes, the
// pair of a protein with itself included; 0.0 for a pair never given. Dense:
// one double per pair, the lower triangle row by row, so the pair with
// a = min, b = max lives at a + b(b+1)/2. Sparse: only the pairs that some
// complex can read: per protein b, the list of its partners a <= b in
// ascending order with their values, in the memory of the table they were
// read into.
struct SimilarityMatrix {
  using Free = MatrixCellsFree;
  std::unique_ptr<double[], Free> cells;  // dense; null when sparse
  uint64_t n = 0;
  bool sparse = false;
  PairTable pairs;
  // One bit per hash of a stored pair, 16 or more bits per pair: most pairs
  // a complex asks for were never stored, and a clear bit says so from a
  // table small enough for the caches. Built only when some complex will be
  // summed by lookups (or `lookups` asks for it); absent, it says "maybe".
  ZeroedArray<uint64_t> filter;
  unsigned filter_shift = 64;
  bool lookups = false;  // every complex is to be summed by lookups
  struct PartnerList {
    const PairEntry* begin = nullptr;
    const PairEntry* end = nullptr;
  };
  std::vector<PartnerList> partners;  // per protein b; keys (b, a), a ascending

  static uint64_t RowStart(uint64_t b) { return b * (b + 1) / 2; }
  static uint64_t Cell(uint64_t i, uint64_t j) { return i < j ? i + RowStart(j) : j + RowStart(i); }
  static uint64_t FilterHash(uint64_t key) { return key * 0xD6E8FEB86659FD93ull; }
  // Whether a complex of `m` members whose lists hold `listed` entries in all
  // is summed by walking those lists rather than by a lookup per pair.
  static bool WalkLists(uint64_t listed, uint64_t m) { return listed < 4 * (m * (m - 1) / 2); }
  bool MaybeStored(uint64_t key) const {
    if (!filter) return true;
    uint64_t bit = FilterHash(key) >> filter_shift;
    return (filter[bit >> 6] >> (bit & 63)) & 1;
  }
  // The stored value of a pair (sparse), or null.
  const double* Find(uint64_t key) const {
    const PartnerList& l = partners[key >> 32];
    const PairEntry* e = std::lower_bound(l.begin, l.end, key,
                                          [](const PairEntry& x, uint64_t k) { return x.key < k; });
    return e != l.end && e->key == key ? &e->value : nullptr;
  }

  double Value(int32_t i, int32_t j) const {
    if (!sparse) return cells[Cell(static_cast<uint64_t>(i), static_cast<uint64_t>(j))];
    const double* v = Find(PairTable::Key(static_cast<uint32_t>(i), static_cast<uint32_t>(j)));
    return v ? *v : 0.0;
  }
};

// Parses a similarity value: the whole token must be a finite number as
// strtod reads it in the C locale.
bool ParseSimilarityValue(const char* s, size_t n, double& value);

// Threads for reading the similarity file: CXEVAL_THREADS, else the cores
// this process may run on.
unsigned SimilarityThreads();

// Reads "name name value" triples (white-space separated, line breaks carry no
// meaning) over `proteins`; the last triple of a pair wins, triples naming an
// unknown protein are dropped. Dense without `share`; with it, sparse, keeping
// only the pairs that share a complex. False, after the message, if the file
// cannot be opened.
bool ReadSimilarityMatrix(const char* path, const NameIndex& proteins, SimilarityMatrix& matrix,
                          const CoMembers* share = nullptr, SimilarityPrefetch* ahead = nullptr);

}  // namespace cxeval

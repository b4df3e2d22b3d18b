#pragma once

#include <algorithm>
#include <cmath>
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

// The records of one block of pairs, as given, appended in file order to
// memory whose pages are faulted in a step at a time: a record is one word,
// the pair's rank in the block above its value field (see PairTable). Once
// read, the block is ordered, keeps the last record of each pair and holds
// PairEntry in the same memory.
class PairBlock {
 public:
  PairBlock() = default;
  ~PairBlock() { Release(); }
  PairBlock(const PairBlock&) = delete;
  PairBlock& operator=(const PairBlock&) = delete;
  void Append(uint64_t record) {
    if (size_ == faulted_) Grow(size_ + 1);
    words_[size_++] = record;
  }
  // A value the field cannot hold, kept beside the records in file order.
  void AppendOther(uint64_t record, uint64_t key, double value) {
    Append(record);
    others_.push_back(PairEntry{key, value});
  }
  uint64_t* records() { return words_; }
  std::vector<PairEntry>& others() { return others_; }
  // Records while read; entries once settled.
  size_t size() const { return size_; }
  // Room for `words` words, faulted in; records() may move.
  void Reserve(size_t words) {
    if (words > faulted_) Grow(words);
  }
  const PairEntry* entries() const { return reinterpret_cast<const PairEntry*>(words_); }
  PairEntry* entries() { return reinterpret_cast<PairEntry*>(words_); }
  // The block now holds `n` entries.
  void Settled(size_t n);

 private:
  friend class PairTable;
  void Grow(size_t words);
  void Release();
  bool own_ = false;  // a mapping of its own, else a part of the table's
  uint64_t* words_ = nullptr;
  size_t size_ = 0;
  size_t faulted_ = 0;   // words whose pages are faulted in
  size_t capacity_ = 0;  // words mapped
  std::vector<PairEntry> others_;
};

// The pairs given, by blocks of the larger protein b: a block covers
// 2^shift() values of b, and there are at most kMaxBlocks. Each block
// belongs to one shard, so that as many threads can append at once, each to
// the blocks of its own shard, in file order. A record packs the pair's
// rank in its block, (b - first b) << abits | a, above a field of
// value_bits() bits: the value in thousandths when it is exactly that (what
// three-decimal files hold), else all ones, the value then kept apart.
class PairTable {
 public:
  static constexpr uint64_t kMaxBlocks = 1024;
  static uint64_t Key(uint32_t a, uint32_t b) {
    return a <= b ? (uint64_t{b} << 32) | a : (uint64_t{a} << 32) | b;
  }
  // Each block covers 2^BlockShift(n) values of b.
  static unsigned BlockShift(uint64_t n) {
    unsigned shift = 0;
    while (n > 0 && ((n - 1) >> shift) >= kMaxBlocks) ++shift;
    return shift;
  }
  // Blocks are spread over the shards by a hash: the pairs of large b are
  // the most numerous.
  static unsigned ShardOf(uint64_t key, unsigned shards, unsigned shift) {
    if (shards == 1) return 0;
    uint32_t h = static_cast<uint32_t>((key >> 32) >> shift) * 0x9E3779B1u;
    return static_cast<unsigned>((uint64_t{h} * shards) >> 32);
  }
  PairTable() = default;
  ~PairTable() { Reset(0); }
  PairTable(const PairTable&) = delete;
  PairTable& operator=(const PairTable&) = delete;
  // Empties the table for proteins 0 .. n - 1 (n < 2^31).
  void Reset(uint64_t n);
  // Before the first Append: memory for about `records` records in all,
  // of at most `pair_bound` pairs.
  void Place(uint64_t records, uint64_t pair_bound);
  unsigned shift() const { return shift_; }
  unsigned a_bits() const { return a_bits_; }
  unsigned value_bits() const { return value_bits_; }
  size_t blocks() const { return blocks_.size(); }
  PairBlock& block(size_t t) { return blocks_[t]; }
  void Append(uint64_t key, double value) {
    const uint64_t b = key >> 32;
    const uint64_t rank = ((b & block_mask_) << a_bits_) | (key & 0xFFFFFFFFu);
    const uint64_t other = (uint64_t{1} << value_bits_) - 1;
    PairBlock& block = blocks_[b >> shift_];
    // Thousandths that give the value back exactly; -0.0 is kept apart.
    if (value >= 0.0 && value * 1e3 < static_cast<double>(other) && !std::signbit(value)) {
      const uint64_t code = static_cast<uint64_t>(value * 1e3 + 0.5);
      if (code < other && static_cast<double>(code) / 1e3 == value) {
        block.Append((rank << value_bits_) | code);
        return;
      }
    }
    block.AppendOther((rank << value_bits_) | other, key, value);
  }
  // The records held: once settled, the pairs.
  size_t size() const {
    size_t n = 0;
    for (const PairBlock& b : blocks_) n += b.size();
    return n;
  }

 private:
  std::vector<PairBlock> blocks_;
  unsigned shift_ = 0;
  unsigned a_bits_ = 0;
  unsigned value_bits_ = 63;
  uint64_t block_mask_ = 0;
  void* reserved_ = nullptr;  // address space for every block, or null
  size_t reserved_bytes_ = 0;
};

// The similarity value of every unordered pair {i, j} of protein indexes, the
// pair of a protein with itself included; 0.0 for a pair never given. Dense:
// one double per pair, the lower triangle row by row, so the pair with
// a = min, b = max lives at a + b(b+1)/2. Sparse: only the pairs that some
// complex can read: per protein b, the list of its partners a <= b in
// ascending order with their values, in the memory of the blocks they were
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
  // What the file held (TripleTally).
  int64_t triples = 0;
  int64_t proteins_named = 0;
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

// The same matrix from pairs at hand rather than a file: laid out for `n`
// proteins (sparse with `share`, about `records` pairs foreseen), then
// StoreSimilarity for every pair (the last value of a pair wins), then
// FinishSimilarityMatrix with the same `share`.
void StartSimilarityMatrix(uint64_t n, SimilarityMatrix& matrix, const CoMembers* share,
                           uint64_t records);
inline void StoreSimilarity(SimilarityMatrix& matrix, uint32_t a, uint32_t b, double value) {
  if (matrix.cells) {
    matrix.cells[SimilarityMatrix::Cell(a, b)] = value;
  } else {
    matrix.pairs.Append(PairTable::Key(a, b), value);
  }
}
void FinishSimilarityMatrix(SimilarityMatrix& matrix, const CoMembers* share);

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

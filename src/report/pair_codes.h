// The similarity of every pair laid out as a dense table of thousandths, two
// bytes a pair: random complexes read pairs anywhere, and one read of this
// table replaces a search of a partner list.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "common/pages.h"
#include "go/similarity_matrix.h"

namespace cxeval::report {

// The unordered pairs {a, b} of `n` proteins, the pair of a protein with
// itself included, row by row of the smaller one: the partners of one
// protein lie together, so that the pairs of a few proteins with every
// later one are read in long runs.
class PairLayout {
 public:
  explicit PairLayout(uint64_t n = 0) : start_(n + 1) {
    // Row a holds b = a .. n - 1 after the a rows before it.
    for (uint64_t a = 0; a <= n; ++a) start_[a] = a * n - a * (a - 1) / 2 - a;
  }
  uint64_t n() const { return start_.size() - 1; }
  uint64_t Cells() const { return n() * (n() + 1) / 2; }
  uint64_t Cell(uint32_t a, uint32_t b) const { return a <= b ? start_[a] + b : start_[b] + a; }
  // Cell(a, b) for a <= b.
  uint64_t Ordered(uint32_t a, uint32_t b) const { return start_[a] + b; }

 private:
  std::vector<uint64_t> start_;
};

// One bit per pair of a PairLayout.
class PairBits {
 public:
  explicit PairBits(uint64_t n)
      : layout_(n), words_(MakeZeroedArray<uint64_t>(layout_.Cells() / 64 + 1)) {}
  uint64_t n() const { return layout_.n(); }
  void Set(uint32_t a, uint32_t b) {
    const uint64_t c = layout_.Cell(a, b);
    words_[c >> 6] |= uint64_t{1} << (c & 63);
  }
  bool Test(uint32_t a, uint32_t b) const {
    const uint64_t c = layout_.Cell(a, b);
    return (words_[c >> 6] >> (c & 63)) & 1;
  }
  // Adds the bits of `other` (of the same n).
  void Or(const PairBits& other);

 private:
  PairLayout layout_;
  ZeroedArray<uint64_t> words_;
};

class PairCodes {
 public:
  // Lays out `m` (sparse) when the table takes at most `limit` bytes; false
  // (and nothing built) otherwise.
  bool Build(const SimilarityMatrix& m, uint64_t limit);
  // An empty table for `n` proteins (every pair 0), filled by Set with
  // thousandths; false (and nothing built) when it would take more than
  // `limit` bytes.
  bool Start(uint64_t n, uint64_t limit);
  void Set(uint32_t a, uint32_t b, uint16_t thousandths) {
    codes_[layout_.Cell(a, b)] = thousandths;
  }
  uint16_t At(uint32_t a, uint32_t b) const { return codes_[layout_.Cell(a, b)]; }
  // The table's size in bytes for `n` proteins.
  static uint64_t Bytes(uint64_t n) { return SimilarityMatrix::RowStart(n) * sizeof(uint16_t); }
  // The pair sum of ascending `members`, the values added in the order
  // GoPairSum adds them, so the sum is the same to the bit.
  double Sum(const int32_t* members, size_t m) const;

 private:
  // A value that is not a whole number of thousandths: looked up (never in
  // a table made by Start).
  static constexpr uint16_t kOther = UINT16_MAX;
  const SimilarityMatrix* matrix_ = nullptr;
  PairLayout layout_;
  ZeroedArray<uint16_t> codes_;
};

}  // namespace cxeval::report

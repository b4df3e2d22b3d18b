// The similarity of every pair of a sparse matrix laid out as a dense table
// of thousandths, two bytes a pair: random complexes read pairs anywhere,
// and one read of this table replaces a search of a partner list.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "common/pages.h"
#include "go/similarity_matrix.h"

namespace cxeval::report {

class PairCodes {
 public:
  // Lays out `m` (sparse) when the table takes at most `limit` bytes; false
  // (and nothing built) otherwise.
  bool Build(const SimilarityMatrix& m, uint64_t limit);
  // The pair sum of ascending `members`, the values added in the order
  // GoPairSum adds them, so the sum is the same to the bit.
  double Sum(const int32_t* members, size_t m) const;

 private:
  // A value that is not a whole number of thousandths: looked up.
  static constexpr uint16_t kOther = UINT16_MAX;
  const SimilarityMatrix* matrix_ = nullptr;
  ZeroedArray<uint16_t> codes_;
};

}  // namespace cxeval::report

#include "go/go_score.h"

#include <cstdlib>
#include <cstring>

namespace cxeval {

PairMode PairModeFromEnvironment() {
  const char* e = std::getenv("CXEVAL_GO_PAIRS");
  if (!e) return PairMode::kAuto;
  if (std::strcmp(e, "dense") == 0) return PairMode::kDense;
  if (std::strcmp(e, "table") == 0) return PairMode::kTable;
  if (std::strcmp(e, "lists") == 0) return PairMode::kLists;
  return PairMode::kAuto;
}

// Sum over all pairs of positions, j ascending outside, i ascending inside;
// with the indexes sorted, index i is the smaller of each pair.
static double DensePairSum(const SimilarityMatrix& matrix, const int32_t* idx, size_t m) {
  const double* cells = matrix.cells.get();
  double sum = 0.0;
  if (m < 64) {
    // Scattered cells: ask for all of them first, so that the misses overlap.
    for (size_t j = 1; j < m; ++j) {
      const double* row = cells + SimilarityMatrix::RowStart(static_cast<uint64_t>(idx[j]));
      for (size_t i = 0; i < j; ++i) __builtin_prefetch(row + idx[i]);
    }
    for (size_t j = 1; j < m; ++j) {
      const double* row = cells + SimilarityMatrix::RowStart(static_cast<uint64_t>(idx[j]));
      for (size_t i = 0; i < j; ++i) sum += row[idx[i]];
    }
    return sum;
  }
  // A large complex reads scattered cells of rows far apart: fetch the cells
  // of the next row while the current one is summed.
  for (size_t j = 1; j < m; ++j) {
    const double* row = cells + SimilarityMatrix::RowStart(static_cast<uint64_t>(idx[j]));
    if (j + 1 < m) {
      const double* next = cells + SimilarityMatrix::RowStart(static_cast<uint64_t>(idx[j + 1]));
      for (size_t i = 0; i <= j; ++i) __builtin_prefetch(next + idx[i]);
    }
    for (size_t i = 0; i < j; ++i) sum += row[idx[i]];
  }
  return sum;
}

// The same sum over the stored pairs only. A pair never given adds 0.0, and
// a sum that starts at +0.0 is unchanged by adding +0.0 or -0.0, so leaving
// those out changes no bit. Per position j (ascending), either every
// earlier position is looked up in the list of b, or the stored partners a <= b
// of b = idx[j] are walked in ascending order, each added once per earlier
// member with that index: the same values in the same order.
static double SparsePairSum(const SimilarityMatrix& matrix, const int32_t* idx, size_t m,
                            std::vector<int32_t>& marks, PairMode mode) {
  const SimilarityMatrix::PartnerList* lists = matrix.partners.data();
  uint64_t listed = 0;
  for (size_t j = 0; j < m; ++j)
    listed += static_cast<uint64_t>(lists[idx[j]].end - lists[idx[j]].begin);
  // A lookup searches a list in a scattered place; a list entry is the next
  // one.
  bool walk_lists = mode == PairMode::kLists ||
                    (mode != PairMode::kTable && SimilarityMatrix::WalkLists(listed, m));
  double sum = 0.0;
  if (!walk_lists) {
    for (size_t j = 1; j < m; ++j) {
      uint32_t b = static_cast<uint32_t>(idx[j]);
      for (size_t i = 0; i < j; ++i) {
        uint64_t key = PairTable::Key(static_cast<uint32_t>(idx[i]), b);
        if (!matrix.MaybeStored(key)) continue;
        if (const double* v = matrix.Find(key)) sum += *v;
      }
    }
    return sum;
  }
  if (marks.size() != matrix.n) marks.assign(matrix.n, 0);  // on first use
  for (size_t j = 0; j < m; ++j) ++marks[idx[j]];
  size_t same = 0;  // earlier positions holding idx[j]
  for (size_t j = 0; j < m; ++j) {
    int32_t b = idx[j];
    same = j > 0 && idx[j - 1] == b ? same + 1 : 0;
    if (j + 1 < m) {  // the next list lies elsewhere: asked for while this one is walked
      __builtin_prefetch(lists[idx[j + 1]].begin);
    }
    for (const PairEntry* e = lists[b].begin; e != lists[b].end; ++e) {
      int32_t a = static_cast<int32_t>(static_cast<uint32_t>(e->key));
      int32_t times = a < b ? marks[a] : static_cast<int32_t>(same);
      for (int32_t t = 0; t < times; ++t) sum += e->value;
    }
  }
  for (size_t j = 0; j < m; ++j) marks[idx[j]] = 0;
  return sum;
}

double GoPairSum::Ascending(const int32_t* members, size_t m, unsigned thread) {
  return matrix_.sparse ? SparsePairSum(matrix_, members, m, marks_[thread], mode_)
                        : DensePairSum(matrix_, members, m);
}

double GoPairSum::AsGiven(const int32_t* members, size_t m) const {
  double sum = 0.0;
  for (size_t j = 1; j < m; ++j)
    for (size_t i = 0; i < j; ++i) sum += matrix_.Value(members[i], members[j]);
  return sum;
}

}  // namespace cxeval

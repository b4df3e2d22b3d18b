/*
 * Fills and reads a triangular table with one 16-bit code per protein pair: Build converts a
 * sparse matrix, Start leaves zeros for later filling, and Sum adds up the pairs within a complex,
 * going back to the matrix for values that have no exact code.
 */
#include "report/pair_codes.h"

#include <cmath>
#include <cstring>

namespace cxeval::report {

bool PairCodes::Build(const SimilarityMatrix& m, uint64_t limit) {
  if (!m.sparse) return false;
  const uint64_t cells = SimilarityMatrix::RowStart(m.n);
  if (cells > limit / sizeof(uint16_t)) return false;
  matrix_ = &m;
  layout_ = PairLayout(m.n);
  codes_ = MakeZeroedArray<uint16_t>(cells);  // zero: a pair not given
  for (uint64_t b = 0; b < m.partners.size(); ++b) {
    for (const PairEntry* e = m.partners[b].begin; e != m.partners[b].end; ++e) {
      const double v = e->value;
      uint16_t code = kOther;
      if (v >= 0 && v < 65.0 && !std::signbit(v)) {
        const uint64_t c = static_cast<uint64_t>(v * 1e3 + 0.5);
        // 0.437 gives c = 437 and 437 / 1000 is the same double, so 437 is stored; 1/3 gives 333,
        // which does not divide back to it, so kOther stays and Sum asks the matrix.
        if (c < kOther && static_cast<double>(c) / 1e3 == v) code = static_cast<uint16_t>(c);
      }
      codes_[layout_.Ordered(static_cast<uint32_t>(e->key), static_cast<uint32_t>(b))] = code;
    }
  }
  return true;
}

bool PairCodes::Start(uint64_t n, uint64_t limit) {
  if (Bytes(n) > limit) return false;
  // With no matrix behind the table, Sum must not meet kOther in it.
  matrix_ = nullptr;
  layout_ = PairLayout(n);
  codes_ = MakeZeroedArray<uint16_t>(layout_.Cells());
  return true;
}

void PairBits::Or(const PairBits& other) {
  const uint64_t words = layout_.Cells() / 64 + 1;
  for (uint64_t w = 0; w < words; ++w) words_[w] |= other.words_[w];
}

double PairCodes::Sum(const int32_t* idx, size_t m) const {
  const uint16_t* codes = codes_.get();
  auto cell = [&](size_t i, size_t j) {
    return layout_.Ordered(static_cast<uint32_t>(idx[i]), static_cast<uint32_t>(idx[j]));
  };
  for (size_t j = 1; j < m; ++j)
    for (size_t i = 0; i < j; ++i) __builtin_prefetch(codes + cell(i, j));
  double sum = 0.0;
  for (size_t j = 1; j < m; ++j) {
    for (size_t i = 0; i < j; ++i) {
      const uint16_t c = codes[cell(i, j)];
      sum += c == kOther ? matrix_->Value(idx[i], idx[j]) : static_cast<double>(c) / 1e3;
    }
  }
  return sum;
}

}  // namespace cxeval::report

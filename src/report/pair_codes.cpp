#include "report/pair_codes.h"

#include <cmath>
#include <cstring>

namespace cxeval::report {

bool PairCodes::Build(const SimilarityMatrix& m, uint64_t limit) {
  if (!m.sparse) return false;
  const uint64_t cells = SimilarityMatrix::RowStart(m.n);
  if (cells > limit / sizeof(uint16_t)) return false;
  matrix_ = &m;
  codes_ = MakeZeroedArray<uint16_t>(cells);  // zero: a pair not given
  for (uint64_t b = 0; b < m.partners.size(); ++b) {
    uint16_t* row = codes_.get() + SimilarityMatrix::RowStart(b);
    for (const PairEntry* e = m.partners[b].begin; e != m.partners[b].end; ++e) {
      const double v = e->value;
      uint16_t code = kOther;
      if (v >= 0 && v < 65.0 && !std::signbit(v)) {
        const uint64_t c = static_cast<uint64_t>(v * 1e3 + 0.5);
        if (c < kOther && static_cast<double>(c) / 1e3 == v) code = static_cast<uint16_t>(c);
      }
      row[static_cast<uint32_t>(e->key)] = code;
    }
  }
  return true;
}

bool PairCodes::Start(uint64_t n, uint64_t limit) {
  if (Bytes(n) > limit) return false;
  matrix_ = nullptr;
  codes_ = MakeZeroedArray<uint16_t>(SimilarityMatrix::RowStart(n));
  return true;
}

void PairBits::Or(const PairBits& other) {
  const uint64_t words = SimilarityMatrix::RowStart(n_) / 64 + 1;
  for (uint64_t w = 0; w < words; ++w) words_[w] |= other.words_[w];
}

double PairCodes::Sum(const int32_t* idx, size_t m) const {
  const uint16_t* codes = codes_.get();
  for (size_t j = 1; j < m; ++j) {
    const uint16_t* row = codes + SimilarityMatrix::RowStart(static_cast<uint64_t>(idx[j]));
    for (size_t i = 0; i < j; ++i) __builtin_prefetch(row + idx[i]);
  }
  double sum = 0.0;
  for (size_t j = 1; j < m; ++j) {
    const uint16_t* row = codes + SimilarityMatrix::RowStart(static_cast<uint64_t>(idx[j]));
    for (size_t i = 0; i < j; ++i) {
      const uint16_t c = row[idx[i]];
      sum += c == kOther ? matrix_->Value(idx[i], idx[j]) : static_cast<double>(c) / 1e3;
    }
  }
  return sum;
}

}  // namespace cxeval::report

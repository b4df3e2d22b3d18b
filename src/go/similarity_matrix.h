#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>

#include "common/name_index.h"

namespace cxeval {

// Releases the cells: a large matrix is mapped (bytes > 0), a small one comes
// from calloc.
struct MatrixCellsFree {
  size_t bytes = 0;
  void operator()(double* p) const;
};

// One double per unordered pair {i, j} of protein indexes, the pair of a
// protein with itself included: the lower triangle row by row, so the pair
// with a = min, b = max lives at a + b(b+1)/2.
struct SimilarityMatrix {
  using Free = MatrixCellsFree;
  std::unique_ptr<double[], Free> cells;
  uint64_t n = 0;

  static uint64_t RowStart(uint64_t b) { return b * (b + 1) / 2; }
  static uint64_t Cell(uint64_t i, uint64_t j) { return i < j ? i + RowStart(j) : j + RowStart(i); }
};

// Parses a similarity value; the whole token must be a number as strtod reads
// it in the C locale.
bool ParseSimilarityValue(const char* s, size_t n, double& value);

// Reads "name name value" triples (white-space separated, line breaks carry no
// meaning) into a zeroed matrix over `proteins`; the last triple of a pair
// wins, triples naming an unknown protein are dropped. False, after the
// message, if the file cannot be opened.
bool ReadSimilarityMatrix(const char* path, const NameIndex& proteins, SimilarityMatrix& matrix);

}  // namespace cxeval

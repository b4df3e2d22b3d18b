#include "go/evaluate_go.h"

#include <cinttypes>
#include <cstdio>
#include <string>
#include <vector>

#include "common/complex_file.h"
#include "common/lists.h"
#include "common/name_index.h"
#include "common/progress.h"
#include "common/report.h"
#include "go/identifier_list.h"
#include "go/similarity_matrix.h"

namespace cxeval {

namespace {

struct GoTotals {
  int64_t total = 0;
  int64_t scored = 0;       // c
  int64_t members = 0;      // M
  int64_t pairs = 0;        // P
  double similarity = 0.0;  // S
  double weighted = 0.0;    // W
};

void WriteGoRow(OutFile& out, const GoTotals& t) {
  out.Printf("%.3f %" PRId64 " %" PRId64 " %.1f %.3f\t",
             static_cast<double>(t.scored) / static_cast<double>(t.total), t.scored, t.members,
             t.weighted, t.weighted / static_cast<double>(t.members));
  out.Printf("%" PRId64 " %.1f %.3f\n", t.pairs, t.similarity,
             t.similarity / static_cast<double>(t.pairs));
}

// Sum over all pairs of positions, j ascending outside, i ascending inside;
// with the indexes sorted, index i is the smaller of each pair.
double PairSum(const SimilarityMatrix& matrix, const int32_t* idx, size_t m) {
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

}  // namespace

void EvaluateGO(const char* cmplx_file, const char* prtn_gosim_file, double interval,
                const char* prtn_id_file, const char* output_file) {
  NameIndex proteins;
  NameIndex ids;
  int64_t largest = 0;
  ProgressStep("reading complexes");
  GoTotals t;
  t.total = ComplexScan(cmplx_file, proteins, largest);
  ProgressStep("reading identifiers");
  ReadIdentifierList(prtn_id_file, ids);

  ByteReader in;
  if (!in.OpenOrReport(cmplx_file)) {
    return;
  }
  SummaryReport report;
  if (!report.Open(output_file)) return;
  report.Header(t.total, interval, false);

  ProgressStep("reading similarities");
  SimilarityMatrix matrix;
  if (!ReadSimilarityMatrix(prtn_gosim_file, proteins, matrix)) {
    report.out().Close();  // the header alone: nothing can be scored
    return;
  }

  ProgressStep("scoring complexes");
  std::vector<int32_t> members;
  members.reserve(static_cast<size_t>(largest));
  std::string token;
  while (ReadScoringLine(in, nullptr, token, proteins, [&](std::string_view name, int32_t index) {
    if (index < 0) {
      PrintWithName("Error: cannot find protein ", name, " in the map\n");
    } else {
      members.push_back(index);
    }
  })) {
    size_t m = members.size();
    if (m >= 2) {
      SortInts(members.data(), m);
      double sum = PairSum(matrix, members.data(), m);
      int64_t pairs = static_cast<int64_t>(m) * static_cast<int64_t>(m - 1) / 2;
      t.similarity += sum;
      t.members += static_cast<int64_t>(m);
      t.pairs += pairs;
      t.scored += 1;
      t.weighted += (sum / static_cast<double>(pairs)) * static_cast<double>(m);
      report.Scored(t.scored, [&](OutFile& out) { WriteGoRow(out, t); });
    }
    members.clear();
  }
  in.Close();
  report.Finish([&](OutFile& out) { WriteGoRow(out, t); });
  std::printf("score: %.3f\n", t.weighted / static_cast<double>(t.members));
}

}  // namespace cxeval

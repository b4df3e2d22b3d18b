// One complex's "GO" score and the totals the rows are made of: the function
// that sums a complex's pairs, shared by cxeval and cxeval-report so that a
// complex's score and the rows cannot drift apart.
#pragma once

#include <cinttypes>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "go/similarity_matrix.h"

namespace cxeval {

// How the pairs are kept and summed. Automatic: dense when the whole matrix
// is small, else sparse, each complex summed by whichever walk is shorter.
// CXEVAL_GO_PAIRS=dense, table or lists forces one way, so that tests can
// show that all give the same bytes.
enum class PairMode { kAuto, kDense, kTable, kLists };
PairMode PairModeFromEnvironment();

// The pair sum of a complex: over positions j ascending and, inside, i < j
// ascending, the value of the pair (members[i], members[j]). cxeval hands
// the members ascending, which lets the sum walk dense rows or partner lists;
// in any other order (a program that numbers the proteins of several files
// at once) the same values are added in the same order by lookups, so the
// sum has the same bits.
class GoPairSum {
 public:
  GoPairSum(const SimilarityMatrix& matrix, unsigned threads, PairMode mode)
      : matrix_(matrix), mode_(mode), marks_(threads < 1 ? 1 : threads) {}
  // `members` ascending; `thread` below the count given (scratch of its own).
  double Ascending(const int32_t* members, size_t m, unsigned thread);
  // `members` in the order to sum them.
  double AsGiven(const int32_t* members, size_t m) const;

 private:
  const SimilarityMatrix& matrix_;
  PairMode mode_;
  std::vector<std::vector<int32_t>> marks_;
};

// The running totals of the "GO" rows.
struct GoTotals {
  int64_t total = 0;
  int64_t scored = 0;       // c
  int64_t members = 0;      // M
  int64_t pairs = 0;        // P
  double similarity = 0.0;  // S
  double weighted = 0.0;    // W

  // A complex of m >= 2 members whose pairs sum to `sum`.
  void Add(size_t m, double sum) {
    int64_t p = static_cast<int64_t>(m) * static_cast<int64_t>(m - 1) / 2;
    similarity += sum;
    members += static_cast<int64_t>(m);
    pairs += p;
    scored += 1;
    weighted += (sum / static_cast<double>(p)) * static_cast<double>(m);
  }
};

// One row "%.3f %d %d %.1f %.3f\t%d %.1f %.3f\n" through out.Printf (an
// output file, or text).
template <class Out>
void WriteGoRow(Out& out, const GoTotals& t) {
  out.Printf("%.3f %" PRId64 " %" PRId64 " %.1f %.3f\t",
             static_cast<double>(t.scored) / static_cast<double>(t.total), t.scored, t.members,
             t.weighted, t.weighted / static_cast<double>(t.members));
  out.Printf("%" PRId64 " %.1f %.3f\n", t.pairs, t.similarity,
             t.similarity / static_cast<double>(t.pairs));
}

}  // namespace cxeval

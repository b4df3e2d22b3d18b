// k-clique precision and recall: for k = 2, 3, ..., how many k-member
// subsets of the predictions lie inside some reference complex, and how
// many of the references' lie inside some prediction.
//
// Counted exactly without listing subsets. The k-subsets of a set C that
// lie inside some member of a family F are the union of the families
// binom(C ∩ X, k), and the k-subsets of A ∩ B are those of both; so the
// union is an inclusion-exclusion sum of binom(|I|, k) over intersections I,
// whose coefficients do not depend on k. They are found once, by the
// recursion |∪_t S_t| = Σ_t (|S_t| - |∪_{s<t} S_s ∩ S_t|) over the maximal
// distinct sets of at least two members (a smaller intersection holds no
// k-subset), and kept per set size; the binomials are summed at the end in
// wide integers. The same recursion, run over every complex at once, counts
// each distinct subset once.
//
// The number of distinct intersections bounds the work; it is small for
// complexes that overlap in a few shared cores, and can grow exponentially
// only for many complexes overlapping one another in many different large
// parts (counting exactly is #P-hard in general).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "match/match.h"

namespace cxeval::match {

// A count that may pass 64 bits.
class ExactCount {
 public:
  ExactCount() = default;
  explicit ExactCount(uint64_t v) {
    if (v) limbs_.push_back(v);
  }
  // From little-endian 64-bit limbs.
  explicit ExactCount(std::vector<uint64_t> limbs);
  bool IsZero() const { return limbs_.empty(); }
  // Decimal digits.
  std::string ToString() const;
  ExactCount operator+(const ExactCount& other) const;
  bool operator==(const ExactCount& other) const = default;
  // a / b as a double, 0 when b is 0; exact division of doubles when both fit
  // in 53 bits.
  static double Ratio(const ExactCount& a, const ExactCount& b);

 private:
  std::vector<uint64_t> limbs_;  // no zero limb at the top
};

struct CliqueOptions {
  // The largest k; 0: the size of the largest cut prediction.
  int64_t max_k = 0;
  // Subsets inside one of these and inside no reference are neither true
  // nor false positives. Ids as in the references.
  const ComplexSet* exclusions = nullptr;
};

struct CliqueRow {
  int64_t k = 0;
  int64_t predictions = 0;      // cut predictions of at least k members
  ExactCount tp, fp, excluded;  // predicted k-subsets
  ExactCount covered, missed;   // reference k-subsets
  double precision = 0, recall = 0, f1 = 0;
};

// One counting convention: rows for k = 2 .. max_k, and their summary.
struct CliqueConvention {
  std::vector<CliqueRow> rows;
  // Means over k, plain and weighted by CliqueRow::predictions; the harmonic
  // mean of the F1_k (0 when one is 0). Meaningless when rows is empty.
  double precision = 0, recall = 0, precision_weighted = 0, recall_weighted = 0, f1 = 0;
  int64_t weight = 0;  // the sum of the weights; the weighted means are empty at 0
};

struct CliqueMeasures {
  int64_t max_k = 0;                          // below 2: no k was counted
  CliqueConvention per_complex;               // a subset once for every complex it comes from
  CliqueConvention distinct;                  // every distinct subset once
  int64_t predictions_without_reference = 0;  // no member in any reference
};

// The clique measures of `predictions`, each cut to the proteins of the
// indexed references. Throws std::invalid_argument on an empty reference
// set.
CliqueMeasures EvaluateCliques(const ReferenceIndex& references, const ComplexSet& predictions,
                               const CliqueOptions& options);

// The clique summary as printed values, after MeasureValues; an empty value
// where no k was counted. Also the best-partner means of `m`.
void AppendCliqueValues(const Measures& m, const CliqueMeasures& c, std::vector<NamedValue>& out);

// The per-k table: a header, then the rows of each convention.
std::string FormatCliqueTable(const CliqueMeasures& c);

}  // namespace cxeval::match

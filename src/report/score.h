// One complex scored by every method at once, with the functions cxeval sums
// into its rows, and the totals of a whole prediction.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "go/go_score.h"
#include "igo/evaluate_igo.h"
#include "loc/evaluate_loc.h"
#include "report/enrichment.h"
#include "report/evidence.h"
#include "report/pair_codes.h"

namespace cxeval::report {

struct ComplexScores {
  size_t members = 0;
  size_t go_found = 0;  // members the similarity evidence knows (ProteinMaps::go_known)
  double go_sum = 0;
  IgoComplexScore igo;
  int32_t igo_term = -1;  // the first hit, or -1
  LocComplexScore loc;
  TermTest enrichment;
  network::ComplexMeasures net;
};

// Per protein (numbered over all predictions): its term-file protein and its
// enrichment gene, -1 where it has none, and whether the similarity evidence
// holds a pair of it.
struct ProteinMaps {
  std::vector<int32_t> term_protein;
  std::vector<int32_t> gene;
  std::vector<int32_t> node;  // in the network
  std::vector<char> go_known;
  ProteinMaps(const Evidence& e);
};

// A complex is scored by "GO" when two of its members (repeats counted) are
// proteins of the similarity evidence: a complex the evidence does not know
// has no similarity, not one of 0.
inline bool GoScored(size_t found) { return found >= 2; }

// Per protein of `m`: whether some stored pair names it.
std::vector<char> GoKnownProteins(const SimilarityMatrix& m);

// The members of a complex (as read, repeats kept) with a stored pair with
// another of its members: the pairs within complexes are kept however the
// matrix is laid out, so this count is the same for every layout.
size_t GoFoundWithin(const SimilarityMatrix& m, const int32_t* members, size_t count);

// Scratch of one thread.
class ComplexScorer {
 public:
  ComplexScorer(const Evidence& e, const ProteinMaps& maps, GoPairSum* pair_sum, unsigned thread);
  // `members`: the complex as read (repeats kept), numbered over all
  // predictions. `go_order`: the same members in the order "GO" sums their
  // pairs, ascending when `ascending`.
  void Score(const int32_t* members, size_t m, const int32_t* go_order, bool ascending,
             ComplexScores& out);
  // Random complexes sum their pairs from `codes` (the same values in the
  // same order) where it was built.
  void UseCodes(const PairCodes* codes) { codes_ = codes; }
  // "GO" neither counted nor summed (go_found stays 0).
  void LeaveOutGo() { go_ = false; }
  // Random complexes need of "iGO" only the overlap, not the term.
  void OverlapOnly() { overlap_only_ = true; }

 private:
  const Evidence& e_;
  const ProteinMaps& maps_;
  GoPairSum* pair_sum_;
  const PairCodes* codes_ = nullptr;
  bool go_ = true;
  bool overlap_only_ = false;
  unsigned thread_;
  std::unique_ptr<TermOverlapCounter> terms_;
  std::vector<TermHit> hits_;
  std::unique_ptr<OverlapCounter> locations_;
  std::unique_ptr<EnrichmentScorer> enrichment_;
  std::unique_ptr<network::ComplexScorer> network_;
  std::vector<int32_t> found_, localized_, genes_, nodes_;
};

// The totals of a prediction, as each method's rows add them up.
// The network values of a prediction's complexes with two members or more
// in the network, added up.
struct NetworkTotals {
  int64_t scored = 0;
  double density = 0, cohesiveness = 0, p = 0;
  int64_t significant = 0;  // p < 0.05
  void Add(const network::ComplexMeasures& m);
};

struct PredictionTotals {
  GoTotals go;
  IgoTotals igo;
  LocTotals loc;
  NetworkTotals net;
  int64_t tested = 0;    // complexes with a term holding two members
  int64_t enriched = 0;  // of those, corrected p below alpha
  int64_t complexes = 0;

  explicit PredictionTotals(int64_t lines) : complexes(lines) {
    go.total = igo.total = loc.total = lines;
  }
  void Add(const ComplexScores& s, double log_alpha);
};

// Natural log of the Bonferroni-corrected p of a complex's best term.
double LogCorrected(const TermTest& t);

// The summary values that random predictions are set against, by name; NaN
// where a method is left out or nothing was scored.
std::vector<std::pair<std::string, double>> SummaryValues(const Evidence& e,
                                                          const PredictionTotals& t);

}  // namespace cxeval::report

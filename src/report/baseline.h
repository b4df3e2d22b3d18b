// Random predictions of the same complex sizes, drawn from the prediction's
// own proteins: what each summary value would be by chance.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "go/go_score.h"
#include "match/match.h"
#include "report/evidence.h"
#include "report/report.h"
#include "report/score.h"

namespace cxeval::report {

// A small, fast generator with a fixed definition, so that a seed gives the
// same draws on every machine: xoshiro256**, seeded through splitmix64.
class Random {
 public:
  explicit Random(uint64_t seed);
  uint64_t Next();
  // Uniform in [0, n), n >= 1, without the bias of a plain remainder.
  uint64_t Below(uint64_t n);

 private:
  uint64_t s_[4];
};

// Random predictions matched against the reference sets, as the
// prediction is: their measures join the summary values.
struct RandomMatching {
  std::vector<int32_t> id;  // per protein of the run: its id among the references'
  std::vector<std::unique_ptr<match::ReferenceIndex>> indexes;  // one per reference set
  match::Conventions conventions;
  match::ReadOptions read;
  // The measures (not the counts) of `set` against every reference set, in
  // the order of the summary.
  void Values(const match::ComplexSet& set, std::vector<double>& out) const;
};

// The pairs of two `known` proteins (ProteinMaps::go_known) in random
// complexes that the similarity evidence does not hold, as a file of the
// pairs within complexes lacks them (a dense matrix cannot tell a pair given
// as 0 from a pair never given): counted over the first random prediction of
// `p`, or a part of it.
struct PairCount {
  int64_t missing = 0, pairs = 0;
};
PairCount MissingRandomPairs(const SimilarityMatrix& matrix, const std::vector<char>& known,
                             const Prediction& p, const std::vector<int32_t>& pool, size_t index,
                             uint64_t seed);

// Marks in `drawn` every pair of two members of the random complexes of
// RandomBaselines(p, pool, index, random, seed), drawn as it draws them (the
// same generators): the only pairs their similarity sums read. The marks do
// not depend on `threads`.
void MarkRandomPairs(const Prediction& p, const std::vector<int32_t>& pool, size_t index,
                     int64_t random, uint64_t seed, unsigned threads, PairBits& drawn);

// A baseline built on nothing: every value but the observed one NaN.
void EmptyBaseline(Baseline& b);

// How much of the random complexes each method could score, summed over
// every random prediction: their members, those the method's evidence knows
// (GO, iGO, Huh-loc) and the complexes it scored.
struct RandomCoverage {
  int64_t members = 0;
  std::array<int64_t, 3> known{}, scored{};
};

// `random` random versions of prediction `p` (number `index` of the run):
// each complex replaced by as many distinct proteins as it has (all of
// `pool` when it has fewer), drawn from `pool` (the proteins of the
// prediction, or of the evidence). Random prediction r draws from a generator
// seeded by (seed, index, r) alone and is scored on whichever of `threads`
// threads takes it, so the results do not depend on the thread count.
// `observed`: the prediction's own summary values (SummaryValues, then
// those of the match when `matching` is not null). `codes`, when not null,
// sums the pairs. `random_shares` gets the per-complex scores of the random
// complexes (PredictionReport::random_shares). Without `go`, "GO" is not
// scored (its baseline is to be left empty).
std::vector<Baseline> RandomBaselines(const Evidence& e, const ProteinMaps& maps,
                                      GoPairSum* pair_sum, const PairCodes* codes,
                                      const Prediction& p, const std::vector<int32_t>& pool,
                                      size_t index, int64_t random, uint64_t seed, unsigned threads,
                                      double log_alpha, const RandomMatching* matching,
                                      const std::vector<std::pair<std::string, double>>& observed,
                                      std::array<std::vector<double>, 3>& random_shares,
                                      std::array<PredictionReport::RandomCurve, 3>& random_curves,
                                      RandomCoverage* coverage = nullptr, bool go = true);

// The 5th and 95th percentile as R's quantile() computes them by default
// (linear between order statistics); `v` is sorted here.
double Quantile(std::vector<double>& v, double q);

}  // namespace cxeval::report

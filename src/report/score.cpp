/*
 * Scores one complex with the evidence that is loaded, then adds complexes up into the totals and
 * summary values of a prediction. ProteinMaps is built first and translates the run-wide protein
 * numbers into the numbering of each source. ComplexScorer::Score looks members up there and
 * gathers the hits in vectors it reuses from call to call, so one scorer serves one thread at a
 * time. PredictionTotals::Add takes the finished ComplexScores, and SummaryValues divides the sums
 * only at the end, so large complexes weigh more in the ratios of summed counts.
 */
#include "report/score.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace cxeval::report {

ProteinMaps::ProteinMaps(const Evidence& e)
    : term_protein(e.proteins.Size(), -1),
      gene(e.proteins.Size(), -1),
      node(e.network ? e.proteins.Size() : 0, -1) {
  // A list that came with the evidence wins; the matrix is scanned only when that list is empty.
  if (e.go) go_known = e.go_known.empty() ? GoKnownProteins(e.matrix) : e.go_known;
  e.proteins.ForEachEntry([&](std::string_view name, int32_t u) {
    if (e.igo) term_protein[static_cast<size_t>(u)] = e.term_proteins.Find(name);
    if (e.enrichment) {
      // A gene without annotation stays -1, just like an unknown one, so Score leaves it out of
      // the enrichment sample.
      const int32_t g = e.genes.Find(name);
      if (g >= 0 && e.annotations->Annotated(static_cast<size_t>(g)))
        gene[static_cast<size_t>(u)] = g;
    }
    if (e.network) node[static_cast<size_t>(u)] = e.graph->names.Find(name);
  });
}

// Scratch is made only for the evidence in use. Score tests the same flags before it touches these
// pointers, so the two sets of conditions must stay in step.
ComplexScorer::ComplexScorer(const Evidence& e, const ProteinMaps& maps, GoPairSum* pair_sum,
                             unsigned thread)
    : e_(e), maps_(maps), pair_sum_(pair_sum), thread_(thread) {
  if (e.igo) {
    terms_ = std::make_unique<TermOverlapCounter>(e.term_names.size());
    terms_->FirstHitOnly(true);  // the report shows the first term alone
  }
  if (e.loc) locations_ = std::make_unique<OverlapCounter>(e.location_slots);
  if (e.enrichment) enrichment_ = std::make_unique<EnrichmentScorer>(*e.annotations);
  if (e.network) network_ = std::make_unique<network::ComplexScorer>(*e.graph);
}

void ComplexScorer::Score(const int32_t* members, size_t m, const int32_t* go_order, bool ascending,
                          ComplexScores& out) {
  out = ComplexScores();
  out.members = m;
  // Repeats count: a known protein listed twice gives 2, which is enough for GoScored.
  if (e_.go && go_)
    for (size_t i = 0; i < m; ++i) out.go_found += maps_.go_known[static_cast<size_t>(members[i])];
  if (e_.go && go_ && GoScored(out.go_found)) {
    // Codes serve only ascending members, and only once UseCodes has set them; members in another
    // order are summed as given.
    out.go_sum = !ascending ? pair_sum_->AsGiven(go_order, m)
                 : codes_   ? codes_->Sum(go_order, m)
                            : pair_sum_->Ascending(go_order, m, thread_);
  }
  if (e_.igo) {
    found_.clear();
    for (size_t i = 0; i < m; ++i) {
      const int32_t t = maps_.term_protein[static_cast<size_t>(members[i])];
      if (t >= 0) found_.push_back(t);
    }
    // The short cut may decline by returning false, and the full scoring then runs. When it
    // succeeds, igo_term keeps its -1.
    if (!overlap_only_ || !ScoreIgoOverlap(*terms_, found_.data(), found_.size(),
                                           static_cast<int64_t>(m), e_.term_cover, out.igo)) {
      out.igo = ScoreIgoComplex(*terms_, found_.data(), found_.size(), static_cast<int64_t>(m),
                                e_.protein_terms, hits_);
      if (!hits_.empty()) out.igo_term = hits_[0].term;
    }
  }
  if (e_.loc) {
    localized_.clear();
    for (size_t i = 0; i < m; ++i)
      if (e_.location_counts[static_cast<size_t>(members[i])] > 0) localized_.push_back(members[i]);
    out.loc = ScoreLocComplex(*locations_, e_.by_protein, localized_.data(), localized_.size(),
                              static_cast<int64_t>(m), true);
  }
  if (e_.enrichment) {
    genes_.clear();
    for (size_t i = 0; i < m; ++i) {
      const int32_t g = maps_.gene[static_cast<size_t>(members[i])];
      if (g >= 0) genes_.push_back(g);
    }
    // Proteins that share a gene must count once in the sample: genes 7, 3, 7 become 3, 7. The
    // sort is needed because std::unique drops only neighbouring repeats.
    std::sort(genes_.begin(), genes_.end());
    genes_.erase(std::unique(genes_.begin(), genes_.end()), genes_.end());
    out.enrichment = enrichment_->Best(genes_.data(), genes_.size());
  }
  if (e_.network) {
    nodes_.clear();
    // Unlike the lists above, this one keeps the -1 of members outside the network, so its length
    // is m.
    for (size_t i = 0; i < m; ++i) nodes_.push_back(maps_.node[static_cast<size_t>(members[i])]);
    network_->Score(nodes_.data(), m, e_.penalty, out.net);
  }
}

void NetworkTotals::Add(const network::ComplexMeasures& m) {
  // Complexes below two found members leave all sums alone, so `scored` is the right divisor for
  // the means.
  if (m.found < 2) return;
  ++scored;
  density += m.density;
  cohesiveness += m.cohesiveness;
  p += m.p;
  if (m.p < 0.05) ++significant;
}

std::vector<char> GoKnownProteins(const SimilarityMatrix& mx) {
  std::vector<char> known(mx.n, 0);
  if (mx.sparse) {
    for (size_t b = 0; b < mx.partners.size(); ++b)
      for (const PairEntry* x = mx.partners[b].begin; x != mx.partners[b].end; ++x) {
        // Both ends are marked: the list's index is one protein, the low 32 bits of the key are
        // the other.
        known[b] = 1;
        known[static_cast<uint32_t>(x->key)] = 1;
      }
  } else {
    // A dense matrix cannot tell a pair given as 0 from one never given.
    for (uint64_t b = 0; b < mx.n; ++b)
      for (uint64_t a = 0; a <= b; ++a)
        if (mx.cells[SimilarityMatrix::Cell(a, b)] != 0.0) known[a] = known[b] = 1;
  }
  return known;
}

// Tries each member against the others and stops at its first stored partner. Positions are
// compared, not proteins, so for members 4, 4 the pair (4, 4) is looked up too.
size_t GoFoundWithin(const SimilarityMatrix& mx, const int32_t* members, size_t m) {
  auto stored = [&](int32_t a, int32_t b) {
    return mx.sparse
               ? mx.Find(PairTable::Key(static_cast<uint32_t>(a), static_cast<uint32_t>(b))) !=
                     nullptr
               : mx.cells[SimilarityMatrix::Cell(static_cast<uint64_t>(a),
                                                 static_cast<uint64_t>(b))] != 0.0;
  };
  size_t found = 0;
  for (size_t i = 0; i < m; ++i) {
    bool any = false;
    for (size_t j = 0; j < m && !any; ++j) any = j != i && stored(members[i], members[j]);
    found += any;
  }
  return found;
}

double LogCorrected(const TermTest& t) {
  // Adding the log of the term count multiplies p by it, and the minimum caps p at 1. With p =
  // 0.01, 20 terms give -4.605 + 2.996 = -1.609, a p of 0.2; 200 terms would give 0.693 and are
  // cut to 0.
  return std::min(0.0, t.log_p + std::log(static_cast<double>(t.tested_terms)));
}

// Each method applies its own test of whether the complex counts. `complexes` is not raised here:
// the constructor set it. `log_alpha` must be a natural log, like LogCorrected.
void PredictionTotals::Add(const ComplexScores& s, double log_alpha) {
  if (GoScored(s.go_found)) go.Add(s.members, s.go_sum);
  if (s.igo.Scored()) igo.Add(s.igo);
  if (s.loc.Scored()) loc.Add(s.loc);
  net.Add(s.net);
  if (s.enrichment.tested) {
    ++tested;
    if (LogCorrected(s.enrichment) < log_alpha) ++enriched;
  }
}

std::vector<std::pair<std::string, double>> SummaryValues(const Evidence& e,
                                                          const PredictionTotals& t) {
  auto ratio = [](double a, double b) {
    return b != 0 ? a / b : std::numeric_limits<double>::quiet_NaN();
  };
  auto d = [](int64_t v) { return static_cast<double>(v); };
  std::vector<std::pair<std::string, double>> v;
  if (e.go) {
    v.emplace_back("go_score", ratio(t.go.weighted, d(t.go.members)));
    v.emplace_back("go_pair_mean", ratio(t.go.similarity, d(t.go.pairs)));
  }
  if (e.igo) {
    v.emplace_back("igo_overlap_annotated", ratio(d(t.igo.overlap), d(t.igo.usable)));
    v.emplace_back("igo_overlap_members", ratio(d(t.igo.overlap), d(t.igo.members)));
    v.emplace_back("igo_coherent_share", ratio(d(t.igo.coherent), d(t.igo.scored)));
  }
  if (e.loc) {
    v.emplace_back("loc_overlap_localized", ratio(d(t.loc.overlap), d(t.loc.usable)));
    v.emplace_back("loc_overlap_members", ratio(d(t.loc.overlap), d(t.loc.members)));
  }
  if (e.enrichment) v.emplace_back("enriched_share", ratio(d(t.enriched), d(t.complexes)));
  if (e.network) {
    // The mean p is no value to beat: lower is better.
    v.emplace_back("net_density", ratio(t.net.density, d(t.net.scored)));
    v.emplace_back("net_cohesiveness", ratio(t.net.cohesiveness, d(t.net.scored)));
    // Divided by all complexes, unlike the two means above: with 10 complexes, 4 scored and 2
    // significant, this is 0.2, not 0.5.
    v.emplace_back("net_significant", ratio(d(t.net.significant), d(t.complexes)));
  }
  return v;
}

}  // namespace cxeval::report

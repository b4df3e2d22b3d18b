/*
 * Scores a set of predicted complexes against a reference set and holds the table of named
 * conventions the scoring can follow. The work rests on an inverted index from protein to
 * references: marginal sums are taken from it first, then each overlapping pair is visited once,
 * prediction by prediction, to update the sums, the best partners and the edges for the matching.
 * The ratios follow from those totals, and the matching comes last. It reads either the kept edges
 * or, once they exceed a limit, two callbacks that derive the same edges again.
 */
#include "match/match.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>

#include "match/matching.h"

namespace cxeval::match {

namespace {

// A denominator of zero or less gives 0, so empty sets yield 0 rather than NaN. Counts take the
// integer overload.
double Ratio(double a, double b) { return b > 0 ? a / b : 0; }
double Ratio(int64_t a, int64_t b) {
  return b > 0 ? static_cast<double>(a) / static_cast<double>(b) : 0;
}

// Overlap score of two complexes of `a` and `b` members sharing `t`: one
// rounding, so a score equal to a decimal threshold compares equal to it.
double Omega(int64_t t, int64_t a, int64_t b) {
  // With t = 1, a = 1 and b = 5 this is exactly the double written 0.2, a pair that passes a 0.2
  // threshold only when the convention is inclusive.
  return static_cast<double>(t * t) / (static_cast<double>(a) * static_cast<double>(b));
}

// Initialised by position: min_overlap, mmr_overlap, inclusive and ppv inside the inner braces.
// The first two are both doubles, so swapping them would still compile.
constexpr Preset kPresets[] = {
    {"clusterone",
     "the defaults",
     {0.25, 0.2, false, PpvDenominator::kMarginal},
     Duplicates::kKeepFirst,
     false},
    {"clusterone-script",
     "clusterone with its script's faults (see the manual)",
     {0.25, 0.2, false, PpvDenominator::kMarginal},
     Duplicates::kDropAll,
     true},
    {"covered",
     "covered PPV, every match at omega >= 0.2",
     {0.2, 0.2, true, PpvDenominator::kCovered},
     Duplicates::kKeepFirst,
     false},
};

}  // namespace

std::span<const Preset> Presets() { return kPresets; }

const Preset* FindPreset(std::string_view name) {
  for (const Preset& p : kPresets)
    if (name == p.name) return &p;
  return nullptr;
}

const Preset* PresetOption(const char* name) {
  if (const Preset* p = FindPreset(name)) return p;
  std::string names;
  for (const Preset& p : kPresets) names += std::string(names.empty() ? "" : ", ") + p.name;
  std::fprintf(stderr, "Error: unknown preset %s (the presets: %s)\n", name, names.c_str());
  return nullptr;
}

// Counting sort into one flat array: count per protein, turn counts into offsets, then fill.
// References {0, 2} and {2} with 3 proteins give start_ = 0, 1, 1, 3 and at_ = 0, 0, 1. The set is
// held by reference and must outlive the index, and its ids must lie in [0, proteins).
ReferenceIndex::ReferenceIndex(const ComplexSet& references, size_t proteins)
    : references_(references), proteins_(proteins), start_(proteins + 1, 0) {
  // Cells use 32-bit complex indexes.
  if (references.size() >= UINT32_MAX) throw std::length_error("too many complexes");
  for (int32_t p : references.members) ++start_[p + 1];
  for (size_t p = 0; p < proteins; ++p) {
    // Must precede the next statement: start_[p + 1] is still the plain count of p here, and
    // becomes a running offset afterwards.
    distinct_ += start_[p + 1] > 0;
    start_[p + 1] += start_[p];
  }
  at_.resize(references.members.size());
  std::vector<int64_t> fill(start_.begin(), start_.end() - 1);
  // Going through references in file order leaves the holders of each protein in ascending order.
  for (size_t i = 0; i < references.size(); ++i)
    for (int32_t p : references.Members(i)) at_[fill[p]++] = static_cast<uint32_t>(i);
}

Measures Evaluate(const ComplexSet& references, const ComplexSet& predictions, size_t proteins,
                  const Conventions& conventions, bool detail) {
  ReferenceIndex index(references, proteins);
  return Evaluate(index, predictions, conventions, detail);
}

Measures Evaluate(const ReferenceIndex& index, const ComplexSet& predictions,
                  const Conventions& conventions, bool detail) {
  // 2 M edges: about 100 MB with the matching's copies.
  return Evaluate(index, predictions, conventions, detail, size_t{1} << 21);
}

Measures Evaluate(const ReferenceIndex& index, const ComplexSet& predictions,
                  const Conventions& conventions, bool detail, size_t held_edges) {
  const ComplexSet& references = index.references();
  const size_t nr = references.size(), np = predictions.size();
  if (np >= UINT32_MAX) throw std::length_error("too many complexes");
  const size_t proteins = index.proteins();

  // Row and column sums of T without the table: a reference's row sum is
  // the number of predictions each of its members is in, a prediction's
  // column sum the number of references each of its members is in.
  Measures m;
  // Both sums must be complete before any cell is visited, because the separation term of a cell
  // divides by them.
  std::vector<int64_t> row_sum(nr, 0), col_sum(np, 0);
  int64_t covered_members = 0;  // predicted members found in some reference
  {
    std::vector<int64_t> in_predictions(proteins, 0);
    for (int32_t p : predictions.members)
      if (static_cast<size_t>(p) < proteins) ++in_predictions[p];
    for (size_t i = 0; i < nr; ++i)
      for (int32_t p : references.Members(i)) row_sum[i] += in_predictions[p];
    for (size_t j = 0; j < np; ++j) {
      for (int32_t p : predictions.Members(j)) {
        // A prediction {A, B, X} with A in two references, B in one and X in none adds 3 to its
        // column sum but 2 to covered_members; the two PPV denominators differ in just this way.
        const int64_t holding = index.Holding(p);
        col_sum[j] += holding;
        covered_members += holding > 0;
      }
    }
    for (size_t p = 0; p < proteins; ++p)
      m.reference_proteins_covered += in_predictions[p] > 0 && index.Holding(p) > 0;
  }
  m.reference_proteins = index.distinct_proteins();

  // The non-zero cells, prediction by prediction, used as they come: only
  // the pairs that pass the matching threshold are kept, as edges.
  m.best_of_reference.assign(nr, Best{});
  m.best_of_prediction.assign(np, Best{});
  std::vector<int64_t> row_max(nr, 0), col_max(np, 0);
  std::vector<WeightedEdge> edges;
  bool held = true;  // every edge of the matching is in `edges`
  int64_t total = 0;
  long double separation = 0;
  // Called once per pair with t > 0, so both marginal sums are at least t and the division is
  // defined.
  auto cell = [&](uint32_t i, uint32_t j, int64_t t) {
    total += t;
    row_max[i] = std::max(row_max[i], t);
    col_max[j] = std::max(col_max[j], t);
    separation += static_cast<long double>(t * t) /
                  (static_cast<long double>(row_sum[i]) * static_cast<long double>(col_sum[j]));
    const double omega = Omega(t, references.Size(i), predictions.Size(j));
    // Ties go to the complex that comes first in its file.
    Best& r = m.best_of_reference[i];
    if (omega > r.omega || (omega == r.omega && j < r.other)) r = {j, t, omega};
    Best& p = m.best_of_prediction[j];
    // References arrive in the order the prediction's members first reach them, not by index, so a
    // tie needs the explicit index comparison.
    if (omega > p.omega || (omega == p.omega && i < p.other)) p = {i, t, omega};
    if (held && conventions.Passes(omega, conventions.mmr_overlap)) {
      if (edges.size() < held_edges) {
        edges.push_back({i, j, omega});
      } else {
        // A partial edge list would give a wrong matching, so it is dropped whole; the swap also
        // releases its capacity. The other measures go on accumulating.
        held = false;
        std::vector<WeightedEdge>().swap(edges);
      }
    }
  };
  {
    // `count` is all zero between predictions. Resetting just the touched entries keeps the cost
    // tied to actual overlaps instead of nr per prediction.
    std::vector<uint32_t> count(nr, 0), touched;
    for (size_t j = 0; j < np; ++j) {
      for (int32_t p : predictions.Members(j)) {
        for (uint32_t i : index.Holders(p))
          if (count[i]++ == 0) touched.push_back(i);
      }
      for (uint32_t i : touched) {
        cell(i, static_cast<uint32_t>(j), count[i]);
        count[i] = 0;
      }
      touched.clear();
    }
  }

  m.references = static_cast<int64_t>(nr);
  m.predictions = static_cast<int64_t>(np);
  int64_t max_sum = 0;
  for (int64_t v : row_max) max_sum += v;
  m.sn = Ratio(max_sum, static_cast<int64_t>(references.members.size()));
  max_sum = 0;
  for (int64_t v : col_max) max_sum += v;
  m.ppv = Ratio(max_sum, conventions.ppv == PpvDenominator::kMarginal ? total : covered_members);
  m.acc = std::sqrt(m.sn * m.ppv);
  m.sep_co = static_cast<double>(nr > 0 ? separation / static_cast<long double>(nr) : 0);
  m.sep_cl = static_cast<double>(np > 0 ? separation / static_cast<long double>(np) : 0);
  m.sep = std::sqrt(m.sep_co * m.sep_cl);

  // Testing the best partner is enough: if any partner passes the threshold, the one with the
  // highest omega does too.
  for (const Best& b : m.best_of_reference)
    m.references_matched += conventions.Passes(b.omega, conventions.min_overlap);
  for (const Best& b : m.best_of_prediction)
    m.predictions_matched += conventions.Passes(b.omega, conventions.min_overlap);
  m.frac = Ratio(m.references_matched, m.references);
  m.recall = m.frac;
  m.precision = Ratio(m.predictions_matched, m.predictions);
  m.f1 = Ratio(2 * m.precision * m.recall, m.precision + m.recall);

  double weight = 0;
  if (held) {
    m.matched_prediction =
        MaxWeightMatching(static_cast<int64_t>(nr), static_cast<int64_t>(np), edges, weight);
  } else {
    // Too many pairs pass (every complex holding one hub protein): the
    // matching makes its edges again, in the order above, from the two
    // inverted indexes.
    std::vector<int64_t> start(proteins + 1, 0);
    for (int32_t p : predictions.members)
      if (static_cast<size_t>(p) < proteins) ++start[p + 1];
    for (size_t p = 0; p < proteins; ++p) start[p + 1] += start[p];
    std::vector<uint32_t> holders(static_cast<size_t>(start[proteins]));
    {
      std::vector<int64_t> fill(start.begin(), start.end() - 1);
      for (size_t j = 0; j < np; ++j)
        for (int32_t p : predictions.Members(j))
          if (static_cast<size_t>(p) < proteins) holders[fill[p]++] = static_cast<uint32_t>(j);
    }
    // Shared by both callbacks, indexed by reference in `stream` and by prediction in `row`, hence
    // the larger size. Each leaves it zeroed and `touched` empty, so one must finish before the
    // other starts.
    std::vector<uint32_t> count(std::max(nr, np), 0), touched;
    // Can be run repeatedly with identical output; the matching runs it once to find components
    // and again to number their vertices.
    auto stream = [&](const EdgeEmit& emit) {
      for (size_t j = 0; j < np; ++j) {
        for (int32_t p : predictions.Members(j))
          for (uint32_t i : index.Holders(p))
            if (count[i]++ == 0) touched.push_back(i);
        for (uint32_t i : touched) {
          const double omega = Omega(count[i], references.Size(i), predictions.Size(j));
          count[i] = 0;
          if (conventions.Passes(omega, conventions.mmr_overlap))
            emit(i, static_cast<int64_t>(j), omega);
        }
        touched.clear();
      }
    };
    auto row = [&](int64_t i, std::vector<std::pair<int64_t, double>>& out) {
      out.clear();
      for (int32_t p : references.Members(static_cast<size_t>(i)))
        for (int64_t k = start[p]; k < start[p + 1]; ++k)
          if (count[holders[k]]++ == 0) touched.push_back(holders[k]);
      // Ascending predictions are the order in which the kept edges list a reference's partners,
      // so the solver meets the edges alike in both branches.
      std::sort(touched.begin(), touched.end());
      for (uint32_t j : touched) {
        const double omega = Omega(count[j], references.Size(i), predictions.Size(j));
        count[j] = 0;
        if (conventions.Passes(omega, conventions.mmr_overlap)) out.emplace_back(j, omega);
      }
      touched.clear();
    };
    m.matched_prediction =
        MaxWeightMatching(static_cast<int64_t>(nr), static_cast<int64_t>(np), stream, row, weight);
  }
  // Unmatched references add no weight but still count in the denominator.
  m.mmr = Ratio(weight, static_cast<double>(nr));
  m.composite = m.frac + m.acc + m.mmr;
  double best = 0;
  // Unlike the matching, one prediction may serve as best partner of several references here, and
  // no threshold applies.
  for (const Best& b : m.best_of_reference) best += b.omega;
  m.mmr_best = Ratio(best, static_cast<double>(nr));
  best = 0;
  for (const Best& b : m.best_of_prediction) best += b.omega;
  m.pwmmr = Ratio(best, static_cast<double>(np));
  m.mmr_best_pwmmr_hmean = Ratio(2 * m.mmr_best * m.pwmmr, m.mmr_best + m.pwmmr);
  if (!detail) {
    std::vector<Best>().swap(m.best_of_reference);
    std::vector<Best>().swap(m.best_of_prediction);
    std::vector<int64_t>().swap(m.matched_prediction);
  }
  return m;
}

}  // namespace cxeval::match

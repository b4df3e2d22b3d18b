// What cxeval-report finds, as plain data: one row per complex of every
// prediction and one summary per prediction. The tables in DIR are written
// from it, and so can any other view of the results (a page, say).
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "network/network.h"

namespace cxeval::report {

// "GO": the complex's members that the similarity evidence pairs with
// another of its members, and its pair sum; scored when the evidence holds a
// pair of it (two found members or more), else left empty: a complex the
// evidence does not know has no similarity, not one of 0.
struct GoComplex {
  int64_t found = 0;
  int64_t pairs = 0;  // members * (members - 1) / 2 when scored, else 0
  double sum = 0;     // the pair sum the "GO" rows add up
  bool scored = false;
  double Mean() const { return sum / static_cast<double>(pairs); }
};

// "iGO": members in the term file, the most of them one term covers, the
// first term in the order cxeval lists terms (greater overlap, then file
// order) when it covers two or more, and coherence.
struct IgoComplex {
  int64_t annotated = 0;
  int64_t overlap = 0;
  std::string term;       // "" when no term covers two members
  std::string term_name;  // "" when the ontology is not known
  bool coherent = false;
  bool scored = false;
};

// "Huh-loc": members with a location, the location holding most of them (the
// first in the localization file among equals) and how many it holds.
struct LocComplex {
  int64_t localized = 0;
  int64_t overlap = 0;
  std::string location;  // "" when not scored
  bool scored = false;
};

// The complex's most enriched term: k of its n annotated members carry the
// term, which K of the N genes of the universe carry.
struct Enrichment {
  bool tested = false;  // some term holds two members or more
  std::string term, term_name;
  int64_t k = 0, n = 0, K = 0, N = 0;
  int64_t terms_tested = 0;
  double log10_p = 0;          // of the hypergeometric upper tail P(X >= k)
  double log10_corrected = 0;  // Bonferroni: p times the terms tested, at most 1
  double log10_q = 0;          // Benjamini-Hochberg over the prediction's tested complexes
};

// The best reference of a complex in one reference set.
struct ReferenceMatch {
  std::string reference;  // label; "" when no reference shares a protein
  double omega = 0;       // |A ∩ B|^2 / (|A| |B|)
};

struct ComplexRow {
  std::string label;
  int64_t size = 0;  // member names on the line, repeats included
  GoComplex go;
  IgoComplex igo;
  LocComplex loc;
  Enrichment enrichment;
  network::ComplexMeasures net;            // with --network
  std::vector<ReferenceMatch> references;  // one per reference set
};

// The network view of a whole prediction: means over its complexes with two
// members or more in the network, and, for a partition, the clustering's own
// values. NaN where nothing was scored.
struct NetworkSummary {
  int64_t scored = 0;
  double density = NAN, cohesiveness = NAN, p = NAN;
  double significant = NAN;  // share of all complexes with p < 0.05
  bool partition = false;    // no protein in two complexes
  network::ClusteringMeasures clustering;
};

// The measures and counts of cxeval-match against one reference set, as it
// prints them, and the measures unrounded.
struct MatchMeasures {
  std::vector<std::string> names;   // "sn", "ppv", ..., "references", ...
  std::vector<std::string> values;  // "0.4375", ..., "12", ...
  std::vector<double> raw;          // the same values unrounded
  std::vector<char> is_count;       // a count, not a measure
  // The value named `name`, unrounded; not a number when there is none.
  double Raw(std::string_view name) const;
  const std::string* Text(std::string_view name) const;
};

// A summary value of the prediction beside the same value over random
// predictions of the same complex sizes.
// Below this random sd, z says more about the sd than about the prediction
// (the values are shares and ratios on [0, 1]): it is left empty.
constexpr double kSdFloor = 0.001;

struct Baseline {
  std::string name;  // the summary column it belongs to
  double observed = 0;
  double mean = 0, sd = 0;
  double z = 0;         // not a number where sd is below kSdFloor
  double p = 1;         // (1 + reached) / (valid + 1); not a number without a value
  int64_t valid = 0;    // random predictions that gave a value (not 0/0)
  int64_t reached = 0;  // of those, the ones at or above the observed value
  double Difference() const { return observed - mean; }
};

struct PredictionReport {
  std::string path;       // as given on the command line
  std::string note;       // why some values are missing ("" when none is)
  int64_t complexes = 0;  // lines of the file
  std::vector<ComplexRow> rows;
  // The final rows of cxeval for this file, cut into their fields: "GO"
  // (8), "iGO" (7) and "Huh-loc" (7); empty for a method left out.
  std::vector<std::string> go_row, igo_row, loc_row;
  int64_t coherent = 0;  // "iGO": coherent complexes
  int64_t tested = 0;    // complexes with a term that two members or more carry
  int64_t enriched = 0;  // complexes whose corrected p is below alpha
  NetworkSummary network;
  std::vector<MatchMeasures> matches;  // one per reference set
  // The summary values that have a baseline, unrounded and by name, as the
  // baselines name them ("go_score", ..., "ref1_sn", ...); NaN where none.
  std::vector<std::pair<std::string, double>> observed;
  std::vector<Baseline> baselines;
  // Per method ("GO", "iGO", "Huh-loc"): the scores of the scored complexes
  // of all random predictions, as shares in kScoreBins equal bins over
  // [0, 1] (a score outside in the bin at that end); empty when none.
  static constexpr size_t kScoreBins = 100;
  std::array<std::vector<double>, 3> random_shares;
  // Per method: the cumulative curves of the random predictions (the ratio
  // each method's curve plots) at every hundredth of the complexes scored.
  static constexpr size_t kCheckpoints = 100;
  struct RandomCurve {
    std::vector<double> checkpoint;  // fraction of complexes scored
    std::vector<int64_t> reached;    // random predictions that scored that many
    std::vector<double> mean, sd, p5, p95;
  };
  std::array<RandomCurve, 3> random_curves;
};

struct ReportData {
  bool go = false, igo = false, loc = false, enrichment = false, network = false;
  double penalty = 2;    // of cohesiveness
  std::string ontology;  // "BP", "MF" or "CC" when annotations were read
  double alpha = 0.01;
  int64_t random = 0;  // random predictions per prediction; 0: none
  uint64_t seed = 0;
  std::vector<std::string> reference_paths;
  std::string match_convention;  // "--match-preset NAME" or the defaults, in words
  bool cliques = false;          // the matches hold the clique values of --cliques
  std::vector<PredictionReport> predictions;
};

}  // namespace cxeval::report

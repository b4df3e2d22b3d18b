// Semantic similarity of two GO terms: Wang's graph measure and the four
// information-content measures, in two definitions. The published one
// (max-product paths, IC over the given annotations) is the default; the
// other reproduces the peer tool's numbers exactly, quirks included.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ontology/obo.h"

namespace cxeval::prepare {

enum class Measure { kWang, kResnik, kLin, kRel, kJiang };
enum class Combine { kBMA, kMax, kAvg, kRcmax };

struct WangWeights {
  double is_a = 0.8, part_of = 0.6, other = 0.7;  // other: the three regulates relations
};

// What the measures are computed from. Terms are numbered as in `go`; in the
// peer definition, ids that only the annotations name follow as extra terms
// (`extra` of them), each with no edge.
struct MeasureSetup {
  Measure measure = Measure::kWang;
  bool gosemsim = false;
  WangWeights weights;
  Aspect aspect = Aspect::kBP;
  uint32_t extra = 0;
  // Information content: annotation rows naming each term (size go.size() +
  // extra) and the rows in the denominator.
  std::vector<uint64_t> rows;
  uint64_t total = 0;
  // Peer definition: 1 for the terms that get an information content at all
  // (empty: every term of the aspect).
  std::vector<uint8_t> ic_terms;
};

// Names on the command line, letter case ignored: "Wang", "Lin", ...;
// "BMA", "max", "avg", "rcmax".
bool ParseMeasure(const char* text, Measure& m);
bool ParseCombine(const char* text, Combine& c);
// "is_a=0.8,part_of=0.6,other=0.7" or a part of it; each weight in (0, 1].
// `given` holds the keys of earlier lists: a key given twice, here or there,
// is refused with its name in `twice` (a typo, or a wrong belief about which
// value counts).
bool ParseWeights(const char* text, WangWeights& w, unsigned& given, std::string& twice);

// Peer arithmetic, as the peer's language does it.
// round(x, 3): the nearer of floor(1000x)/1000 and ceil(1000x)/1000, ties to
// the even one; returned as the number of thousandths.
int64_t RoundThousandthsR(double x);
// mean(): the sum in extended precision divided by n, then one correction pass.
double MeanR(const double* x, size_t n);
// The thousandths that printf("%.3f") shows for x >= 0 (round half to even
// on the exact binary value).
int64_t PrintedThousandths(double x);

class TermMeasure {
 public:
  TermMeasure(const Ontology& go, MeasureSetup setup);

  // Computes what the terms of `used` (term numbers, no repeats) need. What
  // earlier calls prepared is kept, so that a measure asked for again pays
  // only for terms it has not seen. Without `rows`, an information-content
  // measure computes only what IsNa and SharedAncestors need.
  void Prepare(const std::vector<uint32_t>& used, bool rows = true);
  // Another measure for the rows to come, on what is prepared: the
  // information content and ancestors serve every information-content
  // measure, Wang's values only Wang's.
  void SetMeasure(Measure m) { setup_.measure = m; }
  // The information content of every term, which Prepare of an
  // information-content measure would compute first.
  void PrepareInformationContent();
  // True for a term that an information-content measure gives no value (no
  // information content, or 0): its rows and columns are left out.
  bool IsNa(uint32_t term) const;
  const MeasureSetup& setup() const { return setup_; }
  uint32_t size() const { return size_; }

  // Per-thread work space; a row is the similarities of one term `a` to
  // others: BeginRow(a), Sim(b)..., EndRow().
  class Row {
   public:
    explicit Row(const TermMeasure& m);
    void Begin(uint32_t a);
    // Unrounded similarity of a and b (both prepared, neither NA).
    double Sim(uint32_t b) const;
    // RoundThousandthsR(Sim(b)), Resnik's without the rounding per pair.
    int64_t SimThousandths(uint32_t b) const;
    void End();

   private:
    // The rank of the most informative common ancestor of a and b (IC
    // measures), UINT32_MAX when none.
    uint32_t CommonRank(uint32_t b) const;

    const TermMeasure& m_;
    uint32_t a_ = 0;
    std::vector<double> value_;  // Wang: a's value of each ancestor, else 0
    // IC: a's ancestors as bits by rank: its own bitset, or `mine_` set from
    // its list.
    std::vector<uint64_t> mine_;
    const uint64_t* a_bits_ = nullptr;
  };
  // Sim of a single pair (slow: one row).
  double Pair(uint32_t a, uint32_t b) const;

  // Resnik's value of many terms against a set of terms at once: for each
  // column term, the largest information content among the ancestors it
  // shares with any term of the set (0 when none), the best of its Sim
  // against the set's terms. One pass over the columns' ancestors per set,
  // in place of a row per term of the set. Needs Prepare (rows or not).
  class SharedAncestors {
   public:
    // `columns`: prepared term numbers.
    SharedAncestors(const TermMeasure& m, const std::vector<uint32_t>& columns);
    struct Work {
      std::vector<uint32_t> stack, stamp;
      std::vector<double> value;
      std::vector<int> thousandths;
      uint32_t walk = 0;
    };
    // best[c] for every column c; `set` holds column positions (n of them).
    void Maxima(const uint32_t* set, size_t n, double* best, Work& w) const;
    // The same as RoundThousandthsR of each, the peer's cells.
    void MaximaThousandths(const uint32_t* set, size_t n, uint16_t* best, Work& w) const;

   private:
    void Mark(const uint32_t* set, size_t n, Work& w) const;
    // The ancestors of the columns, parents first, with their parents.
    std::vector<uint32_t> parent_begin_, parents_;
    std::vector<double> ic_;        // -inf for none
    std::vector<int> thousandths_;  // -1 for none
    std::vector<uint32_t> column_;  // column -> its place above
  };

 private:
  friend class Row;
  void PrepareOrder();
  void PrepareWang(uint32_t t);
  void PrepareIcTerms();
  void PrepareIcAncestors(const std::vector<uint32_t>& used);

  const Ontology& go_;
  MeasureSetup setup_;
  uint32_t size_;
  std::vector<uint32_t> topo_rank_;  // go term -> place in a parents-first order (after Prepare)
  std::vector<uint8_t> wang_ready_, ic_ready_;  // per term: prepared already
  std::vector<uint32_t> dense_;                 // term -> its dense number, or UINT32_MAX
  // Per prepared term: Wang ancestors with their values, in walk order, and
  // the sum of those values; or the ancestors that have an information
  // content (itself included) by rank, the most informative first: a list of
  // ranks, or a bitset over the ranks where that is smaller (a deep term of
  // a layered ontology has tens of thousands).
  std::vector<std::vector<std::pair<uint32_t, double>>> wang_;  // ancestors densely numbered
  uint32_t dense_size_ = 0;
  std::vector<double> wang_sum_;
  std::vector<std::vector<uint32_t>> ic_anc_;
  std::vector<std::vector<uint64_t>> ic_bits_;
  std::vector<uint32_t> rank_;      // term -> rank; UINT32_MAX without information content
  std::vector<double> ic_of_rank_;  // normalised information content by rank
  std::vector<uint16_t> thousandths_of_rank_;  // RoundThousandthsR of the above
  std::vector<double> ic_;                     // normalised information content; NaN for none
  double max_ic_ = 0;                          // the largest finite raw information content
  // Zeroed work arrays over the graph's terms for Prepare.
  std::vector<double> tmp_value_;
  std::vector<uint8_t> tmp_seen_;
};

}  // namespace cxeval::prepare

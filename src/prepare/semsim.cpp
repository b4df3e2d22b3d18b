/*
 * Scores how alike two Gene Ontology terms are, by weighted paths to shared ancestors (Wang) or by
 * the information content of the best shared one (the other measures). Prepare builds the per-term
 * data; a Row then loads one term with Begin, scores others against it, and is cleared by End. A
 * Row's workspace is sized from the prepared data, so it must be made after the Prepare call that
 * covers its terms. SharedAncestors compares a whole set with many columns in one sweep.
 */
#include "prepare/semsim.h"

#include <strings.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "common/stop.h"

namespace cxeval::prepare {

// Picks the nearer of the two three-decimal neighbours of x, in thousandths. Distances are taken
// in double from the neighbours themselves, so the outcome can differ from rounding 1000 * x. At
// equal distances the even one wins: 0.0005 gives 0.
int64_t RoundThousandthsR(double x) {
  if (x == 0) return 0;
  double x10 = 1000.0 * x, i10 = std::floor(x10), c10 = std::ceil(x10);
  double xd = i10 / 1000.0, xu = c10 / 1000.0;
  double du = xu - x, dd = x - xd;
  bool up = du < dd || (du == dd && std::fmod(i10, 2.0) == 1);
  return static_cast<int64_t>(up ? c10 : i10);
}

// The second pass adds the mean of the residuals to correct rounding in the first. It is skipped
// for a mean that is not finite, where residuals could give NaN. With n = 0 the result is NaN.
double MeanR(const double* x, size_t n) {
  long double s = 0;
  for (size_t i = 0; i < n; ++i) s += x[i];
  s /= static_cast<long double>(n);
  if (std::isfinite(static_cast<double>(s))) {
    long double t = 0;
    for (size_t i = 0; i < n; ++i) t += x[i] - s;
    s += t / static_cast<long double>(n);
  }
  return static_cast<double>(s);
}

// Rounds the exact binary value, ties to even: 0.0625 gives 62.5 and so 62, 0.1875 gives 187.5 and
// so 188.
int64_t PrintedThousandths(double x) {
  // x has 53 significant bits and 1000 needs 10, so the product is exact in
  // the 64 bits of long double, and so is its fraction.
  static_assert(std::numeric_limits<long double>::digits >= 63, "needs x87 long double");
  long double y = static_cast<long double>(x) * 1000.0L;
  long double k = std::floor(y);
  long double f = y - k;
  int64_t r = static_cast<int64_t>(k);
  if (f > 0.5L || (f == 0.5L && (r & 1))) ++r;
  return r;
}

namespace {

// The whole text must be a number in (0, 1]. w is written even on failure.
bool ParseWeight(std::string_view text, double& w) {
  std::string s(text);
  char* end = nullptr;
  w = std::strtod(s.c_str(), &end);
  return !s.empty() && end == s.c_str() + s.size() && w > 0 && w <= 1;
}

const char* RootOf(Aspect a) {
  switch (a) {
    case Aspect::kMF:
      return "GO:0003674";
    case Aspect::kCC:
      return "GO:0005575";
    default:
      return "GO:0008150";
  }
}

bool IsIcMeasure(Measure m) { return m != Measure::kWang; }

}  // namespace

bool ParseMeasure(const char* s, Measure& m) {
  static const std::pair<const char*, Measure> kNames[] = {{"Wang", Measure::kWang},
                                                           {"Resnik", Measure::kResnik},
                                                           {"Lin", Measure::kLin},
                                                           {"Rel", Measure::kRel},
                                                           {"Jiang", Measure::kJiang}};
  for (auto& [name, v] : kNames)
    if (strcasecmp(s, name) == 0) return m = v, true;
  return false;
}

bool ParseCombine(const char* s, Combine& c) {
  static const std::pair<const char*, Combine> kNames[] = {{"BMA", Combine::kBMA},
                                                           {"max", Combine::kMax},
                                                           {"avg", Combine::kAvg},
                                                           {"rcmax", Combine::kRcmax}};
  for (auto& [name, v] : kNames)
    if (strcasecmp(s, name) == 0) return c = v, true;
  return false;
}

// "is_a=0.8,part_of=0.6,other=0.7", any subset.
bool ParseWeights(const char* text, WangWeights& w, unsigned& given, std::string& twice) {
  // given is not cleared, so a key repeated in a later call with the same mask also counts as a
  // repeat. An empty twice on failure means malformed text.
  twice.clear();
  std::string_view rest(text);
  while (!rest.empty()) {
    size_t comma = rest.find(',');
    std::string_view item = rest.substr(0, comma);
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    size_t eq = item.find('=');
    if (eq == std::string_view::npos) return false;
    std::string_view key = item.substr(0, eq);
    int k = key == "is_a" ? 0 : key == "part_of" ? 1 : key == "other" ? 2 : -1;
    double* slot = k == 0 ? &w.is_a : k == 1 ? &w.part_of : &w.other;
    if (k < 0 || !ParseWeight(item.substr(eq + 1), *slot)) return false;
    if (given & (1u << k)) {
      twice = key;
      return false;
    }
    given |= 1u << k;
    if (comma == std::string_view::npos) break;
    if (rest.empty()) return false;
  }
  return true;
}

// Indices below go.size() are ontology terms; the setup_.extra ones after them have no edges.
// size_ reads setup_, which must therefore be declared before it.
TermMeasure::TermMeasure(const Ontology& go, MeasureSetup setup)
    : go_(go), setup_(std::move(setup)), size_(static_cast<uint32_t>(go.size()) + setup_.extra) {
  wang_.resize(size_);
  tmp_value_.assign(go.size(), 0);
  tmp_seen_.assign(go.size(), 0);
  wang_sum_.assign(size_, 0);
  ic_anc_.resize(size_);
  ic_bits_.resize(size_);
  wang_ready_.assign(size_, 0);
  ic_ready_.assign(size_, 0);
  dense_.assign(size_, UINT32_MAX);
}

// Which edges a measure follows, and with what weight (0: not followed).
static double EdgeWeight(const MeasureSetup& s, Relation r) {
  if (s.gosemsim) return 0.7;  // the peer's weight table never matches its relation names
  switch (r) {
    case Relation::kIsA:
      return s.weights.is_a;
    case Relation::kPartOf:
      return s.weights.part_of;
    case Relation::kRegulates:
    case Relation::kPositivelyRegulates:
    case Relation::kNegativelyRegulates:
      return s.weights.other;
    default:
      return 0;
  }
}

void TermMeasure::PrepareOrder() {
  if (!topo_rank_.empty()) return;
  topo_rank_.assign(go_.size(), 0);
  std::vector<uint32_t> order = TopologicalOrder(go_);
  for (uint32_t i = 0; i < order.size(); ++i) topo_rank_[order[i]] = i;
}

void TermMeasure::PrepareInformationContent() {
  PrepareOrder();
  PrepareIcTerms();
}

// Terms finished by earlier calls are skipped, so calls can add terms step by step. For the
// information content measures rows = false stops before the ancestor sets; Wang does not look at
// it.
void TermMeasure::Prepare(const std::vector<uint32_t>& used, bool rows) {
  PrepareOrder();
  if (IsIcMeasure(setup_.measure)) {
    PrepareIcTerms();
    if (!rows) return;
    std::vector<uint32_t> fresh;
    for (uint32_t t : used)
      if (!ic_ready_[t]) fresh.push_back(t), ic_ready_[t] = 1;
    if (!fresh.empty()) PrepareIcAncestors(fresh);
    return;
  }
  for (uint32_t t : used) {
    if (wang_ready_[t]) continue;
    PollStop();  // each term is whole: a later call takes up the rest
    PrepareWang(t);
    wang_ready_[t] = 1;
    // Number the ancestors in use densely, so that a row's values stay in a
    // small array that the cache holds.
    for (auto& [x, v] : wang_[t]) {
      // From here wang_[t] holds dense numbers in place of term indices. Row::value_ is indexed by
      // them, so a Row made before dense_size_ grew would be too short for the new ones.
      if (dense_[x] == UINT32_MAX) dense_[x] = dense_size_++;
      x = dense_[x];
    }
  }
}

// The negated comparison makes NaN count as missing along with 0.
bool TermMeasure::IsNa(uint32_t t) const { return IsIcMeasure(setup_.measure) && !(ic_[t] > 0); }

// Lists t with value 1 and its ancestors with decayed values, and stores their sum. A term outside
// the ontology has just itself, sum 1.
void TermMeasure::PrepareWang(uint32_t t) {
  auto& sv = wang_[t];
  sv.clear();
  sv.emplace_back(t, 1.0);
  const uint32_t n = static_cast<uint32_t>(go_.size());
  if (t < n && setup_.gosemsim) {
    // Level by level upward; an ancestor keeps the value it is first reached
    // with, and a level's edges are taken in file order of their child.
    std::vector<double>& first = tmp_value_;
    std::vector<uint8_t>& seen = tmp_seen_;
    first[t] = 1;
    seen[t] = 1;
    std::vector<uint32_t> level{t}, next;
    while (!level.empty()) {
      std::sort(level.begin(), level.end());
      level.erase(std::unique(level.begin(), level.end()), level.end());
      next.clear();
      for (uint32_t c : level) {
        for (uint32_t i = go_.parent_begin[c]; i < go_.parent_begin[c + 1]; ++i) {
          uint32_t p = go_.parents[i].term;
          // With edges t to p, p to g and t to g, both p and g get 0.7 on the first level; the
          // 0.49 through p comes too late.
          if (!seen[p]) {
            seen[p] = 1;
            first[p] = 0.7 * first[c];
            sv.emplace_back(p, first[p]);
          }
          next.push_back(p);
        }
      }
      level.swap(next);
    }
    // The next call expects zeroed workspaces; resetting the visited terms avoids clearing the
    // whole ontology.
    for (auto& [a, v] : sv) first[a] = 0, seen[a] = 0;
  } else if (t < n) {
    // Max-product paths: relax the ancestors children first.
    std::vector<uint32_t> anc{t}, stack{t};
    std::vector<uint8_t>& seen = tmp_seen_;
    seen[t] = 1;
    while (!stack.empty()) {
      uint32_t c = stack.back();
      stack.pop_back();
      for (uint32_t i = go_.parent_begin[c]; i < go_.parent_begin[c + 1]; ++i) {
        const GoEdge& e = go_.parents[i];
        if (EdgeWeight(setup_, e.rel) > 0 && !seen[e.term]) {
          seen[e.term] = 1;
          anc.push_back(e.term);
          stack.push_back(e.term);
        }
      }
    }
    // A child's value must be final before it is passed up. With is_a 0.8 and part_of 0.6, t is_a
    // p is_a g gives g 0.64, which beats a direct part_of edge at 0.6; relaxing g before p would
    // pass on the 0.6.
    std::sort(anc.begin(), anc.end(),
              [&](uint32_t a, uint32_t b) { return topo_rank_[a] > topo_rank_[b]; });
    std::vector<double>& value = tmp_value_;
    value[t] = 1;
    for (uint32_t c : anc) {
      for (uint32_t i = go_.parent_begin[c]; i < go_.parent_begin[c + 1]; ++i) {
        const GoEdge& e = go_.parents[i];
        double w = EdgeWeight(setup_, e.rel);
        if (w > 0) value[e.term] = std::max(value[e.term], value[c] * w);
      }
    }
    sv.clear();
    for (uint32_t a : anc) sv.emplace_back(a, value[a]);
    for (uint32_t a : anc) value[a] = 0, seen[a] = 0;
  }
  if (setup_.gosemsim) {
    long double s = 0;
    for (auto& [a, v] : sv) s += v;
    wang_sum_[t] = static_cast<double>(s);
  } else {
    double s = 0;
    for (auto& [a, v] : sv) s += v;
    wang_sum_[t] = s;
  }
}

// Computes -log(count / total), divided by the largest finite value. With total 1000, a count of
// 10 gives 4.605 and a count of 1 gives 6.908; if that is the largest, the first term ends at
// 0.667. Excluded terms stay NaN.
void TermMeasure::PrepareIcTerms() {
  if (!ic_.empty()) return;
  const uint32_t n = static_cast<uint32_t>(go_.size());
  ic_.assign(size_, std::numeric_limits<double>::quiet_NaN());
  std::vector<double> raw(size_, std::numeric_limits<double>::quiet_NaN());
  // PrepareIcAncestors and SharedAncestors use the same mask; if they differed, counts would flow
  // along other edges than the ancestor sets.
  const uint32_t follow =
      setup_.gosemsim ? kAllRelations : kAllRelations & ~RelationBit(Relation::kOther);
  std::vector<uint64_t> below = DescendantSums(go_, setup_.rows, follow);
  max_ic_ = 0;
  bool any = false;
  for (uint32_t t = 0; t < size_; ++t) {
    bool has;
    if (!setup_.ic_terms.empty()) {
      has = setup_.ic_terms[t] != 0;
    } else {
      has = t < n && go_.aspect[t] == setup_.aspect && !go_.obsolete[t];
    }
    if (!has) continue;
    uint64_t cnt = t < n ? below[t] : setup_.rows[t];
    double p = static_cast<double>(cnt) / static_cast<double>(setup_.total);
    raw[t] = -std::log(p);
    // A count of 0 gives infinity, which as the divisor would turn the finite values into 0.
    if (std::isfinite(raw[t]) && (!any || raw[t] > max_ic_)) {
      max_ic_ = raw[t];
      any = true;
    }
  }
  // This comes after the maximum is taken, so max_ic_ may still stem from the root's own count.
  // The index found must carry the root id itself.
  if (setup_.gosemsim) {
    int64_t root = go_.Find(RootOf(setup_.aspect));
    if (root >= 0 && go_.ids[root] == RootOf(setup_.aspect) && !std::isnan(raw[root]))
      raw[root] = 0;
  }
  for (uint32_t t = 0; t < size_; ++t) ic_[t] = raw[t] / max_ic_;
}

void TermMeasure::PrepareIcAncestors(const std::vector<uint32_t>& used) {
  const uint32_t n = static_cast<uint32_t>(go_.size());
  constexpr uint32_t kNone = UINT32_MAX;
  // Ranks run from the highest information content down, so the lowest rank two terms share is
  // their most informative common ancestor. They are built once and reused by later calls.
  if (rank_.empty()) {
    std::vector<uint32_t> by_ic;
    for (uint32_t t = 0; t < size_; ++t)
      if (!std::isnan(ic_[t])) by_ic.push_back(t);
    std::stable_sort(by_ic.begin(), by_ic.end(),
                     [&](uint32_t a, uint32_t b) { return ic_[a] > ic_[b]; });
    rank_.assign(size_, kNone);
    ic_of_rank_.resize(by_ic.size());
    thousandths_of_rank_.assign(by_ic.size(), 0);
    for (uint32_t r = 0; r < by_ic.size(); ++r) {
      rank_[by_ic[r]] = r;
      ic_of_rank_[r] = ic_[by_ic[r]];
      if (ic_of_rank_[r] > 0 && ic_of_rank_[r] <= 1)
        thousandths_of_rank_[r] = static_cast<uint16_t>(RoundThousandthsR(ic_of_rank_[r]));
    }
  }
  const uint64_t ranked = ic_of_rank_.size();
  const size_t words = static_cast<size_t>((ranked + 63) / 64);
  // A list of ranks costs 32 bits an ancestor, a bitset one bit a rank.
  const size_t longest_list = std::max<size_t>(1, static_cast<size_t>(ranked / 32));
  std::vector<uint8_t> wanted(n, 0);
  for (uint32_t t : used) {
    ic_anc_[t].clear();
    std::vector<uint64_t>().swap(ic_bits_[t]);
    if (t < n) {
      wanted[t] = 1;
    } else if (rank_[t] != kNone) {
      ic_anc_[t].push_back(rank_[t]);
    }
  }
  // Each term holds its own rank; the closure upward gives its ancestors'.
  std::vector<uint64_t> begin(n + 1, 0);
  std::vector<uint32_t> own;
  for (uint32_t t = 0; t < n; ++t) {
    if (rank_[t] != kNone) own.push_back(rank_[t]);
    begin[t + 1] = own.size();
  }
  const uint32_t follow =
      setup_.gosemsim ? kAllRelations : kAllRelations & ~RelationBit(Relation::kOther);
  uint64_t first = 0;
  size_t chunk_words = 0;
  ClosureCalls calls;
  calls.chunk = [&](uint64_t f, size_t w) { first = f, chunk_words = w; };
  calls.visit = [&](uint32_t t, const uint64_t* row) {
    if (!wanted[t]) return;
    std::vector<uint64_t>& bits = ic_bits_[t];
    std::vector<uint32_t>& list = ic_anc_[t];
    // Empty bits mean the term is still in list form. CommonRank needs the list ascending, so
    // chunks have to arrive with rising first.
    if (bits.empty()) {
      for (size_t i = 0; i < chunk_words; ++i)
        for (uint64_t x = row[i]; x != 0; x &= x - 1)
          list.push_back(static_cast<uint32_t>(first + 64 * i + std::countr_zero(x)));
      if (list.size() <= longest_list) return;
      // The bitset spans all ranks, and later chunks are copied into it as whole words, which
      // needs first to be a multiple of 64.
      bits.assign(words, 0);
      for (uint32_t r : list) bits[r >> 6] |= uint64_t{1} << (r & 63);
      std::vector<uint32_t>().swap(list);
      return;
    }
    std::copy(row, row + chunk_words, bits.begin() + static_cast<ptrdiff_t>(first / 64));
  };
  ForEachClosureBits(go_, follow, Toward::kAncestors, ranked, begin, own, calls);
}

TermMeasure::Row::Row(const TermMeasure& m) : m_(m) {
  if (IsIcMeasure(m.setup_.measure)) {
    mine_.assign((m.ic_of_rank_.size() + 63) / 64, 0);
  } else {
    value_.assign(m.dense_size_, 0);
  }
}

// A term with a bitset is read in place; one with a list is spread into mine_, so that CommonRank
// tests against one form. End must run before the next Begin, or the old term's marks stay behind.
void TermMeasure::Row::Begin(uint32_t a) {
  a_ = a;
  if (IsIcMeasure(m_.setup_.measure)) {
    if (!m_.ic_bits_[a].empty()) {
      a_bits_ = m_.ic_bits_[a].data();
    } else {
      for (uint32_t r : m_.ic_anc_[a]) mine_[r >> 6] |= uint64_t{1} << (r & 63);
      a_bits_ = mine_.data();
    }
  } else {
    for (auto& [x, v] : m_.wang_[a]) value_[x] = v;
  }
}

void TermMeasure::Row::End() {
  if (!IsIcMeasure(m_.setup_.measure)) {
    for (auto& [x, v] : m_.wang_[a_]) value_[x] = 0;
  } else if (m_.ic_bits_[a_].empty()) {
    for (uint32_t r : m_.ic_anc_[a_]) mine_[r >> 6] = 0;
  }
}

// The most informative common ancestor: the lowest rank in both.
uint32_t TermMeasure::Row::CommonRank(uint32_t b) const {
  const std::vector<uint64_t>& bits = m_.ic_bits_[b];
  if (!bits.empty()) {
    // Bit order is rank order, so the lowest set bit of the first nonzero word is the answer;
    // likewise the first hit in the ascending list.
    for (size_t i = 0; i < bits.size(); ++i)
      if (uint64_t both = bits[i] & a_bits_[i])
        return static_cast<uint32_t>(64 * i + std::countr_zero(both));
    return UINT32_MAX;
  }
  for (uint32_t r : m_.ic_anc_[b])
    if ((a_bits_[r >> 6] >> (r & 63)) & 1) return r;
  return UINT32_MAX;
}

int64_t TermMeasure::Row::SimThousandths(uint32_t b) const {
  if (m_.setup_.measure != Measure::kResnik) return RoundThousandthsR(Sim(b));
  const uint32_t common = CommonRank(b);
  return common == UINT32_MAX ? 0 : m_.thousandths_of_rank_[common];
}

double TermMeasure::Row::Sim(uint32_t b) const {
  const MeasureSetup& s = m_.setup_;
  if (s.measure == Measure::kWang) {
    const auto& sv = m_.wang_[b];
    if (s.gosemsim) {
      if (b == a_) return 1;
      // Terms that are no ancestor of a add zeros, which change no sum; no
      // branch to mispredict.
      long double sa = 0, sb = 0;
      // value_ is 0 for terms that are not ancestors of a_, so va != 0 is the membership test.
      for (auto& [x, v] : sv) {
        double va = value_[x];
        sa += va;
        sb += v * static_cast<double>(va != 0);
      }
      double num = static_cast<double>(sb) + static_cast<double>(sa);
      return num / (m_.wang_sum_[b] + m_.wang_sum_[a_]);
    }
    // Two terms whose one ancestor is the same p, by is_a at 0.8, each total 1.8. p adds 0.8 from
    // either side, giving 1.6 / 3.6 = 0.444.
    double num = 0;
    for (auto& [x, v] : sv) {
      double va = value_[x];
      num += (va + v) * static_cast<double>(va != 0);
    }
    return num / (m_.wang_sum_[a_] + m_.wang_sum_[b]);
  }
  const uint32_t common = CommonRank(b);
  const double mica = common == UINT32_MAX ? 0 : m_.ic_of_rank_[common];
  // With contents 0.8 and 0.6 and mica 0.35, Lin gives 0.7 / 1.4 = 0.5 and Jiang 1 - 0.7 = 0.3.
  double ic1 = m_.ic_[a_], ic2 = m_.ic_[b];
  switch (s.measure) {
    case Measure::kResnik:
      return mica;
    case Measure::kLin:
      return 2 * mica / (ic1 + ic2);
    case Measure::kRel:
      // mica * max_ic_ undoes the normalisation, so the exponential is the ancestor's count /
      // total, and a common ancestor lowers the score.
      return 2 * mica / (ic1 + ic2) * (1 - std::exp(-mica * m_.max_ic_));
    default: {
      double d = -ic1 - ic2 + 2 * mica;
      return 1 - std::min(1.0, -d);
    }
  }
}

// Allocates a whole Row for one pair; scoring many partners of one term through a single Row
// avoids that.
double TermMeasure::Pair(uint32_t a, uint32_t b) const {
  Row row(*this);
  row.Begin(a);
  double v = row.Sim(b);
  row.End();
  return v;
}

// Copies the part of the ontology above the columns into compact arrays. topo_rank_ and ic_ must
// be filled before, which PrepareInformationContent does.
TermMeasure::SharedAncestors::SharedAncestors(const TermMeasure& m,
                                              const std::vector<uint32_t>& columns) {
  const Ontology& go = m.go_;
  const uint32_t n = static_cast<uint32_t>(go.size());
  const uint32_t follow =
      m.setup_.gosemsim ? kAllRelations : kAllRelations & ~RelationBit(Relation::kOther);
  // The columns and their ancestors along the edges the measure follows;
  // a term the annotations alone name has none but itself.
  std::vector<uint32_t> place(m.size_, UINT32_MAX), nodes, stack;
  for (uint32_t t : columns) {
    // place is first a visited mark (0) and becomes the node's position after the sort. Repeated
    // columns share one node but keep separate entries in column_.
    if (place[t] != UINT32_MAX) continue;
    place[t] = 0;
    nodes.push_back(t);
    if (t >= n) continue;
    stack.assign(1, t);
    while (!stack.empty()) {
      uint32_t c = stack.back();
      stack.pop_back();
      for (uint32_t i = go.parent_begin[c]; i < go.parent_begin[c + 1]; ++i) {
        const GoEdge& e = go.parents[i];
        if ((follow & RelationBit(e.rel)) && place[e.term] == UINT32_MAX) {
          place[e.term] = 0;
          nodes.push_back(e.term);
          stack.push_back(e.term);
        }
      }
    }
  }
  // Parents first: a node's value is final before its children read it.
  auto rank = [&](uint32_t t) { return t < n ? m.topo_rank_[t] : 0; };
  std::sort(nodes.begin(), nodes.end(), [&](uint32_t a, uint32_t b) { return rank(a) < rank(b); });
  for (uint32_t i = 0; i < nodes.size(); ++i) place[nodes[i]] = i;
  parent_begin_.assign(1, 0);
  for (uint32_t t : nodes) {
    if (t < n)
      for (uint32_t i = go.parent_begin[t]; i < go.parent_begin[t + 1]; ++i)
        if (follow & RelationBit(go.parents[i].rel)) parents_.push_back(place[go.parents[i].term]);
    parent_begin_.push_back(static_cast<uint32_t>(parents_.size()));
    const double ic = m.ic_[t];
    const bool has = !std::isnan(ic);
    // Nodes without a value get marks below 0, so they cannot win a maximum over a real content.
    ic_.push_back(has ? ic : -std::numeric_limits<double>::infinity());
    thousandths_.push_back(has ? static_cast<int>(RoundThousandthsR(ic)) : -1);
  }
  for (uint32_t t : columns) column_.push_back(place[t]);
}

// Stamps the set's nodes and their ancestors with the current walk number; set holds column
// positions, not term indices. Raising walk outdates old stamps without clearing them. When it
// wraps to 0 they are cleared, since an old stamp could match again.
void TermMeasure::SharedAncestors::Mark(const uint32_t* set, size_t n, Work& w) const {
  const size_t size = parent_begin_.size() - 1;
  if (w.stamp.size() != size) w.stamp.assign(size, 0), w.walk = 0;
  if (++w.walk == 0) std::fill(w.stamp.begin(), w.stamp.end(), 0), w.walk = 1;
  w.stack.clear();
  for (size_t i = 0; i < n; ++i) {
    uint32_t u = column_[set[i]];
    if (w.stamp[u] != w.walk) w.stamp[u] = w.walk, w.stack.push_back(u);
  }
  while (!w.stack.empty()) {
    uint32_t u = w.stack.back();
    w.stack.pop_back();
    for (uint32_t i = parent_begin_[u]; i < parent_begin_[u + 1]; ++i)
      if (w.stamp[parents_[i]] != w.walk)
        w.stamp[parents_[i]] = w.walk, w.stack.push_back(parents_[i]);
  }
}

// The best shared information content of a node is the best of its parents'
// and, when it is an ancestor of the set, its own.
void TermMeasure::SharedAncestors::Maxima(const uint32_t* set, size_t n, double* best,
                                          Work& w) const {
  // best[c] becomes the highest content that column c shares with some member of set, found in one
  // pass over the nodes. best needs room for one value per column.
  Mark(set, n, w);
  const size_t size = parent_begin_.size() - 1;
  w.value.resize(size);
  for (size_t u = 0; u < size; ++u) {
    double v = w.stamp[u] == w.walk ? ic_[u] : -std::numeric_limits<double>::infinity();
    for (uint32_t i = parent_begin_[u]; i < parent_begin_[u + 1]; ++i)
      v = std::max(v, w.value[parents_[i]]);
    w.value[u] = v;
  }
  for (size_t c = 0; c < column_.size(); ++c) {
    double v = w.value[column_[c]];
    best[c] = v == -std::numeric_limits<double>::infinity() ? 0 : v;
  }
}

// Rounding keeps the order, so the largest rounded value is the rounded
// largest one.
void TermMeasure::SharedAncestors::MaximaThousandths(const uint32_t* set, size_t n, uint16_t* best,
                                                     Work& w) const {
  Mark(set, n, w);
  const size_t size = parent_begin_.size() - 1;
  w.thousandths.resize(size);
  for (size_t u = 0; u < size; ++u) {
    int v = w.stamp[u] == w.walk ? thousandths_[u] : -1;
    for (uint32_t i = parent_begin_[u]; i < parent_begin_[u + 1]; ++i)
      v = std::max(v, w.thousandths[parents_[i]]);
    w.thousandths[u] = v;
  }
  // The -1 for no shared value becomes 0 first; cast directly to 16 unsigned bits it would read
  // 65535.
  for (size_t c = 0; c < column_.size(); ++c)
    best[c] = static_cast<uint16_t>(std::max(w.thousandths[column_[c]], 0));
}

}  // namespace cxeval::prepare

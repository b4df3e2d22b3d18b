#include "report/enrichment.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "report/hypergeometric.h"

namespace cxeval::report {

TermAnnotations::TermAnnotations(const std::vector<std::vector<int32_t>>& gene_terms,
                                 size_t term_count)
    : annotated_(gene_terms.size(), 0), K_(term_count, 0) {
  std::vector<int64_t> start;
  std::vector<int32_t> terms;  // distinct, ascending per gene
  start.reserve(gene_terms.size() + 1);
  start.push_back(0);
  std::vector<int32_t> t;
  for (size_t g = 0; g < gene_terms.size(); ++g) {
    t.assign(gene_terms[g].begin(), gene_terms[g].end());
    std::sort(t.begin(), t.end());
    t.erase(std::unique(t.begin(), t.end()), t.end());
    for (int32_t term : t) ++K_[static_cast<size_t>(term)];
    terms.insert(terms.end(), t.begin(), t.end());
    start.push_back(static_cast<int64_t>(terms.size()));
    annotated_[g] = !t.empty();
    universe_ += !t.empty();
  }
  bits_ = std::make_unique<TermBits>(start.data(), terms.data(), gene_terms.size(), K_);
}

TermTest EnrichmentScorer::Best(const int32_t* genes, size_t n) {
  TermTest best;
  best.n = static_cast<int64_t>(n);
  // Counting is the cost (every ancestor of every member, when the terms
  // are propagated). The terms most genes carry are counted as bits; the
  // others without a branch or a growth check per term, the touched list
  // sized up front for the most terms the members can carry.
  const TermBits& bits = a_.Bits();
  size_t most = 0;
  for (size_t i = 0; i < n; ++i) {
    const size_t g = static_cast<size_t>(genes[i]);
    most += static_cast<size_t>(bits.LightEnd(g) - bits.LightBegin(g));
  }
  if (touched_.size() < most) touched_.resize(most);
  // The bits first: adding them brings each member's record into the cache.
  const int levels = CountLevels(n);
  planes_.resize(static_cast<size_t>(levels) * bits.words());
  bits.Add(genes, n, planes_.data(), levels);
  int32_t* const count = count_.data();
  int32_t* const touched = touched_.data();
  size_t touches = 0;
  for (size_t i = 0; i < n; ++i) {
    const size_t g = static_cast<size_t>(genes[i]);
    for (const int32_t *t = bits.LightBegin(g), *end = bits.LightEnd(g); t != end; ++t) {
      touched[touches] = *t;
      touches += count[*t]++ == 0;
    }
  }
  // The smallest p lies among the terms that no other term beats on both
  // counts (p falls as k grows and rises with K): of the terms that k
  // members carry only the one of least K (then of lower number) can win,
  // and going down from the largest k, only one whose K is below every K
  // seen before. One pass over the touched terms, no sort: the pass costs
  // what counting cost, however many terms hold most of the members.
  if (by_k_.size() < n + 1) by_k_.resize(n + 1, kNone);
  int64_t top = 0;
  for (size_t a = 0; a < touches; ++a) {
    const int32_t t = touched[a];
    const int64_t k = count[t];
    count[t] = 0;
    if (k < 2) continue;
    ++best.tested_terms;
    top = std::max(top, k);
    // (K, term) in one word: the least wins.
    const uint64_t key = (static_cast<uint64_t>(a_.K(t)) << 32) | static_cast<uint32_t>(t);
    uint64_t& slot = by_k_[static_cast<size_t>(k)];
    slot = std::min(slot, key);
  }
  // Of the bit terms only those no other bit term beats on both counts go
  // in: going down from the largest count, the least (K, term) among the
  // terms of less K than the last one taken. The terms they leave out are
  // beaten by one of them, so the choice below is the same as with all.
  best.tested_terms += bits.AtLeastTwo(planes_.data(), levels);
  for (size_t limit = bits.heavy(), r = 0; limit > 0; limit = bits.FirstOfK(r)) {
    const int64_t k = bits.MaxBelow(planes_.data(), levels, limit, mask_.data(), &r);
    if (k < 2) break;
    top = std::max(top, k);
    const int32_t t = bits.RankTerm(r);
    const uint64_t key = (static_cast<uint64_t>(a_.K(t)) << 32) | static_cast<uint32_t>(t);
    uint64_t& slot = by_k_[static_cast<size_t>(k)];
    slot = std::min(slot, key);
  }
  int64_t least_K = INT64_MAX;
  for (int64_t k = top; k >= 2; --k) {
    uint64_t& slot = by_k_[static_cast<size_t>(k)];
    if (slot == kNone) continue;
    const int32_t t = static_cast<int32_t>(slot & 0xFFFFFFFFu);
    const int64_t K = static_cast<int64_t>(slot >> 32);
    slot = kNone;
    if (K >= least_K) continue;
    least_K = K;
    const double log_p = Tail(k, K, best.n);
    if (!best.tested || log_p < best.log_p) {
      best.tested = true;
      best.term = t;
      best.k = k;
      best.K = K;
      best.log_p = log_p;
    }
  }
  return best;
}

double EnrichmentScorer::Tail(int64_t k, int64_t K, int64_t n) {
  // Random complexes of a size meet the same terms near the roots again and
  // again: the tails are kept in a small table, one per slot, so that a
  // value is made once and is the same double every time.
  if (k >= 0xFFFF || n >= 0xFFFF || K >= 0xFFFFFFFF) return LogUpperTail(k, K, a_.universe(), n);
  const uint64_t key = (static_cast<uint64_t>(k) << 48) | (static_cast<uint64_t>(n) << 32) |
                       static_cast<uint64_t>(K);
  if (tails_.empty()) tails_.assign(kTailSlots, TailSlot{UINT64_MAX, 0});
  TailSlot& slot = tails_[(key * 0x9E3779B97F4A7C15u) >> (64 - kTailBits)];
  if (slot.key != key) slot = TailSlot{key, LogUpperTail(k, K, a_.universe(), n)};
  return slot.log_p;
}

std::vector<double> LogBenjaminiHochberg(const std::vector<double>& log_p) {
  const size_t m = log_p.size();
  std::vector<size_t> order(m);
  std::iota(order.begin(), order.end(), size_t{0});
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t a, size_t b) { return log_p[a] < log_p[b]; });
  std::vector<double> q(m, 0);
  double running = 0;  // log 1
  for (size_t r = m; r-- > 0;) {
    const size_t i = order[r];
    const double v =
        log_p[i] + std::log(static_cast<double>(m)) - std::log(static_cast<double>(r + 1));
    running = std::min(running, v);
    q[i] = running;
  }
  return q;
}

}  // namespace cxeval::report

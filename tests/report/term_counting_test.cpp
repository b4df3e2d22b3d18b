// Counting terms over groups through bits and covers gives what counting
// every term of every member gives: the enrichment's best term, its counts
// and the number of terms tested, and iGO's largest overlap, on random
// ontologies with propagated annotations (terms of the same genes, ties of
// K) and on flat ones.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "igo/evaluate_igo.h"
#include "igo/term_bits.h"
#include "report/enrichment.h"
#include "report/hypergeometric.h"

namespace cxeval::report {
namespace {

// Genes' terms: with `propagate`, a random forest of `terms` terms (three
// roots, some terms with a second parent) and each gene carrying every
// ancestor of a few terms; else a few random terms each. Some genes have none.
std::vector<std::vector<int32_t>> RandomAnnotations(std::mt19937& rng, int terms, int genes,
                                                    bool propagate) {
  std::vector<std::vector<int32_t>> parents(static_cast<size_t>(terms));
  for (int t = 3; t < terms; ++t) {
    parents[static_cast<size_t>(t)].push_back(static_cast<int32_t>(rng() % t));
    if (rng() % 5 == 0) parents[static_cast<size_t>(t)].push_back(static_cast<int32_t>(rng() % t));
  }
  std::vector<std::vector<int32_t>> out(static_cast<size_t>(genes));
  for (auto& g : out) {
    if (rng() % 10 == 0) continue;
    const int direct = 1 + static_cast<int>(rng() % 6);
    std::vector<int32_t> stack;
    for (int i = 0; i < direct; ++i) stack.push_back(static_cast<int32_t>(rng() % terms));
    std::vector<char> seen(static_cast<size_t>(terms), 0);
    while (!stack.empty()) {
      const int32_t t = stack.back();
      stack.pop_back();
      if (seen[static_cast<size_t>(t)]) continue;
      seen[static_cast<size_t>(t)] = 1;
      g.push_back(t);
      if (propagate)
        for (int32_t p : parents[static_cast<size_t>(t)]) stack.push_back(p);
    }
    if (rng() % 4 == 0) g.push_back(g.front());  // a repeat
  }
  return out;
}

// Every term counted: per count k the term of least (K, term), then going
// down from the largest k those of K below all before, the least p first.
TermTest Reference(const TermAnnotations& a, const std::vector<std::vector<int32_t>>& gene_terms,
                   const std::vector<int32_t>& group) {
  std::vector<int64_t> count(a.terms(), 0);
  for (int32_t g : group) {
    std::vector<int32_t> t = gene_terms[static_cast<size_t>(g)];
    std::sort(t.begin(), t.end());
    t.erase(std::unique(t.begin(), t.end()), t.end());
    for (int32_t x : t) ++count[static_cast<size_t>(x)];
  }
  TermTest best;
  best.n = static_cast<int64_t>(group.size());
  std::vector<int32_t> least(group.size() + 1, -1);
  for (size_t t = 0; t < count.size(); ++t) {
    const int64_t k = count[t];
    if (k < 2) continue;
    ++best.tested_terms;
    int32_t& l = least[static_cast<size_t>(k)];
    if (l < 0 || a.K(static_cast<int32_t>(t)) < a.K(l)) l = static_cast<int32_t>(t);
  }
  int64_t least_K = INT64_MAX;
  for (int64_t k = static_cast<int64_t>(group.size()); k >= 2; --k) {
    const int32_t t = least[static_cast<size_t>(k)];
    if (t < 0 || a.K(t) >= least_K) continue;
    least_K = a.K(t);
    const double log_p = LogUpperTail(k, a.K(t), a.universe(), best.n);
    if (!best.tested || log_p < best.log_p) {
      best.tested = true;
      best.term = t;
      best.k = k;
      best.K = a.K(t);
      best.log_p = log_p;
    }
  }
  return best;
}

std::vector<int32_t> RandomGroup(std::mt19937& rng, int genes) {
  static const size_t kSizes[] = {0, 1, 2, 3, 4, 5, 8, 13, 40, 150};
  std::vector<int32_t> all(static_cast<size_t>(genes));
  for (int g = 0; g < genes; ++g) all[static_cast<size_t>(g)] = g;
  std::shuffle(all.begin(), all.end(), rng);
  all.resize(kSizes[rng() % std::size(kSizes)]);
  return all;
}

TEST(TermCounting, EnrichmentAsEveryTermCounted) {
  std::mt19937 rng(7);
  for (const bool propagate : {true, false}) {
    for (int round = 0; round < 6; ++round) {
      const int terms = propagate ? 300 + 200 * round : 2000;
      const auto gene_terms = RandomAnnotations(rng, terms, 400, propagate);
      TermAnnotations a(gene_terms, static_cast<size_t>(terms));
      if (propagate) {
        EXPECT_GT(a.Bits().words(), 0u);
      }
      EnrichmentScorer s(a);
      for (int c = 0; c < 200; ++c) {
        std::vector<int32_t> group = RandomGroup(rng, 400);
        std::vector<int32_t> in;  // the scorer takes annotated genes
        for (int32_t g : group)
          if (a.Annotated(static_cast<size_t>(g))) in.push_back(g);
        const TermTest want = Reference(a, gene_terms, in);
        const TermTest got = s.Best(in.data(), in.size());
        ASSERT_EQ(got.tested, want.tested);
        ASSERT_EQ(got.tested_terms, want.tested_terms);
        ASSERT_EQ(got.term, want.term);
        ASSERT_EQ(got.k, want.k);
        ASSERT_EQ(got.K, want.K);
        ASSERT_EQ(got.n, want.n);
        ASSERT_EQ(got.log_p, want.log_p);
      }
    }
  }
}

TEST(TermCounting, IgoBestThroughTheCover) {
  std::mt19937 rng(11);
  for (const bool propagate : {true, false}) {
    for (int round = 0; round < 6; ++round) {
      const int terms = 200 + 150 * round;
      const auto gene_terms = RandomAnnotations(rng, terms, 300, propagate);
      // Protein-to-term lists as the term file's inversion makes them:
      // ascending, a term repeated where the file names a protein twice.
      ProteinTermLists lists;
      for (auto l : gene_terms) {
        std::sort(l.begin(), l.end());
        lists.flat.push_back(static_cast<int32_t>(l.size()));
        lists.flat.insert(lists.flat.end(), l.begin(), l.end());
      }
      size_t at = 0;
      for (const auto& l : gene_terms) {
        lists.lists.push_back(lists.flat.data() + at);
        at += l.size() + 1;
      }
      const TermCover cover = CoverOf(lists, static_cast<size_t>(terms));
      if (propagate) {
        EXPECT_LT(cover.terms.size() * 4, lists.flat.size());
      }
      TermOverlapCounter counter(static_cast<size_t>(terms));
      std::vector<TermHit> hits;
      for (int c = 0; c < 200; ++c) {
        std::vector<int32_t> found = RandomGroup(rng, 300);
        std::sort(found.begin(), found.end());
        const int32_t want = counter.Score(found.data(), found.size(), lists, hits);
        ASSERT_EQ(counter.Best(found.data(), found.size(), cover), want);
      }
    }
  }
}

}  // namespace
}  // namespace cxeval::report

// The maximum-weight matching against exhaustive search on small graphs.
#include "match/matching.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "match/match.h"

namespace cxeval::match {
namespace {

// Best total over all matchings, by trying every partner for each left vertex.
double BruteForce(int64_t l, int64_t nl, const std::vector<std::vector<double>>& w,
                  std::vector<char>& used) {
  if (l == nl) return 0;
  double best = BruteForce(l + 1, nl, w, used);  // l unmatched
  for (size_t r = 0; r < w[l].size(); ++r) {
    if (used[r] || w[l][r] <= 0) continue;
    used[r] = 1;
    best = std::max(best, w[l][r] + BruteForce(l + 1, nl, w, used));
    used[r] = 0;
  }
  return best;
}

TEST(Matching, EqualsExhaustiveSearchOnRandomGraphs) {
  std::mt19937_64 rng(7);
  for (int round = 0; round < 400; ++round) {
    const int64_t nl = 1 + static_cast<int64_t>(rng() % 7),
                  nr = 1 + static_cast<int64_t>(rng() % 7);
    const double density = 0.15 + 0.7 * static_cast<double>(rng() % 100) / 100;
    std::vector<std::vector<double>> w(nl, std::vector<double>(nr, 0));
    std::vector<WeightedEdge> edges;
    for (int64_t l = 0; l < nl; ++l) {
      for (int64_t r = 0; r < nr; ++r) {
        if (static_cast<double>(rng() % 1000) / 1000 >= density) continue;
        // Few distinct values, so that ties come up too.
        w[l][r] = static_cast<double>(1 + rng() % 8) / 8;
        edges.push_back({l, r, w[l][r]});
      }
    }
    std::shuffle(edges.begin(), edges.end(), rng);  // any order of the stream
    double total = -1;
    std::vector<int64_t> match = MaxWeightMatching(nl, nr, edges, total);
    // The edges made again as the matching asks: the same matching, ties too.
    double streamed_total = -1;
    std::vector<int64_t> streamed = MaxWeightMatching(
        nl, nr,
        [&](const EdgeEmit& emit) {
          for (const WeightedEdge& e : edges) emit(e.left, e.right, e.weight);
        },
        [&](int64_t l, std::vector<std::pair<int64_t, double>>& out) {
          out.clear();
          for (const WeightedEdge& e : edges)
            if (e.left == l) out.emplace_back(e.right, e.weight);
        },
        streamed_total);
    ASSERT_EQ(streamed, match) << "round " << round;
    ASSERT_EQ(streamed_total, total) << "round " << round;
    std::vector<char> used(nr, 0);
    ASSERT_NEAR(total, BruteForce(0, nl, w, used), 1e-9) << "round " << round;
    // The matching is one-to-one, over edges of the graph, and weighs `total`.
    double sum = 0;
    std::vector<char> taken(nr, 0);
    for (int64_t l = 0; l < nl; ++l) {
      if (match[l] < 0) continue;
      ASSERT_GT(w[l][match[l]], 0);
      ASSERT_FALSE(taken[match[l]]);
      taken[match[l]] = 1;
      sum += w[l][match[l]];
    }
    ASSERT_NEAR(sum, total, 1e-12);
  }
}

// One giant component: a long chain where every left vertex prefers the
// right vertex its neighbour needs. Memory stays linear in the edges.
TEST(Matching, LongChainIsSolvedExactly) {
  const int64_t n = 20000;
  std::vector<WeightedEdge> edges;
  for (int64_t i = 0; i < n; ++i) {
    edges.push_back({i, i, 0.5});
    if (i + 1 < n) edges.push_back({i, i + 1, 0.6});
  }
  double total = 0;
  std::vector<int64_t> match = MaxWeightMatching(n, n, edges, total);
  // Every left vertex but the last to its right neighbour: 0.6 (n - 1) beats 0.5 n.
  EXPECT_NEAR(total, 0.6 * (n - 1), 1e-6);
  EXPECT_EQ(match[0], 1);
  EXPECT_EQ(match[n - 1], -1);
}

// All weights equal along a chain: every search meets a plateau of ties and
// must still end at the first free vertex (left i to right i or i + 1).
TEST(Matching, ChainOfTiesIsSolvedExactly) {
  const int64_t n = 20000;
  std::vector<WeightedEdge> edges;
  for (int64_t i = 0; i < n; ++i) {
    if (i > 0) edges.push_back({i, i - 1, 0.5625});
    edges.push_back({i, i, 0.5625});
  }
  double total = 0;
  std::vector<int64_t> match = MaxWeightMatching(n, n, edges, total);
  EXPECT_NEAR(total, 0.5625 * n, 1e-6);
  for (int64_t i = 0; i < n; ++i) EXPECT_TRUE(match[i] == i || match[i] == i - 1) << i;
}

// Evaluate with the matching's edges held and made again: every measure and
// every per-complex value the same, on random sets with hubs and ties.
TEST(Matching, EdgesMadeAgainGiveTheSameMeasures) {
  std::mt19937_64 rng(11);
  for (int round = 0; round < 40; ++round) {
    const int32_t proteins = 20 + static_cast<int32_t>(rng() % 60);
    auto random_set = [&](size_t count) {
      ComplexSet set;
      for (size_t k = 0; k < count; ++k) {
        std::vector<int32_t> ids;
        if (rng() % 3 == 0) ids.push_back(0);  // the hub
        for (size_t n = 1 + rng() % 5; n > 0; --n)
          ids.push_back(static_cast<int32_t>(rng() % proteins));
        std::sort(ids.begin(), ids.end());
        ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
        const std::string label = std::to_string(k);
        set.Add(label, ids);
      }
      return set;
    };
    const ComplexSet refs = random_set(5 + rng() % 40), preds = random_set(5 + rng() % 40);
    ReferenceIndex index(refs, static_cast<size_t>(proteins));
    Conventions c;
    c.mmr_overlap = round % 2 ? 0.0 : 0.2;
    const Measures held = Evaluate(index, preds, c, true);
    const Measures again = Evaluate(index, preds, c, true, round % 3);
    EXPECT_EQ(again.mmr, held.mmr) << round;
    EXPECT_EQ(again.composite, held.composite) << round;
    EXPECT_EQ(again.matched_prediction, held.matched_prediction) << round;
    const std::vector<NamedValue> a = MeasureValues(held, {}, {}), b = MeasureValues(again, {}, {});
    ASSERT_EQ(a.size(), b.size());
    for (size_t k = 0; k < a.size(); ++k) {
      EXPECT_EQ(a[k].value, b[k].value) << a[k].name;
      EXPECT_EQ(a[k].count, b[k].count) << a[k].name;
    }
  }
}

}  // namespace
}  // namespace cxeval::match

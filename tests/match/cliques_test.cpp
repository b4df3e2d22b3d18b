// The clique counts against enumeration of every subset on random small
// cases, and against plain inclusion-exclusion where the sets are too large
// to enumerate.
#include "match/cliques.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace cxeval::match {
namespace {

using Sets = std::vector<std::vector<int32_t>>;

// Every set gets the same label, so a case can tell its sets apart by position alone.
ComplexSet MakeSet(const Sets& sets) {
  ComplexSet s;
  for (const auto& v : sets) s.Add("c", v);
  return s;
}

uint32_t Mask(const std::vector<int32_t>& v) {
  uint32_t m = 0;
  // Protein p becomes bit p, so {0, 2, 3} gives 0b1101. Indexes must stay below 32, since a wider
  // shift is undefined; the enumerated cases use at most 15 proteins.
  for (int32_t p : v) m |= 1u << p;
  return m;
}

bool Inside(uint32_t s, const std::vector<uint32_t>& family) {
  // No bit of `s` outside `f` means `s` is a subset of `f`: 0b0101 is inside 0b0111 but not inside
  // 0b0110. An empty family holds nothing.
  for (uint32_t f : family)
    if ((s & ~f) == 0) return true;
  return false;
}

// The k-subsets of `m`, listed.
std::vector<uint32_t> Subsets(uint32_t m, int k) {
  std::vector<uint32_t> out;
  // Subtracting one and masking steps to the next smaller submask: 0b101, 0b100, 0b001, 0. The
  // loop must stop after looking at 0, because (0 - 1) & m is `m` again and the walk would never
  // end.
  for (uint32_t s = m;; s = (s - 1) & m) {
    if (std::popcount(s) == k) out.push_back(s);
    if (s == 0) break;
  }
  return out;
}

struct Expected {
  // `per_complex` counts a k-subset once for each complex that holds it, `distinct` once however
  // many do.
  std::vector<std::vector<uint64_t>> per_complex, distinct;  // [k - 2]: tp fp ex cov miss
  int64_t max_k = 0, without = 0;
};

// Classifies every k-subset by brute force. The cost doubles with each protein of a set, which is
// why the callers keep the protein count small.
Expected Enumerate(const Sets& refs, const Sets& preds, const Sets& excl, int64_t max_k) {
  uint32_t universe = 0;
  std::vector<uint32_t> r, e, c;
  // The universe is the union of the references; exclusions and predictions are cut to it, so
  // proteins of no reference take part in no subset.
  for (const auto& v : refs) r.push_back(Mask(v)), universe |= Mask(v);
  for (const auto& v : excl) e.push_back(Mask(v) & universe);
  Expected x;
  for (const auto& v : preds) {
    const uint32_t m = Mask(v) & universe;
    // A prediction left with one protein is neither counted here nor kept below: it touches a
    // reference but has no pair to count.
    if (m == 0) ++x.without;
    if (std::popcount(m) >= 2) c.push_back(m);
  }
  int largest = 0;
  for (uint32_t m : c) largest = std::max(largest, std::popcount(m));
  // Without a given limit the largest cut prediction sets it, whatever the size of the references.
  // With no prediction of two or more proteins it is 0 and there are no rows.
  x.max_k = max_k > 0 ? max_k : largest;
  for (int k = 2; k <= x.max_k; ++k) {
    std::vector<uint64_t> pc(5, 0), d(5, 0);
    // The sets merge repeats: predictions {0,1,2} and {0,1,3} add the pair {0,1} twice to `pc` but
    // once to `d`.
    std::set<uint32_t> predicted, referenced;
    for (uint32_t m : c) {
      for (uint32_t s : Subsets(m, k)) {
        predicted.insert(s);
        // References are asked before exclusions, so a subset inside both counts as a true
        // positive, and only one inside neither is a false positive.
        ++pc[Inside(s, r) ? 0 : Inside(s, e) ? 2 : 1];
      }
    }
    for (uint32_t m : r) {
      for (uint32_t s : Subsets(m, k)) {
        referenced.insert(s);
        ++pc[Inside(s, c) ? 3 : 4];
      }
    }
    for (uint32_t s : predicted) ++d[Inside(s, r) ? 0 : Inside(s, e) ? 2 : 1];
    for (uint32_t s : referenced) ++d[Inside(s, c) ? 3 : 4];
    x.per_complex.push_back(pc);
    x.distinct.push_back(d);
  }
  return x;
}

void ExpectRows(const CliqueConvention& got, const std::vector<std::vector<uint64_t>>& want,
                const std::string& where) {
  // The assertion leaves this function on a mismatch, which keeps `got.rows[i]` below within
  // range; the calling test goes on.
  ASSERT_EQ(got.rows.size(), want.size()) << where;
  for (size_t i = 0; i < want.size(); ++i) {
    const CliqueRow& row = got.rows[i];
    const auto& w = want[i];
    const std::string at = where + " k=" + std::to_string(row.k);
    EXPECT_EQ(row.tp.ToString(), std::to_string(w[0])) << at;
    EXPECT_EQ(row.fp.ToString(), std::to_string(w[1])) << at;
    EXPECT_EQ(row.excluded.ToString(), std::to_string(w[2])) << at;
    EXPECT_EQ(row.covered.ToString(), std::to_string(w[3])) << at;
    EXPECT_EQ(row.missed.ToString(), std::to_string(w[4])) << at;
    // Excluded subsets enter neither ratio, and an empty denominator gives 0 instead of NaN. The
    // counts are small enough to convert exactly, so the ratios can be compared with plain
    // equality.
    const double p = w[0] + w[1] ? static_cast<double>(w[0]) / static_cast<double>(w[0] + w[1]) : 0;
    const double r = w[3] + w[4] ? static_cast<double>(w[3]) / static_cast<double>(w[3] + w[4]) : 0;
    EXPECT_EQ(row.precision, p) << at;
    EXPECT_EQ(row.recall, r) << at;
  }
}

Sets RandomSets(std::mt19937& rng, int count, int proteins, int min_size, int max_size) {
  Sets out;
  for (int i = 0; i < count; ++i) {
    const int size = std::uniform_int_distribution<int>(min_size, max_size)(rng);
    std::vector<int32_t> all(proteins);
    for (int p = 0; p < proteins; ++p) all[p] = p;
    std::shuffle(all.begin(), all.end(), rng);
    // Cutting a shuffled list of all proteins gives members without repeats. They are sorted again
    // afterwards because set_intersection in the large test needs ordered input.
    all.resize(std::min(size, proteins));
    std::sort(all.begin(), all.end());
    out.push_back(all);
  }
  return out;
}

// Every k, both conventions, with and without exclusions, on families that
// overlap heavily (a few proteins, many sets) and on sparse ones.
TEST(Cliques, EqualToEnumeration) {
  // The fixed seed makes a failing round repeatable with the same standard library; the
  // distribution and shuffle algorithms may differ between libraries.
  std::mt19937 rng(20261218);
  for (int round = 0; round < 400; ++round) {
    const int proteins = 4 + round % 12;
    // As 12 is a multiple of 3, this moves in step with `proteins`: 4, 5 and 6 proteins get 0, 1
    // and 2. The largest reference size is therefore at least 2 and never falls below the minimum
    // of 1.
    const int dense = round % 3;
    const Sets refs = RandomSets(rng, 1 + round % 7, proteins - 2, 1, proteins - 2 - dense);
    // Predictions may hold proteins of no reference (the last two).
    const Sets preds = RandomSets(rng, round % 9, proteins, 1, proteins);
    const Sets excl =
        round % 2 ? RandomSets(rng, 1 + round % 4, proteins, 2, proteins - 1) : Sets{};
    // Every fifth round sets a limit of 2 to 8, the others leave it to the predictions. Round 60
    // asks for 6 with only 4 proteins, so rows past the largest set must be present and zero.
    const int64_t max_k = round % 5 == 0 ? 1 + round % 7 + 1 : 0;
    const ComplexSet r = MakeSet(refs), p = MakeSet(preds), e = MakeSet(excl);
    const ReferenceIndex index(r, static_cast<size_t>(proteins));
    CliqueOptions options;
    options.max_k = max_k;
    options.exclusions = excl.empty() ? nullptr : &e;
    const CliqueMeasures got = EvaluateCliques(index, p, options);
    const Expected want = Enumerate(refs, preds, excl, max_k);
    const std::string where = "round " + std::to_string(round);
    EXPECT_EQ(got.max_k, want.max_k) << where;
    EXPECT_EQ(got.predictions_without_reference, want.without) << where;
    ExpectRows(got.per_complex, want.per_complex, where + " per complex");
    ExpectRows(got.distinct, want.distinct, where + " distinct");
  }
}

// binom(n, k) exactly, for the checks below (n small enough for 128 bits
// along the way when k is small).
unsigned __int128 Binom(int64_t n, int64_t k) {
  if (k < 0 || k > n) return 0;
  unsigned __int128 b = 1;
  // After step i, `b` is binom(n - k + i, i), so multiplying first keeps each division exact:
  // binom(5, 2) goes 1, 4, 20 / 2 = 10.
  for (int64_t i = 1; i <= k; ++i) b = b * static_cast<unsigned __int128>(n - k + i) / i;
  return b;
}

std::string Decimal(unsigned __int128 v) {
  std::string s;
  // The digits come out last first and are reversed on return; testing at the end lets 0 give "0".
  do {
    s += static_cast<char>('0' + static_cast<int>(v % 10));
    v /= 10;
  } while (v > 0);
  return {s.rbegin(), s.rend()};
}

// Sets of up to 300 members (several words a row): the union against plain
// inclusion-exclusion over every subfamily.
TEST(Cliques, LargeSetsAgainstInclusionExclusion) {
  std::mt19937 rng(7);
  for (int round = 0; round < 20; ++round) {
    // 70 to 260 proteins, beyond the 32 bits of `Mask`, so these cases cannot go through
    // `Enumerate`.
    const int proteins = 70 + round * 10;
    const Sets refs = RandomSets(rng, 2 + round % 5, proteins, proteins / 4, proteins * 3 / 4);
    std::vector<int32_t> all(proteins);
    for (int i = 0; i < proteins; ++i) all[i] = i;
    const ComplexSet r = MakeSet(refs), p = MakeSet({all});
    const ReferenceIndex index(r, static_cast<size_t>(proteins));
    CliqueOptions options;
    options.max_k = 6;
    const CliqueMeasures got = EvaluateCliques(index, p, options);
    // The one prediction holds every protein: its true k-subsets are those
    // of the union of the references.
    for (int64_t k = 2; k <= 6; ++k) {
      __int128 sum = 0;
      // Each `sub` is a non-empty choice of references, at most 63 of them for the six references
      // a round can have.
      for (uint32_t sub = 1; sub < (1u << refs.size()); ++sub) {
        std::vector<int32_t> meet = all;
        for (size_t i = 0; i < refs.size(); ++i) {
          if (!(sub >> i & 1)) continue;
          std::vector<int32_t> next;
          std::set_intersection(meet.begin(), meet.end(), refs[i].begin(), refs[i].end(),
                                std::back_inserter(next));
          meet = next;
        }
        const __int128 b = static_cast<__int128>(Binom(static_cast<int64_t>(meet.size()), k));
        // Odd choices add and even ones subtract: sets of 4 and 3 members sharing 2 have 6 + 3 - 1
        // = 8 distinct pairs.
        sum += std::popcount(sub) % 2 ? b : -b;
      }
      const CliqueRow& row = got.per_complex.rows[static_cast<size_t>(k - 2)];
      EXPECT_EQ(row.tp.ToString(), Decimal(static_cast<unsigned __int128>(sum)));
      // With a single prediction no subset can repeat, so both conventions must agree.
      EXPECT_EQ(got.distinct.rows[static_cast<size_t>(k - 2)].tp.ToString(), row.tp.ToString());
    }
  }
}

// A 200-member prediction against references of 150 and 100 members that
// share 50: every count a sum of binomials far beyond 64 bits (the values
// from Python's math.comb).
TEST(Cliques, WideCounts) {
  std::vector<int32_t> big(200), low(150), high(100);
  for (int i = 0; i < 200; ++i) big[i] = i;
  for (int i = 0; i < 150; ++i) low[i] = i;
  for (int i = 0; i < 100; ++i) high[i] = 100 + i;
  const ComplexSet r = MakeSet({low, high}), p = MakeSet({big});
  const ReferenceIndex index(r, 200);
  const CliqueMeasures got = EvaluateCliques(index, p, CliqueOptions{});
  // No limit is given, so the prediction's size sets it. The assertion also guards the fixed row
  // indexes below, where the row of k is at k - 2.
  ASSERT_EQ(got.max_k, 200);
  const CliqueRow& at75 = got.per_complex.rows[75 - 2];
  EXPECT_EQ(at75.tp.ToString(), "92826069736708789699228334142325459061133024");
  EXPECT_EQ(at75.fp.ToString(), "168849997346311460634752821478904230688726381424041712032");
  // Covered counts add up over the references, yet equal tp here: the 50 shared proteins are too
  // few to hold a 75-subset, so none is counted twice.
  EXPECT_EQ(at75.covered.ToString(), "92826069736708789699228334142325459061133024");
  const CliqueRow& at100 = got.distinct.rows[100 - 2];
  // binom(150, 100) + 1, the one being the whole smaller reference.
  EXPECT_EQ(at100.tp.ToString(), "20128660909731932294240234380929315748141");
  EXPECT_EQ(at100.fp.ToString(), "90548514656103281145275516167752231580264355294484021093179");
  EXPECT_DOUBLE_EQ(at100.precision,
                   20128660909731932294240234380929315748141.0 /
                       90548514656103281165404177077484163874504589675413336841320.0);
  // No reference has 151 members, so nothing can be true from here on; at 200 the only subset is
  // the prediction itself.
  EXPECT_EQ(got.per_complex.rows[151 - 2].tp.ToString(), "0");
  EXPECT_EQ(got.per_complex.rows[151 - 2].precision, 0);
  EXPECT_EQ(got.per_complex.rows[200 - 2].fp.ToString(), "1");
}

TEST(Cliques, EmptyReferenceSetIsRefused) {
  const ComplexSet r, p = MakeSet({{0, 1}});
  // Building the index stands outside the expectation: an empty reference set must get through
  // here and be refused by the evaluation.
  const ReferenceIndex index(r, 2);
  EXPECT_THROW(EvaluateCliques(index, p, CliqueOptions{}), std::invalid_argument);
}

}  // namespace
}  // namespace cxeval::match

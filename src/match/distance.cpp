/*
 * Turns two partitions of the same proteins into distances and prints them as lines of a name and
 * a value. CompareClusterings maps each set to an array from protein id to cluster, pairs the two
 * arrays into the non-empty cells of a contingency table, and derives every distance from the cell
 * sizes and their sums per cluster. It does not test that its inputs are partitions; FindOverlap
 * answers that and has to be asked beforehand. The arrays are indexed by protein id without a
 * check, so ids must lie below `proteins`.
 */
#include "match/distance.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace cxeval::match {

namespace {

// Per protein id: its complex in `set`, -1 for none.
std::vector<int32_t> ClusterOf(const ComplexSet& set, size_t proteins) {
  std::vector<int32_t> of(proteins, -1);
  // A protein in two complexes would silently keep the later one, so the result only stands for a
  // partition.
  for (size_t k = 0; k < set.size(); ++k)
    for (int32_t p : set.Members(k)) of[static_cast<size_t>(p)] = static_cast<int32_t>(k);
  return of;
}

// Natural-log entropy of the shares c / n. Zero counts are skipped because log(0) would turn the
// sum into NaN, and n must be above 0. Counts {2, 2} with n = 4 give log 2 = 0.6931.
double Entropy(const std::vector<int64_t>& counts, double n) {
  double h = 0;
  for (int64_t c : counts)
    if (c > 0) {
      const double q = static_cast<double>(c) / n;
      h -= q * std::log(q);
    }
  return h;
}

// Converted to double before multiplying, so that a large n cannot overflow int64_t. A group of 4
// has 6 pairs, a group of 1 none.
double Pairs(int64_t n) { return static_cast<double>(n) * static_cast<double>(n - 1) / 2; }

}  // namespace

bool FindOverlap(const ComplexSet& set, size_t proteins, int32_t& protein, size_t& first,
                 size_t& second) {
  std::vector<int32_t> of(proteins, -1);
  for (size_t k = 0; k < set.size(); ++k)
    for (int32_t p : set.Members(k)) {
      int32_t& at = of[static_cast<size_t>(p)];
      // A filled slot names the complex that held the protein earlier, so `first` is never above
      // `second`. The outputs stay untouched when no protein repeats.
      if (at >= 0) {
        protein = p;
        first = static_cast<size_t>(at);
        second = k;
        return true;
      }
      at = static_cast<int32_t>(k);
    }
  return false;
}

Distances CompareClusterings(const ComplexSet& a, const ComplexSet& b, size_t proteins) {
  const std::vector<int32_t> in_a = ClusterOf(a, proteins), in_b = ClusterOf(b, proteins);
  Distances d;
  // The contingency table of the shared proteins, as (cluster of A, of B)
  // pairs sorted so that equal cells are adjacent.
  std::vector<std::pair<int32_t, int32_t>> cells;
  for (size_t p = 0; p < proteins; ++p) {
    const bool x = in_a[p] >= 0, y = in_b[p] >= 0;
    if (x && y) {
      cells.emplace_back(in_a[p], in_b[p]);
    } else {
      // The bools add 0 or 1; a protein in neither clustering adds to neither count.
      d.only_a += x;
      d.only_b += y;
    }
  }
  std::sort(cells.begin(), cells.end());
  d.proteins = static_cast<int64_t>(cells.size());
  std::vector<int64_t> size_a(a.size(), 0), size_b(b.size(), 0), cell;
  std::vector<int64_t> best_a(a.size(), 0), best_b(b.size(), 0);
  // Each pass takes one run of equal pairs as a cell. With A = {0,1,2},{3} and B = {0,1},{2,3} the
  // cells are 2, 1, 1, size_a is 3, 1, size_b is 2, 2, and both best arrays are 2, 1.
  for (size_t i = 0; i < cells.size();) {
    size_t j = i;
    while (j < cells.size() && cells[j] == cells[i]) ++j;
    const int64_t n = static_cast<int64_t>(j - i);
    const size_t x = static_cast<size_t>(cells[i].first), y = static_cast<size_t>(cells[i].second);
    cell.push_back(n);
    size_a[x] += n;
    size_b[y] += n;
    best_a[x] = std::max(best_a[x], n);
    best_b[y] = std::max(best_b[y], n);
    i = j;
  }
  // Clusters without a shared protein kept size 0 and are not counted.
  for (int64_t s : size_a) d.clusters_a += s > 0;
  for (int64_t s : size_b) d.clusters_b += s > 0;
  const int64_t n = d.proteins;
  const double fn = static_cast<double>(n);
  // Without shared proteins the entropies would divide by zero; the distances keep their initial
  // 0.
  if (n > 0) {
    const double ha = Entropy(size_a, fn), hb = Entropy(size_b, fn), hab = Entropy(cell, fn);
    // Rounding can leave -0 or -1e-16 where the clusterings nest.
    d.vi_a = std::max(0.0, hab - ha);
    d.vi_b = std::max(0.0, hab - hb);
    d.vi = d.vi_a + d.vi_b;
  }
  // In the example above both sides are 4 - (2 + 1) = 1, so sj is 2.
  d.sj_a = n, d.sj_b = n;
  for (int64_t m : best_a) d.sj_a -= m;
  for (int64_t m : best_b) d.sj_b -= m;
  d.sj = d.sj_a + d.sj_b;

  double together = 0, pairs_a = 0, pairs_b = 0;
  int64_t squares_a = 0, squares_b = 0, squares = 0;
  for (int64_t c : cell) {
    together += Pairs(c);
    squares += c * c;
  }
  for (int64_t s : size_a) {
    pairs_a += Pairs(s);
    squares_a += s * s;
  }
  for (int64_t s : size_b) {
    pairs_b += Pairs(s);
    squares_b += s * s;
  }
  // Twice the number of pairs the clusterings disagree on: 10 + 8 - 2 * 6 = 6 in the example.
  d.mirkin = squares_a + squares_b - 2 * squares;
  const double all = Pairs(n);
  // Pairs together in both plus pairs apart in both, over all pairs: (6 + 2 - 3 - 2) / 6 = 0.5 in
  // the example.
  d.rand = all > 0 ? (all + 2 * together - pairs_a - pairs_b) / all : NAN;
  const double union_pairs = pairs_a + pairs_b - together;
  d.jaccard = union_pairs > 0 ? together / union_pairs : NAN;
  const double expected = all > 0 ? pairs_a * pairs_b / all : NAN;
  const double range = (pairs_a + pairs_b) / 2 - expected;
  // A range of 0, as when both clusterings are one single cluster, gives NaN. With fewer than two
  // proteins `expected` is already NaN and carries through.
  d.adjusted_rand = range != 0 ? (together - expected) / range : NAN;
  return d;
}

std::string FormatDistances(const Distances& d) {
  std::string out;
  char buf[96];
  auto value = [&](const char* name, double v) {
    // NaN is written as NA, since printf's own spelling of it varies between platforms.
    if (std::isnan(v)) {
      std::snprintf(buf, sizeof buf, "%s\tNA\n", name);
    } else {
      std::snprintf(buf, sizeof buf, "%s\t%.4f\n", name, v);
    }
    out += buf;
  };
  auto count = [&](const char* name, int64_t v) {
    std::snprintf(buf, sizeof buf, "%s\t%lld\n", name, static_cast<long long>(v));
    out += buf;
  };
  value("vi", d.vi);
  value("vi_a", d.vi_a);
  value("vi_b", d.vi_b);
  count("split_join", d.sj);
  count("split_join_a", d.sj_a);
  count("split_join_b", d.sj_b);
  count("mirkin", d.mirkin);
  value("rand", d.rand);
  value("adjusted_rand", d.adjusted_rand);
  value("jaccard", d.jaccard);
  count("proteins", d.proteins);
  count("clusters_a", d.clusters_a);
  count("clusters_b", d.clusters_b);
  count("only_a", d.only_a);
  count("only_b", d.only_b);
  return out;
}

}  // namespace cxeval::match

#include "match/matching.h"

#include <algorithm>
#include <limits>
#include <numeric>
#include <queue>
#include <utility>

namespace cxeval::match {

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

// One connected component, vertices numbered locally: the source 0, left
// vertices 1..n1, right vertices n1+1..n1+n2, the sink n1+n2+1. Edge costs
// are the negated weights; the residual graph has s->free left, left->right
// over unmatched edges, right->left over matched edges (cost +w) and free
// right->t. Each round finds the cheapest s-t path with Dijkstra on costs
// reduced by the potentials and augments along it while it gains weight;
// the cost of successive paths never falls, so the first path that gains
// nothing ends the search with a matching of maximum weight.
class Component {
 public:
  Component(int64_t n1, int64_t n2, std::vector<int64_t> adj_start, std::vector<int64_t> adj_right,
            std::vector<double> adj_weight)
      : n1_(n1),
        n2_(n2),
        start_(std::move(adj_start)),
        right_(std::move(adj_right)),
        weight_(std::move(adj_weight)),
        match_left_(n1, -1),
        match_weight_(n1, 0),
        match_right_(n2, -1),
        pi_(n1 + n2 + 2, 0),
        dist_(n1 + n2 + 2, kInf),
        pred_(n1 + n2 + 2, -1),
        done_(n1 + n2 + 2, 0) {
    // Feasible start: every left vertex 0, a right vertex the cheapest edge
    // into it, the sink the cheapest right vertex.
    for (int64_t r = 0; r < n2; ++r) pi_[Right(r)] = kInf;
    for (int64_t l = 0; l < n1; ++l)
      for (int64_t e = start_[l]; e < start_[l + 1]; ++e)
        pi_[Right(right_[e])] = std::min(pi_[Right(right_[e])], -weight_[e]);
    pi_[Sink()] = 0;
    for (int64_t r = 0; r < n2; ++r) pi_[Sink()] = std::min(pi_[Sink()], pi_[Right(r)]);
    free_.resize(n1);
    std::iota(free_.begin(), free_.end(), int64_t{0});
  }

  void Solve() {
    while (!free_.empty() && Round()) {
    }
  }
  int64_t MatchOf(int64_t l) const { return match_left_[l]; }
  double WeightOf(int64_t l) const { return match_weight_[l]; }

 private:
  int64_t Right(int64_t r) const { return 1 + n1_ + r; }
  int64_t Sink() const { return 1 + n1_ + n2_; }

  void Relax(int64_t v, double d, int64_t from) {
    if (d < dist_[v]) {
      if (dist_[v] == kInf) touched_.push_back(v);
      dist_[v] = d;
      pred_[v] = from;
      heap_.push({d, v});
    }
  }
  // Reduced cost of an edge of cost c from u to v, rounding noise cut off.
  double Reduced(double c, int64_t u, int64_t v) const {
    return std::max(0.0, c + pi_[u] - pi_[v]);
  }

  // One augmentation; false when no path gains weight.
  bool Round() {
    const int64_t t = Sink();
    popped_.clear();
    Relax(0, 0, -1);
    while (!heap_.empty()) {
      auto [d, v] = heap_.top();
      heap_.pop();
      if (done_[v] || d > dist_[v]) continue;
      done_[v] = 1;
      popped_.push_back(v);
      if (v == t) break;
      if (v == 0) {
        for (int64_t l : free_) Relax(1 + l, d + Reduced(0, 0, 1 + l), 0);
      } else if (v <= n1_) {
        int64_t l = v - 1;
        for (int64_t e = start_[l]; e < start_[l + 1]; ++e)
          if (right_[e] != match_left_[l])
            Relax(Right(right_[e]), d + Reduced(-weight_[e], v, Right(right_[e])), v);
      } else {
        int64_t r = v - 1 - n1_;
        int64_t l = match_right_[r];
        if (l < 0) {
          Relax(t, d + Reduced(0, v, t), v);
        } else {
          Relax(1 + l, d + Reduced(match_weight_[l], v, 1 + l), v);
        }
      }
    }
    heap_ = {};
    const bool reached = done_[t];
    const double dt = dist_[t];
    bool gain = reached && dt + pi_[t] - pi_[0] < -1e-12;
    if (gain) {
      Augment();
      // Potentials move by min(dist, dist(t)); adding dist(t) to every
      // vertex changes no reduced cost, so only the vertices settled before
      // the sink move, by dist - dist(t).
      for (int64_t v : popped_) pi_[v] += dist_[v] - dt;
    }
    for (int64_t v : touched_) {
      dist_[v] = kInf;
      pred_[v] = -1;
      done_[v] = 0;
    }
    touched_.clear();
    return gain;
  }

  void Augment() {
    int64_t r = pred_[Sink()] - 1 - n1_;
    for (;;) {
      int64_t lv = pred_[Right(r)];
      int64_t l = lv - 1;
      int64_t from = pred_[lv];
      double w = 0;
      for (int64_t e = start_[l]; e < start_[l + 1]; ++e)
        if (right_[e] == r) w = weight_[e];
      match_left_[l] = r;
      match_weight_[l] = w;
      match_right_[r] = l;
      if (from == 0) {
        free_.erase(std::find(free_.begin(), free_.end(), l));
        return;
      }
      r = from - 1 - n1_;
    }
  }

  int64_t n1_, n2_;
  std::vector<int64_t> start_, right_;
  std::vector<double> weight_;
  std::vector<int64_t> match_left_;
  std::vector<double> match_weight_;
  std::vector<int64_t> match_right_;
  std::vector<double> pi_, dist_;
  std::vector<int64_t> pred_;
  std::vector<char> done_;
  std::vector<int64_t> free_, touched_, popped_;
  std::priority_queue<std::pair<double, int64_t>, std::vector<std::pair<double, int64_t>>,
                      std::greater<>>
      heap_;
};

int64_t Root(std::vector<int64_t>& parent, int64_t v) {
  while (parent[v] != v) {
    parent[v] = parent[parent[v]];
    v = parent[v];
  }
  return v;
}

}  // namespace

std::vector<int64_t> MaxWeightMatching(int64_t left_count, int64_t right_count,
                                       const std::vector<WeightedEdge>& edges, double& total) {
  std::vector<int64_t> match(left_count, -1);
  std::vector<double> match_weight(left_count, 0);
  // Components by union-find over left vertices 0..n1-1 and right n1.. .
  std::vector<int64_t> parent(left_count + right_count);
  std::iota(parent.begin(), parent.end(), int64_t{0});
  for (const WeightedEdge& e : edges) {
    int64_t a = Root(parent, e.left), b = Root(parent, left_count + e.right);
    if (a != b) parent[a] = b;
  }
  // Edges grouped by component (counting sort on the root).
  std::vector<int64_t> first(left_count + right_count + 1, 0);
  std::vector<int64_t> root_of(edges.size());
  for (size_t k = 0; k < edges.size(); ++k) {
    root_of[k] = Root(parent, edges[k].left);
    ++first[root_of[k] + 1];
  }
  std::partial_sum(first.begin(), first.end(), first.begin());
  std::vector<int64_t> order(edges.size());
  {
    std::vector<int64_t> next(first.begin(), first.end() - 1);
    for (size_t k = 0; k < edges.size(); ++k) order[next[root_of[k]]++] = static_cast<int64_t>(k);
  }
  std::vector<int64_t>().swap(root_of);
  std::vector<int64_t>().swap(parent);

  std::vector<int64_t> local_left(left_count, -1), local_right(right_count, -1);
  std::vector<int64_t> lefts, rights;
  for (int64_t root = 0; root < left_count + right_count; ++root) {
    const int64_t b = first[root], e = first[root + 1];
    if (b == e) continue;
    if (e - b == 1) {
      const WeightedEdge& only = edges[order[b]];
      match[only.left] = only.right;
      match_weight[only.left] = only.weight;
      continue;
    }
    lefts.clear();
    rights.clear();
    for (int64_t k = b; k < e; ++k) {
      const WeightedEdge& x = edges[order[k]];
      if (local_left[x.left] < 0) {
        local_left[x.left] = static_cast<int64_t>(lefts.size());
        lefts.push_back(x.left);
      }
      if (local_right[x.right] < 0) {
        local_right[x.right] = static_cast<int64_t>(rights.size());
        rights.push_back(x.right);
      }
    }
    const int64_t n1 = static_cast<int64_t>(lefts.size());
    std::vector<int64_t> adj_start(n1 + 1, 0), adj_right(e - b);
    std::vector<double> adj_weight(e - b);
    for (int64_t k = b; k < e; ++k) ++adj_start[local_left[edges[order[k]].left] + 1];
    std::partial_sum(adj_start.begin(), adj_start.end(), adj_start.begin());
    std::vector<int64_t> fill(adj_start.begin(), adj_start.end() - 1);
    for (int64_t k = b; k < e; ++k) {
      const WeightedEdge& x = edges[order[k]];
      int64_t at = fill[local_left[x.left]]++;
      adj_right[at] = local_right[x.right];
      adj_weight[at] = x.weight;
    }
    Component c(n1, static_cast<int64_t>(rights.size()), std::move(adj_start), std::move(adj_right),
                std::move(adj_weight));
    c.Solve();
    for (int64_t l = 0; l < n1; ++l) {
      if (c.MatchOf(l) >= 0) {
        match[lefts[l]] = rights[c.MatchOf(l)];
        match_weight[lefts[l]] = c.WeightOf(l);
      }
    }
    for (int64_t x : lefts) local_left[x] = -1;
    for (int64_t x : rights) local_right[x] = -1;
  }
  // The total in left order, so that it does not depend on the components.
  total = 0;
  for (int64_t l = 0; l < left_count; ++l) total += match_weight[l];
  return match;
}

}  // namespace cxeval::match

#include "match/matching.h"

#include <algorithm>
#include <functional>
#include <limits>
#include <numeric>
#include <span>
#include <utility>

namespace cxeval::match {

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

// One connected component, solved as an assignment: every left vertex l
// gets a private dummy right vertex (weight 0, "l stays unmatched"), so that
// each left vertex is assigned, to a real partner or to its dummy, at the
// least total cost (the negated weight). Left vertices are added one at a
// time; each addition is the cheapest alternating path from it to a free
// right vertex, found by Dijkstra on costs reduced by potentials, with every
// free right vertex joined to a sink so that the path costs compare. The
// search ends when it settles the sink, and the dummy of the new vertex is
// always free, so a search stays near its start: the work follows the local
// structure, not the size of the component.
//
// Vertex ids: left 0..n1-1, real right n1..n1+n2-1, dummies n1+n2+l, the
// sink 2n1+n2.
// The edges of a component's left vertices, as local right ids and weights.
class Adjacency {
 public:
  virtual ~Adjacency() = default;
  // The edges of left vertex v; valid until the next call.
  virtual std::span<const std::pair<int64_t, double>> Edges(int64_t v) = 0;
};

class StoredAdjacency : public Adjacency {
 public:
  StoredAdjacency(std::vector<int64_t> start, std::vector<std::pair<int64_t, double>> edges)
      : start_(std::move(start)), edges_(std::move(edges)) {}
  std::span<const std::pair<int64_t, double>> Edges(int64_t v) override {
    return {edges_.data() + start_[v], static_cast<size_t>(start_[v + 1] - start_[v])};
  }

 private:
  std::vector<int64_t> start_;
  std::vector<std::pair<int64_t, double>> edges_;
};

class Component {
 public:
  // `right_cost`: per right vertex, the least cost (negated weight) of its
  // edges.
  Component(int64_t n1, int64_t n2, Adjacency& adjacency, const std::vector<double>& right_cost)
      : n1_(n1),
        n2_(n2),
        adjacency_(adjacency),
        partner_(n1, -1),
        partner_weight_(n1, 0),
        owner_(n2 + n1, -1),
        pi_(2 * n1 + n2 + 1, 0),
        dist_(2 * n1 + n2 + 1, kInf),
        pred_(2 * n1 + n2 + 1, -1),
        pred_weight_(2 * n1 + n2 + 1, 0),
        done_(2 * n1 + n2 + 1, 0) {
    // Feasible start: a real right vertex at its cheapest edge, the sink at
    // the cheapest right vertex, all else 0.
    for (int64_t r = 0; r < n2; ++r) {
      pi_[n1 + r] = std::min(0.0, right_cost[r]);
      pi_[Sink()] = std::min(pi_[Sink()], pi_[n1 + r]);
    }
  }

  void Solve() {
    for (int64_t u = 0; u < n1_; ++u) Add(u);
  }
  // The real right partner of `l`, or -1.
  int64_t MatchOf(int64_t l) const { return partner_[l] < n1_ + n2_ ? partner_[l] - n1_ : -1; }
  double WeightOf(int64_t l) const { return partner_weight_[l]; }

 private:
  int64_t Sink() const { return 2 * n1_ + n2_; }

  // The heap orders by distance, then by key: the sink's key is -1, so at
  // equal distance the search ends before it walks a plateau of ties.
  void Relax(int64_t v, double d, int64_t from, double w) {
    if (d < dist_[v]) {
      if (dist_[v] == kInf) touched_.push_back(v);
      dist_[v] = d;
      pred_[v] = from;
      pred_weight_[v] = w;
      heap_.push_back({d, v == Sink() ? -1 : v});
      std::push_heap(heap_.begin(), heap_.end(), std::greater<>());
    }
  }
  // A right vertex; a free one offers the sink at once, so that a path
  // found is not waited for behind vertices of the same distance.
  void RelaxRight(int64_t r, double d, int64_t from, double w) {
    if (d < dist_[r]) {
      Relax(r, d, from, w);
      if (owner_[r - n1_] < 0) Relax(Sink(), d + Reduced(0, r, Sink()), r, 0);
    }
  }
  // Reduced cost of an edge of cost c from u to v, rounding noise cut off.
  double Reduced(double c, int64_t u, int64_t v) const {
    return std::max(0.0, c + pi_[u] - pi_[v]);
  }

  void Add(int64_t u) {
    Relax(u, 0, -1, 0);
    int64_t target = -1;
    while (!heap_.empty()) {
      std::pop_heap(heap_.begin(), heap_.end(), std::greater<>());
      auto [d, key] = heap_.back();
      heap_.pop_back();
      const int64_t v = key < 0 ? Sink() : key;
      if (done_[v] || d > dist_[v]) continue;
      done_[v] = 1;
      popped_.push_back(v);
      if (v == Sink()) {
        target = pred_[v];
        break;
      }
      if (v >= n1_) {
        int64_t l = owner_[v - n1_];
        // A free one has offered the sink when it was reached.
        if (l >= 0) Relax(l, d + Reduced(partner_weight_[l], v, l), v, 0);
      } else {
        for (const auto& [right, weight] : adjacency_.Edges(v)) {
          int64_t r = n1_ + right;
          if (r != partner_[v]) RelaxRight(r, d + Reduced(-weight, v, r), v, weight);
        }
        int64_t dummy = n1_ + n2_ + v;
        if (dummy != partner_[v]) RelaxRight(dummy, d + Reduced(0, v, dummy), v, 0);
      }
    }
    heap_.clear();
    // The dummy of u is always free, so the sink is always reached.
    const double dt = dist_[Sink()];
    for (int64_t v = target;;) {
      int64_t l = pred_[v];
      int64_t previous = partner_[l];
      partner_[l] = v;
      partner_weight_[l] = pred_weight_[v];
      owner_[v - n1_] = l;
      if (l == u) break;
      v = previous;
    }
    // Potentials move by min(dist, dist(sink)); adding dist(sink) to every
    // vertex changes no reduced cost, so only the vertices settled before
    // the sink move, by dist - dist(sink).
    for (int64_t v : popped_) pi_[v] += dist_[v] - dt;
    popped_.clear();
    for (int64_t v : touched_) {
      dist_[v] = kInf;
      pred_[v] = -1;
      done_[v] = 0;
    }
    touched_.clear();
  }

  int64_t n1_, n2_;
  Adjacency& adjacency_;
  std::vector<int64_t> partner_;  // right vertex id (real or dummy), -1 before it is added
  std::vector<double> partner_weight_;
  std::vector<int64_t> owner_;  // per right vertex (real, then dummies): its left partner
  std::vector<double> pi_, dist_;
  std::vector<int64_t> pred_;
  std::vector<double> pred_weight_;
  std::vector<char> done_;
  std::vector<int64_t> touched_, popped_;
  std::vector<std::pair<double, int64_t>> heap_;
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
    std::vector<int64_t> adj_start(n1 + 1, 0);
    std::vector<std::pair<int64_t, double>> adj(e - b);
    std::vector<double> right_cost(rights.size(), 0);
    for (int64_t k = b; k < e; ++k) ++adj_start[local_left[edges[order[k]].left] + 1];
    std::partial_sum(adj_start.begin(), adj_start.end(), adj_start.begin());
    std::vector<int64_t> fill(adj_start.begin(), adj_start.end() - 1);
    for (int64_t k = b; k < e; ++k) {
      const WeightedEdge& x = edges[order[k]];
      adj[fill[local_left[x.left]]++] = {local_right[x.right], x.weight};
      double& cost = right_cost[local_right[x.right]];
      cost = std::min(cost, -x.weight);
    }
    StoredAdjacency adjacency(std::move(adj_start), std::move(adj));
    Component c(n1, static_cast<int64_t>(rights.size()), adjacency, right_cost);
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

namespace {

// A component's edges made again from the caller's rows, left by left.
class RowAdjacency : public Adjacency {
 public:
  RowAdjacency(const EdgeRow& row, const int64_t* lefts, const std::vector<int64_t>& local,
               int64_t left_count)
      : row_(row), lefts_(lefts), local_(local), left_count_(left_count) {}
  std::span<const std::pair<int64_t, double>> Edges(int64_t v) override {
    row_(lefts_[v], edges_);
    for (auto& [right, weight] : edges_) right = local_[left_count_ + right];
    return edges_;
  }

 private:
  const EdgeRow& row_;
  const int64_t* lefts_;
  const std::vector<int64_t>& local_;
  int64_t left_count_;
  std::vector<std::pair<int64_t, double>> edges_;
};

}  // namespace

std::vector<int64_t> MaxWeightMatching(int64_t left_count, int64_t right_count,
                                       const EdgeStream& stream, const EdgeRow& row,
                                       double& total) {
  std::vector<int64_t> match(left_count, -1);
  std::vector<double> match_weight(left_count, 0);
  const int64_t n = left_count + right_count;
  std::vector<int64_t> root(n);
  std::iota(root.begin(), root.end(), int64_t{0});
  stream([&](int64_t l, int64_t r, double) {
    int64_t a = Root(root, l), b = Root(root, left_count + r);
    if (a != b) root[a] = b;
  });
  for (int64_t v = 0; v < n; ++v) root[v] = Root(root, v);
  // Per component: its edges, its vertices numbered as the stream first
  // names them (as the held edges number them), the edge of a component of
  // one; per right vertex its least cost.
  std::vector<int64_t> edge_count(n, 0), lefts_in(n, 0), rights_in(n, 0), local(n, -1);
  std::vector<WeightedEdge> only(n);
  std::vector<double> cost(right_count, 0);
  stream([&](int64_t l, int64_t r, double w) {
    const int64_t c = root[l];
    if (edge_count[c]++ == 0) only[c] = {l, r, w};
    if (local[l] < 0) local[l] = lefts_in[c]++;
    if (local[left_count + r] < 0) local[left_count + r] = rights_in[c]++;
    cost[r] = std::min(cost[r], -w);
  });
  std::vector<int64_t> left_begin(n + 1, 0), right_begin(n + 1, 0);
  for (int64_t c = 0; c < n; ++c) {
    left_begin[c + 1] = left_begin[c] + lefts_in[c];
    right_begin[c + 1] = right_begin[c] + rights_in[c];
  }
  std::vector<int64_t> lefts(left_begin[n]), rights(right_begin[n]);
  for (int64_t v = 0; v < n; ++v) {
    if (local[v] < 0) continue;
    if (v < left_count) {
      lefts[left_begin[root[v]] + local[v]] = v;
    } else {
      rights[right_begin[root[v]] + local[v]] = v - left_count;
    }
  }
  std::vector<double> right_cost;
  for (int64_t c = 0; c < n; ++c) {
    if (edge_count[c] == 0) continue;
    if (edge_count[c] == 1) {
      match[only[c].left] = only[c].right;
      match_weight[only[c].left] = only[c].weight;
      continue;
    }
    const int64_t n1 = lefts_in[c], n2 = rights_in[c];
    right_cost.resize(n2);
    for (int64_t k = 0; k < n2; ++k) right_cost[k] = cost[rights[right_begin[c] + k]];
    RowAdjacency adjacency(row, lefts.data() + left_begin[c], local, left_count);
    Component comp(n1, n2, adjacency, right_cost);
    comp.Solve();
    for (int64_t l = 0; l < n1; ++l) {
      if (comp.MatchOf(l) >= 0) {
        match[lefts[left_begin[c] + l]] = rights[right_begin[c] + comp.MatchOf(l)];
        match_weight[lefts[left_begin[c] + l]] = comp.WeightOf(l);
      }
    }
  }
  total = 0;
  for (int64_t l = 0; l < left_count; ++l) total += match_weight[l];
  return match;
}

}  // namespace cxeval::match

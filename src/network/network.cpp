/*
 * Reads a weighted protein network from text and measures complexes against it. ReadNetwork turns
 * the lines into an edge list, and BuildNetwork makes this into adjacency arrays in which each
 * edge is stored from both ends. ComplexScorer rates one complex at a time by its inside and
 * boundary weights, reusing its buffers between calls, while Clustering rates a whole set of
 * disjoint complexes. Both rely on the halving that the double storage calls for, and on edges
 * free of loops and repeats.
 */
#include "network/network.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "common/outputs.h"
#include "common/reader.h"
#include "common/writer.h"

namespace cxeval::network {

namespace {

// A weight as a finite number >= 0 ("1", "0.75", "2e-3"); the whole field.
bool ParseWeight(std::string_view s, double& w) {
  if (s.empty()) return false;
  const char* b = s.data();
  const char* e = b + s.size();
  // from_chars takes a minus sign but no plus, so a leading plus is skipped here. "+-1" then reads
  // as -1 and fails the range test below.
  if (*b == '+') ++b;
  auto [end, ec] = std::from_chars(b, e, w);
  if (ec != std::errc() || end != e) {
    // What from_chars leaves out (values beyond the range of a double) is
    // no usable weight either.
    return false;
  }
  // from_chars also reads "inf" and "nan", which the finite test turns away.
  return std::isfinite(w) && w >= 0;
}

}  // namespace

// Rebuilds the arrays of `net` from `edges`, which it sorts and shrinks in place. Node ids must be
// below net.names.Size(), and no edge may join a node to itself, since it would count twice in
// that node's strength. Ordering the two ends first makes "A B" and "B A" the same pair.
void BuildNetwork(std::vector<Edge>& edges, Network& net, int64_t* repeated) {
  for (Edge& e : edges)
    if (e.a > e.b) std::swap(e.a, e.b);
  std::sort(edges.begin(), edges.end(), [](const Edge& x, const Edge& y) {
    return x.a != y.a ? x.a < y.a : x.b != y.b ? x.b < y.b : x.w > y.w;
  });
  // The first of equal pairs has the largest weight.
  size_t kept = 0;
  for (size_t k = 0; k < edges.size(); ++k) {
    if (kept > 0 && edges[kept - 1].a == edges[k].a && edges[kept - 1].b == edges[k].b) continue;
    edges[kept++] = edges[k];
  }
  // The count is added to what the caller already has; a null pointer skips it.
  if (repeated) *repeated += static_cast<int64_t>(edges.size() - kept);
  edges.resize(kept);

  const size_t n = net.names.Size();
  // Each node's degree is counted one place to the right, so the running sum turns the counts into
  // starts. Edges 0-1 and 0-2 on three nodes give 0 2 1 1, then 0 2 3 4: node 0 owns entries 0 and
  // 1.
  net.offset.assign(n + 1, 0);
  for (const Edge& e : edges) {
    ++net.offset[static_cast<size_t>(e.a) + 1];
    ++net.offset[static_cast<size_t>(e.b) + 1];
  }
  for (size_t v = 0; v < n; ++v) net.offset[v + 1] += net.offset[v];
  net.neighbour.assign(2 * kept, 0);
  net.weight.assign(2 * kept, 0);
  net.strength.assign(n, 0);
  net.total = 0;
  // A separate write position for each node leaves net.offset intact while the lists fill.
  std::vector<int64_t> at(net.offset.begin(), net.offset.end() - 1);
  // Edges sorted by (a, b): each node's list comes out sorted.
  for (int pass = 0; pass < 2; ++pass)
    for (const Edge& e : edges) {
      // The first pass gives each node its smaller neighbours and the second its larger ones, both
      // in rising order. Swapping the passes would break the sorting of the lists.
      const int32_t from = pass == 0 ? e.b : e.a, to = pass == 0 ? e.a : e.b;
      const int64_t k = at[static_cast<size_t>(from)]++;
      net.neighbour[static_cast<size_t>(k)] = to;
      net.weight[static_cast<size_t>(k)] = e.w;
    }
  for (const Edge& e : edges) {
    net.strength[static_cast<size_t>(e.a)] += e.w;
    net.strength[static_cast<size_t>(e.b)] += e.w;
    // The total takes each edge once, so the strengths add up to twice the total.
    net.total += e.w;
  }
  net.edges = static_cast<int64_t>(kept);
}

bool ReadNetwork(const char* path, Network& net, ReadCounts& counts) {
  ByteReader in;
  if (!in.OpenOrReport(path, /*crlf=*/true, /*once=*/true)) return false;
  static constexpr ByteClass kLineEnd("\n");
  std::vector<Edge> edges;
  std::string line, name;
  std::string_view field[4];
  int64_t number = 0;
  LineMessages messages(in);
  for (;;) {
    line.clear();
    const int stop = in.Append(line, kLineEnd, false);
    // A last line without a newline is still handled; only an empty rest at the end of the input
    // stops the loop.
    if (stop < 0 && line.empty()) break;
    if (stop >= 0) in.Advance();
    ++number;
    size_t fields = 0;
    for (size_t at = 0; at < line.size();) {
      while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
      if (at == line.size()) break;
      size_t end = at;
      while (end < line.size() && line[end] != ' ' && line[end] != '\t') ++end;
      // Further fields are counted but not stored, as the array holds four. The views point into
      // `line` and last until it is cleared for the next one.
      if (fields < 4) field[fields] = std::string_view(line).substr(at, end - at);
      ++fields;
      at = end;
    }
    // The field count is tested first, since on a blank line field[0] would still be that of an
    // earlier line. Blank and comment lines advance `number` but not counts.lines.
    if (fields == 0 || field[0][0] == '#') continue;
    ++counts.lines;
    if (fields < 2 || fields > 3) {
      messages.Add("Error: expected \"A B [weight]\" in file " + std::string(path) + " line " +
                   std::to_string(number) + "\n");
      ++counts.malformed;
      continue;
    }
    double w = 1;
    if (fields == 3 && !ParseWeight(field[2], w)) {
      messages.Add("Error: invalid weight " + std::string(field[2]) + " in file " + path +
                   " line " + std::to_string(number) + "\n");
      ++counts.malformed;
      continue;
    }
    // Names are entered only after the weight has parsed, so a malformed line adds no node. A
    // self-loop or zero-weight line does add its names, which can leave nodes without an edge.
    int32_t id[2];
    for (int k = 0; k < 2; ++k) {
      name.assign(field[k]);
      ProteinNameFold(name);
      id[k] = net.names.FindOrInsert(name, static_cast<int32_t>(net.names.Size()));
    }
    if (id[0] == id[1]) {
      ++counts.self_loops;
      continue;
    }
    if (w == 0) {
      ++counts.zero;
      continue;
    }
    edges.push_back(Edge{id[0], id[1], w});
  }
  messages.Release();
  // Tested after the loop, so a malformed line does not keep later ones from being checked. No
  // network is built once the run has failed.
  if (RunFailed()) return false;
  BuildNetwork(edges, net, &counts.repeated);
  counts.edges = net.edges;
  return true;
}

// One-sided rank-sum test that x tends to be larger than y, by the normal approximation with tie
// and continuity corrections. Both samples must be non-empty; `all` is scratch space the caller
// can reuse. For x = {3, 4} and y = {1, 2} the rank sum is 7, w is 4 against a mean of 2, sigma is
// about 1.29 and p about 0.12.
double RankSumGreater(const std::vector<double>& x, const std::vector<double>& y,
                      std::vector<std::pair<double, int>>& all) {
  const size_t nx = x.size(), ny = y.size();
  all.clear();
  for (double v : x) all.emplace_back(v, 0);
  for (double v : y) all.emplace_back(v, 1);
  std::sort(all.begin(), all.end(),
            [](const std::pair<double, int>& a, const std::pair<double, int>& b) {
              return a.first < b.first;
            });
  // Midranks of tied runs; the sum of t^3 - t over the runs.
  double rank_sum_x = 0, ties = 0;
  for (size_t i = 0; i < all.size();) {
    size_t j = i;
    while (j < all.size() && all[j].first == all[i].first) ++j;
    // Ranks count from 1, so a run with i = 1 and j = 3 holds ranks 2 and 3, and each of its
    // values gets 2.5.
    const double mid = (static_cast<double>(i + 1) + static_cast<double>(j)) / 2;
    for (size_t k = i; k < j; ++k)
      if (all[k].second == 0) rank_sum_x += mid;
    const double t = static_cast<double>(j - i);
    // A value without ties adds 0, a run of three adds 24.
    ties += t * t * t - t;
    i = j;
  }
  const double fx = static_cast<double>(nx), fy = static_cast<double>(ny);
  const double w = rank_sum_x - fx * (fx + 1) / 2;
  double z = w - fx * fy / 2;
  const double sigma =
      std::sqrt((fx * fy / 12) * ((fx + fy + 1) - ties / ((fx + fy) * (fx + fy - 1))));
  z = (z - 0.5) / sigma;
  // All values tied: sigma 0 and z -inf, p 1, as R has it.
  return 0.5 * std::erfc(z / std::sqrt(2.0));
}

// The marks are sized once, so the network must not gain nodes while the scorer is in use.
ComplexScorer::ComplexScorer(const Network& net) : net_(net), mark_(net.Nodes(), 0) {}

void ComplexScorer::Score(const int32_t* nodes, size_t m, double penalty, ComplexMeasures& out) {
  // Raising the stamp unmarks the nodes of the last call without touching the array. When it wraps
  // to 0 the marks are really cleared, or old ones could equal a new stamp.
  if (++stamp_ == 0) {
    std::fill(mark_.begin(), mark_.end(), 0);
    stamp_ = 1;
  }
  members_.clear();
  for (size_t k = 0; k < m; ++k) {
    const int32_t v = nodes[k];
    // Negative ids and repeats are passed over, so `found` can be less than `m`.
    if (v < 0 || mark_[static_cast<size_t>(v)] == stamp_) continue;
    mark_[static_cast<size_t>(v)] = stamp_;
    members_.push_back(v);
  }
  out = ComplexMeasures();
  const size_t n = members_.size();
  out.found = static_cast<int64_t>(n);
  in_.assign(n, 0);
  out_.assign(n, 0);
  double in_twice = 0;
  int64_t ends = 0;
  for (size_t k = 0; k < n; ++k) {
    const size_t v = static_cast<size_t>(members_[k]);
    for (int64_t e = net_.offset[v]; e < net_.offset[v + 1]; ++e) {
      const double w = net_.weight[static_cast<size_t>(e)];
      if (mark_[static_cast<size_t>(net_.neighbour[static_cast<size_t>(e)])] == stamp_) {
        // An inside edge is met from both of its members, hence the halving of in_twice and `ends`
        // below. A boundary edge is met once, from its inside end.
        in_[k] += w;
        ++ends;
      } else {
        out_[k] += w;
      }
    }
    in_twice += in_[k];
    out.w_bound += out_[k];
  }
  out.w_in = in_twice / 2;
  out.edges = ends / 2;
  const double fn = static_cast<double>(n);
  out.density = n >= 2 ? 2 * out.w_in / (fn * (fn - 1)) : NAN;
  // The penalty is charged per member: inside weight 2, boundary weight 1 and penalty 0.5 on two
  // members give 2 / (2 + 1 + 1) = 0.5.
  const double denominator = out.w_in + out.w_bound + penalty * fn;
  out.cohesiveness = n >= 1 && denominator > 0 ? out.w_in / denominator : NAN;
  out.p = n >= 2 ? RankSumGreater(in_, out_, ranks_) : NAN;
}

// Returns false, with `out` untouched, when a node lies in two complexes. A node repeated within
// one complex counts once, and negative ids are ignored.
bool Clustering(const Network& net, const std::vector<std::vector<int32_t>>& complexes,
                ClusteringMeasures& out) {
  const size_t n = net.Nodes();
  std::vector<int32_t> cluster(n, -1);
  std::vector<int64_t> size;
  for (const std::vector<int32_t>& c : complexes) {
    const int32_t id = static_cast<int32_t>(size.size());
    int64_t members = 0;
    for (int32_t v : c) {
      if (v < 0) continue;
      int32_t& at = cluster[static_cast<size_t>(v)];
      if (at == id) continue;
      if (at >= 0) return false;
      at = id;
      ++members;
    }
    // A complex without usable members takes no cluster number; the next one gets the same id,
    // which no node holds yet.
    if (members > 0) size.push_back(members);
  }
  for (size_t v = 0; v < n; ++v)
    if (cluster[v] < 0) {
      // Each node outside the complexes becomes a cluster of its own, so every node has one from
      // here on.
      cluster[v] = static_cast<int32_t>(size.size());
      size.push_back(1);
    }

  // Efficiency and mass fraction per node, over its weights with a loop of
  // its largest weight added (as the clustering tools add them), averaged
  // over the nodes. Node v in cluster S, c its weights scaled to sum 1 and
  // ctr = sum c_i^2: efficiency 1 - (sum over i outside S of c_i + sum over
  // S of (ctr - c_i)) / (|S u N[v]| ctr).
  std::vector<double> internal(size.size(), 0), degree(size.size(), 0);
  double efficiency = 0, mass = 0;
  for (size_t v = 0; v < n; ++v) {
    const int32_t s = cluster[v];
    double loop = 0, squares = 0, inside = 0;
    int64_t outside_neighbours = 0;
    for (int64_t e = net.offset[v]; e < net.offset[v + 1]; ++e) {
      const double w = net.weight[static_cast<size_t>(e)];
      loop = std::max(loop, w);
      squares += w * w;
      if (cluster[static_cast<size_t>(net.neighbour[static_cast<size_t>(e)])] == s) {
        inside += w;
      } else {
        ++outside_neighbours;
      }
    }
    const double total = net.strength[v] + loop;
    // Both ends of an inside edge add to it, so internal holds twice the inside weight, matching
    // the 2 * net.total it is divided by.
    internal[static_cast<size_t>(s)] += inside;
    degree[static_cast<size_t>(s)] += net.strength[v];
    if (total <= 0) continue;  // no node of the network is without an edge
    const double ctr = (squares + loop * loop) / (total * total);
    const double m = (inside + loop) / total;
    const double members = static_cast<double>(size[static_cast<size_t>(s)]);
    const double reach = members + static_cast<double>(outside_neighbours);
    // With m the share of weight inside S, loop included, the two sums above are 1 - m and members
    // * ctr - m. Two nodes joined by weight 1 in one cluster have ctr 0.5, m 1 and reach 2, which
    // gives efficiency 1.
    efficiency += 1 - (1 - 2 * m + members * ctr) / (reach * ctr);
    mass += m;
  }
  const double fn = static_cast<double>(n);
  out.efficiency = n ? efficiency / fn : NAN;
  out.mass_fraction = n ? mass / fn : NAN;
  double area = 0, modularity = 0;
  for (size_t c = 0; c < size.size(); ++c) {
    const double k = static_cast<double>(size[c]);
    // Counts ordered pairs within clusters: sizes 3 and 1 on four nodes give 6 of 12, an area
    // fraction of 0.5.
    area += k * (k - 1);
    const double d = degree[c] / (2 * net.total);
    modularity += internal[c] / (2 * net.total) - d * d;
  }
  out.area_fraction = n >= 2 ? area / (fn * (fn - 1)) : NAN;
  // Without any edge the divisions by net.total above are 0 / 0, and their result is replaced
  // here.
  out.modularity = net.total > 0 ? modularity : NAN;
  return true;
}

}  // namespace cxeval::network

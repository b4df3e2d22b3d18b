// The network a prediction was made from, and how each complex and the whole
// prediction sit in it: the weight inside and on the boundary, density,
// cohesiveness, a rank-sum test of in- against out-weights, and the
// clustering-level efficiency, mass fraction, area fraction and modularity.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/name_index.h"

namespace cxeval::network {

// An undirected weighted graph over folded protein names, as adjacency
// lists. Repeated edges keep their largest weight; self-loops are not kept.
struct Network {
  NameIndex names;                 // folded name -> node
  std::vector<int64_t> offset{0};  // node v: neighbours [offset[v], offset[v + 1])
  std::vector<int32_t> neighbour;  // sorted within each node
  std::vector<double> weight;      // beside neighbour
  std::vector<double> strength;    // per node: the sum of its weights
  double total = 0;                // the sum of the weights of the edges
  int64_t edges = 0;

  size_t Nodes() const { return offset.size() - 1; }
};

// What reading a network file kept and left out.
struct ReadCounts {
  int64_t lines = 0;     // lines with an edge or an error
  int64_t edges = 0;     // distinct edges kept
  int64_t repeated = 0;  // lines repeating an edge (its largest weight kept)
  int64_t self_loops = 0;
  int64_t zero = 0;       // edges of weight 0, left out
  int64_t malformed = 0;  // lines reported and left out
};

// Reads "A B [weight]" lines (blanks or tabs between the fields; weight 1
// when absent); gzip and a byte-order mark are read as everywhere. A line
// whose weight is not a finite number >= 0, or that does not hold two or
// three fields, is reported ("Error: ... in file F line N") and left out.
// False when the file cannot be read (reported, run failed).
bool ReadNetwork(const char* path, Network& net, ReadCounts& counts);

// Builds the graph from edges given by node numbers over `names` (already
// filled); used by ReadNetwork and by tests.
struct Edge {
  int32_t a, b;
  double w;
};
void BuildNetwork(std::vector<Edge>& edges, Network& net, int64_t* repeated = nullptr);

// How one complex sits in the network. `found`: its distinct members that
// are nodes. A value that cannot be had (too few members found) is NaN.
struct ComplexMeasures {
  int64_t found = 0;
  int64_t edges = 0;        // edges between two members
  double w_in = 0;          // their weight
  double w_bound = 0;       // the weight of edges from a member to a non-member
  double density = 0;       // 2 w_in / (n (n - 1)), n = found >= 2
  double cohesiveness = 0;  // w_in / (w_in + w_bound + penalty n), n >= 1
  double p = 0;  // one-sided rank-sum test: members' in-weights above their out-weights, n >= 2
};

// P(in-weights > out-weights) by the Wilcoxon rank-sum (Mann-Whitney) test,
// the normal approximation with tie and continuity corrections: R's
// wilcox.test(x, y, alternative = "greater", exact = FALSE). `scratch` is
// reused between calls.
double RankSumGreater(const std::vector<double>& x, const std::vector<double>& y,
                      std::vector<std::pair<double, int>>& scratch);

// Scratch of one thread over a network.
class ComplexScorer {
 public:
  explicit ComplexScorer(const Network& net);
  // `nodes`: the complex's members as nodes, -1 for a member not in the
  // network; repeats are counted once.
  void Score(const int32_t* nodes, size_t m, double penalty, ComplexMeasures& out);

 private:
  const Network& net_;
  std::vector<uint32_t> mark_;
  uint32_t stamp_ = 0;
  std::vector<int32_t> members_;
  std::vector<double> in_, out_;
  std::vector<std::pair<double, int>> ranks_;
};

// The four numbers clm info prints for a clustering of the whole network.
struct ClusteringMeasures {
  double efficiency = 0;
  double mass_fraction = 0;
  double area_fraction = 0;
  double modularity = 0;
};

// `complexes`: each complex's members as nodes (-1: not in the network;
// repeats within a complex count once). Nodes in no complex are clusters of
// their own. False when a node is in two complexes: no partition.
bool Clustering(const Network& net, const std::vector<std::vector<int32_t>>& complexes,
                ClusteringMeasures& out);

}  // namespace cxeval::network

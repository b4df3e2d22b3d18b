// Exact maximum-weight matching of a sparse bipartite graph.
#pragma once

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace cxeval::match {

struct WeightedEdge {
  int64_t left;
  int64_t right;
  double weight;  // > 0
};

// A one-to-one matching of the largest total weight (not necessarily of the
// most edges). Solved per connected component by successive shortest paths
// with potentials, so memory stays linear in the edges whatever the shape
// of the graph. Returns, for every left vertex, its right partner or -1;
// `total` gets the weight of the matching.
std::vector<int64_t> MaxWeightMatching(int64_t left_count, int64_t right_count,
                                       const std::vector<WeightedEdge>& edges, double& total);

// The same for a graph too large to hold, whose edges the caller can make
// again: `stream(emit)` calls emit(left, right, weight) for every edge, in
// the same order each time, and `row(left, out)` sets `out` to the (right,
// weight) edges of one left vertex in the order the stream gives them. The
// matching is the one the held edges in that order give; memory stays
// linear in the vertices, time grows by the rows made again.
using EdgeEmit = std::function<void(int64_t left, int64_t right, double weight)>;
using EdgeStream = std::function<void(const EdgeEmit& emit)>;
using EdgeRow = std::function<void(int64_t left, std::vector<std::pair<int64_t, double>>& out)>;
std::vector<int64_t> MaxWeightMatching(int64_t left_count, int64_t right_count,
                                       const EdgeStream& stream, const EdgeRow& row, double& total);

}  // namespace cxeval::match

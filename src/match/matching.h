// Exact maximum-weight matching of a sparse bipartite graph.
#pragma once

#include <cstdint>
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

}  // namespace cxeval::match

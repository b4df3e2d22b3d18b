// How far two clusterings of the same proteins are apart: variation of
// information, split/join distance, the Mirkin metric and the Rand indices,
// defined as clm dist (Debian's mcl package) defines them, over the proteins
// both clusterings hold. Both must be partitions: no protein in two
// complexes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "match/match.h"

namespace cxeval::match {

struct Distances {
  int64_t proteins = 0;                    // shared: the clusterings are compared on these
  int64_t only_a = 0, only_b = 0;          // proteins of one clustering only, left out
  int64_t clusters_a = 0, clusters_b = 0;  // with a shared protein
  // Variation of information (natural log): H(A|B) + H(B|A); vi_a = H(B|A)
  // is the distance from A to the meet of A and B, vi_b = H(A|B) from B.
  double vi = 0, vi_a = 0, vi_b = 0;
  // Split/join: sj_a = N - sum over A's clusters of their largest overlap
  // with one of B's (the proteins to move to make A a subclustering of B).
  int64_t sj = 0, sj_a = 0, sj_b = 0;
  int64_t mirkin = 0;  // sum |A_i|^2 + sum |B_j|^2 - 2 sum |A_i ∩ B_j|^2
  double rand = 0, adjusted_rand = 0, jaccard = 0;  // NaN when 0/0
};

// The first protein found in two complexes of `set` (over `proteins` ids):
// its id and the two complexes; false when `set` is a partition.
bool FindOverlap(const ComplexSet& set, size_t proteins, int32_t& protein, size_t& first,
                 size_t& second);

// `a` and `b` partitions over ids below `proteins`.
Distances CompareClusterings(const ComplexSet& a, const ComplexSet& b, size_t proteins);

// "name<TAB>value" lines, values with four decimals, counts whole.
std::string FormatDistances(const Distances& d);

}  // namespace cxeval::match

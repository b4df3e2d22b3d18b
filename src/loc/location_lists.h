// Location-to-protein lists, per-protein pair counts, and the inversion to
// protein-to-location lists that the scoring pass walks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "common/lists.h"
#include "common/name_index.h"

namespace cxeval {

// One counted list per location index: the protein indexes that have it,
// ascending, each once. A list may be shorter than its region in the flat
// buffer after repeats are removed.
using LocationProteinLists = CountedListTable;
// Per protein index: the number of usable (protein, location) lines/fields,
// repeats included. A protein is localized when its entry is above 0.
using ProteinLocationCounts = std::vector<int64_t>;

// Reads `loc_file` twice (count, rewind, fill) into `lists` (one region of
// count + 1 ints per location in one flat buffer) and `counts`, then prints
// the longest and the shortest list length on `lengths` (null: not printed). Returns false, after
// the read error, when the file cannot be opened; nothing is built then.
bool BuildLocationLists(const NameIndex& locations, LocationProteinLists& lists,
                        const char* loc_file, const NameIndex& proteins,
                        ProteinLocationCounts& counts, FILE* lengths = stdout);

// For each protein, the distinct locations whose lists hold it (CSR layout).
struct ProteinLocations {
  std::vector<int64_t> start;      // protein p: locations[start[p] .. start[p + 1])
  std::vector<int32_t> locations;  // ascending within a protein
};
ProteinLocations InvertLocationLists(const LocationProteinLists& lists, size_t protein_count);

// The largest number of distinct proteins of a sorted member array that one
// location list holds, which is the largest IntersectionCount of the members
// with any list. Costs time in the members' locations, not in all locations.
// With `location`, also the lowest location index that holds that many (-1
// when no member has a location).
class OverlapCounter {
 public:
  explicit OverlapCounter(size_t location_count) : hits_(location_count, 0) {}
  int64_t Best(const ProteinLocations& by_protein, const int32_t* sorted, size_t k,
               int32_t* location = nullptr);

 private:
  std::vector<int64_t> hits_;
  std::vector<int32_t> touched_;
};

}  // namespace cxeval

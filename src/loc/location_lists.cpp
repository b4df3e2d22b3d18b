#include "loc/location_lists.h"

#include <cstdio>
#include <limits>
#include <new>
#include <string>

#include "common/reader.h"
#include "common/writer.h"
#include "loc/location_file.h"

namespace cxeval {

namespace {

// One pass over the file: `on_pair(p, l)` for every usable pair. Absent
// locations are reported here, whether or not the line's protein is known.
template <class OnPair>
void ReadLocationPairs(ByteReader& in, const NameIndex& locations, const NameIndex& proteins,
                       OnPair&& on_pair) {
  std::string name;
  std::string field;
  int32_t protein = -1;
  while (ReadLocationLine(
      in, &name, field,
      [&](std::string& n) {
        protein = -1;
        if (!n.empty()) {
          ProteinNameFold(n);
          protein = proteins.Find(n);
        }
      },
      [&](const std::string& f) {
        int32_t location = locations.Find(f);
        if (location < 0) {
          PrintWithName("Error: cannot find location ", f, " in the map\n");
        } else if (protein >= 0) {
          on_pair(protein, location);
        }
      })) {
  }
}

}  // namespace

bool BuildLocationLists(const NameIndex& locations, LocationProteinLists& lists,
                        const char* loc_file, const NameIndex& proteins,
                        ProteinLocationCounts& counts, FILE* lengths) {
  ByteReader in;
  if (!in.OpenOrReport(loc_file)) {
    return false;
  }
  const size_t n_locations = locations.Size();
  counts.assign(proteins.Size(), 0);
  // Pairs per location in the counting pass; fill positions afterwards.
  std::vector<int64_t> fill(n_locations, 0);
  int64_t pairs = 0;
  ReadLocationPairs(in, locations, proteins, [&](int32_t p, int32_t l) {
    ++fill[l];
    ++counts[p];
    ++pairs;
  });

  in.Rewind();
  lists.lists.assign(n_locations, nullptr);
  lists.flat.clear();
  lists.flat.resize(static_cast<size_t>(pairs) + n_locations);
  size_t offset = 0;
  for (size_t l = 0; l < n_locations; ++l) {
    // A list's length lives in an int; a longer one could not be allocated
    // anyway, so it is reported as memory that cannot be had.
    if (fill[l] > std::numeric_limits<int32_t>::max()) throw std::bad_alloc();
    lists.lists[l] = lists.flat.data() + offset;
    lists.lists[l][0] = static_cast<int32_t>(fill[l]);
    offset += static_cast<size_t>(fill[l]) + 1;
    fill[l] = 1;
  }
  if (offset != lists.flat.size()) std::printf("Error: inconsistent buffer size\n");

  // The file may have changed since the counting pass: entries beyond a list's
  // region are counted (so the mismatch is reported) but never stored.
  ReadLocationPairs(in, locations, proteins, [&](int32_t p, int32_t l) {
    int32_t* list = lists.lists[l];
    if (fill[l] <= list[0]) list[fill[l]] = p;
    ++fill[l];
  });
  in.Close();

  int64_t longest = 0;
  int64_t shortest = n_locations ? std::numeric_limits<int64_t>::max() : 0;
  for (size_t l = 0; l < n_locations; ++l) {
    int32_t* list = lists.lists[l];
    int64_t filled = fill[l] - 1;
    if (filled != list[0]) std::printf("Error: inconsistent list length\n");
    // Only stored entries are sorted; a short second pass leaves no stale slots.
    size_t n = static_cast<size_t>(filled < list[0] ? filled : list[0]);
    int32_t* e = list + 1;
    SortInts(e, n);
    size_t kept = 0;
    for (size_t i = 0; i < n; ++i)
      if (kept == 0 || e[i] != e[kept - 1]) e[kept++] = e[i];
    list[0] = static_cast<int32_t>(kept);
    if (list[0] > longest) longest = list[0];
    if (list[0] < shortest) shortest = list[0];
  }
  if (lengths) {
    std::fprintf(lengths, "Maximal list length: %lld\n", static_cast<long long>(longest));
    std::fprintf(lengths, "Minimal list length: %lld\n", static_cast<long long>(shortest));
  }
  return true;
}

ProteinLocations InvertLocationLists(const LocationProteinLists& lists, size_t protein_count) {
  ProteinLocations inv;
  inv.start.assign(protein_count + 1, 0);
  for (size_t l = 0; l < lists.size(); ++l) {
    const int32_t* e = lists.Entries(l);
    for (int32_t i = 0; i < lists.Count(l); ++i) ++inv.start[static_cast<size_t>(e[i]) + 1];
  }
  for (size_t p = 0; p < protein_count; ++p) inv.start[p + 1] += inv.start[p];
  inv.locations.resize(static_cast<size_t>(inv.start[protein_count]));
  std::vector<int64_t> pos(inv.start.begin(), inv.start.end() - 1);
  // Locations in ascending order, so each protein's run comes out ascending.
  for (size_t l = 0; l < lists.size(); ++l) {
    const int32_t* e = lists.Entries(l);
    for (int32_t i = 0; i < lists.Count(l); ++i)
      inv.locations[static_cast<size_t>(pos[static_cast<size_t>(e[i])]++)] =
          static_cast<int32_t>(l);
  }
  return inv;
}

int64_t OverlapCounter::Best(const ProteinLocations& by_protein, const int32_t* sorted, size_t k,
                             int32_t* location) {
  int64_t best = 0;
  for (size_t i = 0; i < k; ++i) {
    if (i > 0 && sorted[i] == sorted[i - 1]) continue;  // a list holds a protein once
    size_t p = static_cast<size_t>(sorted[i]);
    for (int64_t j = by_protein.start[p]; j < by_protein.start[p + 1]; ++j) {
      int32_t l = by_protein.locations[static_cast<size_t>(j)];
      if (hits_[l]++ == 0) touched_.push_back(l);
      if (hits_[l] > best) best = hits_[l];
    }
  }
  if (location) {
    *location = -1;
    for (int32_t l : touched_)
      if (hits_[l] == best && (*location < 0 || l < *location)) *location = l;
  }
  for (int32_t l : touched_) hits_[l] = 0;
  touched_.clear();
  return best;
}

}  // namespace cxeval

/*
 * Inverts lists of proteins per term into lists of terms per protein with a counting sort, passing
 * over the same entries twice. The first pass sizes each list and the second writes into it, so
 * both must skip the same out-of-range entries.
 */
#include "igo/invert.h"

#include <cstdio>
#include <vector>

namespace cxeval {

void InvertTermLists(const TermProteinLists& terms, ProteinTermLists& out) {
  const size_t proteins = out.lists.size();
  std::vector<int64_t> fill(proteins, 0);
  int64_t entry_total = 0;
  for (size_t t = 0; t < terms.size(); ++t) {
    const int32_t n = terms.Count(t);
    const int32_t* e = terms.Entries(t);
    for (int32_t i = 0; i < n; ++i) {
      if (e[i] >= 0 && static_cast<size_t>(e[i]) < proteins) ++fill[static_cast<size_t>(e[i])];
    }
    entry_total += n;
  }

  size_t position = 0;
  for (size_t p = 0; p < proteins; ++p) position += static_cast<size_t>(fill[p]) + 1;
  if (position != static_cast<size_t>(entry_total) + proteins) {
    std::printf("Error: inconsistent buffer size\n");
  }
  // Never lay out past the buffer, whatever the caller sized it for.
  if (position > out.flat.size()) out.flat.resize(position);
  // Pointers are taken only after the resize, which may move the buffer. Counts 2, 0, 1 put the
  // lists at offsets 0, 3 and 4, six ints in all.
  position = 0;
  for (size_t p = 0; p < proteins; ++p) {
    out.lists[p] = out.flat.data() + position;
    out.lists[p][0] = static_cast<int32_t>(fill[p]);
    position += static_cast<size_t>(fill[p]) + 1;
    // From here on fill[p] is the next slot to write; slot 0 holds the length.
    fill[p] = 1;
  }

  // Terms are visited in ascending order, so every list comes out ascending.
  for (size_t t = 0; t < terms.size(); ++t) {
    const int32_t n = terms.Count(t);
    const int32_t* e = terms.Entries(t);
    for (int32_t i = 0; i < n; ++i) {
      if (e[i] < 0 || static_cast<size_t>(e[i]) >= proteins) continue;
      const size_t p = static_cast<size_t>(e[i]);
      out.lists[p][fill[p]++] = static_cast<int32_t>(t);
    }
  }
  for (size_t p = 0; p < proteins; ++p) {
    if (fill[p] != int64_t{1} + out.lists[p][0]) std::printf("Error: inconsistent list length\n");
  }
}

}  // namespace cxeval

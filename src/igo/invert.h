// Protein-to-term lists, the inverse of the term lists.
#pragma once

#include <cstdint>

#include "common/lists.h"
#include "igo/term_lists.h"

namespace cxeval {

// List p: the indexes of the terms that annotate protein p, ascending; a term
// that names p k times stands k times in a row.
using ProteinTermLists = CountedListTable;

// Counts, lays out, then fills. `out` comes with `proteins` pointers and a flat
// buffer of `proteins` + annotation count ints. Entries outside 0..proteins-1
// are left out and show up as "Error: inconsistent buffer size"; a list that
// received a number of terms other than counted prints "Error: inconsistent
// list length".
void InvertTermLists(const TermProteinLists& terms, ProteinTermLists& out);

}  // namespace cxeval

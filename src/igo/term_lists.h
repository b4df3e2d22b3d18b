// The term file: one GO term per line, "TERM,PROTEIN,PROTEIN,...". Read twice:
// a scan that numbers the proteins and counts terms and annotations, so every
// table is allocated once at its final size, then the pass that fills them.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "common/lists.h"
#include "common/name_index.h"

namespace cxeval {

// Element t is the name of term t (line t), exactly as read.
using TermNames = std::vector<std::string>;
// List t: the indexes of the proteins annotated with term t, ascending,
// repeats kept.
using TermProteinLists = CountedListTable;

// First pass: empties `proteins` and numbers every folded protein name by first
// appearance; sets the number of lines and of non-empty protein fields. Prints
// "#GO terms: %d, #proteins annotated: %d". False, with nothing changed, when
// the file cannot be opened (the error is printed).
// `counts` takes that line (null: not printed).
bool ScanTermFile(NameIndex& proteins, const char* path, int64_t& terms, int64_t& annotations,
                  FILE* counts = stdout);

// Second pass. `lists` must come sized by the scan: `terms` pointers and
// `terms` + `annotations` flat ints. Fills `names` and `lists`; if the file
// changed since the scan, it never writes past those sizes: lines past the
// scanned count are not read, a list is cut to the annotations left, and
// fewer lines than scanned shrink `lists` to the lines read, so `names` and
// `lists` always have the same size. False when the file cannot be opened.
// With kAsRead the lists keep the file's order: enough for InvertTermLists,
// whose lists come out ascending either way, and no sort.
enum class TermListOrder { kAscending, kAsRead };
bool ReadTermLists(const char* path, TermNames& names, const NameIndex& proteins,
                   int64_t annotations, TermProteinLists& lists,
                   TermListOrder order = TermListOrder::kAscending);

}  // namespace cxeval

#pragma once

#include <cstdint>
#include <cstdio>

#include "common/name_index.h"

namespace cxeval {

// Reads the protein identifier list (one name per line, CR removed, folded)
// into `ids`, valued by the 0-based line of first appearance. Repeated names
// are reported; "#ids: %d" closes a successful read, on `out`. Returns the
// line count, 0 if the file cannot be opened.
int64_t ReadIdentifierList(const char* path, NameIndex& ids, FILE* out = stdout);

}  // namespace cxeval

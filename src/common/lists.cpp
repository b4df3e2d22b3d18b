/*
 * Sorts exactly v[0..n), so a counted list's count must stay outside.
 */
#include "common/lists.h"

#include <algorithm>

namespace cxeval {

void SortInts(int32_t* v, size_t n) { std::sort(v, v + n); }

}  // namespace cxeval

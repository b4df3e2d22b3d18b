// Counted index lists: element 0 holds the count n, elements 1..n the entries
// in ascending order. A table keeps one such list per key, back to back in one
// flat buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace cxeval {

// qsort-style comparator; compares, never subtracts.
inline int IntAscending(const void* a, const void* b) {
  int32_t x = *static_cast<const int32_t*>(a);
  int32_t y = *static_cast<const int32_t*>(b);
  return x < y ? -1 : (x > y ? 1 : 0);
}

// Common elements of two ascending arrays, repeats matched one to one.
inline int64_t IntersectionCount(const int32_t* a, int64_t na, const int32_t* b, int64_t nb) {
  if (na <= 0 || nb <= 0) return 0;
  int64_t i = 0, j = 0, count = 0;
  while (i < na && j < nb) {
    if (a[i] < b[j]) {
      ++i;
    } else if (a[i] > b[j]) {
      ++j;
    } else {
      ++i;
      ++j;
      ++count;
    }
  }
  return count;
}

// Sorts ints ascending (same order as qsort with IntAscending).
void SortInts(int32_t* v, size_t n);

struct CountedListTable {
  std::vector<int32_t*> lists;  // one pointer per key into `flat`
  std::vector<int32_t> flat;

  size_t size() const { return lists.size(); }
  int32_t Count(size_t key) const { return lists[key][0]; }
  const int32_t* Entries(size_t key) const { return lists[key] + 1; }
  int32_t* Entries(size_t key) { return lists[key] + 1; }
};

}  // namespace cxeval

// Faulting in fresh memory in bulk: on virtual machines a page fault can
// cost several microseconds, and arrays that are about to be written whole
// pay it once per page otherwise.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace cxeval {

// Asks the kernel to map the whole pages of [p, p + bytes) for writing in
// one call; memory small enough to live in a few pages is left alone. Only
// a hint: nothing changes where the kernel cannot.
void PrefaultPages(void* p, size_t bytes);

// v.reserve(n), the pages of the first `touch` elements after v's own
// (all of them by default) faulted in when the buffer is new.
template <class T>
void ReserveFaulted(std::vector<T>& v, size_t n, size_t touch = SIZE_MAX) {
  if (n <= v.capacity()) return;
  v.reserve(n);
  PrefaultPages(v.data() + v.size(), std::min(touch, n - v.size()) * sizeof(T));
}

// v.resize(n, value), the pages of a larger buffer faulted in first.
template <class T>
void ResizeFaulted(std::vector<T>& v, size_t n, const T& value = T()) {
  ReserveFaulted(v, n);
  v.resize(n, value);
}

}  // namespace cxeval

// Faulting in fresh memory in bulk: on virtual machines a page fault can
// cost several microseconds, and arrays that are about to be written whole
// pay it once per page otherwise.
#pragma once

#include <cstddef>
#include <vector>

namespace cxeval {

// Asks the kernel to map the whole pages of [p, p + bytes) for writing in
// one call; memory small enough to live in a few pages is left alone. Only
// a hint: nothing changes where the kernel cannot.
void PrefaultPages(void* p, size_t bytes);

// v.resize(n, value), the pages of a larger buffer faulted in first.
template <class T>
void ResizeFaulted(std::vector<T>& v, size_t n, const T& value = T()) {
  if (n > v.capacity()) {
    v.reserve(n);
    PrefaultPages(v.data() + v.size(), (n - v.size()) * sizeof(T));
  }
  v.resize(n, value);
}

}  // namespace cxeval

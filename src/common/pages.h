// Faulting in fresh memory in bulk: on virtual machines a page fault can
// cost several microseconds, and arrays that are about to be written whole
// pay it once per page otherwise.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <vector>

namespace cxeval {

// The size of a page of memory.
size_t PageBytes();

// Asks the kernel to map the whole pages of [p, p + bytes) for writing in
// one call; less than `worth` bytes, by default a few pages, are left alone.
// Only a hint: nothing changes where the kernel cannot.
void PrefaultPages(void* p, size_t bytes, size_t worth = size_t{256} << 10);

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

// Zeroed memory: a large block is mapped, with huge pages asked for when
// `huge` (for memory read in scattered places), and faulted in at once; a
// small one comes from calloc. Throws std::bad_alloc.
void* ZeroedMemory(size_t bytes, size_t& mapped_bytes, bool huge = true);
void FreeZeroedMemory(void* p, size_t mapped_bytes);

struct ZeroedFree {
  size_t mapped_bytes = 0;
  void operator()(void* p) const { FreeZeroedMemory(p, mapped_bytes); }
};
template <class T>
using ZeroedArray = std::unique_ptr<T[], ZeroedFree>;
// `n` zeroed elements of a trivial type; large arrays in huge pages when
// `huge`.
template <class T>
ZeroedArray<T> MakeZeroedArray(size_t n, bool huge = true) {
  if (n > SIZE_MAX / sizeof(T)) throw std::bad_alloc();
  size_t mapped = 0;
  T* p = static_cast<T*>(ZeroedMemory(n * sizeof(T), mapped, huge));
  return ZeroedArray<T>(p, ZeroedFree{mapped});
}

}  // namespace cxeval

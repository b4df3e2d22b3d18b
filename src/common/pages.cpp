#include "common/pages.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <new>

namespace cxeval {

size_t PageBytes() {
  static const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  return page;
}

void PrefaultPages(void* p, size_t bytes, size_t worth) {
#ifdef MADV_POPULATE_WRITE
  if (bytes < worth || bytes == 0) return;
  const uintptr_t page = PageBytes();
  uintptr_t begin = (reinterpret_cast<uintptr_t>(p) + page - 1) & ~(page - 1);
  uintptr_t end = (reinterpret_cast<uintptr_t>(p) + bytes) & ~(page - 1);
  if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE);
#else
  (void)p;
  (void)bytes;
  (void)worth;
#endif
}

// Populating up front fills the page tables in bulk rather than by one fault
// per page in the middle of the work; huge pages mean far fewer TLB misses
// on randomly placed cells and slots.
void* ZeroedMemory(size_t bytes, size_t& mapped_bytes, bool huge) {
  mapped_bytes = 0;
  if (bytes >= (size_t{1} << 20)) {
    void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p != MAP_FAILED) {
#ifdef MADV_HUGEPAGE
      if (huge) madvise(p, bytes, MADV_HUGEPAGE);
#endif
      PrefaultPages(p, bytes);  // older kernels: faulted in as used
      mapped_bytes = bytes;
      return p;
    }
  }
  void* p = std::calloc(bytes ? bytes : 1, 1);
  if (!p) throw std::bad_alloc();
  return p;
}

void FreeZeroedMemory(void* p, size_t mapped_bytes) {
  if (mapped_bytes) {
    munmap(p, mapped_bytes);
  } else {
    std::free(p);
  }
}

}  // namespace cxeval

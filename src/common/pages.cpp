#include "common/pages.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

namespace cxeval {

void PrefaultPages(void* p, size_t bytes) {
#ifdef MADV_POPULATE_WRITE
  constexpr size_t kWorth = size_t{256} << 10;
  if (bytes < kWorth) return;
  static const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  uintptr_t begin = (reinterpret_cast<uintptr_t>(p) + page - 1) & ~(page - 1);
  uintptr_t end = (reinterpret_cast<uintptr_t>(p) + bytes) & ~(page - 1);
  if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE);
#else
  (void)p;
  (void)bytes;
#endif
}

}  // namespace cxeval

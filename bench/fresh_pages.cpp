// What fresh memory costs on this machine: maps a block, populates it for
// writing (as the pair blocks and text segments are), writes it twice, with
// and without huge pages, three times in one process. On some virtual
// machines the first block of a process costs many times the later ones:
// the host hands back memory it took when the guest freed it.
//
//   cxeval_fresh_pages [MiB]    (default 256)
#include <sys/mman.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  const size_t mib = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 256;
  const size_t bytes = mib << 20;
  for (int huge = 1; huge >= 0; --huge) {
    for (int round = 1; round <= 3; ++round) {
      auto t0 = std::chrono::steady_clock::now();
      void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
      if (p == MAP_FAILED) return 1;
#ifdef MADV_HUGEPAGE
      if (huge) madvise(p, bytes, MADV_HUGEPAGE);
#endif
#ifdef MADV_POPULATE_WRITE
      madvise(p, bytes, MADV_POPULATE_WRITE);
#else
      for (size_t k = 0; k < bytes; k += 4096) static_cast<volatile char*>(p)[k] = 1;
#endif
      auto t1 = std::chrono::steady_clock::now();
      // The first write after populating: on some virtual machines it still
      // costs a trap per page.
      for (size_t k = 0; k < bytes; k += 64) static_cast<volatile char*>(p)[k] = 2;
      auto t2 = std::chrono::steady_clock::now();
      for (size_t k = 0; k < bytes; k += 64) static_cast<volatile char*>(p)[k] = 3;
      auto t3 = std::chrono::steady_clock::now();
      auto sec = [](auto a, auto b) { return std::chrono::duration<double>(b - a).count(); };
      munmap(p, bytes);
      const double m = static_cast<double>(mib);
      std::printf(
          "%s pages, round %d: %zu MiB populated in %.3f s (%.2f ms/MiB), first written in %.3f s "
          "(%.2f ms/MiB), again in %.3f s\n",
          huge ? "huge " : "small", round, mib, sec(t0, t1), sec(t0, t1) * 1e3 / m, sec(t1, t2),
          sec(t1, t2) * 1e3 / m, sec(t2, t3));
    }
  }
  return 0;
}

#include "go/similarity_matrix.h"

#include <sched.h>
#include <sys/mman.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <new>
#include <string>
#include <thread>

#include "go/similarity_parts.h"

namespace cxeval {

namespace {

// Zeroed cells. A large matrix is mapped with huge pages asked for (far fewer
// TLB misses on its random cells) and populated in one go where the kernel
// can, so the page tables are filled in bulk rather than by one fault per
// page in the middle of the reading.
double* ZeroedCells(uint64_t cells, size_t& mapped_bytes) {
  mapped_bytes = 0;
  if (cells > SIZE_MAX / sizeof(double)) throw std::bad_alloc();
  size_t bytes = static_cast<size_t>(cells) * sizeof(double);
  if (bytes >= (size_t{1} << 20)) {
    void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p != MAP_FAILED) {
#ifdef MADV_HUGEPAGE
      madvise(p, bytes, MADV_HUGEPAGE);
#endif
#ifdef MADV_POPULATE_WRITE
      madvise(p, bytes, MADV_POPULATE_WRITE);  // older kernels: faulted in as used
#endif
      mapped_bytes = bytes;
      return static_cast<double*>(p);
    }
  }
  void* p = std::calloc(cells ? cells : 1, sizeof(double));
  if (!p) throw std::bad_alloc();
  return static_cast<double*>(p);
}

// Per protein b, its stored partners a <= b in ascending order: the pairs are
// bucketed by a, then dealt out to the lists of their b in bucket order.
void BuildPartnerLists(SimilarityMatrix& m) {
  uint64_t n = m.n;
  size_t pairs = m.pairs.size();
  std::vector<uint64_t> by_a(n + 1, 0);
  m.partner_start.assign(n + 1, 0);
  m.pairs.ForEach([&](uint32_t a, uint32_t b, double) {
    ++by_a[a + 1];
    ++m.partner_start[b + 1];
  });
  for (uint64_t p = 0; p < n; ++p) {
    by_a[p + 1] += by_a[p];
    m.partner_start[p + 1] += m.partner_start[p];
  }
  std::vector<uint32_t> bucket_b(pairs);
  std::vector<double> bucket_v(pairs);
  m.pairs.ForEach([&](uint32_t a, uint32_t b, double v) {
    uint64_t k = by_a[a]++;
    bucket_b[k] = b;
    bucket_v[k] = v;
  });
  unsigned bits = 16;
  while (bits < 40 && (uint64_t{1} << bits) < 16 * static_cast<uint64_t>(pairs)) ++bits;
  m.filter.assign((uint64_t{1} << bits) / 64, 0);
  m.filter_shift = 64 - bits;
  m.pairs.ForEach([&](uint32_t a, uint32_t b, double) {
    uint64_t bit = SimilarityMatrix::FilterHash(PairTable::Key(a, b)) >> m.filter_shift;
    m.filter[bit >> 6] |= uint64_t{1} << (bit & 63);
  });
  m.partner.resize(pairs);
  m.partner_value.resize(pairs);
  std::vector<uint64_t> fill(m.partner_start.begin(), m.partner_start.end() - 1);
  uint64_t k = 0;
  for (uint64_t a = 0; a < n; ++a) {
    for (; k < by_a[a]; ++k) {  // by_a[a] is now the end of bucket a
      uint64_t at = fill[bucket_b[k]]++;
      m.partner[at] = static_cast<int32_t>(a);
      m.partner_value[at] = bucket_v[k];
    }
  }
}

}  // namespace

void MatrixCellsFree::operator()(double* p) const {
  if (bytes) {
    munmap(p, bytes);
  } else {
    std::free(p);
  }
}

PairTable::PairTable() : slots_(16), mask_(15), shift_(60) {}

void PairTable::Grow() {
  std::vector<Slot> old(slots_.size() * 2);
  old.swap(slots_);
  mask_ = slots_.size() - 1;
  --shift_;
  for (const Slot& s : old) {
    if (s.key == kEmpty) continue;
    size_t i = Home(s.key);
    while (slots_[i].key != kEmpty) i = (i + 1) & mask_;
    slots_[i] = s;
  }
}

void PairTable::Assign(uint64_t key, double value, size_t i) {
  for (;; i = (i + 1) & mask_) {
    Slot& s = slots_[i];
    if (s.key == key) {
      s.value = value;
      return;
    }
    if (s.key == kEmpty) break;
  }
  if ((count_ + 1) * 10 > slots_.size() * 7) {
    Grow();
    i = Home(key);
    while (slots_[i].key != kEmpty) i = (i + 1) & mask_;
  }
  slots_[i] = Slot{key, value};
  ++count_;
}

bool ParseSimilarityValue(const char* s, size_t n, double& value) {
  if (ParsePlainDecimal(s, n, value)) return true;
  if (n == 0) return false;
  auto [end, ec] = std::from_chars(s, s + n, value);
  if (ec == std::errc() && end == s + n) return std::isfinite(value);
  // Slow path for what from_chars leaves out: a leading '+', hexadecimal,
  // values out of range (strtod gives infinity or a denormal), ...
  std::string copy(s, n);
  if (std::memchr(copy.data(), '\0', n)) return false;
  char* stop = nullptr;
  value = std::strtod(copy.c_str(), &stop);
  return stop == copy.c_str() + n && std::isfinite(value);
}

unsigned SimilarityThreads() {
  if (const char* env = std::getenv("CXEVAL_THREADS")) {
    long t = std::strtol(env, nullptr, 10);
    if (t >= 1) return t > 256 ? 256u : static_cast<unsigned>(t);
  }
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
    return static_cast<unsigned>(CPU_COUNT(&set));
  unsigned h = std::thread::hardware_concurrency();
  return h ? h : 1;
}

bool ReadSimilarityMatrix(const char* path, const NameIndex& proteins, SimilarityMatrix& matrix,
                          const CoMembers* share) {
  ByteReader in;
  if (!in.OpenOrReport(path, false, true)) {  // one pass: a pipe will do
    return false;
  }
  matrix.n = proteins.Size();
  matrix.sparse = share != nullptr;
  if (!matrix.sparse) {
    size_t mapped = 0;
    double* zeroed = ZeroedCells(SimilarityMatrix::RowStart(matrix.n), mapped);
    matrix.cells =
        std::unique_ptr<double[], SimilarityMatrix::Free>(zeroed, SimilarityMatrix::Free{mapped});
  }
  double* cells = matrix.cells.get();
  PairTable& table = matrix.pairs;
  // Stored in file order, so the last triple of a pair wins; the slot of a
  // record a few ahead is asked for while the current one is stored.
  ReadTriples(in, proteins, share, SimilarityThreads(), [&](const TripleRecord* r, size_t count) {
    constexpr size_t kAhead = 8;
    if (cells) {
      for (size_t k = 0; k < count; ++k) {
        if (k + kAhead < count) __builtin_prefetch(cells + r[k + kAhead].where, 1, 1);
        cells[r[k].where] = r[k].value;
      }
    } else {
      for (size_t k = 0; k < count; ++k) {
        if (k + kAhead < count) table.Home(r[k + kAhead].where);
        table.Assign(r[k].where, r[k].value);
      }
    }
  });
  if (matrix.sparse) BuildPartnerLists(matrix);
  return true;
}

}  // namespace cxeval

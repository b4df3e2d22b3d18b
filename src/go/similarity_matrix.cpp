#include "go/similarity_matrix.h"

#include <sched.h>
#include <sys/mman.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <new>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "go/co_members.h"
#include "go/similarity_parts.h"

namespace cxeval {

// Populating up front fills the page tables in bulk rather than by one fault
// per page in the middle of the reading; huge pages mean far fewer TLB misses
// on randomly placed cells and slots.
void* ZeroedMemory(size_t bytes, size_t& mapped_bytes) {
  mapped_bytes = 0;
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

namespace {

// Per protein b, its stored partners a <= b in ascending order: the pairs are
// bucketed by a, then dealt out to the lists of their b in bucket order.
void BuildPartnerLists(SimilarityMatrix& m, unsigned threads) {
  uint64_t n = m.n;
  size_t pairs = m.pairs.size();
  unsigned bits = 16;
  while (bits < 40 && (uint64_t{1} << bits) < 16 * static_cast<uint64_t>(pairs)) ++bits;
  m.filter = MakeZeroedArray<uint64_t>((uint64_t{1} << bits) / 64);
  m.filter_shift = 64 - bits;
  // The filter's scattered stores run beside the lists where a second core
  // is at hand; both only read the table.
  auto filter = [&m] {
    m.pairs.ForEach([&m](uint32_t a, uint32_t b, double) {
      uint64_t bit = SimilarityMatrix::FilterHash(PairTable::Key(a, b)) >> m.filter_shift;
      m.filter[bit >> 6] |= uint64_t{1} << (bit & 63);
    });
  };
  std::thread beside;
  if (threads > 1 && pairs >= (size_t{1} << 16)) {
    try {
      beside = std::thread(filter);
    } catch (const std::system_error&) {  // no thread: done here
    }
  }
  if (!beside.joinable()) filter();
  struct Join {
    std::thread& t;
    ~Join() {
      if (t.joinable()) t.join();
    }
  } join{beside};
  // Dealt out to the lists of their b, then each list sorted by a: no
  // arrays beside the lists (fresh pages cost more than the sorting).
  m.partner_start.assign(n + 1, 0);
  m.pairs.ForEach([&](uint32_t, uint32_t b, double) { ++m.partner_start[b + 1]; });
  for (uint64_t p = 0; p < n; ++p) m.partner_start[p + 1] += m.partner_start[p];
  m.partner = MakeZeroedArray<int32_t>(pairs);
  m.partner_value = MakeZeroedArray<double>(pairs);
  std::vector<uint64_t> fill(m.partner_start.begin(), m.partner_start.end() - 1);
  m.pairs.ForEach([&](uint32_t a, uint32_t b, double v) {
    uint64_t at = fill[b]++;
    m.partner[at] = static_cast<int32_t>(a);
    m.partner_value[at] = v;
  });
  // Each a once per list: the order is total.
  std::vector<std::pair<int32_t, double>> list;
  for (uint64_t b = 0; b < n; ++b) {
    uint64_t begin = m.partner_start[b], end = m.partner_start[b + 1];
    if (end - begin < 2) continue;
    list.clear();
    for (uint64_t k = begin; k < end; ++k) list.emplace_back(m.partner[k], m.partner_value[k]);
    std::sort(list.begin(), list.end(),
              [](const auto& x, const auto& y) { return x.first < y.first; });
    for (uint64_t k = begin; k < end; ++k) {
      m.partner[k] = list[k - begin].first;
      m.partner_value[k] = list[k - begin].second;
    }
  }
}

}  // namespace

void MatrixCellsFree::operator()(double* p) const { FreeZeroedMemory(p, bytes); }

void PairShard::Allocate(size_t slots) {
  slots_ = static_cast<Slot*>(ZeroedMemory(slots * sizeof(Slot), mapped_));
  mask_ = slots - 1;
  shift_ = 64 - static_cast<unsigned>(__builtin_ctzll(slots));
}

void PairShard::Release() {
  if (slots_) FreeZeroedMemory(slots_, mapped_);
  slots_ = nullptr;
}

void PairShard::Rehash(size_t slots) {
  if (slots > SIZE_MAX / sizeof(Slot)) throw std::bad_alloc();
  Slot* old = slots_;
  size_t old_slots = mask_ + 1;
  size_t old_mapped = mapped_;
  slots_ = nullptr;
  try {
    Allocate(slots);
  } catch (...) {
    slots_ = old;
    mapped_ = old_mapped;
    throw;
  }
  for (size_t k = 0; k < old_slots; ++k) {
    if (old[k].key == kEmpty) continue;
    size_t i = Home(~old[k].key);
    while (slots_[i].key != kEmpty) i = (i + 1) & mask_;
    slots_[i] = old[k];
  }
  FreeZeroedMemory(old, old_mapped);
}

void PairShard::Assign(uint64_t key, double value, size_t i) {
  const uint64_t stored = ~key;
  for (;; i = (i + 1) & mask_) {
    Slot& s = slots_[i];
    if (s.key == stored) {
      s.value = value;
      return;
    }
    if (s.key == kEmpty) break;
  }
  if (!Fits(count_ + 1, mask_ + 1)) {
    size_t slots = (mask_ + 1) * 2;
    if (slots <= SIZE_MAX / 4 / sizeof(Slot) && !Fits(expected_, slots)) slots *= 2;
    Rehash(slots);
    i = Home(key);
    while (slots_[i].key != kEmpty) i = (i + 1) & mask_;
  }
  slots_[i] = Slot{stored, value};
  ++count_;
}

void PairTable::SetShards(unsigned n) {
  shards_.clear();
  for (unsigned k = 0; k < n; ++k) shards_.push_back(std::make_unique<PairShard>());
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
                          const CoMembers* share, SimilarityPrefetch* ahead) {
  ByteReader own;
  bool early = ahead && ahead->started();
  if (!early && !own.OpenOrReport(path, false, true)) {  // one pass: a pipe will do
    return false;
  }
  ByteReader& in = early ? ahead->reader() : own;
  matrix.n = proteins.Size();
  matrix.sparse = share != nullptr;
  if (!matrix.sparse) {
    uint64_t cells = SimilarityMatrix::RowStart(matrix.n);
    if (cells > SIZE_MAX / sizeof(double)) throw std::bad_alloc();
    size_t mapped = 0;
    double* zeroed = static_cast<double*>(ZeroedMemory(cells * sizeof(double), mapped));
    matrix.cells =
        std::unique_ptr<double[], SimilarityMatrix::Free>(zeroed, SimilarityMatrix::Free{mapped});
  }
  double* cells = matrix.cells.get();
  unsigned threads = SimilarityThreads();
  // Sparse pairs go to one shard per thread, each stored by whichever
  // thread is free; the small dense matrix is stored on one.
  unsigned shards = matrix.sparse ? threads : 1;
  matrix.pairs.SetShards(shards);
  // How many pairs the whole file will keep, from the part read so far: with
  // a share f of the file read, pairs given once (P1) and pairs given twice
  // in random places (P2) leave R = f P1 + 2f P2 records of which
  // R - D = f^2 P2 repeat a pair, so P1 + P2 = R/f - (R - D)/f^2. A shard
  // grows toward its part of that rather than by doubling: fewer moves of
  // its slots.
  struct ShardState {
    uint64_t stored = 0;
  };
  std::vector<ShardState> state(shards);
  const double file_size = static_cast<double>(in.file_size());
  const double bound = share ? static_cast<double>(share->PairBound()) / shards : 0;
  auto foresee = [&](PairShard& table, const ShardState& st, uint64_t read) {
    if (file_size <= 0) return;
    double f = std::min(1.0, static_cast<double>(read) / file_size);
    if (f <= 0) return;
    double r = static_cast<double>(st.stored);
    double pairs = r / f - (r - static_cast<double>(table.size())) / (f * f);
    pairs = std::min(pairs, bound);
    if (pairs > 0) table.Expect(static_cast<uint64_t>(pairs));
  };
  // Stored in file order, so the last triple of a pair wins; the slot of a
  // record a few ahead is asked for while the current one is stored.
  constexpr size_t kAhead = 16;
  auto store = [&](unsigned shard, const TripleRecord* r, size_t count, uint64_t read) {
    if (cells) {
      for (size_t k = 0; k < count; ++k) {
        if (k + kAhead < count) __builtin_prefetch(cells + r[k + kAhead].where, 1, 1);
        cells[r[k].where] = r[k].value;
      }
      return;
    }
    PairShard& table = matrix.pairs.shard(shard);
    ShardState& st = state[shard];
    // The homes of the next records, found again when the table grows.
    size_t home[kAhead];
    size_t slots = 0;
    for (size_t k = 0; k < count; ++k) {
      if (table.capacity() != slots) {
        slots = table.capacity();
        for (size_t j = k; j < count && j < k + kAhead; ++j)
          home[j % kAhead] = table.Home(r[j].where);
      }
      size_t h = home[k % kAhead];
      if (k + kAhead < count) home[k % kAhead] = table.Home(r[k + kAhead].where);
      table.Assign(r[k].where, r[k].value, h);
    }
    st.stored += count;
    foresee(table, st, read);
  };
  ReadTriples(in, proteins, share, threads, shards, store, early ? ahead : nullptr);
  if (matrix.sparse) BuildPartnerLists(matrix, threads);
  return true;
}

}  // namespace cxeval

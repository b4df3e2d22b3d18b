#include "go/similarity_matrix.h"

#include <sched.h>
#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <new>
#include <string>
#include <system_error>
#include <thread>
#include <type_traits>
#include <utility>

#include "common/pages.h"
#include "go/co_members.h"
#include "go/similarity_parts.h"

namespace cxeval {

namespace {

// Large arrays are mapped in huge pages of this size.
constexpr size_t kHugePage = size_t{2} << 20;

// Places every entry in its bucket, in place: the unfilled part of bucket t
// is [fill[t], end(t)). Each entry is moved once.
template <class Bucket, class End>
void Distribute(PairEntry* e, uint64_t buckets, uint64_t* fill, End end, Bucket bucket) {
  for (uint64_t t = 0; t < buckets; ++t) {
    const uint64_t stop = end(t);
    while (fill[t] < stop) {
      PairEntry x = e[fill[t]];
      for (uint64_t d = bucket(x.key); d != t; d = bucket(x.key)) std::swap(x, e[fill[d]++]);
      e[fill[t]++] = x;
    }
  }
}

// At most this many blocks of b: the entries each block takes next stay in
// the caches while the entries are dealt out, and so does a block while it
// is sorted.
constexpr uint64_t kBlocks = 1024;
// Blocks of more entries than this are sorted by comparison, without a
// buffer beside them.
constexpr size_t kRadixEntries = size_t{1} << 16;

// Each block covers 2^BlockShift(n) values of b; n >= 1.
unsigned BlockShift(uint64_t n) {
  unsigned shift = 0;
  while (((n - 1) >> shift) >= kBlocks) ++shift;
  return shift;
}

bool KeyLess(const PairEntry& x, const PairEntry& y) { return x.key < y.key; }

// Sorts the `count` entries of a block by key (b from `first` up): stable
// passes through `tmp`, lowest digits first, over the bits of b - first
// above the `abits` bits of a.
void RadixSort(PairEntry* e, size_t count, PairEntry* tmp, uint64_t first, unsigned abits,
               unsigned bits) {
  constexpr unsigned kDigitBits = 11;
  const unsigned passes = (bits + kDigitBits - 1) / kDigitBits;
  const unsigned width = (bits + passes - 1) / passes;
  const uint64_t mask = (uint64_t{1} << width) - 1;
  auto rank = [first, abits](uint64_t key) {
    return (((key >> 32) - first) << abits) | (key & 0xFFFFFFFFu);
  };
  PairEntry* from = e;
  PairEntry* to = tmp;
  uint32_t at[(size_t{1} << kDigitBits) + 1];
  for (unsigned low = 0; low < bits; low += width) {
    std::fill(at, at + mask + 2, 0u);
    for (size_t k = 0; k < count; ++k) ++at[((rank(from[k].key) >> low) & mask) + 1];
    if (*std::max_element(at + 1, at + mask + 2) == count) continue;  // one digit: in order
    for (uint64_t d = 0; d < mask; ++d) at[d + 1] += at[d];
    for (size_t k = 0; k < count; ++k) to[at[(rank(from[k].key) >> low) & mask]++] = from[k];
    std::swap(from, to);
  }
  if (from != e) std::memcpy(e, from, count * sizeof(PairEntry));
}

// The `count` entries of one shard ordered by key, in place: dealt out to
// blocks of b, then each block sorted; the lists of its b go to `lists`.
// `start`: n + 1 zeros; `fill`: kBlocks entries; `tmp`: kRadixEntries or
// `count` entries, whichever is fewer.
void OrderShard(PairEntry* e, size_t count, uint64_t n, uint64_t* start, uint64_t* fill,
                PairEntry* tmp, SimilarityMatrix::PartnerList* lists) {
  if (count == 0) return;
  for (size_t k = 0; k < count; ++k) ++start[(e[k].key >> 32) + 1];
  for (uint64_t b = 0; b < n; ++b) start[b + 1] += start[b];
  const unsigned shift = BlockShift(n);
  const uint64_t blocks = ((n - 1) >> shift) + 1;
  auto block_end = [&](uint64_t t) { return start[std::min(n, (t + 1) << shift)]; };
  for (uint64_t t = 0; t < blocks; ++t) fill[t] = start[t << shift];
  Distribute(e, blocks, fill, block_end, [shift](uint64_t key) { return (key >> 32) >> shift; });
  const unsigned abits = static_cast<unsigned>(std::bit_width(n - 1)) + (n == 1);
  for (uint64_t t = 0; t < blocks; ++t) {
    const uint64_t first = t << shift, last = std::min(n, (t + 1) << shift);
    PairEntry* begin = e + start[first];
    const size_t size = start[last] - start[first];
    // Each a once per list: the order is total.
    if (size <= 32 || size > kRadixEntries) {
      std::sort(begin, begin + size, KeyLess);
    } else {
      RadixSort(begin, size, tmp, first, abits, shift + abits);
    }
    for (uint64_t b = first; b < last; ++b)
      if (start[b] != start[b + 1]) lists[b] = {e + start[b], e + start[b + 1]};
  }
}

// Runs task(0) ... task(tasks - 1) on up to `threads` threads, this one
// among them; with no thread to be had, here. Tasks must not throw.
template <class F>
void RunTasks(unsigned tasks, unsigned threads, F&& task) {
  std::atomic<unsigned> next{0};
  auto work = [&] {
    for (unsigned t; (t = next.fetch_add(1, std::memory_order_relaxed)) < tasks;) task(t);
  };
  std::vector<std::thread> helpers;
  for (unsigned k = 1; k < std::min(tasks, threads); ++k) {
    try {
      helpers.emplace_back(work);
    } catch (const std::system_error&) {
      break;
    }
  }
  work();
  for (std::thread& h : helpers) h.join();
}

// Per protein b, its stored partners a <= b in ascending order: each shard
// holds the whole lists of its b, ordered where the table was, one shard a
// thread. Then the bit filter, from the lists, if some complex of `share`
// will be summed by lookups.
void BuildPartnerLists(SimilarityMatrix& m, unsigned threads, const CoMembers& share) {
  const uint64_t n = m.n;
  const unsigned shards = m.pairs.shards();
  m.partners.assign(n, SimilarityMatrix::PartnerList{});
  std::vector<std::vector<uint64_t>> start(shards), fill(shards);
  std::vector<std::vector<PairEntry>> tmp(shards);
  std::vector<PairEntry*> entries(shards);
  std::vector<size_t> counts(shards);
  for (unsigned s = 0; s < shards; ++s) {
    counts[s] = m.pairs.shard(s).size();
    start[s].assign(n + 1, 0);
    fill[s].assign(kBlocks, 0);
    ResizeFaulted(tmp[s], std::min(counts[s], kRadixEntries));
  }
  RunTasks(shards, threads, [&](unsigned s) {
    entries[s] = m.pairs.shard(s).Settle();
    OrderShard(entries[s], counts[s], n, start[s].data(), fill[s].data(), tmp[s].data(),
               m.partners.data());
  });
  start.clear();
  fill.clear();
  tmp.clear();
  bool lookups = m.lookups || !share.ForEachComplex([&](const int32_t* members, uint64_t count) {
    uint64_t listed = 0;
    for (uint64_t k = 0; k < count; ++k)
      listed += static_cast<uint64_t>(m.partners[members[k]].end - m.partners[members[k]].begin);
    return SimilarityMatrix::WalkLists(listed, count);
  });
  if (!lookups) return;
  // The filter comes after: its pages are the ones the settled shards gave
  // back.
  size_t pairs = m.pairs.size();
  unsigned bits = 16;
  while (bits < 40 && (uint64_t{1} << bits) < 16 * static_cast<uint64_t>(pairs)) ++bits;
  m.filter = MakeZeroedArray<uint64_t>((uint64_t{1} << bits) / 64);
  m.filter_shift = 64 - bits;
  auto mark = [&m, &entries, &counts](unsigned s, auto shared) {
    for (size_t k = 0; k < counts[s]; ++k) {
      uint64_t bit = SimilarityMatrix::FilterHash(entries[s][k].key) >> m.filter_shift;
      uint64_t word = uint64_t{1} << (bit & 63);
      if constexpr (decltype(shared)::value) {
        std::atomic_ref<uint64_t>(m.filter[bit >> 6]).fetch_or(word, std::memory_order_relaxed);
      } else {
        m.filter[bit >> 6] |= word;
      }
    }
  };
  if (threads > 1 && shards > 1 && pairs >= (size_t{1} << 16)) {
    RunTasks(shards, threads, [&](unsigned s) { mark(s, std::true_type{}); });
  } else {
    for (unsigned s = 0; s < shards; ++s) mark(s, std::false_type{});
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

PairEntry* PairShard::Settle() {
  size_t n = 0;
  for (size_t i = 0; i <= mask_; ++i) {
    uint64_t key = slots_[i].key;
    if (key != kEmpty) slots_[n++] = PairEntry{~key, slots_[i].value};
  }
  // What comes next (the filter) takes these pages back without the cost
  // of fresh ones.
  if (mapped_) {
    size_t keep = (n * sizeof(Slot) + kHugePage - 1) / kHugePage * kHugePage;
    if (keep == 0) {
      Release();
      mapped_ = 0;
    } else if (keep < mapped_) {
      munmap(reinterpret_cast<char*>(slots_) + keep, mapped_ - keep);
      mapped_ = keep;
    }
  }
  mask_ = 0;
  return slots_;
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
  constexpr size_t kAhead = 32;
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
  if (matrix.sparse) BuildPartnerLists(matrix, threads, *share);
  return true;
}

}  // namespace cxeval

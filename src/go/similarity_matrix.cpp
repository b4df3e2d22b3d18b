#include "go/similarity_matrix.h"

#include <sched.h>
#include <sys/mman.h>
#include <unistd.h>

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

// Blocks of up to this many records are sorted by insertion.
constexpr size_t kInsertionEntries = 32;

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

// Runs task(0, who) ... task(tasks - 1, who) on up to `threads` threads,
// this one (who 0) among them; with no thread to be had, here. Tasks must
// not throw.
template <class F>
void RunTasks(unsigned tasks, unsigned threads, F&& task) {
  std::atomic<unsigned> next{0};
  auto work = [&](unsigned who) {
    for (unsigned t; (t = next.fetch_add(1, std::memory_order_relaxed)) < tasks;) task(t, who);
  };
  std::vector<std::thread> helpers;
  for (unsigned k = 1; k < std::min(tasks, threads); ++k) {
    try {
      helpers.emplace_back(work, k);
    } catch (const std::system_error&) {
      break;
    }
  }
  work(0);
  for (std::thread& h : helpers) h.join();
}

// Orders one block by key, keeps the last record of each pair (a stable
// sort keeps the records of a pair in file order) and points the lists of
// its b there. `tmp`: scratch, grown as needed.
void SettleBlock(PairBlock& block, uint64_t first, unsigned abits, unsigned bits,
                 std::vector<PairEntry>& tmp, SimilarityMatrix::PartnerList* lists) {
  const size_t count = block.size();
  if (count == 0) return;
  PairEntry* e = block.data();
  if (count <= kInsertionEntries) {
    for (size_t k = 1; k < count; ++k) {
      PairEntry x = e[k];
      size_t j = k;
      for (; j > 0 && e[j - 1].key > x.key; --j) e[j] = e[j - 1];
      e[j] = x;
    }
  } else {
    if (tmp.size() < count) ResizeFaulted(tmp, count);
    RadixSort(e, count, tmp.data(), first, abits, bits);
  }
  size_t kept = 0;
  for (size_t k = 0; k < count; ++k)
    if (k + 1 == count || e[k + 1].key != e[k].key) e[kept++] = e[k];
  block.Shrink(kept);
  for (size_t k = 0; k < kept;) {
    const uint64_t b = e[k].key >> 32;
    size_t end = k + 1;
    while (end < kept && (e[end].key >> 32) == b) ++end;
    lists[b] = {e + k, e + end};
    k = end;
  }
}

// Per protein b, its stored partners a <= b in ascending order, a block of
// b at a time on every thread. Then the bit filter, from the lists, if some
// complex of `share` will be summed by lookups.
void BuildPartnerLists(SimilarityMatrix& m, unsigned threads, const CoMembers& share) {
  const uint64_t n = m.n;
  m.partners.assign(n, SimilarityMatrix::PartnerList{});
  if (n == 0) return;
  PairTable& table = m.pairs;
  const unsigned blocks = static_cast<unsigned>(table.blocks());
  const unsigned shift = table.shift();
  const unsigned abits = static_cast<unsigned>(std::bit_width(n - 1)) + (n == 1);
  {
    std::vector<std::vector<PairEntry>> tmp(std::max(1u, std::min(threads, blocks)));
    RunTasks(blocks, threads, [&](unsigned t, unsigned who) {
      SettleBlock(table.block(t), uint64_t{t} << shift, abits, shift + abits, tmp[who],
                  m.partners.data());
    });
  }
  bool lookups = m.lookups || !share.ForEachComplex([&](const int32_t* members, uint64_t count) {
    uint64_t listed = 0;
    for (uint64_t k = 0; k < count; ++k)
      listed += static_cast<uint64_t>(m.partners[members[k]].end - m.partners[members[k]].begin);
    return SimilarityMatrix::WalkLists(listed, count);
  });
  if (!lookups) return;
  size_t pairs = table.size();
  unsigned bits = 16;
  while (bits < 40 && (uint64_t{1} << bits) < 16 * static_cast<uint64_t>(pairs)) ++bits;
  m.filter = MakeZeroedArray<uint64_t>((uint64_t{1} << bits) / 64);
  m.filter_shift = 64 - bits;
  auto mark = [&m, &table](unsigned t, auto shared) {
    PairBlock& block = table.block(t);
    const PairEntry* e = block.data();
    for (size_t k = 0; k < block.size(); ++k) {
      uint64_t bit = SimilarityMatrix::FilterHash(e[k].key) >> m.filter_shift;
      uint64_t word = uint64_t{1} << (bit & 63);
      if constexpr (decltype(shared)::value) {
        std::atomic_ref<uint64_t>(m.filter[bit >> 6]).fetch_or(word, std::memory_order_relaxed);
      } else {
        m.filter[bit >> 6] |= word;
      }
    }
  };
  if (threads > 1 && pairs >= (size_t{1} << 16)) {
    RunTasks(blocks, threads, [&](unsigned t, unsigned) { mark(t, std::true_type{}); });
  } else {
    for (unsigned t = 0; t < blocks; ++t) mark(t, std::false_type{});
  }
}

}  // namespace

void MatrixCellsFree::operator()(double* p) const { FreeZeroedMemory(p, bytes); }

namespace {

constexpr size_t kEntryBytes = sizeof(PairEntry);
// Each block may grow to this many bytes in the table's address space
// without moving; a block that outgrows it moves to a mapping of its own.
constexpr size_t kBlockSpan = size_t{1} << 32;

size_t PageBytes() {
  static const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  return page;
}

}  // namespace

void PairBlock::Release() {
  if (own_ && data_) munmap(data_, capacity_ * kEntryBytes);
  data_ = nullptr;
  own_ = false;
  size_ = faulted_ = capacity_ = 0;
}

// Pages are faulted in a quarter of the block at a time (at least a page),
// so that little is taken and not used; a block of its own doubles (the
// kernel moves the mapping, nothing is copied).
void PairBlock::Grow() {
  const size_t first = PageBytes() / kEntryBytes;
  if (faulted_ == capacity_) {
    size_t entries = capacity_ ? capacity_ * 2 : first;
    if (entries > SIZE_MAX / 2 / kEntryBytes) throw std::bad_alloc();
    void* p;
    if (own_) {
      p = mremap(data_, capacity_ * kEntryBytes, entries * kEntryBytes, MREMAP_MAYMOVE);
    } else {
      p = mmap(nullptr, entries * kEntryBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS,
               -1, 0);
      if (p != MAP_FAILED && data_) {
        std::memcpy(p, data_, size_ * kEntryBytes);
        madvise(data_, faulted_ * kEntryBytes, MADV_DONTNEED);
      }
    }
    if (p == MAP_FAILED) throw std::bad_alloc();
    data_ = static_cast<PairEntry*>(p);
    capacity_ = entries;
    own_ = true;
  }
  size_t step = std::min(capacity_ - faulted_, std::max(first, (faulted_ + first) / 4));
  PrefaultPages(data_ + faulted_, step * kEntryBytes, 0);
  faulted_ += step;
}

void PairBlock::Shrink(size_t n) {
  size_ = std::min(size_, n);
  if (!data_) return;
  const size_t page = PageBytes();
  size_t keep = (size_ * kEntryBytes + page - 1) / page * page;
  if (own_) {
    size_t mapped = capacity_ * kEntryBytes;
    if (keep == 0) {
      Release();
    } else if (keep < mapped) {
      munmap(reinterpret_cast<char*>(data_) + keep, mapped - keep);
      capacity_ = keep / kEntryBytes;
      faulted_ = std::min(faulted_, capacity_);
    }
  } else if (keep < faulted_ * kEntryBytes) {
    madvise(reinterpret_cast<char*>(data_) + keep, faulted_ * kEntryBytes - keep, MADV_DONTNEED);
    faulted_ = keep / kEntryBytes;
  }
}

// The blocks take their places in one reservation of address space, which
// costs no memory until used; where it cannot be had, each block maps its
// own memory.
void PairTable::Reset(uint64_t n) {
  blocks_.clear();
  if (reserved_) munmap(reserved_, reserved_bytes_);
  reserved_ = nullptr;
  reserved_bytes_ = 0;
  shift_ = BlockShift(n);
  if (n == 0) return;
  std::vector<PairBlock> blocks(((n - 1) >> shift_) + 1);
  blocks_.swap(blocks);
  const size_t bytes = blocks_.size() * kBlockSpan;
  void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE,
                 MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (p == MAP_FAILED) return;
  reserved_ = p;
  reserved_bytes_ = bytes;
  for (size_t t = 0; t < blocks_.size(); ++t) {
    blocks_[t].data_ = reinterpret_cast<PairEntry*>(static_cast<char*>(p) + t * kBlockSpan);
    blocks_[t].capacity_ = kBlockSpan / kEntryBytes;
  }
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
  // Sparse pairs go to one shard per thread, each appended by whichever
  // thread is free; the small dense matrix is stored on one.
  unsigned shards = matrix.sparse ? threads : 1;
  matrix.pairs.Reset(matrix.sparse ? matrix.n : 0);
  // Stored in file order, so the last triple of a pair wins: for the
  // matrix, a cell a few ahead is asked for while the current one is
  // stored; pairs are appended in order, and ordered once all are read.
  constexpr size_t kAhead = 32;
  auto store = [&](unsigned, const TripleRecord* r, size_t count, uint64_t) {
    if (cells) {
      for (size_t k = 0; k < count; ++k) {
        if (k + kAhead < count) __builtin_prefetch(cells + r[k + kAhead].where, 1, 1);
        cells[r[k].where] = r[k].value;
      }
      return;
    }
    for (size_t k = 0; k < count; ++k) matrix.pairs.Append(r[k].where, r[k].value);
  };
  ReadTriples(in, proteins, share, threads, shards, matrix.pairs.shift(), store,
              early ? ahead : nullptr);
  if (matrix.sparse) BuildPartnerLists(matrix, threads, *share);
  return true;
}

}  // namespace cxeval

#include "go/similarity_matrix.h"

#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <exception>
#include <mutex>
#include <new>
#include <string>
#include <system_error>
#include <thread>
#include <type_traits>
#include <utility>

#include "common/ordered_jobs.h"
#include "common/pages.h"
#include "common/thread_pool.h"
#include "go/co_members.h"
#include "go/similarity_parts.h"

namespace cxeval {

namespace {

constexpr size_t kWord = sizeof(uint64_t);
// A block may fill at most this many bytes of the table's address space
// before it moves to a mapping of its own.
constexpr size_t kMaxSpan = size_t{1} << 32;

// Blocks of up to this many records are sorted by insertion.
constexpr size_t kInsertionEntries = 32;

// Sorts the `count` records by their `bits` bits above the lowest `low`:
// stable passes through `tmp`, lowest digits first.
void RadixSort(uint64_t* r, size_t count, uint64_t* tmp, unsigned low, unsigned bits) {
  constexpr unsigned kDigitBits = 11;
  const unsigned passes = (bits + kDigitBits - 1) / kDigitBits;
  const unsigned width = (bits + passes - 1) / passes;
  const uint64_t mask = (uint64_t{1} << width) - 1;
  uint64_t* from = r;
  uint64_t* to = tmp;
  size_t at[(size_t{1} << kDigitBits) + 1];
  for (unsigned digit = low; digit < low + bits; digit += width) {
    std::fill(at, at + mask + 2, size_t{0});
    for (size_t k = 0; k < count; ++k) ++at[((from[k] >> digit) & mask) + 1];
    if (*std::max_element(at + 1, at + mask + 2) == count) continue;  // one digit: in order
    for (uint64_t d = 0; d < mask; ++d) at[d + 1] += at[d];
    for (size_t k = 0; k < count; ++k) to[at[(from[k] >> digit) & mask]++] = from[k];
    std::swap(from, to);
  }
  if (from != r) std::memcpy(r, from, count * sizeof(uint64_t));
}

// Orders one block of `table` by rank, keeps the last record of each pair
// (a stable sort keeps the records of a pair in file order), turns the
// records into entries in the same memory and points the lists of its b
// there. `tmp`: scratch, grown as needed.
void SettleBlock(PairTable& table, size_t t, std::vector<uint64_t>& tmp,
                 SimilarityMatrix::PartnerList* lists) {
  PairBlock& block = table.block(t);
  const size_t count = block.size();
  if (count == 0) return;
  const unsigned vbits = table.value_bits(), abits = table.a_bits();
  const uint64_t other = (uint64_t{1} << vbits) - 1;
  const uint64_t first = uint64_t{t} << table.shift();
  uint64_t* r = block.records();
  if (count <= kInsertionEntries) {
    for (size_t k = 1; k < count; ++k) {
      uint64_t x = r[k];
      size_t j = k;
      for (; j > 0 && (r[j - 1] >> vbits) > (x >> vbits); --j) r[j] = r[j - 1];
      r[j] = x;
    }
  } else {
    if (tmp.size() < count) ResizeFaulted(tmp, count);
    RadixSort(r, count, tmp.data(), vbits, 64 - vbits);
  }
  // The values kept apart, in the same order as their records now: both
  // sorts are stable and by the same key.
  std::vector<PairEntry>& others = block.others();
  std::stable_sort(others.begin(), others.end(),
                   [](const PairEntry& x, const PairEntry& y) { return x.key < y.key; });
  size_t kept = 0, seen = 0, kept_others = 0;
  for (size_t k = 0; k < count; ++k) {
    const bool last = k + 1 == count || (r[k + 1] >> vbits) != (r[k] >> vbits);
    if ((r[k] & other) == other) {
      if (last) others[kept_others++] = others[seen];
      ++seen;
    }
    if (last) r[kept++] = r[k];
  }
  // Entries are two words: written from the last one down, each over
  // records already read.
  block.Reserve(2 * kept);
  r = block.records();
  PairEntry* e = block.entries();
  const uint64_t a_mask = (uint64_t{1} << abits) - 1;
  for (size_t k = kept; k-- > 0;) {
    const uint64_t x = r[k];
    const uint64_t rank = x >> vbits, field = x & other;
    const uint64_t b = first + (rank >> abits);
    const double value =
        field == other ? others[--kept_others].value : static_cast<double>(field) / 1e3;
    e[k] = PairEntry{(b << 32) | (rank & a_mask), value};
  }
  block.Settled(kept);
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
  {
    std::vector<std::vector<uint64_t>> tmp(std::max(1u, std::min(threads, blocks)));
    ThreadPool::ForEach(blocks, threads, [&](size_t t, unsigned who) {
      SettleBlock(table, t, tmp[who], m.partners.data());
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
  auto mark = [&m, &table](size_t t, auto shared) {
    PairBlock& block = table.block(t);
    const PairEntry* e = block.entries();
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
    ThreadPool::ForEach(blocks, threads, [&](size_t t, unsigned) { mark(t, std::true_type{}); });
  } else {
    for (unsigned t = 0; t < blocks; ++t) mark(t, std::false_type{});
  }
}

// Dense cells, all 0, or an empty sparse table.
void LayOut(uint64_t n, SimilarityMatrix& matrix, const CoMembers* share) {
  matrix.n = n;
  matrix.sparse = share != nullptr;
  if (!matrix.sparse) {
    uint64_t cells = SimilarityMatrix::RowStart(matrix.n);
    if (cells > SIZE_MAX / sizeof(double)) throw std::bad_alloc();
    size_t mapped = 0;
    double* zeroed = static_cast<double*>(ZeroedMemory(cells * sizeof(double), mapped));
    matrix.cells =
        std::unique_ptr<double[], SimilarityMatrix::Free>(zeroed, SimilarityMatrix::Free{mapped});
  }
  matrix.pairs.Reset(matrix.sparse ? matrix.n : 0);
}

}  // namespace

void StartSimilarityMatrix(uint64_t n, SimilarityMatrix& matrix, const CoMembers* share,
                           uint64_t records) {
  LayOut(n, matrix, share);
  if (share) matrix.pairs.Place(records, share->PairBound());
}

void FinishSimilarityMatrix(SimilarityMatrix& matrix, const CoMembers* share) {
  if (share) BuildPartnerLists(matrix, SimilarityThreads(), *share);
}

void MatrixCellsFree::operator()(double* p) const { FreeZeroedMemory(p, bytes); }

void PairBlock::Release() {
  if (own_ && words_) munmap(words_, capacity_ * kWord);
  words_ = nullptr;
  own_ = false;
  size_ = faulted_ = capacity_ = 0;
  others_ = {};
}

// Pages are faulted in a quarter of the block at a time (at least a page),
// so that little is taken and not used; a block of its own doubles (the
// kernel moves the mapping, nothing is copied).
void PairBlock::Grow(size_t words) {
  const size_t first = PageBytes() / kWord;
  if (words > capacity_) {
    size_t target = capacity_ ? capacity_ * 2 : first;
    while (target < words) target *= 2;
    if (target > SIZE_MAX / 2 / kWord) throw std::bad_alloc();
    void* p;
    if (own_) {
      p = mremap(words_, capacity_ * kWord, target * kWord, MREMAP_MAYMOVE);
    } else {
      p = mmap(nullptr, target * kWord, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
      if (p != MAP_FAILED) {
        if (words_) {
          std::memcpy(p, words_, size_ * kWord);
          madvise(words_, faulted_ * kWord, MADV_DONTNEED);
        }
        faulted_ = size_;  // the copy faulted them in
      }
    }
    if (p == MAP_FAILED) throw std::bad_alloc();
    words_ = static_cast<uint64_t*>(p);
    capacity_ = target;
    own_ = true;
  }
  size_t step = std::max({first, (faulted_ + first) / 4, words - faulted_});
  step = std::min(capacity_ - faulted_, step);
  PrefaultPages(words_ + faulted_, step * kWord, 0);
  faulted_ += step;
}

// The pages past the entries stay: giving them back would cost a TLB flush
// on every thread for memory that the peak has already counted.
void PairBlock::Settled(size_t n) {
  size_ = n;
  others_ = {};
}

void PairTable::Reset(uint64_t n) {
  blocks_.clear();
  if (reserved_) munmap(reserved_, reserved_bytes_);
  reserved_ = nullptr;
  reserved_bytes_ = 0;
  shift_ = BlockShift(n);
  a_bits_ = n == 0 ? 1 : static_cast<unsigned>(std::bit_width(n - 1)) + (n == 1);
  value_bits_ = 64 - shift_ - a_bits_;
  block_mask_ = (uint64_t{1} << shift_) - 1;
  if (n == 0) return;
  std::vector<PairBlock> blocks(((n - 1) >> shift_) + 1);
  blocks_.swap(blocks);
}

// The blocks take their places side by side in one reservation of address
// space, which costs no memory until used. Each has room for three times
// its share of the records foreseen, but no more than four words for each
// pair its b can have (two records and their entry), and at least 64 KiB:
// room that fits keeps blocks from moving, room far too large spreads a small
// table over many pages of page tables. A block that outgrows its room moves
// to a mapping of its own; where no reservation can be had, each block has
// one from the start.
void PairTable::Place(uint64_t records, uint64_t pair_bound) {
  if (blocks_.empty() || reserved_) return;
  const size_t page = PageBytes();
  const uint64_t blocks = blocks_.size();
  auto bytes = [&](uint64_t words_per_block) {
    return words_per_block >= kMaxSpan / kWord ? kMaxSpan : words_per_block * kWord;
  };
  size_t span = std::min(bytes(records / blocks * 3 + 1), bytes(pair_bound / blocks * 4 + 4));
  span = (std::max(span, size_t{64} << 10) + page - 1) / page * page;
  // Tests make the room tiny, or none, to move blocks early.
  if (const char* env = std::getenv("CXEVAL_PAIR_SPAN")) {
    char* end = nullptr;
    unsigned long long b = std::strtoull(env, &end, 10);
    if (end != env && *end == '\0') span = std::min<size_t>(b, kMaxSpan) / page * page;
  }
  if (span == 0) return;
  void* p = mmap(nullptr, blocks * span, PROT_READ | PROT_WRITE,
                 MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (p == MAP_FAILED) return;
  reserved_ = p;
  reserved_bytes_ = blocks * span;
  for (size_t t = 0; t < blocks; ++t) {
    blocks_[t].words_ = reinterpret_cast<uint64_t*>(static_cast<char*>(p) + t * span);
    blocks_[t].capacity_ = span / kWord;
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

unsigned SimilarityThreads() { return DefaultThreads(); }

bool ReadSimilarityMatrix(const char* path, const NameIndex& proteins, SimilarityMatrix& matrix,
                          const CoMembers* share, SimilarityPrefetch* ahead) {
  ByteReader own;
  bool early = ahead && ahead->started();
  if (!early && !own.OpenOrReport(path, false, true)) {  // one pass: a pipe will do
    return false;
  }
  ByteReader& in = early ? ahead->reader() : own;
  LayOut(proteins.Size(), matrix, share);
  double* cells = matrix.cells.get();
  unsigned threads = SimilarityThreads();
  // Sparse pairs go to one shard per thread, each appended by whichever
  // thread is free; the small dense matrix is stored on one.
  unsigned shards = matrix.sparse ? threads : 1;
  // The records of the whole file, foreseen from those of its first part.
  const double file_size = static_cast<double>(in.file_size());
  auto begin = [&](uint64_t records, uint64_t read) {
    if (!share) return;
    double f =
        file_size > 0 && read > 0 ? std::min(1.0, static_cast<double>(read) / file_size) : 1.0;
    double foreseen = std::min(static_cast<double>(records) / f, 1e18);
    matrix.pairs.Place(static_cast<uint64_t>(foreseen), share->PairBound());
  };
  // Stored in file order, so the last triple of a pair wins: for the
  // matrix, a cell a few ahead is asked for while the current one is
  // stored; pairs are appended in order, and ordered once all are read.
  constexpr size_t kAhead = 32;
  auto store = [&](unsigned, const TripleRecord* r, size_t count) {
    if (cells) {
      for (size_t k = 0; k < count; ++k) {
        if (k + kAhead < count) __builtin_prefetch(cells + r[k + kAhead].where, 1, 1);
        cells[r[k].where] = r[k].value;
      }
      return;
    }
    PairTable& table = matrix.pairs;
    for (size_t k = 0; k < count; ++k) table.Append(r[k].where, r[k].value);
  };
  TripleTally tally;
  ReadTriples(in, proteins, share, threads, shards, matrix.pairs.shift(), begin, store,
              early ? ahead : nullptr, &tally);
  matrix.triples = tally.triples;
  matrix.proteins_named = tally.proteins;
  if (matrix.sparse) BuildPartnerLists(matrix, threads, *share);
  return true;
}

}  // namespace cxeval

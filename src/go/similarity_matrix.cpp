#include "go/similarity_matrix.h"

#include <emmintrin.h>
#include <sys/mman.h>

#include <charconv>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "common/reader.h"
#include "common/writer.h"

namespace cxeval {

namespace {

constexpr ByteClass kWhite(" \t\n\v\f\r");  // what "%s" separates at

void ReportIncompleteTriple(const char* path) {
  std::printf("Error: incomplete triple at the end of file %s\n", path);
}

// Bit k set when byte k of the 16 at `p` is white space as "%s" sees it.
inline unsigned WhiteMask16(const char* p) {
  __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  __m128i space = _mm_cmpeq_epi8(x, _mm_set1_epi8(' '));
  // 9..13: tab, LF, VT, FF, CR
  __m128i ge9 = _mm_cmpeq_epi8(_mm_max_epu8(x, _mm_set1_epi8(9)), x);
  __m128i le13 = _mm_cmpeq_epi8(_mm_min_epu8(x, _mm_set1_epi8(13)), x);
  return static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(space, _mm_and_si128(ge9, le13))));
}

// 'a'..'z' of every byte of `x` upper-cased (ProteinNameFold on eight bytes).
inline uint64_t FoldWord(uint64_t x) {
  constexpr uint64_t kOnes = 0x0101010101010101ull;
  uint64_t low7 = x & (0x7F * kOnes);
  uint64_t ge_a = low7 + (0x80 - 'a') * kOnes;
  uint64_t gt_z = low7 + (0x80 - 'z' - 1) * kOnes;
  uint64_t lower = ge_a & ~gt_z & ~x & (0x80 * kOnes);
  return x ^ (lower >> 2);
}

// A name of at most 16 bytes as the protein index's key of its folded bytes.
using ShortKey = NameIndex::ShortKey;

inline bool SameKey(const ShortKey& a, const ShortKey& b) {
  return a.lo == b.lo && a.hi == b.hi && a.size == b.size;
}

// `avail` says that 16 bytes may be read at `s` whatever `n` is.
inline ShortKey MakeKey(const char* s, size_t n, bool avail) {
  ShortKey k = avail ? NameIndex::WideKeyOf(s, n) : NameIndex::KeyOf(s, n);
  k.lo = FoldWord(k.lo);
  k.hi = FoldWord(k.hi);
  return k;
}

// Tokens of the similarity file, scanned in the reader's block where they lie
// whole; near the end of a block the reader's own NextToken takes over, which
// joins a token across blocks. A token stays valid until the next call.
class TokenScanner {
 public:
  explicit TokenScanner(ByteReader& in) : in_(in) {}

  // `wide` tells that 16 bytes may be read at `data`.
  bool Next(char*& data, size_t& size, bool& wide) {
    if (!synced_) {
      synced_ = true;
      if (!in_.Window(p_, e_)) return false;
    }
    if (e_ - p_ >= 64) {
      while (p_ < e_ && kWhite[static_cast<unsigned char>(*p_)]) ++p_;
      for (char* q = p_; e_ - q >= 16; q += 16) {
        if (unsigned m = WhiteMask16(q)) {
          q += __builtin_ctz(m);
          data = p_;
          size = static_cast<size_t>(q - p_);
          wide = true;
          p_ = q;
          return true;
        }
      }
    }
    in_.Seek(p_);
    synced_ = false;
    wide = false;
    return in_.NextToken(kWhite, data, size);
  }

 private:
  ByteReader& in_;
  bool synced_ = false;
  char* p_ = nullptr;
  char* e_ = nullptr;
};

const double kPow10[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                         1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};

// Plain decimals ("0.481", "-12.5", "1") with at most 15 digits: the integer of
// the digits divided by a power of ten. Both are exact doubles, so the one
// rounding of the division gives what strtod gives. Anything else: false.
inline bool ParsePlainDecimal(const char* s, size_t n, double& value) {
  size_t i = 0;
  bool negative = n > 0 && s[0] == '-';
  if (negative) i = 1;
  uint64_t digits = 0;
  int count = 0;
  int fraction = -1;
  for (; i < n; ++i) {
    unsigned d = static_cast<unsigned char>(s[i]) - '0';
    if (d < 10) {
      digits = digits * 10 + d;
      ++count;
      if (fraction >= 0) ++fraction;
    } else if (s[i] == '.' && fraction < 0) {
      fraction = 0;
    } else {
      return false;
    }
  }
  if (count == 0 || count > 15) return false;
  double v = static_cast<double>(digits);
  if (fraction > 0) v /= kPow10[fraction];
  value = negative ? -v : v;
  return true;
}

// The triples go through in batches, in three steps, so that the cache
// misses of a batch overlap instead of coming one after the other: parse every
// triple of the batch (prefetching the hash slot of its second name), look the
// second names up (prefetching the matrix cell), and store the values of the
// batch before, whose cells have had a whole batch's time to arrive. The
// matrix is far larger than the caches. Values are stored in file order.
class TripleBatch {
 public:
  TripleBatch(const NameIndex& names, double* cells) : names_(names), cells_(cells) {}

  // The first name's index, the second name (short key, or its index already
  // found), the value.
  void AddShort(int32_t i, const ShortKey& key, double value) {
    Pending& t = batch_[n_++];
    t.i = i;
    t.key = key;
    t.home = names_.Home(key);
    t.value = value;
    if (n_ == kBatch) Resolve();
  }
  void AddFound(int32_t i, int32_t j, double value) {
    Pending& t = batch_[n_++];
    t.i = i;
    t.key.size = 0;
    t.home = static_cast<size_t>(j) + 1;  // 0: absent
    t.value = value;
    if (n_ == kBatch) Resolve();
  }
  void Finish() {
    Resolve();
    Store();
  }

 private:
  static constexpr size_t kBatch = 32;
  struct Pending {
    int32_t i;
    ShortKey key;  // size 0: `home` holds the second index + 1
    size_t home;
    double value;
  };
  struct Ready {
    uint64_t cell;
    double value;
  };
  void Resolve() {
    Store();
    for (size_t k = 0; k < n_; ++k) {
      const Pending& t = batch_[k];
      int32_t j = t.key.size ? names_.FindKeyFrom(t.key, t.home) : static_cast<int32_t>(t.home) - 1;
      if (t.i < 0 || j < 0) continue;
      uint64_t cell = SimilarityMatrix::Cell(static_cast<uint64_t>(t.i), static_cast<uint64_t>(j));
      __builtin_prefetch(cells_ + cell, 1, 1);
      ready_[ready_n_++] = Ready{cell, t.value};
    }
    n_ = 0;
  }
  void Store() {
    for (size_t k = 0; k < ready_n_; ++k) cells_[ready_[k].cell] = ready_[k].value;
    ready_n_ = 0;
  }
  const NameIndex& names_;
  double* cells_;
  Pending batch_[kBatch];
  size_t n_ = 0;
  Ready ready_[kBatch];
  size_t ready_n_ = 0;
};

// Zeroed cells. A large matrix is mapped with huge pages asked for (far fewer
// TLB misses on its random cells) and populated in one go where the kernel
// can: the page tables are then filled in bulk rather than by one fault per
// page in the middle of the reading, and the prefetches of the batches find
// their pages present.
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

}  // namespace

void MatrixCellsFree::operator()(double* p) const {
  if (bytes) {
    munmap(p, bytes);
  } else {
    std::free(p);
  }
}

bool ParseSimilarityValue(const char* s, size_t n, double& value) {
  if (ParsePlainDecimal(s, n, value)) return true;
  if (n == 0) return false;
  auto [end, ec] = std::from_chars(s, s + n, value);
  if (ec == std::errc() && end == s + n) return true;
  // Slow path for what from_chars leaves out: a leading '+', hexadecimal,
  // values out of range (strtod gives infinity or a denormal), ...
  std::string copy(s, n);
  if (std::memchr(copy.data(), '\0', n)) return false;
  char* stop = nullptr;
  value = std::strtod(copy.c_str(), &stop);
  return stop == copy.c_str() + n;
}

bool ReadSimilarityMatrix(const char* path, const NameIndex& proteins, SimilarityMatrix& matrix) {
  ByteReader in;
  if (!in.OpenOrReport(path, false, true)) {  // one pass: a pipe will do
    return false;
  }
  uint64_t n = proteins.Size();
  uint64_t cells = SimilarityMatrix::RowStart(n);
  matrix.n = n;
  size_t mapped = 0;
  double* zeroed = ZeroedCells(cells, mapped);
  matrix.cells =
      std::unique_ptr<double[], SimilarityMatrix::Free>(zeroed, SimilarityMatrix::Free{mapped});

  TokenScanner scan(in);
  TripleBatch batch(proteins, matrix.cells.get());

  // Real files come grouped by their first protein: remember the last one.
  ShortKey last_key{0, 0, 0};  // size 0: no short first name seen
  std::string last_long;
  bool last_is_long = false;
  int32_t last_index = -1;

  char* tok;
  size_t len;
  bool wide;
  while (scan.Next(tok, len, wide)) {
    int32_t i;
    if (len <= 16) {
      ShortKey key = MakeKey(tok, len, wide);
      if (!SameKey(key, last_key) || last_is_long) {
        last_key = key;
        last_is_long = false;
        last_index = proteins.FindKey(key);
      }
      i = last_index;
    } else {
      ProteinNameFold(tok, len);
      if (!last_is_long || last_long.size() != len ||
          std::memcmp(tok, last_long.data(), len) != 0) {
        last_long.assign(tok, len);
        last_is_long = true;
        last_index = proteins.Find(last_long);
      }
      i = last_index;
    }
    if (!scan.Next(tok, len, wide)) {
      ReportIncompleteTriple(path);
      break;
    }
    ShortKey second{0, 0, 0};
    int32_t j = -1;
    if (len <= 16) {
      second = MakeKey(tok, len, wide);
    } else {
      ProteinNameFold(tok, len);
      j = proteins.Find(std::string_view(tok, len));
    }
    if (!scan.Next(tok, len, wide)) {
      ReportIncompleteTriple(path);
      break;
    }
    double value;
    if (!ParsePlainDecimal(tok, len, value) && !ParseSimilarityValue(tok, len, value)) {
      PrintWithName("Error: invalid similarity value ", std::string_view(tok, len), " in file ");
      std::printf("%s\n", path);
      continue;
    }
    if (second.size) {
      batch.AddShort(i, second, value);
    } else {
      batch.AddFound(i, j, value);
    }
  }
  batch.Finish();
  return true;
}

}  // namespace cxeval

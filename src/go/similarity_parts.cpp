#include "go/similarity_parts.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "common/thread_pool.h"
#include "common/writer.h"
#include "go/co_members.h"
#include "go/similarity_matrix.h"

namespace cxeval {

namespace {

constexpr ByteClass kWhite(" \t\n\v\f\r");  // what "%s" separates at
constexpr size_t kPad = 64;                 // readable bytes after a segment's text

size_t part_bytes_setting = 0;

size_t PartBytes() {
  if (part_bytes_setting) return part_bytes_setting;
  // Tests make the parts tiny to cut the text at every kind of place.
  if (const char* env = std::getenv("CXEVAL_PART_BYTES")) {
    long b = std::strtol(env, nullptr, 10);
    if (b >= 1) return static_cast<size_t>(b);
  }
  size_t b = ByteReader::DefaultBlock() * 2;
  return b < 64 ? 64 : b;
}

// Bit k set when byte k of the 16 at `p` is white space as "%s" sees it.
inline unsigned WhiteMask16(const char* p) {
#if defined(__SSE2__)
  __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  __m128i space = _mm_cmpeq_epi8(x, _mm_set1_epi8(' '));
  // 9..13: tab, LF, VT, FF, CR
  __m128i ge9 = _mm_cmpeq_epi8(_mm_max_epu8(x, _mm_set1_epi8(9)), x);
  __m128i le13 = _mm_cmpeq_epi8(_mm_min_epu8(x, _mm_set1_epi8(13)), x);
  return static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(space, _mm_and_si128(ge9, le13))));
#else
  unsigned m = 0;
  for (int i = 0; i < 16; ++i)
    if (kWhite[static_cast<unsigned char>(p[i])]) m |= 1u << i;
  return m;
#endif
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

using ShortKey = NameIndex::ShortKey;

#if defined(__SSE2__)
// The first `n` (at most 16) bytes of `x`, the others zero.
inline __m128i FirstBytes(__m128i x, size_t n) {
  const __m128i position = _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
  return _mm_and_si128(x, _mm_cmpgt_epi8(_mm_set1_epi8(static_cast<char>(n)), position));
}
#endif

// `wide`: 16 bytes may be read at `s` whatever `n` is.
inline ShortKey MakeKey(const char* s, size_t n, bool wide) {
#if defined(__SSE2__)
  if (wide) {
    // The 16 bytes folded and cut to the name at once (signed compares: a
    // byte of 0x80 or more is never 'a'..'z').
    __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
    __m128i lower = _mm_and_si128(_mm_cmpgt_epi8(x, _mm_set1_epi8('a' - 1)),
                                  _mm_cmplt_epi8(x, _mm_set1_epi8('z' + 1)));
    x = FirstBytes(_mm_xor_si128(x, _mm_and_si128(lower, _mm_set1_epi8(0x20))), n);
    return ShortKey{static_cast<uint64_t>(_mm_cvtsi128_si64(x)),
                    static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(x, x))),
                    static_cast<uint32_t>(n)};
  }
#endif
  ShortKey k = wide ? NameIndex::WideKeyOf(s, n) : NameIndex::KeyOf(s, n);
  k.lo = FoldWord(k.lo);
  k.hi = FoldWord(k.hi);
  return k;
}

// One bit of a per-protein filter for a name of at most 16 bytes, from its
// bytes with 0x20 set, so that names equal once folded give the same bit
// (folding only tells 'a'..'z' from 'A'..'Z').
constexpr unsigned kFilterBits = 15;
static_assert(kFilterBits <= 15, "filter bits are kept in 16 bits, one value apart");
constexpr size_t kFilterWords = (size_t{1} << kFilterBits) / 64;
constexpr uint16_t kNoBit = 0xFFFF;  // a longer name (bits are below 1 << 15)

inline uint32_t FilterBit(uint64_t lo, uint64_t hi, size_t n) {
  uint64_t h = (lo * 0x9E3779B97F4A7C15ull) ^ (hi * 0xC2B2AE3D27D4EB4Full) ^
               (static_cast<uint64_t>(n) * 0x165667B19E3779F9ull);
  return static_cast<uint32_t>(h >> (64 - kFilterBits));
}

uint16_t NameFilterBit(std::string_view name) {
  if (name.size() > NameIndex::kShortName) return kNoBit;
  unsigned char b[16] = {};
  for (size_t k = 0; k < name.size(); ++k) b[k] = static_cast<unsigned char>(name[k]) | 0x20;
  uint64_t lo, hi;
  std::memcpy(&lo, b, 8);
  std::memcpy(&hi, b + 8, 8);
  return static_cast<uint16_t>(FilterBit(lo, hi, name.size()));
}

// The same for a token of n <= 16 bytes, with 16 bytes readable at `s`.
inline uint32_t TokenFilterBit(const char* s, size_t n) {
#if defined(__SSE2__)
  __m128i x = FirstBytes(
      _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s)), _mm_set1_epi8(0x20)), n);
  return FilterBit(static_cast<uint64_t>(_mm_cvtsi128_si64(x)),
                   static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(x, x))), n);
#else
  return NameFilterBit(std::string_view(s, n));
#endif
}

struct PartResult {
  std::vector<std::vector<TripleRecord>> records;  // per shard
  std::string messages;
  std::string open[2];  // the tokens of a triple left unfinished at the end
  int open_count = 0;
  int64_t triples = 0;  // with a valid value
};

// Parses one part. The second names of a batch of triples are looked up
// after all of their hash slots have been asked for, so the cache misses
// overlap.
class PartParser {
 public:
  // With `share`: `name_bits`, NameFilterBit of every protein by index, and
  // `large_filters`, the filter of each large complex's members
  // (kFilterWords words each), or null.
  PartParser(const NameIndex& names, const CoMembers* share, const uint16_t* name_bits,
             const uint64_t* large_filters, unsigned shards, unsigned block_shift, const char* path)
      : names_(names),
        path_(path),
        shards_(shards),
        block_shift_(block_shift),
        share_(share),
        name_bits_(name_bits),
        large_filters_(large_filters),
        seen_(names.Size(), 0) {
    if (share) {
      checker_ = std::make_unique<CoMembers::Checker>(*share);
      filter_.assign(kFilterWords, 0);
    }
  }

  // [p, end) ends with white space and is followed by kPad readable bytes;
  // `incoming` are the tokens of a triple the parts before left open.
  void Parse(const char* p, const char* end, const std::string* incoming, int incoming_count,
             PartResult& out) {
    out.records.resize(shards_);
    for (auto& r : out.records) r.clear();
    out.messages.clear();
    out.triples = 0;
    const char* tok[3];
    size_t len[3];
    bool wide[3];
    int have = 0;
    for (; have < incoming_count; ++have) {
      tok[have] = incoming[have].data();
      len[have] = incoming[have].size();
      wide[have] = false;
    }
    // A triple left open before this part is finished first, then whole
    // triples are taken three tokens at a time.
    if (have) {
      for (; have < 3; ++have) {
        if (!NextToken(p, end, tok[have])) break;
        len[have] = static_cast<size_t>(p - tok[have]);
        wide[have] = true;
      }
      if (have == 3) {
        Triple(tok, len, wide, out);
        have = 0;
      }
    }
    if (have == 0) {
      static constexpr bool kWide[3] = {true, true, true};
      for (;;) {
        if (WholeTriple(p, end, tok, len)) {
          Triple(tok, len, kWide, out);
          continue;
        }
        if (!NextToken(p, end, tok[0])) break;
        len[0] = static_cast<size_t>(p - tok[0]);
        have = 1;
        if (!NextToken(p, end, tok[1])) break;
        len[1] = static_cast<size_t>(p - tok[1]);
        have = 2;
        if (!NextToken(p, end, tok[2])) break;
        len[2] = static_cast<size_t>(p - tok[2]);
        have = 0;
        Triple(tok, len, kWide, out);
      }
      for (int k = 0; k < have; ++k) wide[k] = true;
    }
    Resolve(out);
    for (int k = 0; k < have; ++k) out.open[k].assign(tok[k], len[k]);
    out.open_count = have;
  }

  // Proteins named in a triple with a valid value (a second name only where
  // it was looked up), of this parser and of `other`.
  void MergeSeen(const PartParser& other) {
    for (size_t p = 0; p < seen_.size(); ++p) seen_[p] |= other.seen_[p];
  }
  int64_t SeenCount() const {
    return static_cast<int64_t>(std::count(seen_.begin(), seen_.end(), uint8_t{1}));
  }

 private:
  static constexpr size_t kBatch = 32;
  struct Pending {
    int32_t i;
    int32_t j;        // found already when key.size is 0
    uint64_t digits;  // of "d.ddd", a byte each (the point 0); kParsed: in `value`
    ShortKey key;
    size_t home;
    double value;
  };
  static constexpr uint64_t kParsed = ~uint64_t{0};

  // The next token of [p, end): its start in `t`, `p` moved to the white
  // byte after it. One 16-byte mask usually covers the white space before
  // the token and the token itself. False at the end of the part.
  static bool NextToken(const char*& p, const char* end, const char*& t) {
    for (;;) {
      unsigned white = WhiteMask16(p);
      unsigned text = ~white & 0xFFFF;
      if (text) {
        unsigned s = static_cast<unsigned>(__builtin_ctz(text));
        t = p + s;
        if (t >= end) return false;
        if (unsigned after = white >> s) {
          p = t + __builtin_ctz(after);
          return true;
        }
        for (p += 16;; p += 16) {
          if (unsigned m = WhiteMask16(p)) {
            p += __builtin_ctz(m);
            return true;
          }
        }
      }
      p += 16;
      if (p >= end) return false;
    }
  }

  // A whole triple in the 32 bytes at `p` (white space, or the start of the
  // part): its tokens, `p` moved to the white byte after the third. One
  // mask for the usual line instead of one per token; false otherwise.
  __attribute__((always_inline)) static bool WholeTriple(const char*& p, const char* end,
                                                         const char** tok, size_t* len) {
    uint32_t white = WhiteMask16(p) | (WhiteMask16(p + 16) << 16);
    uint32_t text = ~white;
    uint32_t ends = white & (text << 1);
    uint32_t ends1 = ends & (ends - 1), ends2 = ends1 & (ends1 - 1);
    if (!ends2) return false;
    uint32_t starts = text & ((white << 1) | 1);
    unsigned s0 = static_cast<unsigned>(__builtin_ctz(starts));
    starts &= starts - 1;
    unsigned s1 = static_cast<unsigned>(__builtin_ctz(starts));
    starts &= starts - 1;
    unsigned s2 = static_cast<unsigned>(__builtin_ctz(starts));
    if (p + s2 >= end) return false;
    unsigned e0 = static_cast<unsigned>(__builtin_ctz(ends)),
             e1 = static_cast<unsigned>(__builtin_ctz(ends1)),
             e2 = static_cast<unsigned>(__builtin_ctz(ends2));
    tok[0] = p + s0;
    len[0] = e0 - s0;
    tok[1] = p + s1;
    len[1] = e1 - s1;
    tok[2] = p + s2;
    len[2] = e2 - s2;
    p += e2;
    return true;
  }

  __attribute__((noinline)) void InvalidValue(const char* s, size_t n, PartResult& out) {
    out.messages += "Error: invalid similarity value ";
    out.messages.append(s, n);
    out.messages += " in file ";
    out.messages += path_;
    out.messages += '\n';
  }

  __attribute__((always_inline)) void Triple(const char* const* tok, const size_t* len,
                                             const bool* wide, PartResult& out) {
    // "0.481" is only checked here: few triples are kept, and the division
    // is the slowest step of the value.
    const char* v = tok[2];
    uint64_t digits = kParsed;
    double value = 0.0;
    if (len[2] == 5 && wide[2]) {
      uint64_t x;
      std::memcpy(&x, v, 8);
      // Digits become 0..9 and the point 0; any other byte is caught below.
      x = (x & 0xFFFFFFFFFFull) ^ 0x3030302E30ull;
      if (((x | (x + 0x7676767F76ull)) & 0x8080808080ull) == 0) digits = x;
    }
    if (digits == kParsed && !ParseSimilarityValue(v, len[2], value)) {
      InvalidValue(v, len[2], out);
      return;
    }
    ++out.triples;
    int32_t i = First(tok[0], len[0], wide[0]);
    if (i < 0) return;
    if (share_ && wide[1] && len[1] <= NameIndex::kShortName) {
      if (i != filter_for_) {
        Resolve(out);  // so that the share test moves on to i only once
        filter_for_ = i;
        filter_asked_ = 0;
        filter_state_ = kCounting;
      }
      if (filter_state_ == kCounting && ++filter_asked_ > kFilterAfter) BuildFilter(i);
      if (filter_state_ == kReady) {
        uint32_t bit = TokenFilterBit(tok[1], len[1]);
        if (!((filter_[bit >> 6] >> (bit & 63)) & 1)) return;  // no partner of i
      }
    }
    Pending& t = batch_[waiting_++];
    t.i = i;
    t.digits = digits;
    t.value = value;
    if (len[1] <= NameIndex::kShortName) {
      t.key = MakeKey(tok[1], len[1], wide[1]);
      t.home = names_.Home(t.key);
    } else {
      long_.assign(tok[1], len[1]);
      ProteinNameFold(long_);
      t.key.size = 0;
      t.j = names_.Find(long_);
    }
    if (waiting_ == kBatch) Resolve(out);
  }

  void Resolve(PartResult& out) {
    // The second names first, so that what the share test reads for each
    // is asked for before any is tested.
    for (size_t k = 0; k < waiting_; ++k) {
      Pending& t = batch_[k];
      if (t.key.size) t.j = names_.FindKeyFrom(t.key, t.home);
      if (checker_ && t.j >= 0) checker_->Prefetch(t.j);
    }
    for (size_t k = 0; k < waiting_; ++k) {
      const Pending& t = batch_[k];
      int32_t j = t.j;
      if (j < 0) continue;
      seen_[static_cast<size_t>(j)] = 1;
      uint64_t where;
      if (checker_) {
        if (!checker_->Share(t.i, j)) continue;
        where = PairTable::Key(static_cast<uint32_t>(t.i), static_cast<uint32_t>(j));
      } else {
        where = SimilarityMatrix::Cell(static_cast<uint64_t>(t.i), static_cast<uint64_t>(j));
      }
      double value = t.digits == kParsed ? t.value : Thousandths(t.digits);
      out.records[PairTable::ShardOf(where, shards_, block_shift_)].push_back(
          TripleRecord{where, value});
    }
    waiting_ = 0;
  }

  // The filter of `a`'s partners, unless they are too many for it to
  // tell much.
  __attribute__((noinline)) void BuildFilter(int32_t a) {
    std::fill(filter_.begin(), filter_.end(), 0);
    uint64_t partners = 0;
    unsigned large = 0;
    bool whole = true;  // every partner is in the filter
    checker_->ExpandNow(
        a,
        [this, &partners](int32_t p) {
          ++partners;
          uint16_t bit = name_bits_[p];
          if (bit != kNoBit) filter_[bit >> 6] |= uint64_t{1} << (bit & 63);
        },
        [&](uint32_t n) {
          partners += share_->LargeSize(n);
          if (!large_filters_ || ++large > kFilterLargeMost || partners > kFilterMost) {
            whole = false;
            return;
          }
          const uint64_t* f = large_filters_ + static_cast<size_t>(n) * kFilterWords;
          for (size_t w = 0; w < kFilterWords; ++w) filter_[w] |= f[w];
        });
    filter_state_ = whole && partners <= kFilterMost ? kReady : kNone;
  }

  // As ParsePlainDecimal divides.
  static double Thousandths(uint64_t d) {
    unsigned n = static_cast<unsigned>(d & 0xFF) * 1000 +
                 static_cast<unsigned>((d >> 16) & 0xFF) * 100 +
                 static_cast<unsigned>((d >> 24) & 0xFF) * 10 + static_cast<unsigned>(d >> 32);
    return static_cast<double>(n) / 1e3;
  }

  // Real files come grouped by their first protein: the last one is kept.
  __attribute__((always_inline)) int32_t First(const char* s, size_t n, bool wide) {
#if defined(__SSE2__)
    // The same bytes as the last first name: the same protein, with no key
    // to make.
    __m128i raw = _mm_setzero_si128();
    if (wide) {
      raw = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
      if (n == last_raw_size_) {
        unsigned same = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(raw, last_raw_)));
        if (((same | (0xFFFFu << n)) & 0xFFFFu) == 0xFFFFu) return last_index_;
      }
    }
    last_raw_size_ = wide && n <= NameIndex::kShortName ? n : kNoRaw;
    last_raw_ = raw;
#endif
    if (n <= NameIndex::kShortName) {
      ShortKey key = MakeKey(s, n, wide);
      if (!last_is_long_ && key.lo == last_key_.lo && key.hi == last_key_.hi &&
          key.size == last_key_.size)
        return last_index_;
      last_key_ = key;
      last_is_long_ = false;
      last_index_ = names_.FindKey(key);
      if (last_index_ >= 0) seen_[static_cast<size_t>(last_index_)] = 1;
      return last_index_;
    }
    return FirstLong(s, n);
  }

  __attribute__((noinline)) int32_t FirstLong(const char* s, size_t n) {
    long_.assign(s, n);
    ProteinNameFold(long_);
    if (!last_is_long_ || long_ != last_long_) {
      last_long_ = long_;
      last_is_long_ = true;
      last_index_ = names_.Find(last_long_);
      if (last_index_ >= 0) seen_[static_cast<size_t>(last_index_)] = 1;
    }
    return last_index_;
  }

  const NameIndex& names_;
  const char* path_;
  unsigned shards_;
  unsigned block_shift_;
  std::unique_ptr<CoMembers::Checker> checker_;
  // The second names of most triples name no partner of the first: after a
  // few triples about one first protein, a filter of its partners' names
  // (a few kilobytes) drops those before any lookup.
  static constexpr uint32_t kFilterAfter = 2;
  static constexpr uint64_t kFilterMost = uint64_t{1} << (kFilterBits - 2);
  static constexpr unsigned kFilterLargeMost = 8;  // large complexes merged in
  enum FilterState { kCounting, kReady, kNone };
  const CoMembers* share_;
  const uint16_t* name_bits_;  // two bytes a protein: these stay in the caches
  const uint64_t* large_filters_;
  std::vector<uint64_t> filter_;
  std::vector<uint8_t> seen_;  // per protein
  int32_t filter_for_ = -1;
  uint32_t filter_asked_ = 0;
  FilterState filter_state_ = kCounting;
  Pending batch_[kBatch];
  size_t waiting_ = 0;
#if defined(__SSE2__)
  static constexpr size_t kNoRaw = ~size_t{0};
  __m128i last_raw_ = _mm_setzero_si128();  // the bytes at the last first name
  size_t last_raw_size_ = kNoRaw;           // its length, when they hold all of it
#endif
  ShortKey last_key_{0, 0, 0};  // size 0: no short first name yet
  std::string last_long_;
  std::string long_;
  bool last_is_long_ = false;
  int32_t last_index_ = -1;
};

// A stretch of the file's text, cut right after white space (or at the end
// of the file), in parts that each end with white space. The text is read
// straight into `buf`, which keeps its size from one segment to the next.
struct Segment {
  // Populated at once: page by page, the faults of fresh buffers cost more
  // than the reads into them. Small pages: the text is read in order, and
  // fresh huge pages cost several times more to get on some machines.
  ZeroedArray<char> buf;
  size_t capacity = 0;
  size_t size = 0;
  bool last = false;
  bool failed = false;  // the read failed after this text
  uint64_t read = 0;    // bytes of the file read once it was filled
  std::vector<size_t> cuts;

  // Room for `bytes`, the first `keep` of them kept.
  void Reserve(size_t bytes, size_t keep) {
    if (bytes <= capacity) return;
    size_t grown = std::max(bytes, capacity + capacity / 2);
    ZeroedArray<char> b = MakeZeroedArray<char>(grown, false);
    if (keep) std::memcpy(b.get(), buf.get(), keep);
    buf = std::move(b);
    capacity = grown;
  }
};

// Just after the last LF of [from, size) of `s`, else after its last white
// byte; 0 when there is none.
size_t CutBefore(const char* s, size_t from, size_t size) {
  if (size <= from) return 0;
  if (const void* lf = memrchr(s + from, '\n', size - from))
    return static_cast<size_t>(static_cast<const char*>(lf) - s) + 1;
  for (size_t k = size; k > from; --k)
    if (kWhite[static_cast<unsigned char>(s[k - 1])]) return k;
  return 0;
}

// Just after the first LF at or after `from`, else after the first white byte;
// `size` when there is none.
size_t CutAfter(const char* s, size_t from, size_t size) {
  if (from >= size) return size;
  if (const void* lf = std::memchr(s + from, '\n', size - from))
    return static_cast<size_t>(static_cast<const char*>(lf) - s) + 1;
  for (size_t k = from; k < size; ++k)
    if (kWhite[static_cast<unsigned char>(s[k])]) return k + 1;
  return size;
}

// The first token of the line at `at` (after its blanks), within [at, size).
std::string_view FirstToken(const char* s, size_t at, size_t size) {
  while (at < size && (s[at] == ' ' || s[at] == '\t')) ++at;
  size_t end = at;
  while (end < size && !kWhite[static_cast<unsigned char>(s[end])]) ++end;
  return std::string_view(s + at, end - at);
}

// Like CutAfter, moved on to where the first name of the lines changes when
// that is near: a part then starts with a protein of its own, and no two
// threads each make the partner filter of one protein.
size_t CutAfterGroup(const char* s, size_t from, size_t size) {
  size_t cut = CutAfter(s, from, size);
  if (cut >= size || cut < 2) return cut;
  const void* lf = memrchr(s, '\n', cut - 1);
  size_t line = lf ? static_cast<size_t>(static_cast<const char*>(lf) - s) + 1 : 0;
  std::string_view name = FirstToken(s, line, cut);
  if (name.empty()) return cut;
  for (size_t at = cut; at < size && at - cut < (size_t{64} << 10);) {
    size_t t = at;
    while (t < size && (s[t] == ' ' || s[t] == '\t')) ++t;
    // The text is followed by white space, so s[t + name.size()] may be read.
    if (size - t <= name.size() || std::memcmp(s + t, name.data(), name.size()) != 0 ||
        !kWhite[static_cast<unsigned char>(s[t + name.size()])])
      return at;
    const void* next = std::memchr(s + t, '\n', size - t);
    if (!next) break;
    at = static_cast<size_t>(static_cast<const char*>(next) - s) + 1;
  }
  return cut;
}

// Cuts the text of `s` into `parts` parts, each ending with white space.
void CutParts(Segment& s, unsigned parts) {
  const char* b = s.buf.get();
  size_t cut = s.size;
  s.cuts.assign(1, 0);
  for (unsigned k = 1; k < parts; ++k)
    s.cuts.push_back(CutAfterGroup(b, std::max(s.cuts.back(), cut * k / parts), cut));
  s.cuts.push_back(cut);
}

void FillSegment(ByteReader& in, std::string& carry, size_t target, unsigned parts, Segment& s) {
  size_t have = carry.size();
  s.Reserve(std::max(have, target) + kPad + 1, 0);
  if (have) std::memcpy(s.buf.get(), carry.data(), have);
  carry.clear();
  s.last = s.failed = false;
  size_t cut = 0;
  size_t searched = 0;
  try {
    for (;;) {
      if (have >= target) {
        cut = CutBefore(s.buf.get(), searched, have);
        searched = have;
        if (cut) break;
      }
      // No more than the segment needs, so that small parts stay small; a
      // token longer than that is read in growing steps.
      size_t want = have < target ? target - have : std::max<size_t>(64, have / 2);
      s.Reserve(have + want + kPad + 1, have);
      size_t n = in.Read(s.buf.get() + have, want);
      if (n == 0) {
        s.last = true;
        break;
      }
      have += n;
    }
  } catch (const ReadFailure&) {
    s.last = s.failed = true;
  }
  char* b = s.buf.get();
  if (s.failed) {
    cut = CutBefore(b, 0, have);  // a token the failure cut short is none
  } else if (s.last) {
    b[have++] = '\n';  // the end of the file ends the last token
    cut = have;
  } else {
    carry.assign(b + cut, have - cut);
  }
  s.size = cut;
  s.read = in.file_offset();
  std::memset(b + cut, ' ', kPad);
  CutParts(s, parts);
}

}  // namespace

void SetSimilarityPartBytes(size_t bytes) { part_bytes_setting = bytes; }

namespace {
constexpr unsigned kPlainReadAhead = 2;  // segments of a plain file read ahead
}  // namespace

struct SimilarityPrefetch::State {
  ByteReader in;
  std::string carry;
  std::deque<Segment> ready;
  std::unique_ptr<ThreadPool> thread;  // one helper, or none to be had
  std::atomic<bool> stop{false};
  std::exception_ptr error;
};

SimilarityPrefetch::SimilarityPrefetch() = default;

SimilarityPrefetch::~SimilarityPrefetch() { Join(); }

bool SimilarityPrefetch::Start(const char* path, unsigned threads, unsigned segments) {
  struct stat st;
  // A pipe would be waited on, and only threads to spare are used.
  if (threads < 2 || ::stat(path, &st) != 0 || !S_ISREG(st.st_mode)) return false;
  auto state = std::make_unique<State>();
  if (!state->in.Open(path, false, true)) return false;
  state->in.DeferFailure(true);
  state->in.ShowProgress(false);
  State* s = state.get();
  const size_t target = PartBytes() * threads;
  // Inflating is worth doing beside the complex scan; plain text is only
  // copied, and fresh buffers for much of it cost more than they save.
  if (!state->in.inflating()) segments = std::min(segments, kPlainReadAhead);
  const size_t budget = target * segments;  // tiny in tests, like the parts
  s->thread = std::make_unique<ThreadPool>(2);
  if (s->thread->size() < 2) return false;  // no thread: the file is read as usual
  s->thread->Start(1, [s, target, budget](size_t, unsigned) {
    try {
      size_t got = 0;
      while (!s->stop.load(std::memory_order_relaxed) && got < budget) {
        s->ready.emplace_back();
        FillSegment(s->in, s->carry, target, 1, s->ready.back());
        got += s->ready.back().size;
        if (s->ready.back().last) break;
      }
    } catch (...) {
      s->error = std::current_exception();
    }
  });
  state_ = std::move(state);
  return true;
}

void SimilarityPrefetch::Join() {
  if (!state_ || !state_->thread) return;
  state_->stop = true;
  state_->thread->Finish();
  state_->thread.reset();
  state_->in.ShowProgress(true);
}

ByteReader& SimilarityPrefetch::reader() { return state_->in; }

void ReadTriples(ByteReader& in, const NameIndex& proteins, const CoMembers* share,
                 unsigned threads, unsigned shards, unsigned block_shift, const BeginStoring& begin,
                 const StoreTriples& store, SimilarityPrefetch* ahead, TripleTally* tally) {
  const char* path = in.path().c_str();
  if (threads < 1) threads = 1;
  if (shards < 1) shards = 1;
  const size_t target = PartBytes() * threads;
  in.DeferFailure(true);
  // The segments read ahead come first, then the file goes on from where
  // they stopped.
  SimilarityPrefetch::State* pre = ahead ? ahead->state_.get() : nullptr;
  std::string own_carry;
  std::string& carry = pre ? pre->carry : own_carry;
  if (pre) {
    ahead->Join();
    if (pre->error) std::rethrow_exception(pre->error);
  }
  auto fill = [&](Segment& s, unsigned parts) {
    if (pre && !pre->ready.empty()) {
      s = std::move(pre->ready.front());
      pre->ready.pop_front();
      CutParts(s, parts);
      return;
    }
    FillSegment(in, carry, target, parts, s);
  };

  std::vector<uint16_t> name_bits;
  std::vector<uint64_t> large_filters;  // up to 256 of 4 KiB
  if (share) {
    name_bits.resize(proteins.Size());
    proteins.ForEachEntry([&](std::string_view name, int32_t index) {
      name_bits[static_cast<size_t>(index)] = NameFilterBit(name);
    });
    if (share->LargeCount() <= 256) {
      large_filters.assign(share->LargeCount() * kFilterWords, 0);
      for (uint32_t n = 0; n < share->LargeCount(); ++n) {
        uint64_t* f = large_filters.data() + static_cast<size_t>(n) * kFilterWords;
        share->ForEachLargeMember(n, [&](int32_t p) {
          uint16_t bit = name_bits[static_cast<size_t>(p)];
          if (bit != kNoBit) f[bit >> 6] |= uint64_t{1} << (bit & 63);
        });
      }
    }
  }
  const uint64_t* large_filter_data =
      share && share->LargeCount() <= 256 ? large_filters.data() : nullptr;
  PartParser main_parser(proteins, share, name_bits.data(), large_filter_data, shards, block_shift,
                         path);
  std::string open[2];
  int open_count = 0;
  PartResult scratch;
  int64_t triples = 0;
  LineMessages messages(in);
  // The parts of `s` in file order, on this thread: a part parsed as if no
  // triple were open at its start is parsed again when one is; then its
  // messages are printed.
  auto settle = [&](const Segment& s, std::vector<PartResult>& results) {
    for (size_t k = 0; k + 1 < s.cuts.size(); ++k) {
      if (open_count) {
        main_parser.Parse(s.buf.get() + s.cuts[k], s.buf.get() + s.cuts[k + 1], open, open_count,
                          scratch);
        std::swap(results[k], scratch);
      }
      const PartResult& r = results[k];
      triples += r.triples;
      if (!r.messages.empty()) messages.Add(r.messages);
      for (int t = 0; t < r.open_count; ++t) open[t] = r.open[t];
      open_count = r.open_count;
    }
  };
  // The records of a settled segment for one shard, in file order.
  auto apply = [&](const std::vector<PartResult>& results, size_t parts, unsigned shard) {
    for (size_t k = 0; k < parts; ++k)
      if (!results[k].records[shard].empty())
        store(shard, results[k].records[shard].data(), results[k].records[shard].size());
  };
  // Before the first records are stored: how many the first segment gave.
  bool begun = false;
  auto announce = [&](const std::vector<PartResult>& results, size_t parts, uint64_t read) {
    if (begun) return;
    begun = true;
    uint64_t records = 0;
    for (size_t k = 0; k < parts; ++k)
      for (const auto& r : results[k].records) records += r.size();
    if (begin) begin(records, read);
  };
  auto parse = [](PartParser& parser, const Segment& s, size_t k, PartResult& out) {
    parser.Parse(s.buf.get() + s.cuts[k], s.buf.get() + s.cuts[k + 1], nullptr, 0, out);
  };

  Segment seg[2];
  if (threads == 1) {
    std::vector<PartResult> results(1);
    do {
      fill(seg[0], 1);
      parse(main_parser, seg[0], 0, results[0]);
      settle(seg[0], results);
      announce(results, 1, seg[0].read);
      for (unsigned h = 0; h < shards; ++h) apply(results, 1, h);
    } while (!seg[0].last);
  } else {
    // More parts than threads: a thread that falls behind holds up little.
    const unsigned parts = threads * 16;
    std::vector<PartResult> results[2];
    results[0].resize(parts);
    results[1].resize(parts);
    std::vector<std::unique_ptr<PartParser>> helpers;
    for (unsigned w = 1; w < threads; ++w)
      helpers.push_back(std::make_unique<PartParser>(proteins, share, name_bits.data(),
                                                     large_filter_data, shards, block_shift, path));
    // A job: the shards of the segment settled last are stored (tasks below
    // `storing`), and the parts of segment `job` are parsed.
    int job = 0;
    int stored = 0;
    size_t storing = 0;
    size_t stored_parts = 0;
    // Parts go to whichever thread asks next, so that a thread held up
    // elsewhere leaves no core idle.
    ThreadPool pool(threads);
    const ThreadPool::Task task = [&](size_t task, unsigned who) {
      if (task < storing) {
        apply(results[stored], stored_parts, static_cast<unsigned>(task));
        return;
      }
      size_t k = task - storing;
      parse(who ? *helpers[who - 1] : main_parser, seg[job], k, results[job][k]);
    };
    // This thread reads the next segment while the others parse, then takes
    // tasks beside them; between two jobs it settles the segment parsed.
    fill(seg[0], parts);
    pool.Start(parts, task);
    for (;;) {
      bool more = !seg[job].last;
      if (more) fill(seg[job ^ 1], parts);
      pool.Finish();
      settle(seg[job], results[job]);
      stored = job;
      storing = shards;
      stored_parts = seg[job].cuts.size() - 1;
      announce(results[job], stored_parts, seg[job].read);
      if (!more) {
        pool.Run(shards, task);
        break;
      }
      job ^= 1;
      pool.Start(shards + parts, task);
    }
    for (const auto& h : helpers) main_parser.MergeSeen(*h);
  }
  if (tally) {
    tally->triples = triples;
    tally->proteins = main_parser.SeenCount();
  }
  bool failed = seg[0].failed || seg[1].failed;
  if (failed) {
    in.ReportDeferredFailure();
    throw ReadFailure{};
  }
  messages.Release();
  if (open_count) ReportError("Error: incomplete triple at the end of file %s\n", path);
}

}  // namespace cxeval

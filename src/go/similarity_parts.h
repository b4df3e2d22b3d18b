// The similarity file read in parts: the text is taken a segment at a time,
// each segment is cut after white space into one part per thread, and the
// parts are parsed at once. Then, in file order, their messages are printed
// and their triples stored, so that the last triple of a pair still wins and
// nothing depends on where the parts were cut or on the number of threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include "common/name_index.h"
#include "common/reader.h"

namespace cxeval {

class CoMembers;

// A triple kept: the dense cell or the sparse pair key, and its value.
struct TripleRecord {
  uint64_t where;
  double value;
};

// Plain decimals ("0.481", "-12.5", "1") with at most 15 digits: the integer of
// the digits divided by a power of ten. Both are exact doubles, so the one
// rounding of the division gives what strtod gives. Anything else: false.
inline bool ParsePlainDecimal(const char* s, size_t n, double& value) {
  static constexpr double kPow10[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                      1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
  if (n == 5 && s[1] == '.') {  // "0.481": what three-decimal writers give
    unsigned a = static_cast<unsigned char>(s[0]) - '0', b = static_cast<unsigned char>(s[2]) - '0',
             c = static_cast<unsigned char>(s[3]) - '0', d = static_cast<unsigned char>(s[4]) - '0';
    if ((a < 10) & (b < 10) & (c < 10) & (d < 10)) {
      value = static_cast<double>(a * 1000 + b * 100 + c * 10 + d) / 1e3;
      return true;
    }
  }
  const char* p = s;
  const char* e = s + n;
  bool negative = p < e && *p == '-';
  if (negative) ++p;
  uint64_t digits = 0;
  const char* first = p;
  unsigned d;
  while (p < e && (d = static_cast<unsigned char>(*p) - '0') < 10) {
    digits = digits * 10 + d;
    ++p;
  }
  size_t count = static_cast<size_t>(p - first);
  size_t fraction = 0;
  if (p < e && *p == '.') {
    const char* point = ++p;
    while (p < e && (d = static_cast<unsigned char>(*p) - '0') < 10) {
      digits = digits * 10 + d;
      ++p;
    }
    fraction = static_cast<size_t>(p - point);
    count += fraction;
  }
  // At most 15 digits: no overflow above, and the integer is exact.
  if (p != e || count == 0 || count > 15) return false;
  double v = static_cast<double>(digits);
  if (fraction > 0) v /= kPow10[fraction];
  value = negative ? -v : v;
  return true;
}

// Stores the records of one part that belong to `shard` (each record goes
// to shard PairTable::ShardOf(where, shards, block_shift)). Calls for one
// shard come one at a time and in file order; calls for different shards may
// run at once.
using StoreTriples = std::function<void(unsigned shard, const TripleRecord*, size_t)>;
// Called once, before the first records are stored, with the number of
// records of the first segment and the bytes of the file read for it.
using BeginStoring = std::function<void(uint64_t records, uint64_t read)>;

// Reads every triple of `in`: triples whose names are both in `proteins`
// (and, with `share`, share a complex) go to `store` in file order, keyed by
// dense cell without `share` and by PairTable::Key with it. Prints the
// messages in file order. `threads` parse and store at once (1: all on this
// thread). A read failure is reported after the messages of the text before
// it (of a gzip stream, held until its end, none: LineMessages), then raised
// again.
// With `tally`, what the file held: triples with a valid value, and the
// proteins named in one (as the first name, or as the second where it was
// looked up: always without `share`, else where it may be a partner).
class SimilarityPrefetch;
struct TripleTally {
  int64_t triples = 0;
  int64_t proteins = 0;
};
void ReadTriples(ByteReader& in, const NameIndex& proteins, const CoMembers* share,
                 unsigned threads, unsigned shards, unsigned block_shift, const BeginStoring& begin,
                 const StoreTriples& store, SimilarityPrefetch* ahead = nullptr,
                 TripleTally* tally = nullptr);

// The first segments of a similarity file, read (and inflated) on a thread
// of their own while the caller reads the complexes; ReadTriples takes them
// first, then reads on.
class SimilarityPrefetch {
 public:
  SimilarityPrefetch();
  ~SimilarityPrefetch();
  SimilarityPrefetch(const SimilarityPrefetch&) = delete;
  SimilarityPrefetch& operator=(const SimilarityPrefetch&) = delete;
  // Opens `path`, a regular file, and starts reading up to `segments`
  // segments of `threads` parts ahead, when `threads` is 2 or more. False,
  // with nothing printed, when it does not: the file is then opened as usual.
  bool Start(const char* path, unsigned threads, unsigned segments);
  bool started() const { return state_ != nullptr; }
  // The reader, at the end of what was read ahead (after ReadTriples).
  ByteReader& reader();

 private:
  friend void ReadTriples(ByteReader&, const NameIndex&, const CoMembers*, unsigned, unsigned,
                          unsigned, const BeginStoring&, const StoreTriples&, SimilarityPrefetch*,
                          TripleTally*);
  struct State;
  // Stops reading ahead after the segment being read.
  void Join();
  std::unique_ptr<State> state_;
};

// Bytes per part of a segment; tests and fuzzing make it tiny. 0: the default,
// from the reader's block size.
void SetSimilarityPartBytes(size_t bytes);

}  // namespace cxeval

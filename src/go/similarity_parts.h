// The similarity file read in parts: the text is taken a segment at a time,
// each segment is cut after white space into one part per thread, and the
// parts are parsed at once. Then, in file order, their messages are printed
// and their triples stored, so that the last triple of a pair still wins and
// nothing depends on where the parts were cut or on the number of threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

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

using StoreTriples = std::function<void(const TripleRecord*, size_t)>;

// Reads every triple of `in`: triples whose names are both in `proteins`
// (and, with `share`, share a complex) go to `store` in file order, keyed by
// dense cell without `share` and by PairTable::Key with it. Prints the
// messages in file order. `threads` parse at once (1: all on this thread).
// A read failure is reported after the messages of the text before it, then
// raised again.
void ReadTriples(ByteReader& in, const NameIndex& proteins, const CoMembers* share,
                 unsigned threads, const StoreTriples& store);

// Bytes per part of a segment; tests and fuzzing make it tiny. 0: the default,
// from the reader's block size.
void SetSimilarityPartBytes(size_t bytes);

}  // namespace cxeval

// The terms of a set of items (genes or proteins), laid out for counting how
// many items of a small group carry each term. With propagated annotations an
// item carries every ancestor of its terms, so a few hundred terms near the
// roots make up most of every item's list: those terms are bits of a few
// words per item, added up bit-sliced (one word covers 64 terms), and only
// the rest stays as lists counted one term at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "common/lists.h"

namespace cxeval {

class TermBits {
 public:
  // Item i's terms are terms[start[i] .. start[i + 1]) (any order, repeats
  // allowed). `K[t]`: the items that carry term t, repeats counted once.
  // `heavy`: how many terms become bits (at most 4,096); by default as many
  // as pay for their words.
  TermBits(const int64_t* start, const int32_t* terms, size_t items, const std::vector<int64_t>& K,
           size_t heavy = SIZE_MAX);

  // The bitset terms ("heavy"), ranked by (K, term) ascending: rank r is bit
  // r % 64 of word r / 64.
  size_t words() const { return words_; }
  size_t heavy() const { return rank_term_.size(); }
  int32_t RankTerm(size_t r) const { return rank_term_[r]; }
  // The first rank of the same K as rank r: the ranks below it have less K.
  size_t FirstOfK(size_t r) const { return first_of_K_[r]; }
  // Item i's record: its bits (words() words), then its other terms
  // (distinct, ascending).
  uint64_t Word(size_t i, size_t w) const {
    uint64_t x;
    std::memcpy(&x, data_.data() + record_[i] + 2 * w, sizeof x);
    return x;
  }
  const int32_t* LightBegin(size_t i) const { return data_.data() + record_[i] + 2 * words_; }
  const int32_t* LightEnd(size_t i) const { return LightBegin(i) + light_count_[i]; }

  // Bit-sliced counters of a group: `planes` holds `levels` planes of
  // words() words (plane p is bit p of every heavy term's count); `levels`
  // must be at least bit_width(n). Zeroes the planes, then adds the heavy
  // terms of the n items (distinct), bringing their records into the cache
  // (their other terms are read next).
  void Add(const int32_t* items, size_t n, uint64_t* planes, int levels) const;
  // The largest count among ranks below `limit`, and in `rank` the lowest
  // rank of that count; `mask` is scratch of words() words. 0 when no term
  // there is counted.
  int64_t MaxBelow(const uint64_t* planes, int levels, size_t limit, uint64_t* mask,
                   size_t* rank) const;
  // The heavy terms counted twice or more.
  int64_t AtLeastTwo(const uint64_t* planes, int levels) const;

 private:
  size_t words_ = 0;
  std::vector<int32_t> data_;    // the records
  std::vector<int64_t> record_;  // per item, where its record starts
  std::vector<uint32_t> light_count_;
  std::vector<int32_t> rank_term_;
  std::vector<size_t> first_of_K_;
};

// Per item, the terms it carries that no other term covers: a term is left
// out when one other term is carried by every item that carries it and has
// more items, or as many (the same items) and a lower number. The most items of a group
// that one term holds is then the most that one of these terms holds: with
// propagated terms, the roots and little else.
struct TermCover {
  std::vector<int64_t> start;
  std::vector<int32_t> terms;
  const int32_t* Begin(size_t i) const { return terms.data() + start[i]; }
  const int32_t* End(size_t i) const { return terms.data() + start[i + 1]; }
};
TermCover CoverOf(const CountedListTable& item_terms, size_t term_count);

// The terms of each key of `item_terms` (lists of term numbers below
// `term_count`, repeats allowed), laid out for counting.
std::unique_ptr<TermBits> MakeTermBits(const CountedListTable& item_terms, size_t term_count);

// Levels of the counters for a group of n.
inline int CountLevels(size_t n) {
  int levels = 1;
  while ((n >> levels) != 0) ++levels;
  return levels;
}

}  // namespace cxeval

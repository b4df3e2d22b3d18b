/*
 * Splits each item's terms into a bitset for the terms with the most items and a sorted list for
 * the rest, both stored back to back in one int32_t array. Add sums the bitsets of a group into
 * bit planes; MaxBelow and AtLeastTwo then read those planes and need the same `levels`. CoverOf
 * builds a temporary TermBits to find terms whose items all carry another, preferred term. Both
 * builders first reduce the input to distinct lists, so that K counts items and not repeats.
 */
#include "igo/term_bits.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <numeric>

namespace cxeval {

namespace {

// What a word of bits costs against a term counted one by one (a load, a
// counter in a table larger than the first cache, a pass over it after),
// measured: about the same; and the counters and their reading, once per
// group, in terms per item.
constexpr double kWordCost = 1.0, kTermCost = 1.0, kBitsCost = 2.0;
// Also the size of the carry array on the stack in Add, so the constructor must never make more
// words than this.
constexpr size_t kMostWords = 64;

}  // namespace

TermBits::TermBits(const int64_t* start, const int32_t* terms, size_t items,
                   const std::vector<int64_t>& K, size_t heavy_asked) {
  const size_t term_count = K.size();
  // The terms by K, most first, for choosing how many become bits.
  std::vector<int32_t> by_K;
  for (size_t t = 0; t < term_count; ++t)
    if (K[t] > 0) by_K.push_back(static_cast<int32_t>(t));
  std::stable_sort(by_K.begin(), by_K.end(), [&](int32_t a, int32_t b) {
    return K[static_cast<size_t>(a)] > K[static_cast<size_t>(b)];
  });
  int64_t pairs = 0;
  for (int32_t t : by_K) pairs += K[static_cast<size_t>(t)];
  const double per_item = items ? 1.0 / static_cast<double>(items) : 0;
  // The cost with no bits at all is the mark to beat. With 1,000 items and 50,000 pairs it is 50
  // per item; one word covering 30,000 pairs costs 2 + 1 + 20 = 23 and wins.
  double best_cost = static_cast<double>(pairs) * per_item * kTermCost;
  size_t heavy = 0;
  int64_t covered = 0;
  // `done` carries over between rounds, so each K enters `covered` once while the width doubles.
  for (size_t w = 1, done = 0; w <= kMostWords && done < by_K.size(); w *= 2) {
    const size_t h = std::min(by_K.size(), 64 * w);
    for (; done < h; ++done) covered += K[static_cast<size_t>(by_K[done])];
    const double cost = kBitsCost + static_cast<double>(w) * kWordCost +
                        static_cast<double>(pairs - covered) * per_item * kTermCost;
    if (cost < best_cost) best_cost = cost, heavy = h;
  }
  // An asked number replaces the choice by cost, but is still held to the terms that have items
  // and to the width limit.
  if (heavy_asked != SIZE_MAX) heavy = std::min({heavy_asked, by_K.size(), 64 * kMostWords});
  words_ = (heavy + 63) / 64;
  rank_term_.assign(by_K.begin(), by_K.begin() + static_cast<ptrdiff_t>(heavy));
  // Ranks go the other way from by_K, least K first, so that "less K than rank r" is simply the
  // ranks below FirstOfK(r), which suits the `limit` of MaxBelow.
  std::sort(rank_term_.begin(), rank_term_.end(), [&](int32_t a, int32_t b) {
    const int64_t ka = K[static_cast<size_t>(a)], kb = K[static_cast<size_t>(b)];
    return ka != kb ? ka < kb : a < b;
  });
  std::vector<int32_t> rank_of(term_count, -1);
  first_of_K_.resize(heavy);
  for (size_t r = 0; r < heavy; ++r) {
    rank_of[static_cast<size_t>(rank_term_[r])] = static_cast<int32_t>(r);
    const bool same =
        r > 0 && K[static_cast<size_t>(rank_term_[r])] == K[static_cast<size_t>(rank_term_[r - 1])];
    // K of 3, 5, 5, 9 gives 0, 1, 1, 3.
    first_of_K_[r] = same ? first_of_K_[r - 1] : r;
  }
  record_.reserve(items);
  light_count_.reserve(items);
  std::vector<int32_t> list;
  std::vector<uint64_t> row(words_);
  for (size_t i = 0; i < items; ++i) {
    std::fill(row.begin(), row.end(), 0);
    list.clear();
    for (int64_t a = start[i]; a < start[i + 1]; ++a) {
      const int32_t t = terms[a];
      const int32_t r = rank_of[static_cast<size_t>(t)];
      if (r >= 0)
        row[static_cast<size_t>(r) / 64] |= uint64_t{1} << (r % 64);
      else
        list.push_back(t);
    }
    // Setting a bit twice does no harm, but a repeat in the list would count twice, so only the
    // list needs this.
    std::sort(list.begin(), list.end());
    list.erase(std::unique(list.begin(), list.end()), list.end());
    const size_t at = data_.size();
    record_.push_back(static_cast<int64_t>(at));
    light_count_.push_back(static_cast<uint32_t>(list.size()));
    // A 64-bit word takes two int32_t slots. Records have varying lengths, so a word may start at
    // an address that is not a multiple of 8; it is therefore copied with memcpy, here and when
    // read.
    data_.resize(at + 2 * words_);
    if (words_ > 0) std::memcpy(data_.data() + at, row.data(), words_ * sizeof(uint64_t));
    data_.insert(data_.end(), list.begin(), list.end());
  }
}

namespace {

// `item_terms` as distinct ascending lists, with each term's items.
struct DistinctLists {
  std::vector<int64_t> start{0};
  std::vector<int32_t> terms;
  std::vector<int64_t> K;
  DistinctLists(const CountedListTable& item_terms, size_t term_count) : K(term_count, 0) {
    std::vector<int32_t> list;
    for (size_t i = 0; i < item_terms.size(); ++i) {
      const int32_t* e = item_terms.Entries(i);
      list.assign(e, e + item_terms.Count(i));
      std::sort(list.begin(), list.end());
      list.erase(std::unique(list.begin(), list.end()), list.end());
      // Counted after the repeats are gone, so K is the exact length of the term's run of holders
      // in CoverOf.
      for (int32_t t : list) ++K[static_cast<size_t>(t)];
      terms.insert(terms.end(), list.begin(), list.end());
      start.push_back(static_cast<int64_t>(terms.size()));
    }
  }
};

}  // namespace

std::unique_ptr<TermBits> MakeTermBits(const CountedListTable& item_terms, size_t term_count) {
  const DistinctLists d(item_terms, term_count);
  return std::make_unique<TermBits>(d.start.data(), d.terms.data(), item_terms.size(), d.K);
}

TermCover CoverOf(const CountedListTable& item_terms, size_t term_count) {
  const DistinctLists d(item_terms, term_count);
  const size_t items = item_terms.size();
  // The terms that may cover others: those of most items (the roots among
  // them, when the terms are propagated).
  const TermBits bits(d.start.data(), d.terms.data(), items, d.K, 256);
  const size_t W = bits.words();
  // Each term's items.
  std::vector<int64_t> at(term_count + 1, 0);
  // Prefix sums: K of 2, 0, 3 gives 0, 2, 2, 5, and term t's holders lie in at[t] .. at[t + 1).
  for (size_t t = 0; t < term_count; ++t) at[t + 1] = at[t] + d.K[t];
  std::vector<int32_t> holders(static_cast<size_t>(at[term_count]));
  {
    // Write positions that advance as holders are placed; `at` itself must stay intact for the
    // loop below.
    std::vector<int64_t> fill(at.begin(), at.end() - 1);
    for (size_t i = 0; i < items; ++i)
      for (int64_t a = d.start[i]; a < d.start[i + 1]; ++a)
        holders[static_cast<size_t>(fill[static_cast<size_t>(d.terms[a])]++)] =
            static_cast<int32_t>(i);
  }
  std::vector<size_t> rank_of(term_count, SIZE_MAX);
  for (size_t r = 0; r < bits.heavy(); ++r) rank_of[static_cast<size_t>(bits.RankTerm(r))] = r;
  std::vector<char> covered(term_count, 0);
  std::vector<uint64_t> common(W);
  for (size_t t = 0; t < term_count && W > 0; ++t) {
    // Past this point at least one record is ANDed into `common`, which clears the bits beyond the
    // last rank; RankTerm must not see those.
    if (d.K[t] == 0) continue;
    // The bit terms that every item of t carries, t itself aside.
    std::fill(common.begin(), common.end(), ~uint64_t{0});
    if (rank_of[t] != SIZE_MAX) common[rank_of[t] / 64] &= ~(uint64_t{1} << (rank_of[t] % 64));
    for (int64_t a = at[t]; a < at[t + 1]; ++a) {
      const size_t item = static_cast<size_t>(holders[static_cast<size_t>(a)]);
      uint64_t any = 0;
      for (size_t w = 0; w < W; ++w) any |= common[w] &= bits.Word(item, w);
      if (any == 0) break;
    }
    for (size_t w = 0; w < W && !covered[t]; ++w)
      for (uint64_t m = common[w]; m != 0 && !covered[t]; m &= m - 1) {
        const int32_t u = bits.RankTerm(w * 64 + static_cast<size_t>(std::countr_zero(m)));
        const int64_t Ku = d.K[static_cast<size_t>(u)];
        // Every item of t carries u, so equal K means the same items. The lower number then wins:
        // of twins 3 and 7 only 7 is covered, where without the tie rule each would remove the
        // other.
        covered[t] = Ku > d.K[t] || (Ku == d.K[t] && static_cast<size_t>(u) < t);
      }
  }
  TermCover c;
  c.start.reserve(items + 1);
  c.start.push_back(0);
  // An item with terms keeps at least one: whatever covers a term is in the same item and stands
  // higher by (K, lower number), so the chain ends at an uncovered term.
  for (size_t i = 0; i < items; ++i) {
    for (int64_t a = d.start[i]; a < d.start[i + 1]; ++a)
      if (!covered[static_cast<size_t>(d.terms[a])]) c.terms.push_back(d.terms[a]);
    c.start.push_back(static_cast<int64_t>(c.terms.size()));
  }
  return c;
}

// Three items with the same term take its bits in planes 1 and 0 through 01, 10, 11. A carry out
// of the top plane is dropped, hence the lower bound on `levels`.
void TermBits::Add(const int32_t* items, size_t n, uint64_t* planes, int levels) const {
  const size_t W = words_;
  std::fill(planes, planes + static_cast<size_t>(levels) * W, 0);
  // A ripple-carry add of one bit per term into every counter at once.
  // The records are in a table larger than the cache: ask for the next
  // ones while adding this one.
  constexpr size_t kAhead = 4;
  auto fetch = [&](size_t i) {
    const size_t item = static_cast<size_t>(items[i]);
    const char* at = reinterpret_cast<const char*>(data_.data() + record_[item]);
    const size_t bytes = (2 * W + light_count_[item]) * sizeof(int32_t);
    for (size_t b = 0; b < bytes; b += 64) __builtin_prefetch(at + b);
    // The steps of 64 bytes start at the record, which need not start a cache line, so the last
    // byte may lie in one more line.
    __builtin_prefetch(at + bytes - 1);
  };
  for (size_t i = 0; i < n && i < kAhead; ++i) fetch(i);
  uint64_t carry[kMostWords];
  for (size_t i = 0; i < n; ++i) {
    if (i + kAhead < n) fetch(i + kAhead);
    const int32_t* x = data_.data() + record_[static_cast<size_t>(items[i])];
    uint64_t any = 0;
    for (size_t w = 0; w < W; ++w) {
      uint64_t xw;
      std::memcpy(&xw, x + 2 * w, sizeof xw);
      const uint64_t c = planes[w] & xw;
      planes[w] ^= xw;
      carry[w] = c;
      any |= c;
    }
    // Stops as soon as no word has a carry left; the higher planes would not change.
    for (int p = 1; p < levels && any != 0; ++p) {
      uint64_t* plane = planes + static_cast<size_t>(p) * W;
      any = 0;
      for (size_t w = 0; w < W; ++w) {
        const uint64_t c = plane[w] & carry[w];
        plane[w] ^= carry[w];
        carry[w] = c;
        any |= c;
      }
    }
  }
}

// Counts 5, 6 and 3 (101, 110, 011): plane 2 keeps the first two, plane 1 keeps only 6, plane 0
// has no candidate left and is skipped, giving 4 + 2 = 6. `limit` may not exceed 64 * words().
int64_t TermBits::MaxBelow(const uint64_t* planes, int levels, size_t limit, uint64_t* mask,
                           size_t* rank) const {
  const size_t W = words_;
  // A limit of 70 gives one full word and a second with its low 6 bits set. For a multiple of 64
  // the two numbers are equal and no partial word is made.
  const size_t full = limit / 64, words = (limit + 63) / 64;
  for (size_t w = 0; w < words; ++w)
    mask[w] = w < full ? ~uint64_t{0} : (uint64_t{1} << (limit % 64)) - 1;
  // From the highest bit of the counts down: keep the terms that have it
  // whenever some term in the running has it.
  int64_t count = 0;
  for (int p = levels; p-- > 0;) {
    const uint64_t* plane = planes + static_cast<size_t>(p) * W;
    uint64_t any = 0;
    for (size_t w = 0; w < words; ++w) any |= mask[w] & plane[w];
    // Narrowing here would empty the mask; this bit of the maximum is just 0.
    if (any == 0) continue;
    for (size_t w = 0; w < words; ++w) mask[w] &= plane[w];
    count |= int64_t{1} << p;
  }
  // `rank` is left unwritten in this case, so the caller must look at the count first.
  if (count == 0) return 0;
  for (size_t w = 0; w < words; ++w)
    if (mask[w] != 0) {
      *rank = w * 64 + static_cast<size_t>(std::countr_zero(mask[w]));
      break;
    }
  return count;
}

// A count of two or more has a bit in some plane above plane 0. All of them are ORed, since a
// count of 4 (100) has nothing in plane 1.
int64_t TermBits::AtLeastTwo(const uint64_t* planes, int levels) const {
  const size_t W = words_;
  int64_t n = 0;
  for (size_t w = 0; w < W; ++w) {
    uint64_t high = 0;
    for (int p = 1; p < levels; ++p) high |= planes[static_cast<size_t>(p) * W + w];
    n += std::popcount(high);
  }
  return n;
}

}  // namespace cxeval

/*
 * Turns the flat member list into two linked tables, complex to members and protein to complexes,
 * which the checker then reads to answer pair questions. The constructor walks the complexes
 * twice, first to count and then to place, so both walks must skip the same repeats. A checker
 * holds only a reference to the tables, which must outlive it, and drops old marks by raising an
 * epoch instead of clearing arrays.
 */
#include "go/co_members.h"

#include <algorithm>
#include <new>
#include <utility>

#include "common/pages.h"

namespace cxeval {

CoMembers::CoMembers(std::vector<int32_t>&& lines, uint64_t proteins)
    : complex_start_(proteins + 1, 0), large_start_(proteins + 1, 0), repeated_(proteins, false) {
  // Lines of fewer than two members pair nobody: leave them out. The members
  // are moved up in place, in memory already touched.
  size_t ends = static_cast<size_t>(std::count(lines.begin(), lines.end(), -1));
  ReserveFaulted(member_start_, ends + 1);
  member_start_.push_back(0);
  size_t begin = 0, kept = 0;
  for (size_t k = 0; k < lines.size(); ++k) {
    if (lines[k] >= 0) continue;
    if (k - begin >= 2) {
      // Ids stay below UINT32_MAX because `last` uses that value for "in no complex yet".
      if (complexes_ == UINT32_MAX) throw std::bad_alloc();
      // `kept` never passes `begin`, so a forward copy is right even where the ranges overlap.
      if (kept != begin) std::copy(lines.begin() + begin, lines.begin() + k, lines.begin() + kept);
      kept += k - begin;
      member_start_.push_back(kept);
      ++complexes_;
    }
    begin = k + 1;
  }
  lines.resize(kept);
  members_ = std::move(lines);
  // Per protein its complexes, ascending, each once: counted, then placed.
  std::vector<uint32_t> last(proteins, UINT32_MAX);
  auto each = [&](auto&& visit) {
    for (uint32_t c = 0; c < complexes_; ++c) {
      bool large = member_start_[c + 1] - member_start_[c] > kLarge;
      for (uint64_t k = member_start_[c]; k < member_start_[c + 1]; ++k) {
        int32_t p = members_[k];
        if (last[p] == c) {
          repeated_[p] = true;
          continue;
        }
        last[p] = c;
        visit(p, c, large);
      }
    }
  };
  for (uint32_t c = 0; c < complexes_; ++c) {
    uint64_t m = member_start_[c + 1] - member_start_[c];
    pair_bound_ += m * (m - 1) / 2;
  }
  each([&](int32_t p, uint32_t, bool large) {
    // Counted one slot up, so the running sum yields starts: counts 2, 0, 1 become 0, 2, 2, 3.
    ++complex_start_[p + 1];
    if (large) ++large_start_[p + 1];
  });
  for (uint64_t p = 0; p < proteins; ++p) {
    complex_start_[p + 1] += complex_start_[p];
    large_start_[p + 1] += large_start_[p];
  }
  ResizeFaulted(complex_of_, complex_start_[proteins]);
  large_of_.resize(large_start_[proteins]);
  large_number_of_.resize(large_start_[proteins]);
  std::vector<uint64_t> fill(complex_start_.begin(), complex_start_.end() - 1);
  std::vector<uint64_t> fill_large(large_start_.begin(), large_start_.end() - 1);
  // Without this reset, a protein whose only complex is 5 would still hold 5 and be skipped as a
  // repeat.
  last.assign(proteins, UINT32_MAX);
  std::vector<uint32_t> large_number(complexes_, 0);
  uint32_t large = 0;
  for (uint32_t c = 0; c < complexes_; ++c)
    if (member_start_[c + 1] - member_start_[c] > kLarge) {
      large_number[c] = large++;
      large_complex_.push_back(c);
    }
  // At most four words a protein; beyond 256 large complexes mask_words_ stays 0 and Share
  // compares lists.
  if (large > 0 && large <= 256) {
    mask_words_ = (large + 63) / 64;
    large_mask_.assign(proteins * mask_words_, 0);
  }
  for (uint64_t p = 0; p < proteins; ++p) pair_bound_ += repeated_[p];
  // The cap counts each protein paired with itself too: 3 proteins give 6.
  pair_bound_ = std::min(pair_bound_, proteins * (proteins + 1) / 2);
  each([&](int32_t p, uint32_t c, bool is_large) {
    complex_of_[fill[p]++] = c;
    if (!is_large) return;
    // Both large lists share one cursor, so only the next line advances it.
    large_number_of_[fill_large[p]] = large_number[c];
    large_of_[fill_large[p]++] = c;
    if (mask_words_) {
      uint32_t k = large_number[c];
      // Large complex 70 sets bit 6 of word 1.
      large_mask_[static_cast<size_t>(p) * mask_words_ + k / 64] |= uint64_t{1} << (k % 64);
    }
  });
}

CoMembers::Checker::Checker(const CoMembers& m) : m_(m), protein_mark_(m.repeated_.size(), 0) {
  ResizeFaulted(complex_mark_, m.complexes_);
}

void CoMembers::Checker::NextEpoch() {
  if (++epoch_ == 0) {  // wrapped: old marks would match again
    std::fill(complex_mark_.begin(), complex_mark_.end(), 0);
    epoch_ = 1;
  }
}

// Protein marks of the previous protein remain, but Share ignores them until Expand sets expanded_
// again.
void CoMembers::Checker::Start(int32_t a) {
  NextEpoch();
  current_ = a;
  asked_ = 0;
  expanded_ = false;
  in_large_ = m_.large_start_[a + 1] > m_.large_start_[a];
  large_bits_ = m_.mask_words_ == 1 ? m_.large_mask_[a] : 0;
  marked_ = false;
}

void CoMembers::Checker::MarkComplexes() {
  marked_ = true;
  for (uint64_t k = m_.complex_start_[current_]; k < m_.complex_start_[current_ + 1]; ++k)
    complex_mark_[m_.complex_of_[k]] = epoch_;
}

}  // namespace cxeval

// Which proteins share a complex of the complex file. Only such pairs can
// ever be read by the scoring pass, so the similarity reader keeps no other.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace cxeval {

class CoMembers {
 public:
  // Complexes of more members than this are checked per complex; the
  // members of the smaller ones are marked per protein.
  static constexpr uint32_t kLarge = 256;

  // `lines`: the member indexes of every line of the complex file, each line
  // ended by -1 (what ComplexScan records); indexes below `proteins`. Taken
  // over.
  CoMembers(std::vector<int32_t>&& lines, uint64_t proteins);

  // No more pairs than this share a complex.
  uint64_t PairBound() const { return pair_bound_; }

  // Calls visit(members, m) for the member indexes of every line of two or
  // more members, as the line lists them, until a visit returns false;
  // false then.
  template <class F>
  bool ForEachComplex(F&& visit) const {
    for (uint64_t c = 0; c < complexes_; ++c)
      if (!visit(members_.data() + member_start_[c], member_start_[c + 1] - member_start_[c]))
        return false;
    return true;
  }

  // Complexes of more than kLarge members, numbered in file order.
  uint32_t LargeCount() const { return static_cast<uint32_t>(large_complex_.size()); }
  uint64_t LargeSize(uint32_t n) const {
    return member_start_[large_complex_[n] + 1] - member_start_[large_complex_[n]];
  }
  template <class F>
  void ForEachLargeMember(uint32_t n, F&& visit) const {
    uint32_t c = large_complex_[n];
    for (uint64_t i = member_start_[c]; i < member_start_[c + 1]; ++i) visit(members_[i]);
  }

  // Answers "do a and b share a complex" for one thread. Fast when the
  // questions come grouped by `a`, as similarity files list them: after a
  // few questions about one `a`, every partner of `a` in a small complex is
  // marked, and the answer is one array read (plus one per large complex
  // of `b`). A single question costs the lengths of both complex lists.
  class Checker {
   public:
    explicit Checker(const CoMembers& m);
    // Asks the memory for what Share(_, b) will read.
    void Prefetch(int32_t b) const {
      __builtin_prefetch(&protein_mark_[b]);
      if (m_.mask_words_)
        __builtin_prefetch(&m_.large_mask_[static_cast<size_t>(b) * m_.mask_words_]);
    }
    // Starts the questions about `a` with its partners marked at once:
    // `member(p)` sees every member of its complexes of at most kLarge members
    // (`a` among them, members named twice, twice), `large(n)` the number
    // (below LargeCount()) of each larger one.
    template <class M, class L>
    void ExpandNow(int32_t a, M&& member, L&& large) {
      if (a != current_) Start(a);
      Expand(member, large);
    }
    bool Share(int32_t a, int32_t b) {
      if (a == b) return m_.repeated_[a];
      if (a != current_) Start(a);
      if (expanded_) {
        if (protein_mark_[b] == protein_epoch_) return true;
        if (!in_large_) return false;
        if (m_.mask_words_ == 1) return m_.large_mask_[b] & large_bits_;
        if (m_.mask_words_) {
          const uint64_t* x = &m_.large_mask_[static_cast<size_t>(a) * m_.mask_words_];
          const uint64_t* y = &m_.large_mask_[static_cast<size_t>(b) * m_.mask_words_];
          for (uint32_t w = 0; w < m_.mask_words_; ++w)
            if (x[w] & y[w]) return true;
          return false;
        }
        if (!marked_) MarkComplexes();
        for (uint64_t k = m_.large_start_[b]; k < m_.large_start_[b + 1]; ++k)
          if (complex_mark_[m_.large_of_[k]] == epoch_) return true;
        return false;
      }
      if (++asked_ > kExpandAfter) {
        Expand([](int32_t) {}, [](uint32_t) {});
        return Share(a, b);
      }
      if (!marked_) MarkComplexes();
      for (uint64_t k = m_.complex_start_[b]; k < m_.complex_start_[b + 1]; ++k)
        if (complex_mark_[m_.complex_of_[k]] == epoch_) return true;
      return false;
    }

   private:
    // Files list a protein's pairs together: after two questions about one
    // protein, marking all its partners costs less than asking again.
    static constexpr uint32_t kExpandAfter = 2;
    void Start(int32_t a);
    // The complexes of current_, marked when a question first needs them.
    void MarkComplexes();
    // Marks every partner of current_ in a small complex; `member` and
    // `large` as for ExpandNow.
    template <class M, class L>
    void Expand(M&& member, L&& large);
    void NextEpoch();

    const CoMembers& m_;
    std::vector<uint32_t> complex_mark_;
    // A byte a protein: the marks of one expansion stay in the nearest cache.
    std::vector<uint8_t> protein_mark_;
    uint32_t epoch_ = 0;
    uint8_t protein_epoch_ = 0;
    int32_t current_ = -1;
    uint32_t asked_ = 0;
    bool expanded_ = false;
    bool marked_ = false;
    bool in_large_ = false;    // `current_` is in a large complex
    uint64_t large_bits_ = 0;  // its large complexes, with one mask word
  };

 private:
  uint64_t complexes_ = 0;
  uint64_t pair_bound_ = 0;
  std::vector<uint64_t> member_start_;  // per complex, into members_
  std::vector<int32_t> members_;
  std::vector<uint64_t> complex_start_;    // per protein, into complex_of_
  std::vector<uint32_t> complex_of_;       // ascending complex ids
  std::vector<uint64_t> large_start_;      // per protein, into large_of_
  std::vector<uint32_t> large_of_;         // its complexes of more than kLarge members
  std::vector<uint32_t> large_number_of_;  // their numbers, beside large_of_
  std::vector<uint32_t> large_complex_;    // per number, the complex
  std::vector<bool> repeated_;             // named twice on one line
  // With few large complexes, each protein's as a bit set of mask_words_
  // words: one AND answers for all of them.
  uint32_t mask_words_ = 0;
  std::vector<uint64_t> large_mask_;
};

template <class M, class L>
void CoMembers::Checker::Expand(M&& member, L&& large) {
  expanded_ = true;
  if (++protein_epoch_ == 0) {  // wrapped: old marks would match again
    std::fill(protein_mark_.begin(), protein_mark_.end(), 0);
    protein_epoch_ = 1;
  }
  // The complexes lie anywhere in memory: the bounds of a complex are asked
  // for 16 complexes ahead, its members 8 ahead, so that the misses overlap.
  const uint32_t* of = m_.complex_of_.data() + m_.complex_start_[current_];
  const size_t n = m_.complex_start_[current_ + 1] - m_.complex_start_[current_];
  for (size_t k = 0; k < n && k < 16; ++k) __builtin_prefetch(&m_.member_start_[of[k]]);
  for (size_t k = 0; k < n && k < 8; ++k) __builtin_prefetch(&m_.members_[m_.member_start_[of[k]]]);
  for (size_t k = 0; k < n; ++k) {
    if (k + 16 < n) __builtin_prefetch(&m_.member_start_[of[k + 16]]);
    if (k + 8 < n) __builtin_prefetch(&m_.members_[m_.member_start_[of[k + 8]]]);
    uint32_t c = of[k];
    uint64_t b = m_.member_start_[c], e = m_.member_start_[c + 1];
    if (e - b > kLarge) continue;
    for (uint64_t i = b; i < e; ++i) {
      int32_t p = m_.members_[i];
      protein_mark_[p] = protein_epoch_;
      member(p);
    }
  }
  for (uint64_t k = m_.large_start_[current_]; k < m_.large_start_[current_ + 1]; ++k)
    large(m_.large_number_of_[k]);
}

}  // namespace cxeval

// The "iGO" method: complexes scored against GO term lists.
#pragma once

#include <cstdint>
#include <vector>

#include "common/name_index.h"
#include "common/report.h"
#include "igo/invert.h"
#include "igo/term_bits.h"
#include "igo/term_lists.h"

namespace cxeval {

void EvaluateIGO(const char* cmplx_file, const char* infgo_prtnlist_file, double interval,
                 const char* output_file);

// What the scoring pass saw of the complex file, for the checks of the
// input: distinct member names in the term file and not, the most members
// on a line, and the labels and members of the first lines in the term file.
struct ComplexTally {
  int64_t lines = 0, largest = 0;
  int64_t found = 0, missing = 0;
  int64_t labels = 0, label_hits = 0, members = 0, member_hits = 0;
};

// The scoring pass over the complex file: writes `output_file` and
// "cmplx-go.txt" (current directory) and prints the clusters line.
void ScoreTermCoherence(const char* cmplx_file, const NameIndex& proteins,
                        const ProteinTermLists& protein_terms, const char* output_file,
                        double interval, const TermNames& names, ComplexTally* tally = nullptr);

// A term that covers more than one found member of a complex.
struct TermHit {
  int32_t term;
  int32_t overlap;
};

// Greater overlap first, then lower term index.
inline bool TermHitOrder(const TermHit& a, const TermHit& b) {
  if (a.overlap != b.overlap) return a.overlap > b.overlap;
  return a.term < b.term;
}

// Overlaps of every term with a complex's found members, computed through the
// protein-to-term lists: the cost is the members' annotations, not the number
// of terms. The overlap of term t equals IntersectionCount of list t and the
// found members, repeats matched one to one.
class TermOverlapCounter {
 public:
  explicit TermOverlapCounter(size_t terms) : count_(terms, 0) {}

  // `found` ascending. Returns the maximum overlap over all terms (0 when no
  // term annotates a member) and leaves in `hits` the terms with overlap >= 2,
  // in TermHitOrder.
  int32_t Score(const int32_t* found, size_t n, const ProteinTermLists& protein_terms,
                std::vector<TermHit>& hits);
  // Leaves only the first hit in `hits`, found without sorting them all: for
  // callers that need no detail (with every propagated term, a complex
  // touches thousands of terms).
  void FirstHitOnly(bool on) { first_only_ = on; }
  // The maximum overlap alone, as Score returns it, for `found` distinct,
  // through `cover` (made from the same lists).
  int32_t Best(const int32_t* found, size_t n, const TermCover& cover);

 private:
  bool first_only_ = false;
  std::vector<int32_t> count_;    // per term, zero between calls
  std::vector<int32_t> touched_;  // terms whose count is not zero
  std::vector<uint64_t> keys_;    // the hits as sort keys
};

// One complex as the "iGO" rows count it.
struct IgoComplexScore {
  int64_t found = 0;    // members in the term file, repeats kept
  int64_t members = 0;  // all members
  int32_t best = 0;     // the most found members one term covers
  bool coherent = false;
  bool Scored() const { return found >= 2; }
};

// Scores a complex whose found members are `found` (sorted here); `hits`
// gets the terms covering two or more of them, in TermHitOrder. A complex of
// fewer than two found members is not scored (no hits, best 0). Coherent:
// the first hit covers at least half of all members, rounded up.
IgoComplexScore ScoreIgoComplex(TermOverlapCounter& counter, int32_t* found, size_t n,
                                int64_t members, const ProteinTermLists& protein_terms,
                                std::vector<TermHit>& hits);

// The same score without the hits, through `cover` (CoverOf the same lists):
// random complexes need only the best overlap. False, and nothing scored,
// when fewer than two members were found or one is found twice (each found
// member counts once there); ScoreIgoComplex scores those.
bool ScoreIgoOverlap(TermOverlapCounter& counter, int32_t* found, size_t n, int64_t members,
                     const TermCover& cover, IgoComplexScore& score);

// The running totals of the "iGO" rows.
struct IgoTotals : CoherenceTotals {
  int64_t coherent = 0;

  void Add(const IgoComplexScore& s) {
    AddScored(s.best, s.found, s.members);
    coherent += s.coherent;
  }
};

}  // namespace cxeval

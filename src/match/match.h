// cxeval-match: how well predicted complexes match a reference set.
//
// Both files are complex files (a label, then members separated by spaces
// and tabs; names folded with ProteinNameFold). Each complex is kept as the
// sorted set of its member ids, so a member listed twice counts once. The
// measures come from the sparse contingency table T_ij = |R_i ∩ P_j|, built
// through an inverted index of the reference members: only the pairs that
// share a protein are ever touched.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/name_index.h"

namespace cxeval::match {

// The complexes of one file that survived the filters, in file order.
struct ComplexSet {
  std::vector<int64_t> start{0};  // members of complex k: [start[k], start[k+1])
  std::vector<int32_t> members;   // ascending, distinct protein ids
  std::vector<int64_t> label_start{0};
  std::string labels;

  size_t size() const { return start.size() - 1; }
  std::span<const int32_t> Members(size_t k) const {
    return {members.data() + start[k], static_cast<size_t>(start[k + 1] - start[k])};
  }
  int64_t Size(size_t k) const { return start[k + 1] - start[k]; }
  std::string_view Label(size_t k) const {
    return std::string_view(labels).substr(label_start[k], label_start[k + 1] - label_start[k]);
  }
};

// What reading a complex file dropped.
struct DropCounts {
  int64_t empty = 0;       // lines without members
  int64_t restricted = 0;  // references that --restrict-to left too small or too large
  int64_t small = 0;       // predictions below --min-size
  int64_t duplicate = 0;   // same member set as an earlier kept complex
};

struct ReadOptions {
  // Reference rule: when set, members not marked here are removed, and the
  // complex is kept only if at least max(3, half of its members) remain and
  // at most kMaxRestricted.
  const std::vector<char>* allowed = nullptr;
  int64_t min_size = 1;  // fewer distinct members: dropped
  bool keep_duplicates = false;
};

inline constexpr int64_t kMaxRestricted = 100;

// Whether a reference of `original` distinct members, `remaining` of them
// listed, is kept by --restrict-to.
inline bool KeptByRestriction(int64_t original, int64_t remaining) {
  return remaining >= 3 && 2 * remaining >= original && remaining <= kMaxRestricted;
}

// Reads the proteins of a list (names separated by any white space, so a
// one-per-line list and a two-column edge list both serve) into `proteins`
// and marks them in `allowed`. False when the file cannot be opened (then
// reported). Raises ReadFailure on a read error.
bool ReadProteinList(const char* path, NameIndex& proteins, std::vector<char>& allowed);

// Reads a complex file; new member names are added to `proteins`. False
// when the file cannot be opened (then reported). Raises ReadFailure on a
// read error.
bool ReadComplexFile(const char* path, NameIndex& proteins, const ReadOptions& options,
                     ComplexSet& set, DropCounts& drops);

// The measures, and the best partner of every complex.
struct Best {
  int64_t other = -1;  // index in the other set, -1 when nothing overlaps
  int64_t overlap = 0;
  double omega = 0;
};

struct Measures {
  double sn = 0, ppv = 0, acc = 0, sep_co = 0, sep_cl = 0, sep = 0;
  double frac = 0, mmr = 0, precision = 0, recall = 0, f1 = 0, composite = 0;
  std::vector<Best> best_of_reference, best_of_prediction;
  std::vector<int64_t> matched_prediction;  // per reference, in the maximum matching; -1 none
};

// All measures at overlap threshold `min_overlap` (edges with omega above
// it). `proteins` bounds the protein ids. A ratio with a zero denominator is 0.
Measures Evaluate(const ComplexSet& references, const ComplexSet& predictions, size_t proteins,
                  double min_overlap);

// The stdout report: one "name<TAB>value" line per measure, then the counts.
std::string FormatMeasures(const Measures& m, const ComplexSet& references,
                           const ComplexSet& predictions, const DropCounts& reference_drops,
                           const DropCounts& prediction_drops);

// The detail table, header first: one row per reference, then one per
// prediction.
std::string FormatDetail(const Measures& m, const ComplexSet& references,
                         const ComplexSet& predictions);

}  // namespace cxeval::match

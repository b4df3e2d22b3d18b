// cxeval-match: how well predicted complexes match a reference set.
//
// Both files are complex files (a label, then members separated by spaces
// and tabs; names folded with ProteinNameFold). Each complex is kept as the
// sorted set of its member ids, so a member listed twice counts once. The
// measures come from the sparse contingency table T_ij = |R_i ∩ P_j|, built
// through an inverted index of the reference members: only the pairs that
// share a protein are ever touched.
//
// The library entry for other programs: build the two ComplexSets (through
// ComplexSetBuilder, or the file readers below), then Evaluate them under a
// Conventions struct; MeasureValues lists the results by name. Nothing here
// prints.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/complex_formats.h"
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
  // Appends a complex; `ids` ascending and distinct.
  void Add(std::string_view label, std::span<const int32_t> ids);
};

// What reading a complex file dropped.
struct DropCounts {
  int64_t empty = 0;       // lines without members
  int64_t restricted = 0;  // references that --restrict-to left too small or too large
  int64_t small = 0;       // predictions below --min-size
  int64_t duplicate = 0;   // copies of a repeated member set removed
};

// What becomes of complexes with the same member set.
enum class Duplicates {
  kKeepFirst,  // the first copy stays
  kKeepAll,
  kDropAll,  // every copy goes, as one published script does by mistake
};

struct ReadOptions {
  // Reference rule: when set, members not marked here are removed, and the
  // complex is kept only if at least max(3, half of its members) remain and
  // at most kMaxRestricted.
  const std::vector<char>* allowed = nullptr;
  int64_t min_size = 1;  // fewer distinct members: dropped
  Duplicates duplicates = Duplicates::kKeepFirst;
};

inline constexpr int64_t kMaxRestricted = 100;

// Whether a reference of `original` distinct members, `remaining` of them
// listed, is kept by --restrict-to.
inline bool KeptByRestriction(int64_t original, int64_t remaining) {
  return remaining >= 3 && 2 * remaining >= original && remaining <= kMaxRestricted;
}

// Applies the filters of ReadOptions to complexes given one at a time, in
// file order, and fills `set` and `drops`.
class ComplexSetBuilder {
 public:
  ComplexSetBuilder(const ReadOptions& options, ComplexSet& set, DropCounts& drops);
  ~ComplexSetBuilder();
  ComplexSetBuilder(const ComplexSetBuilder&) = delete;
  ComplexSetBuilder& operator=(const ComplexSetBuilder&) = delete;
  // `ids`: the member ids of one line in any order, repeats allowed; it is
  // reordered and may be changed.
  void Add(std::string_view label, std::vector<int32_t>& ids);
  // Removes every copy of a repeated set under Duplicates::kDropAll.
  void Finish();

 private:
  class Seen;
  const ReadOptions& options_;
  ComplexSet& set_;
  DropCounts& drops_;
  std::unique_ptr<Seen> seen_;
  std::vector<char> repeated_;  // per kept complex, under kDropAll
};

// Whether a token reads entirely as a number as Python's float() reads one
// (optional sign, decimal digits with point and exponent, or inf, infinity,
// nan in any case; no hexadecimal): the edge weights that one published
// script leaves out of a protein list.
bool LooksNumeric(std::string_view token);

// Reads the proteins of a list (names separated by any white space, so a
// one-per-line list and a two-column edge list both serve) into `proteins`
// and marks them in `allowed`; with `skip_numbers`, tokens that LooksNumeric
// are left out. False when the file cannot be opened (then reported).
// Raises ReadFailure on a read error.
bool ReadProteinList(const char* path, NameIndex& proteins, std::vector<char>& allowed,
                     bool skip_numbers = false);

// Reads a complex file; new member names are added to `proteins`. False
// when the file cannot be opened or breaks its layout (then reported).
// Raises ReadFailure on a read error.
bool ReadComplexFile(const char* path, NameIndex& proteins, const ReadOptions& options,
                     ComplexSet& set, DropCounts& drops,
                     ComplexFormat format = ComplexFormat::kCxeval);

// Reads an open complex file against a fixed index, as many threads can at
// once: names absent from `known` get ids from known.Size() on through
// `unknown`. Raises ReadFailure on a read error.
void ReadComplexStream(ByteReader& in, const NameIndex& known, NameIndex& unknown,
                       const ReadOptions& options, ComplexSet& set, DropCounts& drops);
// The same through a ComplexReader opened on any layout; false when a line
// breaks the layout (reader.error() tells).
bool ReadComplexRecords(ComplexReader& reader, const NameIndex& known, NameIndex& unknown,
                        const ReadOptions& options, ComplexSet& set, DropCounts& drops);

// How a measure is computed, where published comparisons differ.
enum class PpvDenominator {
  kMarginal,  // the sum of T: every shared member once per reference holding it
  kCovered,   // the predicted members that occur in some reference
};

struct Conventions {
  double min_overlap = 0.25;  // frac, precision, recall, f1
  double mmr_overlap = 0.2;   // pairs that enter the maximum matching
  bool inclusive = false;     // omega >= T rather than omega > T
  PpvDenominator ppv = PpvDenominator::kMarginal;

  // A pair of overlap score `omega` passes threshold `t`; pairs that share
  // no protein never do.
  bool Passes(double omega, double t) const {
    return omega > 0 && (inclusive ? omega >= t : omega > t);
  }
};

// A published convention in one word.
struct Preset {
  const char* name;
  const char* what;  // for --help
  Conventions conventions;
  Duplicates duplicates;
  bool skip_numeric_proteins;  // in the --restrict-to list
};
// The presets, and the one named `name` (null when none is).
std::span<const Preset> Presets();
const Preset* FindPreset(std::string_view name);
// The same for an option's value; null after printing "Error: unknown preset
// NAME (the presets: ...)".
const Preset* PresetOption(const char* name);

// The inverted index of the reference members, built once for any number
// of prediction sets. `proteins` bounds the reference's protein ids; ids at
// or beyond it in a prediction are proteins no reference holds.
class ReferenceIndex {
 public:
  ReferenceIndex(const ComplexSet& references, size_t proteins);
  const ComplexSet& references() const { return references_; }
  size_t proteins() const { return proteins_; }
  // How many references hold protein `p`.
  int64_t Holding(int32_t p) const {
    return static_cast<size_t>(p) < proteins_ ? start_[p + 1] - start_[p] : 0;
  }
  std::span<const uint32_t> Holders(int32_t p) const {
    if (static_cast<size_t>(p) >= proteins_) return {};
    return {at_.data() + start_[p], static_cast<size_t>(start_[p + 1] - start_[p])};
  }
  int64_t distinct_proteins() const { return distinct_; }

 private:
  const ComplexSet& references_;
  size_t proteins_;
  std::vector<int64_t> start_;
  std::vector<uint32_t> at_;
  int64_t distinct_ = 0;
};

// The best partner of one complex.
struct Best {
  int64_t other = -1;  // index in the other set, -1 when nothing overlaps
  int64_t overlap = 0;
  double omega = 0;
};

struct Measures {
  double sn = 0, ppv = 0, acc = 0, sep_co = 0, sep_cl = 0, sep = 0;
  double frac = 0, mmr = 0, precision = 0, recall = 0, f1 = 0, composite = 0;
  // Means of the best overlap score, without a matching: over references,
  // over predictions, and their harmonic mean.
  double mmr_best = 0, pwmmr = 0, mmr_best_pwmmr_hmean = 0;
  int64_t references = 0, predictions = 0;
  int64_t references_matched = 0, predictions_matched = 0;  // at min_overlap
  int64_t reference_proteins = 0, reference_proteins_covered = 0;
  // Per complex; filled only when asked for.
  std::vector<Best> best_of_reference, best_of_prediction;
  std::vector<int64_t> matched_prediction;  // per reference, in the maximum matching; -1 none
};

// All measures of `predictions` against the indexed references. A ratio
// with a zero denominator is 0. Sums run in a fixed order, so equal inputs
// give equal values whatever thread calls it. With `detail`, the per-complex
// vectors are filled.
Measures Evaluate(const ReferenceIndex& references, const ComplexSet& predictions,
                  const Conventions& conventions, bool detail = false);
// The same holding at most `held_edges` pairs for the maximum matching;
// beyond that (every complex sharing one hub protein passes with every
// other) the matching makes them again as it needs them, with the same
// result in memory linear in the complexes.
Measures Evaluate(const ReferenceIndex& references, const ComplexSet& predictions,
                  const Conventions& conventions, bool detail, size_t held_edges);
// The same for one prediction set; `proteins` bounds the reference's ids.
Measures Evaluate(const ComplexSet& references, const ComplexSet& predictions, size_t proteins,
                  const Conventions& conventions, bool detail = false);

// One printed value: a measure (four decimals) or a count (an integer);
// `empty` when it rests on nothing, printed as an empty field.
struct NamedValue {
  const char* name;
  bool is_count;
  double value;
  int64_t count;
  bool empty = false;
};
// Every value of a run in printed order: the measures, then the counts.
std::vector<NamedValue> MeasureValues(const Measures& m, const DropCounts& reference_drops,
                                      const DropCounts& prediction_drops);

// The stdout report: one "name<TAB>value" line per measure, then the counts.
std::string FormatMeasures(const Measures& m, const DropCounts& reference_drops,
                           const DropCounts& prediction_drops);
// The same lines for any values.
std::string FormatValues(std::span<const NamedValue> values);

// The detail table, header first: one row per reference, then one per
// prediction.
std::string FormatDetail(const Measures& m, const ComplexSet& references,
                         const ComplexSet& predictions);

// The table of many predictions: a header "prediction" and the names, then
// a row per prediction; `names` the first column of each row. With
// `cliques`, the rows hold the clique values too (AppendCliqueValues).
std::string FormatTable(std::span<const std::string> names,
                        std::span<const std::vector<NamedValue>> rows, bool cliques = false);

}  // namespace cxeval::match

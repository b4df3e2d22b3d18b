// Predictions compared with a reference set the one way cxeval-match, the
// Python module and the R package all do it: the references read with the
// layout check, indexed once, and every prediction read (with its own layout
// check), evaluated and checked for shared names. The callers only turn the
// values into their own output.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "match/cliques.h"
#include "match/match.h"

namespace cxeval::match {

// A complex given in memory (by a binding).
struct ListedComplex {
  std::string label;
  std::vector<std::string> members;
};

// A complex set: a file, read in the layout asked for, or complexes in
// memory.
struct ComplexSource {
  std::optional<std::string> path;
  std::vector<ListedComplex> listed;
};

// Adds complexes in memory to `set`, each member folded and given its id by
// `id`.
void AddListed(std::span<const ListedComplex> list, const std::function<int32_t(std::string&)>& id,
               const ReadOptions& read, ComplexSet& set, DropCounts& drops);

struct CompareSettings {
  Conventions conventions;
  Duplicates duplicates = Duplicates::kKeepFirst;
  bool skip_numeric_proteins = false;  // in the restrict_to list
  int64_t min_size = 1;
  ComplexFormat format = ComplexFormat::kCxeval;            // of prediction files
  ComplexFormat reference_format = ComplexFormat::kCxeval;  // of the reference and exclusions
  // "auto": each file read in the layout it looks like.
  bool format_auto = false, reference_format_auto = false;
  const char* restrict_to = nullptr;
  bool cliques = false;
  int64_t max_clique = 0;
  const ComplexSource* exclude = nullptr;  // exclusion complexes of the clique counts
  unsigned threads = 1;
  // Keep each prediction's set, drops, measures and clique table (the
  // two-file report of cxeval-match); else only its values.
  bool detail = false;
  // How the messages name the options: "--format" in the programs,
  // "format=" in the bindings.
  const char* format_option = "--format";
  const char* reference_format_option = "--reference-format";
  const char* restrict_option = "--restrict-to";
  // Runs task(k) for every k < n, on up to `threads` threads; false when it
  // was stopped (Ctrl-C in a binding). Unset: ThreadPool::ForEach.
  std::function<bool(size_t n, const std::function<void(size_t)>& task)> for_each;
};

// What one prediction gave.
struct PredictionResult {
  std::vector<NamedValue> values;  // the measures, then the counts (and clique values)
  bool empty = false;              // no complex left to compare
  int64_t without_reference = 0;   // predictions the clique counts leave out
  // With CompareSettings::detail.
  ComplexSet set;
  DropCounts drops;
  Measures measures;
  CliqueMeasures cliques;
};

struct Comparison {
  ComplexSet references;
  DropCounts reference_drops;
  std::vector<PredictionResult> predictions;  // in the order given
};

// Reads the references, then compares every prediction with them, in
// parallel. Layouts are checked (and read as detected under "auto"), names
// shared with the reference checked for every file, and the warnings given
// in the order of the files. False after an "Error: " line (the first
// failure in file order) or when for_each was stopped; raises
// std::bad_alloc when memory ran out.
bool ComparePredictions(const ComplexSource& reference, std::span<const ComplexSource> predictions,
                        const CompareSettings& settings, Comparison& out);

}  // namespace cxeval::match

/*
 * Carries out one run from its options and returns the exit status, with the text to print in
 * `report`. Run copies the options into settings, makes a single ComparePredictions call and
 * formats the result, either as one table over the predictions or as the details and values of the
 * first one. RunDistance reads its two files itself through one protein index, checks that neither
 * puts a protein in two complexes, and then compares them. Both return 1 on a failure and leave
 * `report` as it was.
 */
#include "match/run.h"

#include <atomic>
#include <memory>
#include <new>
#include <stdexcept>

#include "common/data_output.h"
#include "common/input_checks.h"
#include "common/outputs.h"
#include "common/progress.h"
#include "common/reader.h"
#include "common/writer.h"
#include "match/cliques.h"
#include "match/compare.h"
#include "match/distance.h"

namespace cxeval::match {

int Run(const RunOptions& o, std::string& report) {
  CompareSettings s;
  s.conventions = o.conventions;
  s.duplicates = o.duplicates;
  s.skip_numeric_proteins = o.skip_numeric_proteins;
  s.min_size = o.min_size;
  s.format = o.format;
  s.reference_format = o.reference_format;
  s.format_auto = o.format_auto;
  s.reference_format_auto = o.reference_format_auto;
  s.restrict_to = o.restrict_to;
  s.cliques = o.cliques;
  s.max_clique = o.max_clique;
  ComplexSource exclude;
  // The settings hold only a pointer to `exclude`, which therefore has to live until the
  // comparison is done.
  if (o.exclude) {
    exclude.path = o.exclude;
    s.exclude = &exclude;
  }
  s.threads = o.threads;
  s.detail = !o.table;
  ComplexSource reference;
  reference.path = o.reference;
  std::vector<ComplexSource> predictions(o.predictions.size());
  for (size_t k = 0; k < predictions.size(); ++k) predictions[k].path = o.predictions[k];
  Comparison c;
  if (!ComparePredictions(reference, predictions, s, c)) return 1;

  const size_t n = predictions.size();
  if (o.table) {
    std::vector<std::string> names(o.predictions.begin(), o.predictions.end());
    std::vector<std::vector<NamedValue>> rows(n);
    for (size_t k = 0; k < n; ++k) rows[k] = std::move(c.predictions[k].values);
    std::string table = FormatTable(names, rows, o.cliques);
    // A table written to a file is not printed too: `report` stays untouched.
    if (o.output) return WriteData(o.output, table) ? 0 : 1;
    report = std::move(table);
    return 0;
  }
  // The two-file report uses the first prediction alone, so the list must not be empty.
  const PredictionResult& r = c.predictions[0];
  if (o.output && !WriteData(o.output, FormatDetail(r.measures, c.references, r.set))) return 1;
  report = FormatValues(r.values);
  if (o.cliques) {
    report += '\n';
    report += FormatCliqueTable(r.cliques);
  }
  return 0;
}

int RunDistance(const RunOptions& o, std::string& report) {
  NameIndex proteins;
  ReadOptions read;
  read.min_size = o.min_size;
  // A repeated complex is two complexes holding the same proteins: no
  // partition, and said so.
  read.duplicates = Duplicates::kKeepAll;
  ComplexSet sets[2];
  DropCounts drops[2];
  const char* paths[2] = {o.predictions[0], o.reference};
  const ComplexFormat formats[2] = {o.format, o.reference_format};
  for (int k = 0; k < 2; ++k) {
    ProgressStep(k == 0 ? "reading the first clustering" : "reading the second clustering");
    // Both files go through the same index, so a protein has the same id in both sets and the sets
    // can be compared by id.
    if (!ReadComplexFile(paths[k], proteins, read, sets[k], drops[k], formats[k])) return 1;
  }
  for (int k = 0; k < 2; ++k) {
    int32_t protein;
    size_t first, second;
    if (FindOverlap(sets[k], proteins.Size(), protein, first, second)) {
      // The name and labels are copied into strings because the %s format needs text that ends in
      // a null.
      const std::string name(proteins.NameAt(static_cast<size_t>(protein)));
      const std::string a(sets[k].Label(first)), b(sets[k].Label(second));
      ReportError(
          "Error: protein %s is in complexes %s and %s of file %s: --distance compares "
          "partitions, each protein in one complex\n",
          name.c_str(), a.c_str(), b.c_str(), paths[k]);
      return 1;
    }
  }
  const Distances d = CompareClusterings(sets[0], sets[1], proteins.Size());
  // The counts of shared and left-out proteins go through ReportError, which keeps them out of
  // `report`.
  ReportError(
      "distance: %lld proteins in both files; left out: %lld only in file %s, %lld only "
      "in file %s\n",
      static_cast<long long>(d.proteins), static_cast<long long>(d.only_a), paths[0],
      static_cast<long long>(d.only_b), paths[1]);
  report = FormatDistances(d);
  return 0;
}

}  // namespace cxeval::match

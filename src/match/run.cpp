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
#include "match/distance.h"

namespace cxeval::match {

namespace {

// What became of one prediction file.
struct Outcome {
  std::vector<NamedValue> values;  // empty when the file failed
  std::string error;               // a file that cannot be opened or breaks its layout
  // Hold the message of a read failure.
  std::unique_ptr<ByteReader> failed_reader;
  std::unique_ptr<ComplexReader> failed_records;
  bool out_of_memory = false;
  bool empty = false;             // no complex left to compare
  int64_t without_reference = 0;  // predictions the clique counts leave out
  // Distinct proteins, those the reference names too, and a few it does not.
  int64_t proteins = 0, shared = 0;
  std::vector<std::string> examples;
  // The two-file form keeps what its report and detail table need.
  ComplexSet set;
  DropCounts drops;
  Measures measures;
  CliqueMeasures cliques;
};

// Reads prediction file `path` against the references and compares them.
// Never prints: a failure is kept in the outcome, for the caller to report
// in file order.
void ComparePrediction(const char* path, ComplexFormat format, const NameIndex& proteins,
                       const ReferenceIndex& index, const RunOptions& o,
                       const DropCounts& reference_drops, const ComplexSet& exclusions, bool keep,
                       Outcome& out) {
  try {
    NameIndex unknown;
    ReadOptions read;
    read.min_size = o.min_size;
    read.duplicates = o.duplicates;
    ComplexSet set;
    DropCounts drops;
    if (format == ComplexFormat::kCxeval) {
      auto in = std::make_unique<ByteReader>();
      in->ShowProgress(false);
      in->DeferFailure(true);
      if (!in->Open(path, false, true)) {
        out.error = std::string("Error: cannot open file ") + path + " for read\n";
        return;
      }
      try {
        ReadComplexStream(*in, proteins, unknown, read, set, drops);
      } catch (const ReadFailure&) {
        out.failed_reader = std::move(in);
        return;
      }
    } else {
      auto in = std::make_unique<ComplexReader>();
      in->byte_reader().ShowProgress(false);
      in->byte_reader().DeferFailure(true);
      try {
        if (!in->Open(path, format) ||
            !ReadComplexRecords(*in, proteins, unknown, read, set, drops)) {
          out.error = in->error() + "\n";
          return;
        }
      } catch (const ReadFailure&) {
        out.failed_records = std::move(in);
        return;
      }
    }
    // The proteins shared with the reference, for the check of names.
    {
      std::vector<char> seen(proteins.Size(), 0);
      for (size_t k = 0; k < set.size(); ++k)
        for (int32_t id : set.Members(k))
          if (id >= 0 && static_cast<size_t>(id) < seen.size() && !seen[static_cast<size_t>(id)]) {
            seen[static_cast<size_t>(id)] = 1;
            ++out.shared;
          }
      out.proteins = out.shared + static_cast<int64_t>(unknown.Size());
      for (size_t k = 0; k < unknown.Size() && k < 3; ++k)
        out.examples.emplace_back(unknown.NameAt(k));
    }
    Measures m = Evaluate(index, set, o.conventions, keep);
    out.values = MeasureValues(m, reference_drops, drops);
    out.empty = set.size() == 0;
    if (o.cliques) {
      CliqueOptions c;
      c.max_k = o.max_clique;
      c.exclusions = o.exclude ? &exclusions : nullptr;
      CliqueMeasures cliques = EvaluateCliques(index, set, c);
      AppendCliqueValues(m, cliques, out.values);
      out.without_reference = cliques.predictions_without_reference;
      if (keep) out.cliques = std::move(cliques);
    }
    if (keep) {
      out.set = std::move(set);
      out.drops = drops;
      out.measures = std::move(m);
    }
  } catch (const std::bad_alloc&) {
    out.out_of_memory = true;
  } catch (const std::length_error&) {
    out.out_of_memory = true;
  }
}

bool WriteText(const char* path, const std::string& text) {
  DataOutput out;
  if (!out.Open(path)) return false;
  out.Put(text);
  return out.Commit();
}

}  // namespace

int Run(const RunOptions& o, std::string& report) {
  NameIndex proteins;
  std::vector<char> allowed;
  if (o.restrict_to) {
    ProgressStep("reading the protein list");
    if (!ReadProteinList(o.restrict_to, proteins, allowed, o.skip_numeric_proteins)) return 1;
  }
  ProgressStep("reading references");
  ComplexSet references;
  DropCounts reference_drops;
  ReadOptions read;
  read.allowed = o.restrict_to ? &allowed : nullptr;
  read.duplicates = o.duplicates;
  const ComplexFormat reference_format = CheckComplexLayout(
      o.reference, o.reference_format, o.reference_format_auto, "--reference-format");
  if (!ReadComplexFile(o.reference, proteins, read, references, reference_drops, reference_format))
    return 1;
  if (references.size() == 0) {
    if (reference_drops.restricted > 0) {
      ReportError("Error: no reference complex of file %s is kept by --restrict-to %s\n",
                  o.reference, o.restrict_to);
    } else {
      ReportError("Error: no reference complexes in file %s\n", o.reference);
    }
    return 1;
  }

  ComplexSet exclusions;
  if (o.exclude) {
    ProgressStep("reading exclusion complexes");
    DropCounts exclusion_drops;
    ReadOptions plain;
    if (!ReadComplexFile(o.exclude, proteins, plain, exclusions, exclusion_drops,
                         o.reference_format))
      return 1;
  }

  ProgressStep(o.predictions.size() > 1 ? "comparing predictions" : "matching");
  const ReferenceIndex index(references, proteins.Size());
  const size_t n = o.predictions.size();
  std::vector<ComplexFormat> formats(n);
  for (size_t k = 0; k < n; ++k)
    formats[k] = CheckComplexLayout(o.predictions[k], o.format, o.format_auto, "--format");
  std::vector<Outcome> outcomes(n);
  const bool keep = !o.table;
  ThreadPool::ForEach(n, o.threads, [&](size_t k, unsigned) {
    ComparePrediction(o.predictions[k], formats[k], proteins, index, o, reference_drops,
                      exclusions, keep,
                      outcomes[k]);
  });
  // Failures in the order of the files, the first one only.
  for (Outcome& r : outcomes) {
    if (r.out_of_memory) throw std::bad_alloc();
    if (!r.error.empty()) {
      ReportError("%s", r.error.c_str());
      MarkRunFailed();
      return 1;
    }
    if (r.failed_reader || r.failed_records) {
      ProgressDone();
      (r.failed_reader ? *r.failed_reader : r.failed_records->byte_reader())
          .ReportDeferredFailure();
      return 1;
    }
  }
  std::vector<std::string> reference_examples;
  for (size_t k = 0; k < proteins.Size() && reference_examples.size() < 3; ++k)
    reference_examples.emplace_back(proteins.NameAt(k));
  for (size_t k = 0; k < n; ++k) {
    if (outcomes[k].empty)
      ReportError("Warning: no predicted complexes to compare in file %s\n", o.predictions[k]);
    else
      CheckSharedNames(o.predictions[k], outcomes[k].proteins, outcomes[k].shared,
                       outcomes[k].examples, o.reference, "reference file", reference_examples);
    if (outcomes[k].without_reference > 0)
      ReportError(
          "Warning: %lld predicted complexes of file %s hold no protein of the reference set; "
          "the clique measures leave them out\n",
          static_cast<long long>(outcomes[k].without_reference), o.predictions[k]);
  }

  if (o.table) {
    std::vector<std::string> names(o.predictions.begin(), o.predictions.end());
    std::vector<std::vector<NamedValue>> rows(n);
    for (size_t k = 0; k < n; ++k) rows[k] = std::move(outcomes[k].values);
    std::string table = FormatTable(names, rows, o.cliques);
    if (o.output) return WriteText(o.output, table) ? 0 : 1;
    report = std::move(table);
    return 0;
  }
  const Outcome& r = outcomes[0];
  if (o.output && !WriteText(o.output, FormatDetail(r.measures, references, r.set))) return 1;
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
    if (!ReadComplexFile(paths[k], proteins, read, sets[k], drops[k], formats[k])) return 1;
  }
  for (int k = 0; k < 2; ++k) {
    int32_t protein;
    size_t first, second;
    if (FindOverlap(sets[k], proteins.Size(), protein, first, second)) {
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
  ReportError(
      "distance: %lld proteins in both files; left out: %lld only in file %s, %lld only "
      "in file %s\n",
      static_cast<long long>(d.proteins), static_cast<long long>(d.only_a), paths[0],
      static_cast<long long>(d.only_b), paths[1]);
  report = FormatDistances(d);
  return 0;
}

}  // namespace cxeval::match

/*
 * Scores a batch of predicted complex sets against one reference set. An optional protein list,
 * the references and optional exclusions are read first, one after another, and share one name
 * index, which stays fixed from then on. Each prediction is then read and scored on its own,
 * possibly on several threads, and writes just to its own result and outcome slot. A read that
 * fails leaves its message in the outcome; after the batch, one pass in input order reports the
 * first failure, and a second pass gives the warnings.
 */
#include "match/compare.h"

#include <memory>
#include <new>
#include <stdexcept>

#include "common/input_checks.h"
#include "common/outputs.h"
#include "common/progress.h"
#include "common/reader.h"
#include "common/thread_pool.h"
#include "common/writer.h"

namespace cxeval::match {

// The caller's `id` decides what a new name means: for references it extends the shared index, for
// predictions it numbers the name apart from that index.
void AddListed(std::span<const ListedComplex> list, const std::function<int32_t(std::string&)>& id,
               const ReadOptions& read, ComplexSet& set, DropCounts& drops) {
  ComplexSetBuilder builder(read, set, drops);
  std::vector<int32_t> ids;
  std::string key;
  for (const ListedComplex& c : list) {
    ids.clear();
    for (const std::string& m : c.members) {
      // Folding edits the name in place and `id` takes a mutable string, so both work on a copy;
      // the listed complexes stay as given.
      key = m;
      ProteinNameFold(key);
      ids.push_back(id(key));
    }
    builder.Add(c.label, ids);
  }
  builder.Finish();
}

namespace {

// What became of one prediction: its result, or why it has none.
struct Outcome {
  // Ends with its own newline, since it is printed as it stands.
  std::string error;  // a file that cannot be opened or breaks its layout
  // Hold the message of a read failure, reported in file order.
  std::unique_ptr<ByteReader> failed_reader;
  std::unique_ptr<ComplexReader> failed_records;
  bool out_of_memory = false;
  // Distinct proteins, those the reference names too, and a few it does not:
  // the check of names.
  int64_t proteins = 0, shared = 0;
  // At most three names, taken from those missing in the shared index.
  std::vector<std::string> examples;
};

// Known ids lie below known.Size() and unknown names are numbered from there up, so the range test
// alone tells them apart. With 5 known names, 2 unknown ones and members 0, 2, 2, 6, `shared` is 2
// and `proteins` is 4.
void CountShared(const NameIndex& known, const NameIndex& unknown, const ComplexSet& set,
                 Outcome& out) {
  std::vector<char> seen(known.Size(), 0);
  for (size_t k = 0; k < set.size(); ++k)
    for (int32_t id : set.Members(k))
      if (id >= 0 && static_cast<size_t>(id) < seen.size() && !seen[static_cast<size_t>(id)]) {
        seen[static_cast<size_t>(id)] = 1;
        ++out.shared;
      }
  out.proteins = out.shared + static_cast<int64_t>(unknown.Size());
  for (size_t k = 0; k < unknown.Size() && k < 3; ++k) out.examples.emplace_back(unknown.NameAt(k));
}

// Reads one prediction against the fixed reference names, as many threads
// can at once. False with `out` telling why; never prints, so that failures
// are reported in file order.
bool ReadPrediction(const ComplexSource& source, ComplexFormat format, const NameIndex& known,
                    const CompareSettings& s, ComplexSet& set, DropCounts& drops, Outcome& out) {
  // Local to the call: `known` is read by several threads at once and must not grow, so names it
  // lacks are collected here.
  NameIndex unknown;
  ReadOptions read;
  read.min_size = s.min_size;
  read.duplicates = s.duplicates;
  if (!source.path) {
    const int32_t base = static_cast<int32_t>(known.Size());
    AddListed(
        source.listed,
        [&](std::string& key) {
          const int32_t k = known.Find(key);
          // The size is taken before the insertion, so new names get consecutive ids after the
          // known ones: with 100 known names the first unknown one gets 100, the next 101. A
          // repeated name keeps its first id.
          return k >= 0 ? k
                        : unknown.FindOrInsert(key, base + static_cast<int32_t>(unknown.Size()));
        },
        read, set, drops);
  } else if (format == ComplexFormat::kCxeval) {  // the faster reader of that layout
    auto in = std::make_unique<ByteReader>();
    in->ShowProgress(false);
    in->DeferFailure(true);
    if (!in->Open(source.path->c_str(), false, true)) {
      out.error = "Error: cannot open file " + *source.path + " for read\n";
      return false;
    }
    try {
      ReadComplexStream(*in, known, unknown, read, set, drops);
    } catch (const ReadFailure&) {
      // The reader holds the failure message, so it has to outlive this call until
      // ComparePredictions reports it.
      out.failed_reader = std::move(in);
      return false;
    }
  } else {
    auto in = std::make_unique<ComplexReader>();
    in->byte_reader().ShowProgress(false);
    in->byte_reader().DeferFailure(true);
    try {
      // The records are read only if the open succeeded; either failure leaves its text in the
      // reader's error().
      if (!in->Open(source.path->c_str(), format) ||
          !ReadComplexRecords(*in, known, unknown, read, set, drops)) {
        out.error = in->error() + "\n";
        return false;
      }
    } catch (const ReadFailure&) {
      out.failed_records = std::move(in);
      return false;
    }
  }
  CountShared(known, unknown, set, out);
  return true;
}

// How a prediction is named in the messages: "file X", or "prediction 2"
// for complexes in memory.
std::string Name(const ComplexSource& source, size_t k) {
  return source.path ? "file " + *source.path : "prediction " + std::to_string(k + 1);
}

// Reads the references (or the exclusions) into `set`, new names added to
// `proteins`. False after the error.
bool ReadReferenceSet(const ComplexSource& source, ComplexFormat format, bool automatic,
                      const char* option, NameIndex& proteins, const ReadOptions& read,
                      ComplexSet& set, DropCounts& drops) {
  if (source.path) {
    const char* path = source.path->c_str();
    return ReadComplexFile(path, proteins, read, set, drops,
                           CheckComplexLayout(path, format, automatic, option));
  }
  AddListed(
      source.listed,
      [&](std::string& key) {
        // The next free id is the current size, which keeps ids dense from 0 and usable as array
        // positions.
        return proteins.FindOrInsert(key, static_cast<int32_t>(proteins.Size()));
      },
      read, set, drops);
  return true;
}

}  // namespace

bool ComparePredictions(const ComplexSource& reference, std::span<const ComplexSource> predictions,
                        const CompareSettings& s, Comparison& out) {
  NameIndex proteins;
  std::vector<char> allowed;
  if (s.restrict_to) {
    ProgressStep("reading the protein list");
    if (!ReadProteinList(s.restrict_to, proteins, allowed, s.skip_numeric_proteins)) return false;
  }
  ProgressStep("reading references");
  ReadOptions read;
  // `read` keeps a pointer to `allowed`, which must stay alive and in place while the references
  // are read. The minimum size setting is not applied here; only ReadPrediction uses it.
  read.allowed = s.restrict_to ? &allowed : nullptr;
  read.duplicates = s.duplicates;
  if (!ReadReferenceSet(reference, s.reference_format, s.reference_format_auto,
                        s.reference_format_option, proteins, read, out.references,
                        out.reference_drops))
    return false;
  // Must come before any scoring: EvaluateCliques throws on an empty reference set, and `compare`
  // does not catch that exception.
  if (out.references.size() == 0) {
    const std::string of = reference.path ? " of file " + *reference.path : "";
    const std::string in = reference.path ? " in file " + *reference.path : "";
    if (out.reference_drops.restricted > 0) {
      ReportError("Error: no reference complex%s is kept by %s %s\n", of.c_str(), s.restrict_option,
                  s.restrict_to);
    } else {
      ReportError("Error: no reference complexes%s\n", in.c_str());
    }
    return false;
  }

  ComplexSet exclusions;
  if (s.exclude) {
    ProgressStep("reading exclusion complexes");
    DropCounts none;
    // Default options: the protein restriction and the duplicates setting do not apply to
    // exclusions.
    const ReadOptions plain;
    if (!ReadReferenceSet(*s.exclude, s.reference_format, s.reference_format_auto,
                          s.reference_format_option, proteins, plain, exclusions, none))
      return false;
  }

  const size_t n = predictions.size();
  ProgressStep(n > 1 ? "comparing predictions" : "matching");
  // Built after the exclusions are read, because they may add names to `proteins`; the clique code
  // sizes its exclusion index by this same protein count, so their ids have to fit in it.
  const ReferenceIndex index(out.references, proteins.Size());
  // Settled before the parallel part starts. Complexes in memory keep s.format, which
  // ReadPrediction ignores for them.
  std::vector<ComplexFormat> formats(n, s.format);
  for (size_t k = 0; k < n; ++k)
    if (predictions[k].path)
      formats[k] = CheckComplexLayout(predictions[k].path->c_str(), s.format, s.format_auto,
                                      s.format_option);
  // Both arrays get their full size up front, so concurrent calls write to separate elements that
  // never move, and no lock is needed.
  out.predictions.assign(n, PredictionResult());
  std::vector<Outcome> outcomes(n);
  auto compare = [&](size_t k) {
    PredictionResult& r = out.predictions[k];
    Outcome& o = outcomes[k];
    // Running out of memory becomes a flag, so it does not escape from a worker; it is thrown
    // again in input order after the batch. A length_error, raised when a container is asked to
    // exceed its maximum size, counts as the same condition.
    try {
      ComplexSet set;
      DropCounts drops;
      if (!ReadPrediction(predictions[k], formats[k], proteins, s, set, drops, o)) return;
      Measures m = Evaluate(index, set, s.conventions, s.detail);
      r.values = MeasureValues(m, out.reference_drops, drops);
      // Has to be read before `set` is moved into the result below; `m` likewise is moved only
      // after the clique values have used it.
      r.empty = set.size() == 0;
      if (s.cliques) {
        CliqueOptions c;
        c.max_k = s.max_clique;
        c.exclusions = s.exclude ? &exclusions : nullptr;
        CliqueMeasures cliques = EvaluateCliques(index, set, c);
        AppendCliqueValues(m, cliques, r.values);
        r.without_reference = cliques.predictions_without_reference;
        if (s.detail) r.cliques = std::move(cliques);
      }
      if (s.detail) {
        r.set = std::move(set);
        r.drops = drops;
        r.measures = std::move(m);
      }
    } catch (const std::bad_alloc&) {
      o.out_of_memory = true;
    } catch (const std::length_error&) {
      o.out_of_memory = true;
    }
  };
  // A false return from the caller's own loop ends the comparison before any outcome is examined
  // or reported.
  if (s.for_each) {
    if (!s.for_each(n, compare)) return false;
  } else {
    ThreadPool::ForEach(n, s.threads, [&](size_t k, unsigned) { compare(k); });
  }

  // Failures in the order of the files, the first one only.
  for (Outcome& o : outcomes) {
    // If predictions 2 and 5 both failed, only 2 is reported, whichever finished first.
    if (o.out_of_memory) throw std::bad_alloc();
    if (!o.error.empty()) {
      ReportError("%s", o.error.c_str());
      MarkRunFailed();
      return false;
    }
    // At most one of the two readers is set, as a prediction is read through a single branch.
    if (o.failed_reader || o.failed_records) {
      ProgressDone();
      (o.failed_reader ? *o.failed_reader : o.failed_records->byte_reader())
          .ReportDeferredFailure();
      return false;
    }
  }
  std::vector<std::string> reference_examples;
  for (size_t k = 0; k < proteins.Size() && reference_examples.size() < 3; ++k)
    reference_examples.emplace_back(proteins.NameAt(k));
  // Reached only when every prediction was read, so a failed run prints none of these warnings. An
  // empty prediction gets its own warning in place of the name check.
  for (size_t k = 0; k < n; ++k) {
    const ComplexSource& p = predictions[k];
    const std::string name = Name(p, k);
    if (out.predictions[k].empty)
      ReportError("Warning: no predicted complexes to compare in %s\n", name.c_str());
    else
      CheckSharedNamesOf(name, p.path ? *p.path : name, outcomes[k].proteins, outcomes[k].shared,
                         outcomes[k].examples,
                         reference.path ? "reference file " + *reference.path : "the reference",
                         reference.path ? *reference.path : "the reference", reference_examples);
    // Stays 0 unless clique measures were requested.
    if (out.predictions[k].without_reference > 0)
      ReportError(
          "Warning: %lld predicted complexes of %s hold no protein of the reference set; the "
          "clique measures leave them out\n",
          static_cast<long long>(out.predictions[k].without_reference), name.c_str());
  }
  return true;
}

}  // namespace cxeval::match

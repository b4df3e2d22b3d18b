// The libraries of the programs as R calls. The R layer (R/cxeval.R) checks
// and converts the arguments; each call here runs the library function the
// program runs, with the library's messages kept in memory, and returns
// list(value, messages, ok) for the R layer to turn the "Error: " and
// "Warning: " lines into conditions. Nothing here calls back into R while
// C++ objects are alive, except Rcpp's check for Ctrl-C (through the
// library's polls, on this thread), which does not jump.
#include <Rcpp.h>
#include <stdio.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/complex_formats.h"
#include "common/name_index.h"
#include "common/outputs.h"
#include "common/program.h"
#include "common/progress.h"
#include "common/reader.h"
#include "common/stop.h"
#include "common/thread_pool.h"
#include "common/writer.h"
#include "match/compare.h"
#include "match/match.h"
#include "prepare/complexes.h"
#include "prepare/similarity.h"
#include "report/report.h"
#include "report/run.h"

using namespace cxeval;

namespace {

// ----------------------------------------------------------- one library run

// What a run printed, kept in memory.
class Messages {
 public:
  // The stream is opened before the library's stream is replaced, so a failed open throws with the
  // message stream still as it was. Once swapped, lines the library prints go to memory until the
  // destructor runs.
  Messages() {
    stream_ = open_memstream(&buf_, &size_);
    if (!stream_) throw std::bad_alloc();
    previous_ = MessageStream();
    SetMessageStream(stream_);
    FinishOutputs(false);
  }
  // The order matters: the library gets its old stream back first, so no message can reach a
  // closed one. The buffer is freed last, because fclose still writes to it and leaves it to the
  // caller to free.
  ~Messages() {
    SetMessageStream(previous_);
    std::fclose(stream_);
    std::free(buf_);
  }
  // A copy would close the same stream and free the same buffer a second time.
  Messages(const Messages&) = delete;
  Messages& operator=(const Messages&) = delete;
  // buf_ and size_ are valid only after a flush or a close, hence the fflush before they are read.
  // The result is a copy, so it outlives this object.
  std::string Text() {
    std::fflush(stream_);
    return std::string(buf_, size_);
  }

 private:
  FILE* stream_ = nullptr;
  // The stream in use before this run, which the destructor puts back.
  FILE* previous_ = nullptr;
  char* buf_ = nullptr;
  size_t size_ = 0;
};

// Runs `body` (false after a failure it printed) with the messages caught;
// out of memory and read failures become "Error: " lines. The library polls
// for Ctrl-C between blocks of the work (common/stop.h), asking R on this
// thread only. Returns list(value, messages, ok), or raises R's interrupt
// once the run is wound up (its outputs removed, its threads ended).
Rcpp::List Run(const std::function<bool()>& body, const std::function<SEXP()>& value) {
  // Declared outside the block below, as the text must survive the Messages object it is copied
  // from.
  std::string text;
  bool ok = false, interrupted = false;
  {
    // Declared before `unset`, so it is destroyed after it: the stop check is cleared first, then
    // the old message stream returns.
    Messages messages;
    // The check answers with a bool. Rcpp's interrupt exception ends here and does not travel
    // through the library, which raises its own Stopped instead.
    SetStopCheck([] {
      try {
        Rcpp::checkUserInterrupt();
        return false;
      } catch (const Rcpp::internal::InterruptedException&) {
        return true;
      }
    });
    // Clears the check on each way out of the block, also for an exception that no handler below
    // catches, so a later call does not find a check left over from this run.
    struct Unset {
      ~Unset() { SetStopCheck(nullptr); }
    } unset;
    try {
      ok = body();
    } catch (const Stopped&) {
      interrupted = true;
    } catch (const std::bad_alloc&) {
      // The message stream is still the one in memory here, so this line reaches R with the rest
      // of the messages.
      ReportError("Error: out of memory\n");
    } catch (const std::length_error&) {
      // A container asked to grow past its maximum size throws this instead of bad_alloc; to the
      // user it is the same failure.
      ReportError("Error: out of memory\n");
    } catch (const ReadFailure&) {
      // printed by the reader
    }
    // Outputs not put in place: a Ctrl-C at the end (none replaced
    // anything), or a rename that failed and was reported.
    if (!FinishOutputs(ok && !interrupted) && ok) {
      // FinishOutputs has been called whatever `ok` is, since it stands on the left of the &&;
      // only its failure after a good body gets here. A stop asked for meanwhile counts as an
      // interrupt, anything else turns the run into a failed one.
      if (StopAsked()) {
        interrupted = true;
      } else {
        ok = false;
      }
    }
    ProgressDone();
    text = messages.Text();
  }
  // Thrown only after the block has closed, when the stream and the stop check are back as they
  // were. The messages of an interrupted run are dropped.
  if (interrupted) throw Rcpp::internal::InterruptedException();
  // value() is called only after success and once the library's work is over, so it may create R
  // objects. A failed run returns normally too, with a NULL value and ok FALSE.
  return Rcpp::List::create(Rcpp::Named("value") = ok ? value() : R_NilValue,
                            Rcpp::Named("messages") = text, Rcpp::Named("ok") = ok);
}

// Runs work(worker, k) for k = 0 .. n-1 on up to `threads` threads, this
// one among them (worker 0); after Ctrl-C no new item starts.
void RunBlocks(size_t n, unsigned threads, const std::function<void(unsigned, size_t)>& work) {
  // The pool passes the item first and the worker second; `work` takes them the other way round.
  // The poll comes before the item, so an item already started is finished.
  ThreadPool::ForEach(n, threads, [&](size_t k, unsigned who) {
    PollStop();
    work(who, k);
  });
}

// Zero and negative counts mean every available core. R's NA integer is the lowest int, so it ends
// there as well.
unsigned Threads(int threads) {
  return threads > 0 ? static_cast<unsigned>(threads) : AvailableCores();
}

// Takes a single element of a character vector or a vector of length one. A missing string comes
// out as the two letters NA, so callers that care must rule it out before.
std::string Text(SEXP s) { return Rcpp::as<std::string>(s); }

// ------------------------------------------------------------- similarity

// The ontology and the annotations read once; values of gene pairs on demand.
struct GoData {
  // These own the characters that the pointers in `options` refer to. A GoData must therefore stay
  // at one address and its paths must not change once set; it is held on the heap and handed
  // around by pointer or reference.
  std::string obo, gaf, ic_terms;
  prepare::SimilarityOptions options;
  // Holds the loaded data and also the current measure and plan, so one call's settings stay until
  // the next call replaces them. Each scoring call sets the measure and plans anew before it reads
  // a value.
  std::unique_ptr<prepare::PairSimilarity> sim;

  // The gene of a name, folded as the programs fold it; the count of genes
  // for a name the annotations lack.
  uint32_t Gene(std::string key) const {
    // Folding changes the key in place, which is why it is taken by value. With 3 genes the valid
    // numbers are 0 to 2 and an unknown name gives 3, which no real gene has.
    ProteinNameFold(key);
    const prepare::GeneTerms& genes = sim->genes();
    const int32_t g = genes.index.Find(key);
    return g >= 0 ? static_cast<uint32_t>(g) : static_cast<uint32_t>(genes.names.size());
  }
  // Keeps order and repeats, so ids[i] belongs to names[i]; callers rely on this to find the place
  // of a result.
  std::vector<uint32_t> Genes(const Rcpp::CharacterVector& names) const {
    std::vector<uint32_t> ids;
    ids.reserve(names.size());
    for (R_xlen_t i = 0; i < names.size(); ++i) ids.push_back(Gene(Text(names[i])));
    return ids;
  }
  // The measure of the next Plan; a message when the name is unknown.
  std::string Measure(const std::string& measure, const std::string& combine) {
    // Errors come back as text and the caller raises them. SetMeasure is the last step, so after a
    // rejected name the previous measure is still in force.
    prepare::Measure m;
    prepare::Combine c;
    if (!prepare::ParseMeasure(measure.c_str(), m))
      return "measure must be Wang, Resnik, Lin, Rel or Jiang, not " + measure;
    if (!prepare::ParseCombine(combine.c_str(), c))
      return "combine must be BMA, max, avg or rcmax, not " + combine;
    // Weights were built into the data when it was loaded and they concern Wang's measure alone,
    // so another measure is refused rather than run with the weights ignored.
    if (!weights.empty() && m != prepare::Measure::kWang) return "weights are for Wang's measure";
    sim->SetMeasure(m, c);
    return "";
  }
  // The weights as the user gave them, empty when there were none. Measure only tests whether it
  // is empty; the parsed values are in `options`.
  std::string weights;
};

using GoDataPtr = Rcpp::XPtr<GoData>;

// R saves an external pointer without what it points to, so one restored from a saved workspace
// holds null and is refused here. The reference stays valid after the local XPtr is gone, because
// the caller's argument keeps the R object alive.
GoData& Data(SEXP ptr) {
  GoDataPtr p(ptr);
  if (!p.get()) Rcpp::stop("data: the GO data is gone (made in another R session?)");
  return *p;
}

}  // namespace

// [[Rcpp::export(.cx_go_data)]]
Rcpp::List cx_go_data(std::string obo, std::string gaf, Rcpp::Nullable<Rcpp::String> ic_terms,
                      std::string ontology, bool gosemsim, std::vector<std::string> drop,
                      int id_column, std::string weights, int threads) {
  // Owned here until the load succeeds, so an Rcpp::stop below or a failed load frees it.
  auto d = std::make_unique<GoData>();
  // Copied into the object before c_str() is taken: pointers into the function's own arguments
  // would dangle after this call, while the data is used by later ones.
  d->obo = obo;
  d->gaf = gaf;
  prepare::SimilarityOptions& o = d->options;
  o.obo = d->obo.c_str();
  o.gaf = d->gaf.c_str();
  if (ic_terms.isNotNull()) {
    d->ic_terms = Rcpp::as<std::string>(ic_terms.get());
    o.ic_terms = d->ic_terms.c_str();
  }
  // Entries 1 to 3 stand for the three ontologies and their sum counts the chosen ones. Exactly
  // one is accepted, so a text that parses to two of them gives 2 and is refused.
  std::array<bool, 4> sel{};
  if (!prepare::ParseAspects(ontology.c_str(), sel) || sel[1] + sel[2] + sel[3] != 1)
    Rcpp::stop("ontology must be BP, MF or CC, not " + ontology);
  o.annotations.aspect = sel[1] ? Aspect::kBP : sel[2] ? Aspect::kMF : Aspect::kCC;
  // The term setup and the annotation reader must work on the same ontology and the same gosemsim
  // choice, so both are filled from one value.
  o.setup.aspect = o.annotations.aspect;
  o.setup.gosemsim = o.annotations.gosemsim = gosemsim;
  o.annotations.drop = drop;
  o.annotations.id_column = id_column;
  if (!weights.empty()) {
    // A repeated weight is reported through `twice`; when that stays empty the text itself could
    // not be parsed. This decides which message is raised.
    unsigned given = 0;
    std::string twice;
    if (!prepare::ParseWeights(weights.c_str(), o.setup.weights, given, twice))
      Rcpp::stop(twice.empty() ? "weights: bad weights " + weights
                               : "weights gives " + twice + " twice");
    if (gosemsim) Rcpp::stop("weights are for Wang's measure without gosemsim");
    d->weights = weights;
  }
  // The resolved count is stored, and cx_matrix and cx_pairs read it from here, so the thread
  // count is fixed for the life of the data. It has to be set before the similarity object is
  // built from the options.
  o.threads = static_cast<int>(Threads(threads));
  d->sim = std::make_unique<prepare::PairSimilarity>(o);
  GoData* raw = d.get();
  // The information content too, as the peer's loading does: calls then pay
  // only for their pairs.
  return Run(
      [&] {
        if (!raw->sim->Load()) return false;
        raw->sim->PrepareMeasures();
        return true;
      },
      [&]() -> SEXP {
        // From here R owns the object: the finalizer deletes it when the pointer is collected. The
        // release waits for this point because it is reached only when loading succeeded.
        Rcpp::XPtr<GoData> ptr(d.release(), true);
        return ptr;
      });
}

// [[Rcpp::export(.cx_genes)]]
Rcpp::CharacterVector cx_genes(SEXP data) {
  // The names come in gene number order, with element 1 in R being gene 0 here.
  const auto& names = Data(data).sim->genes().names;
  Rcpp::CharacterVector out(names.size());
  for (size_t g = 0; g < names.size(); ++g) out[g] = names[g];
  return out;
}

// Every pair of `genes` (no NA among them) as a square matrix; NA in the
// rows and columns of genes without a usable term.
// [[Rcpp::export(.cx_matrix)]]
Rcpp::List cx_matrix(SEXP data, Rcpp::CharacterVector genes, std::string measure,
                     std::string combine) {
  GoData& d = Data(data);
  if (std::string e = d.Measure(measure, combine); !e.empty()) Rcpp::stop(e);
  const std::vector<uint32_t> ids = d.Genes(genes);
  const size_t n = ids.size();
  // Allocated before the run, since the body may not call into R. It is left unset because the
  // body fills it in slices that can be interrupted.
  Rcpp::NumericMatrix out(Rcpp::no_init(static_cast<int>(n), static_cast<int>(n)));
  double* values = out.begin();
  prepare::PairSimilarity& sim = *d.sim;
  return Run(
      [&] {
        // A large matrix takes a while to fill: stopped between its slices.
        for (size_t at = 0; at < n * n; at += size_t{1} << 20) {
          PollStop();
          // A slice is 1048576 cells. For n = 2000 there are 4000000 cells: three full slices and
          // a last one of 854272, which the min keeps inside the matrix.
          std::fill(values + at, values + std::min(n * n, at + (size_t{1} << 20)), NA_REAL);
        }
        // This is also the number Gene gives to unknown names, so `first` gets one entry more than
        // there are genes and can be indexed by any id.
        const size_t gene_count = sim.genes().names.size();
        // Each gene once, at its first place; repeats are copied after.
        std::vector<int64_t> first(gene_count + 1, -1);
        prepare::PairRequest r;
        r.all_pairs = true;
        // For ids 5, 7, 5 this sets first[5] = 0 and first[7] = 1 and requests genes 5 and 7 once
        // each; the third place is filled by the copy at the end.
        for (size_t i = 0; i < n; ++i) {
          if (first[ids[i]] < 0) {
            first[ids[i]] = static_cast<int64_t>(i);
            // Unknown names share one entry in `first` but are not requested, so their cells keep
            // the NA of the fill.
            if (ids[i] < gene_count) r.genes.push_back(ids[i]);
          }
        }
        // The plan decides the blocks, so it must come before blocks() and Block().
        sim.Plan(std::move(r), {});
        RunBlocks(sim.blocks(), static_cast<unsigned>(d.options.threads),
                  [&](unsigned worker, size_t block) {
                    sim.Block(
                        static_cast<int>(worker), block, [&](uint32_t a, uint32_t b, int64_t v) {
                          const size_t i = static_cast<size_t>(first[a]);
                          const size_t j = static_cast<size_t>(first[b]);
                          // R stores matrices by column, so row i, column j is at i + j * n, and
                          // the mirrored cell is written with it. Different pairs touch different
                          // cells, so no lock is needed. Values arrive in thousandths: 734 becomes
                          // 0.734.
                          values[i + j * n] = values[j + i * n] = static_cast<double>(v) / 1000;
                        });
                  });
        for (size_t i = 0; i < n; ++i) {
          const size_t f = static_cast<size_t>(first[ids[i]]);
          if (f == i) continue;
          for (size_t j = 0; j < n; ++j) values[i + j * n] = values[f + j * n];
          // Must follow the row copy. For a repeat at i = 2 of place 0, cell (2,2) is read from
          // (2,0), which the row copy has just filled from (0,0); the other order would leave it
          // NA.
          for (size_t j = 0; j < n; ++j) values[j + i * n] = values[j + f * n];
        }
        return true;
      },
      [&]() -> SEXP { return out; });
}

// The value of each pair (a[i], b[i]); NA where a gene has no usable term.
// [[Rcpp::export(.cx_pairs)]]
Rcpp::List cx_pairs(SEXP data, Rcpp::CharacterVector a, Rcpp::CharacterVector b,
                    std::string measure, std::string combine) {
  GoData& d = Data(data);
  if (std::string e = d.Measure(measure, combine); !e.empty()) Rcpp::stop(e);
  std::vector<std::pair<uint32_t, uint32_t>> request;
  const std::vector<uint32_t> x = d.Genes(a), y = d.Genes(b);
  const size_t n = x.size();
  // The count is taken from `a` and y[i] is read without a check, so both vectors must have the
  // same length.
  for (size_t i = 0; i < n; ++i) request.emplace_back(x[i], y[i]);
  // Filled with NA at once; pairs with an unusable gene are not written later and keep it.
  Rcpp::NumericVector out(n, NA_REAL);
  double* values = out.begin();
  prepare::PairSimilarity& sim = *d.sim;
  return Run(
      [&] {
        prepare::PairRequest r;
        // Copied, not moved, because the request is read again below to find the place of each
        // kept pair.
        r.pairs = request;
        sim.Plan(std::move(r), {});
        std::vector<size_t> at;  // kept pair -> its place in the request
        // Repeats the plan's own selection: with three pairs of which the second has an unusable
        // gene, `at` becomes 0, 2. usable() is asked after Plan, as the measure and the plan are
        // then set.
        for (size_t i = 0; i < n; ++i)
          if (sim.usable(request[i].first) && sim.usable(request[i].second)) at.push_back(i);
        RunBlocks(sim.blocks(), static_cast<unsigned>(d.options.threads),
                  [&](unsigned worker, size_t block) {
                    // Each block starts at its own first kept pair and counts on from there, so
                    // blocks may run in any order on any thread. This relies on Block giving its
                    // values in the order of the kept pairs.
                    size_t k = sim.block_begin(block);
                    sim.Block(static_cast<int>(worker), block, [&](uint32_t, uint32_t, int64_t v) {
                      values[at[k++]] = static_cast<double>(v) / 1000;
                    });
                  });
        return true;
      },
      [&]() -> SEXP { return out; });
}

// Two gene sets, each as one gene with its members' terms; NA when a set has
// no usable term.
// [[Rcpp::export(.cx_sets)]]
Rcpp::List cx_sets(SEXP data, Rcpp::CharacterVector a, Rcpp::CharacterVector b, std::string measure,
                   std::string combine) {
  GoData& d = Data(data);
  if (std::string e = d.Measure(measure, combine); !e.empty()) Rcpp::stop(e);
  const std::vector<uint32_t> x = d.Genes(a), y = d.Genes(b);
  // Stays NA unless ScoreSets gives a value that is not negative.
  double value = NA_REAL;
  prepare::PairSimilarity& sim = *d.sim;
  return Run(
      [&] {
        prepare::PairRequest r;
        r.genes = x;
        // The plan has to cover the genes of both sets, though no block is run: ScoreSets then
        // computes the one value on this thread.
        r.genes.insert(r.genes.end(), y.begin(), y.end());
        sim.Plan(std::move(r), {});
        const int64_t v = sim.ScoreSets(x, y);
        if (v >= 0) value = static_cast<double>(v) / 1000;
        return true;
      },
      [&]() -> SEXP { return Rcpp::wrap(value); });
}

// -------------------------------------------------------------- complexes

namespace {

// A complex set: a path, or a named list of character vectors (checked in R).
match::ComplexSource SourceFrom(SEXP x) {
  match::ComplexSource s;
  // Only the first element is read as the path. A source has either a path or listed complexes
  // filled in, not both.
  if (TYPEOF(x) == STRSXP) {
    s.path = Text(STRING_ELT(x, 0));
    return s;
  }
  Rcpp::List l(x);
  Rcpp::CharacterVector labels = l.names();
  for (R_xlen_t i = 0; i < l.size(); ++i) {
    match::ListedComplex c;
    c.label = Text(labels[i]);
    Rcpp::CharacterVector m = l[i];
    for (R_xlen_t j = 0; j < m.size(); ++j) c.members.push_back(Text(m[j]));
    s.listed.push_back(std::move(c));
  }
  return s;
}

// Builds the same shape SourceFrom accepts, a list of character vectors named by label, so a set
// that was read can be passed on to a match. Order and repeated labels are kept.
Rcpp::List ComplexesTo(const std::vector<prepare::RawComplex>& complexes) {
  Rcpp::List out(complexes.size());
  Rcpp::CharacterVector labels(complexes.size());
  for (size_t i = 0; i < complexes.size(); ++i) {
    Rcpp::CharacterVector members(complexes[i].members.size());
    for (size_t j = 0; j < complexes[i].members.size(); ++j) members[j] = complexes[i].members[j];
    out[i] = members;
    labels[i] = complexes[i].label;
  }
  out.names() = labels;
  return out;
}

}  // namespace

// [[Rcpp::export(.cx_read_complexes)]]
Rcpp::List cx_read_complexes(std::vector<std::string> paths, std::string format, Rcpp::List o) {
  prepare::ComplexesOptions opt;
  // An empty format sets neither flag and leaves the choice to the library's defaults; a named
  // layout must parse.
  if (format == "auto") {
    opt.layout_auto = true;
  } else if (!format.empty()) {
    if (!prepare::ParseLayout(format, opt.layout)) Rcpp::stop("format: unknown layout " + format);
    opt.layout_given = true;
  }
  // The options keep bare pointers into `paths`, which lives until the run has returned.
  for (const std::string& p : paths) opt.files.push_back(p.c_str());
  std::string map, map_gaf, obo, gaf;
  // Gives nullptr for an option that is absent or NULL. Otherwise the result points into `to`, so
  // each option needs its own string, declared outside and left alone until the run is over.
  auto text = [&](const char* key, std::string& to) -> const char* {
    if (!o.containsElementNamed(key) || Rf_isNull(o[key])) return nullptr;
    to = Rcpp::as<std::string>(o[key]);
    return to.c_str();
  };
  opt.map = text("map", map);
  opt.map_gaf = text("map_gaf", map_gaf);
  opt.obo = text("obo", obo);
  opt.gaf = text("gaf", gaf);
  // An option that is absent or NULL is not assigned below, so the library's default stands.
  auto has = [&](const char* key) { return o.containsElementNamed(key) && !Rf_isNull(o[key]); };
  if (has("map_to")) opt.map_to = Rcpp::as<int>(o["map_to"]);
  if (has("names")) {
    std::string n = Rcpp::as<std::string>(o["names"]);
    // A word other than these three selects the default kind without an error here.
    opt.catalogue.names = n == "uniprot"  ? prepare::NameKind::kUniprot
                          : n == "symbol" ? prepare::NameKind::kSymbol
                          : n == "entrez" ? prepare::NameKind::kEntrez
                                          : prepare::NameKind::kDefault;
  }
  if (has("organism")) opt.catalogue.organism = Rcpp::as<std::string>(o["organism"]);
  // Counts and limits come as doubles, which hold whole numbers beyond R's 32-bit integers; the
  // cast drops a fraction.
  if (has("max_confidence"))
    opt.catalogue.max_confidence = static_cast<uint64_t>(Rcpp::as<double>(o["max_confidence"]));
  if (has("all_set_members")) opt.catalogue.all_set_members = Rcpp::as<bool>(o["all_set_members"]);
  if (has("complex_column"))
    opt.catalogue.complex_column = Rcpp::as<std::string>(o["complex_column"]);
  if (has("member_column")) opt.catalogue.member_column = Rcpp::as<std::string>(o["member_column"]);
  if (has("min_size")) opt.min_size = static_cast<uint64_t>(Rcpp::as<double>(o["min_size"]));
  if (has("max_size")) opt.max_size = static_cast<uint64_t>(Rcpp::as<double>(o["max_size"]));
  if (has("dedup")) opt.dedup = Rcpp::as<bool>(o["dedup"]);
  if (has("drop")) opt.annotations.drop = Rcpp::as<std::vector<std::string>>(o["drop"]);
  if (has("id_column")) opt.annotations.id_column = Rcpp::as<int>(o["id_column"]);
  if (has("min_genes")) opt.min_genes = static_cast<uint64_t>(Rcpp::as<double>(o["min_genes"]));
  if (has("max_genes")) opt.max_genes = static_cast<uint64_t>(Rcpp::as<double>(o["max_genes"]));

  std::vector<prepare::RawComplex> complexes;
  return Run(
      [&] {
        std::string summary;
        return prepare::MakeComplexes(opt, complexes, summary);
      },
      [&]() -> SEXP { return ComplexesTo(complexes); });
}

// ------------------------------------------------------------------ match

// One named numeric vector per prediction: the measures, then the counts.
// The references are read, and every prediction compared with them, by the
// library call cxeval-match and the Python module make, checks included.
// [[Rcpp::export(.cx_match)]]
Rcpp::List cx_match(Rcpp::List predictions, SEXP reference, double min_overlap, double mmr_overlap,
                    bool inclusive, std::string ppv, std::string duplicates,
                    bool skip_numeric_proteins, double min_size, std::string format,
                    std::string reference_format, Rcpp::Nullable<Rcpp::String> restrict_to,
                    int threads) {
  match::CompareSettings s;
  s.conventions.min_overlap = min_overlap;
  s.conventions.mmr_overlap = mmr_overlap;
  s.conventions.inclusive = inclusive;
  // Words that are not listed fall to the last choice, here the marginal denominator and below
  // keep-first, so spelling has to be checked before this call.
  s.conventions.ppv =
      ppv == "covered" ? match::PpvDenominator::kCovered : match::PpvDenominator::kMarginal;
  s.duplicates = duplicates == "keep-all"   ? match::Duplicates::kKeepAll
                 : duplicates == "drop-all" ? match::Duplicates::kDropAll
                                            : match::Duplicates::kKeepFirst;
  s.skip_numeric_proteins = skip_numeric_proteins;
  s.min_size = static_cast<int64_t>(min_size);
  s.format_auto = format == "auto";
  s.reference_format_auto = reference_format == "auto";
  if ((!s.format_auto && !ParseComplexFormat(format, s.format)) ||
      (!s.reference_format_auto && !ParseComplexFormat(reference_format, s.reference_format)))
    Rcpp::stop("format must be cxeval, members, counted or auto");
  // Kept in this scope because the settings hold only a pointer to its characters.
  std::string restrict_path;
  if (restrict_to.isNotNull()) {
    restrict_path = Rcpp::as<std::string>(restrict_to.get());
    s.restrict_to = restrict_path.c_str();
  }
  s.threads = Threads(threads);
  s.format_option = "format=";
  s.reference_format_option = "reference_format=";
  s.restrict_option = "restrict_to";
  // Lets the library spread its tasks over the same polled loop as the similarity calls. The
  // worker number is dropped, as the tasks do not take one. It returns true at the end; an
  // interrupt leaves by exception instead.
  s.for_each = [&](size_t n, const std::function<void(size_t)>& task) {
    RunBlocks(n, s.threads, [&](unsigned, size_t k) { task(k); });
    return true;
  };

  // All R lists are turned into C++ strings before the run, so the threads of the comparison touch
  // no R object.
  std::vector<match::ComplexSource> sources;
  for (R_xlen_t i = 0; i < predictions.size(); ++i) sources.push_back(SourceFrom(predictions[i]));
  const match::ComplexSource ref = SourceFrom(reference);
  match::Comparison c;
  return Run([&] { return match::ComparePredictions(ref, sources, s, c); },
             [&]() -> SEXP {
               Rcpp::List out(c.predictions.size());
               for (size_t k = 0; k < c.predictions.size(); ++k) {
                 const std::vector<match::NamedValue>& row = c.predictions[k].values;
                 Rcpp::NumericVector v(row.size());
                 Rcpp::CharacterVector names(row.size());
                 for (size_t i = 0; i < row.size(); ++i) {
                   const match::NamedValue& x = row[i];
                   // The empty test comes first, so a measure without a value is NA and not
                   // whatever number is stored. Counts become doubles because one numeric vector
                   // carries both kinds.
                   v[i] = x.empty ? NA_REAL : x.is_count ? static_cast<double>(x.count) : x.value;
                   names[i] = x.name;
                 }
                 v.names() = names;
                 out[k] = v;
               }
               return out;
             });
}

// [[Rcpp::export(.cx_presets)]]
Rcpp::DataFrame cx_presets() {
  // One vector per column, each getting one entry per preset, so row i describes the same preset
  // in all of them.
  std::vector<std::string> name, ppv, duplicates;
  std::vector<double> min_overlap, mmr_overlap;
  std::vector<bool> inclusive, skip;
  for (const match::Preset& p : match::Presets()) {
    name.push_back(p.name);
    min_overlap.push_back(p.conventions.min_overlap);
    mmr_overlap.push_back(p.conventions.mmr_overlap);
    inclusive.push_back(p.conventions.inclusive);
    // The words here and for duplicates are those cx_match understands, so a row can be used as
    // its arguments. A new enum value needs a word in both places.
    ppv.push_back(p.conventions.ppv == match::PpvDenominator::kMarginal ? "marginal" : "covered");
    duplicates.push_back(p.duplicates == match::Duplicates::kKeepFirst ? "keep-first"
                         : p.duplicates == match::Duplicates::kKeepAll ? "keep-all"
                                                                       : "drop-all");
    skip.push_back(p.skip_numeric_proteins);
  }
  return Rcpp::DataFrame::create(
      Rcpp::Named("name") = name, Rcpp::Named("min_overlap") = min_overlap,
      Rcpp::Named("mmr_overlap") = mmr_overlap, Rcpp::Named("inclusive") = inclusive,
      Rcpp::Named("ppv") = ppv, Rcpp::Named("duplicates") = duplicates,
      Rcpp::Named("skip_numeric_proteins") = skip, Rcpp::Named("stringsAsFactors") = false);
}

// ----------------------------------------------------------------- report

// Runs cxeval-report in this process on `args` (options whose values are
// attached to them, then "--" and the prediction files). With `rows`, the
// rows of the first prediction come back as the columns of complexes.tsv, at
// full precision.
// [[Rcpp::export(.cx_report)]]
Rcpp::List cx_report(std::vector<std::string> args, bool rows) {
  // Filled through the pointer given to RunReport and read after the run, so it is declared
  // outside the body.
  report::ReportData data;
  return Run(
      [&] {
        std::vector<std::string> storage;
        storage.reserve(args.size() + 1);
        // The program name takes place 0, as on a command line, and the options start at 1.
        storage.push_back("cxeval-report");
        for (const std::string& a : args) storage.push_back(a);
        std::vector<char*> argv;
        // Pointers are taken only when the vector is complete, since growing it could move the
        // strings and leave them dangling.
        for (std::string& s : storage) argv.push_back(s.data());
        // The closing null is not counted in argc: two arguments give an argc of 3 and four
        // entries here.
        argv.push_back(nullptr);
        return report::RunReport(static_cast<int>(storage.size()), argv.data(), &data) == 0;
      },
      [&]() -> SEXP {
        // A successful report can thus still return NULL, when no rows were asked for or there is
        // no prediction.
        if (!rows || data.predictions.empty()) return R_NilValue;
        const auto& cs = data.predictions[0].rows;
        const size_t n = cs.size();
        Rcpp::List out;
        auto num = [&](auto f) {
          Rcpp::NumericVector v(n);
          for (size_t i = 0; i < n; ++i) v[i] = f(cs[i]);
          return v;
        };
        // An empty string means there is nothing to name, and R sees NA. The accessors spell out a
        // reference as their return type; without it each lambda would return a copy.
        auto str = [&](auto f) {
          Rcpp::CharacterVector v(n);
          for (size_t i = 0; i < n; ++i) {
            const std::string& s = f(cs[i]);
            if (s.empty()) {
              v[i] = NA_STRING;
            } else {
              v[i] = s;
            }
          }
          return v;
        };
        // The accessor gives an int, as NA_LOGICAL is an int value that a bool cannot hold.
        auto lgl = [&](auto f) {
          Rcpp::LogicalVector v(n);
          for (size_t i = 0; i < n; ++i) v[i] = f(cs[i]);
          return v;
        };
        const double na = NA_REAL;
        // Assigning to a new name appends a column, so the order of these statements is the order
        // of the columns.
        out["label"] =
            str([](const report::ComplexRow& c) -> const std::string& { return c.label; });
        out["size"] = num([](const report::ComplexRow& c) { return double(c.size); });
        // Each group of columns exists only if the report computed that part, so the set of names
        // varies with the arguments.
        if (data.go) {
          out["go_members"] = num([](const report::ComplexRow& c) { return double(c.go.found); });
          out["go_pairs"] = num([](const report::ComplexRow& c) { return double(c.go.pairs); });
          // A complex that was not scored gets NA, and Mean() is not called for it.
          out["go_mean"] =
              num([&](const report::ComplexRow& c) { return c.go.scored ? c.go.Mean() : na; });
        }
        if (data.igo) {
          out["igo_annotated"] =
              num([](const report::ComplexRow& c) { return double(c.igo.annotated); });
          out["igo_term"] =
              str([](const report::ComplexRow& c) -> const std::string& { return c.igo.term; });
          out["igo_term_name"] = str(
              [](const report::ComplexRow& c) -> const std::string& { return c.igo.term_name; });
          out["igo_overlap"] = num([&](const report::ComplexRow& c) {
            return c.igo.scored ? double(c.igo.overlap) : na;
          });
          out["igo_coherent"] = lgl([](const report::ComplexRow& c) {
            return c.igo.scored ? int(c.igo.coherent) : NA_LOGICAL;
          });
        }
        if (data.loc) {
          out["loc_localized"] =
              num([](const report::ComplexRow& c) { return double(c.loc.localized); });
          out["loc_location"] =
              str([](const report::ComplexRow& c) -> const std::string& { return c.loc.location; });
          out["loc_overlap"] = num([&](const report::ComplexRow& c) {
            return c.loc.scored ? double(c.loc.overlap) : na;
          });
        }
        if (data.enrichment) {
          using R = report::ComplexRow;
          out["enr_term"] = str([](const R& c) -> const std::string& { return c.enrichment.term; });
          out["enr_term_name"] =
              str([](const R& c) -> const std::string& { return c.enrichment.term_name; });
          out["enr_k"] =
              num([&](const R& c) { return c.enrichment.tested ? double(c.enrichment.k) : na; });
          out["enr_n"] = num([](const R& c) { return double(c.enrichment.n); });
          out["enr_K"] =
              num([&](const R& c) { return c.enrichment.tested ? double(c.enrichment.K) : na; });
          out["enr_N"] = num([](const R& c) { return double(c.enrichment.N); });
          // An untested complex counts 0 terms tested, while its k, K and logarithms are NA. The
          // sizes n and N are given in both cases.
          out["enr_terms_tested"] = num([](const R& c) {
            return c.enrichment.tested ? double(c.enrichment.terms_tested) : 0.0;
          });
          out["enr_log10_p"] =
              num([&](const R& c) { return c.enrichment.tested ? c.enrichment.log10_p : na; });
          out["enr_log10_p_bonferroni"] = num(
              [&](const R& c) { return c.enrichment.tested ? c.enrichment.log10_corrected : na; });
          out["enr_log10_q"] =
              num([&](const R& c) { return c.enrichment.tested ? c.enrichment.log10_q : na; });
        }
        // Without rows there is no first row to ask, so the number comes from the reference paths
        // and the columns still exist with length 0. With rows, each is expected to hold as many
        // references as the first.
        const size_t refs = n ? cs[0].references.size() : data.reference_paths.size();
        for (size_t r = 0; r < refs; ++r) {
          const std::string ref = "ref" + std::to_string(r + 1);
          out[ref + "_best"] = str([&](const report::ComplexRow& c) -> const std::string& {
            return c.references[r].reference;
          });
          // An empty reference name means no best match: the name column gives NA through str, and
          // omega is made NA to agree with it.
          out[ref + "_omega"] = num([&](const report::ComplexRow& c) {
            return c.references[r].reference.empty() ? na : c.references[r].omega;
          });
        }
        return out;
      });
}

// [[Rcpp::export(.cx_version)]]
std::string cx_version() { return PackageVersion(); }

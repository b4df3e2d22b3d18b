#include "report/evidence.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "common/complex_formats.h"
#include "common/outputs.h"
#include "common/progress.h"
#include "common/reader.h"
#include "common/writer.h"
#include "go/co_members.h"
#include "go/go_score.h"
#include "loc/location_file.h"
#include "match/match.h"
#include "prepare/common.h"
#include "prepare/evidence_files.h"
#include "prepare/gene_sim.h"
#include "prepare/similarity.h"

namespace cxeval::report {

namespace {

// Dense cells up to this many bytes, as cxeval keeps them.
constexpr uint64_t kDenseBytes = uint64_t{32} << 20;

}  // namespace

bool ReadPrediction(const char* path, ComplexFormat format, Prediction& p) {
  p.path = path;
  ComplexList list;
  std::string error;
  if (!ReadComplexes(path, format, list, error)) {
    ReportError("%s\n", error.c_str());
    MarkRunFailed();
    return false;
  }
  // Numbered by first appearance, as cxeval numbers a complex file's
  // proteins: the order in which "GO" adds up a complex's pairs.
  p.lines = static_cast<int64_t>(list.size());
  p.labels = std::move(list.labels);
  for (const std::vector<std::string>& members : list.members) {
    for (const std::string& name : members) {
      const int32_t next = static_cast<int32_t>(p.proteins.Size());
      p.members.push_back(p.proteins.FindOrInsert(name, next));
    }
    p.start.push_back(static_cast<int64_t>(p.members.size()));
  }
  return true;
}

void NumberProteins(std::vector<Prediction>& predictions, NameIndex& proteins) {
  for (Prediction& p : predictions) {
    p.to_union.assign(p.proteins.Size(), -1);
    p.ascending = true;
    int32_t previous = -1;
    for (size_t k = 0; k < p.proteins.Size(); ++k) {
      const int32_t next = static_cast<int32_t>(proteins.Size());
      const int32_t u = proteins.FindOrInsert(p.proteins.NameAt(k), next);
      // ComplexScan numbers by first appearance: entry k has index k.
      p.to_union[k] = u;
      if (u < previous) p.ascending = false;
      previous = u;
    }
  }
}

namespace {

// The layout ReadSimilarityEvidence gives the matrix, and the pairs that some
// complex (or, for random complexes, some prediction) can read: null for a
// dense matrix, which keeps every pair.
// `stored`: the pairs that will be stored, when known (0: not known); a
// matrix with at most twice as many cells is laid out dense, which then
// takes less memory than the sparse pairs.
std::unique_ptr<CoMembers> SimilarityLayout(const std::vector<Prediction>& predictions,
                                            bool all_pairs, Evidence& e, uint64_t stored = 0) {
  all_pairs = all_pairs && !e.pool_from_evidence;
  const uint64_t n = e.proteins.Size();
  // CXEVAL_GO_PAIRS chooses as it does for cxeval, so tests can show that
  // every way gives the same values.
  const PairMode mode = PairModeFromEnvironment();
  const bool dense =
      mode == PairMode::kDense ||
      (mode == PairMode::kAuto && (SimilarityMatrix::RowStart(n) <= kDenseBytes / sizeof(double) ||
                                   SimilarityMatrix::RowStart(n) / 2 <= stored));
  e.matrix.lookups = mode == PairMode::kTable;
  if (dense) return nullptr;
  std::vector<int32_t> lines;
  for (const Prediction& p : predictions) {
    if (all_pairs) {
      for (int32_t u : p.to_union) lines.push_back(u);
      lines.push_back(-1);
    }
    // The complexes too: a member listed twice reads its pair with itself.
    for (size_t i = 0; i < p.size(); ++i) {
      for (size_t j = 0; j < p.Members(i); ++j)
        lines.push_back(p.to_union[static_cast<size_t>(p.Begin(i)[j])]);
      lines.push_back(-1);
    }
  }
  if (e.pool_from_evidence) {
    lines.insert(lines.end(), e.pool.begin(), e.pool.end());
    lines.push_back(-1);
  }
  return std::make_unique<CoMembers>(std::move(lines), n);
}

// Text as a file that only this process sees, so that the evidence made in
// memory goes through the very reader of the file it stands for.
class MemoryFile {
 public:
  ~MemoryFile() {
    if (fd_ >= 0) close(fd_);
  }
  bool Make(const char* name, const std::string& text) {
    fd_ = memfd_create(name, MFD_CLOEXEC);
    if (fd_ < 0) {
      ReportError("Error: cannot hold the %s in memory: %s\n", name, std::strerror(errno));
      return false;
    }
    for (size_t done = 0; done < text.size();) {
      const ssize_t w = write(fd_, text.data() + done, text.size() - done);
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) {
        ReportError("Error: cannot hold the %s in memory: %s\n", name, std::strerror(errno));
        return false;
      }
      done += static_cast<size_t>(w);
    }
    path_ = "/proc/self/fd/" + std::to_string(fd_);
    return true;
  }
  const char* path() const { return path_.c_str(); }

 private:
  int fd_ = -1;
  std::string path_;
};

}  // namespace

bool ReadSimilarityEvidence(const char* path, const std::vector<Prediction>& predictions,
                            bool all_pairs, Evidence& e) {
  const std::unique_ptr<CoMembers> share = SimilarityLayout(predictions, all_pairs, e);
  if (!ReadSimilarityMatrix(path, e.proteins, e.matrix, share.get())) return false;
  e.go = !RunFailed();
  return e.go;
}

bool SimilarityFromGo(const prepare::GoData& go, const std::vector<Prediction>& predictions,
                      bool all_pairs, int threads, Evidence& e, const PairBits* drawn) {
  if (!all_pairs || e.pool_from_evidence) drawn = nullptr;
  prepare::SimilarityOptions options;
  options.threads = threads;
  prepare::PairSimilarity sim(options);
  if (!sim.Load(go)) {
    MarkRunFailed();
    return false;
  }
  const prepare::GeneTerms& genes = sim.genes();
  // Each gene's protein: the file names a gene as the annotations write it,
  // and the reader folds that name as the gene index does.
  std::vector<int32_t> protein_of(genes.names.size(), -1);
  e.proteins.ForEachEntry([&](std::string_view name, int32_t u) {
    const int32_t g = genes.index.Find(name);
    if (g >= 0) protein_of[static_cast<size_t>(g)] = u;
  });
  auto gene_of = [&](const Prediction& p, int32_t k) {
    return genes.index.Find(p.proteins.NameAt(static_cast<size_t>(k)));
  };
  // The pairs a file would need: those within each complex, as --pairs-from
  // asks for them, or every pair of a prediction's proteins for its random
  // complexes: of the union of all predictions when that is no more work.
  std::vector<prepare::PairRequest> requests;
  prepare::ComplexMembers members;
  if (e.pool_from_evidence) {
    // The pairs within the complexes, then every pair of the proteins the
    // random complexes are drawn from.
    all_pairs = false;
    prepare::PairRequest pool;
    pool.all_pairs = true;
    for (int32_t u : e.pool) {
      const int32_t g = genes.index.Find(e.proteins.NameAt(static_cast<size_t>(u)));
      if (g >= 0) pool.genes.push_back(static_cast<uint32_t>(g));
    }
    requests.push_back(std::move(pool));
  }
  if (!all_pairs) {
    for (const Prediction& p : predictions) {
      for (size_t i = 0; i < p.size(); ++i) {
        for (size_t j = 0; j < p.Members(i); ++j) {
          const int32_t g = gene_of(p, p.Begin(i)[j]);
          if (g >= 0) members.genes.push_back(static_cast<uint32_t>(g));
        }
        members.end.push_back(members.genes.size());
      }
    }
    requests.insert(requests.begin(), prepare::PairRequest{});
  } else {
    double each = 0;
    std::vector<char> in_union(genes.names.size(), 0);
    prepare::PairRequest all;
    all.all_pairs = true;
    for (const Prediction& p : predictions) {
      prepare::PairRequest r;
      r.all_pairs = true;
      for (size_t k = 0; k < p.proteins.Size(); ++k) {
        const int32_t g = gene_of(p, static_cast<int32_t>(k));
        if (g < 0) continue;
        r.genes.push_back(static_cast<uint32_t>(g));
        if (!in_union[static_cast<size_t>(g)]) {
          in_union[static_cast<size_t>(g)] = 1;
          all.genes.push_back(static_cast<uint32_t>(g));
        }
      }
      each += static_cast<double>(r.genes.size()) * static_cast<double>(r.genes.size());
      requests.push_back(std::move(r));
    }
    const double together = static_cast<double>(all.genes.size()) * all.genes.size();
    if (predictions.size() > 1 && together <= each) {
      requests.clear();
      requests.push_back(std::move(all));
    }
  }

  // Every pair of many proteins: the pairs their rows make.
  double stored = 0;
  for (const prepare::PairRequest& r : requests)
    if (r.all_pairs) stored += static_cast<double>(r.genes.size()) * (r.genes.size() + 1) / 2;
  // With the drawn pairs: the matrix holds the pairs within complexes, as
  // without random complexes; the pairs within them are marked, so that
  // the rows of every pair compute only what someone reads.
  std::unique_ptr<PairBits> within, any;
  uint64_t within_pairs = 0;
  if (drawn) {
    within = std::make_unique<PairBits>(e.proteins.Size());
    for (const Prediction& p : predictions)
      for (size_t i = 0; i < p.size(); ++i) {
        const int32_t* m = p.Begin(i);
        for (size_t x = 1; x < p.Members(i); ++x)
          for (size_t y = 0; y < x; ++y)
            within->Set(static_cast<uint32_t>(p.to_union[static_cast<size_t>(m[x])]),
                        static_cast<uint32_t>(p.to_union[static_cast<size_t>(m[y])]));
        within_pairs += p.Members(i) * (p.Members(i) - 1) / 2;
      }
    // Every pair someone reads, in one table for the test of each pair.
    any = std::make_unique<PairBits>(e.proteins.Size());
    any->Or(*within);
    any->Or(*drawn);
    for (uint32_t u = 0; u < e.proteins.Size(); ++u) any->Set(u, u);
    e.random_codes = std::make_unique<PairCodes>();
    e.random_codes->Start(e.proteins.Size(), UINT64_MAX);
  }
  const std::unique_ptr<CoMembers> share =
      drawn ? SimilarityLayout(predictions, false, e)
            : SimilarityLayout(predictions, all_pairs, e, static_cast<uint64_t>(stored));
  // A pair the matrix keeps: with the drawn pairs, those within complexes
  // (a value of 0 left out, as a dense matrix cannot tell it from a pair
  // never given).
  const bool sparse_kept = drawn && share;
  auto wanted = [&](uint32_t ga, uint32_t gb) {
    return any->Test(static_cast<uint32_t>(protein_of[ga]), static_cast<uint32_t>(protein_of[gb]));
  };
  bool started = false;
  for (prepare::PairRequest& request : requests) {
    sim.Plan(std::move(request), std::move(members));
    members = prepare::ComplexMembers{};
    if (!started) {
      StartSimilarityMatrix(e.proteins.Size(), e.matrix, share.get(),
                            drawn ? within_pairs : sim.pairs());
      started = true;
    }
    // Each block's pairs as they are stored, protein numbers and value,
    // packed in its text; the file's reader would drop the pairs that no
    // complex can read, and so does the check here.
    struct Record {
      uint32_t a, b;
      int64_t k;
    };
    ProgressStep("similarity: pairs");
    std::vector<std::unique_ptr<CoMembers::Checker>> checkers;
    if (share && !drawn)
      for (int t = 0; t < threads; ++t)
        checkers.push_back(std::make_unique<CoMembers::Checker>(*share));
    prepare::RunOrdered(
        sim.blocks(), threads,
        [&](int worker, size_t block, std::string& text) {
          auto keep = [&](int32_t a, int32_t b, int64_t k) {
            const Record r{static_cast<uint32_t>(a), static_cast<uint32_t>(b), k};
            text.append(reinterpret_cast<const char*>(&r), sizeof r);
          };
          if (drawn) {
            // Each pair lies in one block: the codes are set here, each
            // cell by one thread.
            sim.Block(worker, block, wanted, [&](uint32_t ga, uint32_t gb, int64_t k) {
              const uint32_t a = static_cast<uint32_t>(protein_of[ga]);
              const uint32_t b = static_cast<uint32_t>(protein_of[gb]);
              if (a == b || drawn->Test(a, b)) e.random_codes->Set(a, b, static_cast<uint16_t>(k));
              if (within->Test(a, b) && (k != 0 || !sparse_kept))
                keep(static_cast<int32_t>(a), static_cast<int32_t>(b), k);
            });
            return;
          }
          sim.Block(worker, block, [&](uint32_t ga, uint32_t gb, int64_t k) {
            const int32_t a = protein_of[ga], b = protein_of[gb];
            if (share && !checkers[static_cast<size_t>(worker)]->Share(a, b)) return;
            keep(a, b, k);
          });
        },
        [&](const std::string& text) {
          for (size_t at = 0; at + sizeof(Record) <= text.size(); at += sizeof(Record)) {
            Record r;
            std::memcpy(&r, text.data() + at, sizeof r);
            // What the reader makes of the printed thousandths.
            StoreSimilarity(e.matrix, r.a, r.b, static_cast<double>(r.k) / 1e3);
          }
        });
  }
  if (!started) StartSimilarityMatrix(e.proteins.Size(), e.matrix, share.get(), 0);
  FinishSimilarityMatrix(e.matrix, share.get());
  if (drawn) {
    // Every protein the annotations make usable has a value with itself
    // (1 in Wang's measure), as a dense matrix of every pair would know it.
    e.go_known.assign(e.proteins.Size(), 0);
    for (uint32_t u = 0; u < e.proteins.Size(); ++u) e.go_known[u] = e.random_codes->At(u, u) != 0;
  }
  e.go = !RunFailed();
  return e.go;
}

namespace {

// Reads `text` as the file `name` with `read`, the reader of that file.
bool ReadMadeFile(const char* name, std::string& text, bool (*read)(const char*, Evidence&),
                  Evidence& e) {
  MemoryFile file;
  if (!file.Make(name, text)) {
    MarkRunFailed();
    return false;
  }
  std::string().swap(text);
  return read(file.path(), e);
}

}  // namespace

bool TermsFromGo(const prepare::GoData& go, Evidence& e) {
  prepare::TermsOptions options;
  std::string text;
  prepare::TermFileCounts counts;
  if (!prepare::MakeTermFile(go, options, text, counts)) {
    MarkRunFailed();
    return false;
  }
  return ReadMadeFile("terms", text, ReadTermEvidence, e);
}

bool LocationsFromGo(const prepare::GoData& go, Evidence& e) {
  prepare::LocationsOptions options;
  options.none_found_is_empty = true;
  std::string text;
  prepare::LocationFileCounts counts;
  if (!prepare::MakeLocationFile(go, options, text, counts)) {
    MarkRunFailed();
    return false;
  }
  if (counts.compartments == 0) {
    std::fprintf(stderr,
                 "Warning: none of the built-in compartments is in file %s: \"Huh-loc\" left "
                 "out\n",
                 go.obo());
    return true;
  }
  return ReadMadeFile("locations", text, ReadLocationEvidence, e);
}

bool ReadTermEvidence(const char* path, Evidence& e) {
  int64_t terms = 0, annotations = 0;
  if (!ScanTermFile(e.term_proteins, path, terms, annotations, nullptr)) return false;
  TermProteinLists term_proteins;
  term_proteins.lists.resize(static_cast<size_t>(terms));
  term_proteins.flat.resize(static_cast<size_t>(terms + annotations));
  if (!ReadTermLists(path, e.term_names, e.term_proteins, annotations, term_proteins,
                     TermListOrder::kAsRead))
    return false;
  const size_t p = e.term_proteins.Size();
  e.protein_terms.lists.resize(p);
  e.protein_terms.flat.resize(p + static_cast<size_t>(annotations));
  InvertTermLists(term_proteins, e.protein_terms);
  e.term_cover = CoverOf(e.protein_terms, e.term_names.size());
  e.igo = !RunFailed();
  return e.igo;
}

bool ReadLocationEvidence(const char* path, Evidence& e) {
  if (e.pool_from_evidence) {
    // Random complexes may draw any localized protein: each gets a number
    // before the lists are built over the numbers.
    ByteReader in;
    if (!in.OpenOrReport(path)) return false;
    std::string name, field;
    while (ReadLocationLine(
        in, &name, field, [](std::string& n) { ProteinNameFold(n); },
        [&](const std::string&) {
          if (!name.empty()) e.proteins.FindOrInsert(name, static_cast<int32_t>(e.proteins.Size()));
        })) {
    }
  }
  NameIndex locations;
  const int32_t count = ScanLocationFile(path, locations, nullptr);
  if (RunFailed()) return false;
  if (!BuildLocationLists(locations, e.location_lists, path, e.proteins, e.location_counts,
                          nullptr))
    return false;
  e.location_names.assign(locations.Size(), std::string());
  locations.ForEachEntry([&](std::string_view name, int32_t index) {
    e.location_names[static_cast<size_t>(index)] = std::string(name);
  });
  e.by_protein = InvertLocationLists(e.location_lists, e.proteins.Size());
  e.location_slots = std::max(static_cast<size_t>(count), e.location_lists.size());
  e.loc = !RunFailed();
  return e.loc;
}

void NumberEvidenceProteins(Evidence& e) {
  auto add = [&](std::string_view name) {
    e.proteins.FindOrInsert(name, static_cast<int32_t>(e.proteins.Size()));
  };
  if (e.igo)
    for (size_t k = 0; k < e.term_proteins.Size(); ++k) add(e.term_proteins.NameAt(k));
  if (e.enrichment)
    for (size_t g = 0; g < e.genes.Size(); ++g)
      if (e.annotations->Annotated(g)) add(e.genes.NameAt(g));
}

void FillPool(Evidence& e) {
  e.pool.clear();
  e.proteins.ForEachEntry([&](std::string_view name, int32_t u) {
    const size_t k = static_cast<size_t>(u);
    bool named = e.igo && e.term_proteins.Find(name) >= 0;
    if (!named && e.enrichment) {
      const int32_t g = e.genes.Find(name);
      named = g >= 0 && e.annotations->Annotated(static_cast<size_t>(g));
    }
    named = named || (e.loc && k < e.location_counts.size() && e.location_counts[k] > 0);
    if (named) e.pool.push_back(u);
  });
  std::sort(e.pool.begin(), e.pool.end());
}

bool Universe::Read(const char* path) {
  std::vector<char> allowed;
  given = true;
  return match::ReadProteinList(path, genes, allowed);
}

bool Universe::Holds(std::string_view gene) const { return !given || genes.Find(gene) >= 0; }

bool EnrichmentFromGo(const prepare::GoData& data, Aspect aspect, const Universe& universe,
                      Evidence& e) {
  // The walk below follows the true-path edges alone: the graph may hold more.
  const Ontology& go = data.ontology();
  prepare::AnnotationOptions options;
  options.aspects = {false, false, false, false};
  options.aspects[static_cast<int>(aspect)] = true;
  prepare::GeneAnnotations ann;
  prepare::AnnotationStats stats;
  if (!prepare::ReadGeneAnnotations(data.rows(), go, options, ann, stats)) {
    MarkRunFailed();
    return false;
  }
  // Genes by their folded names, as members are compared; names that fold
  // alike are one gene.
  std::vector<int32_t> gene_of(ann.genes.size());
  for (size_t g = 0; g < ann.genes.size(); ++g) {
    std::string name = ann.genes[g];
    ProteinNameFold(name);
    gene_of[g] = e.genes.FindOrInsert(name, static_cast<int32_t>(e.genes.Size()));
  }
  std::vector<std::vector<int32_t>> gene_terms(e.genes.Size());
  prepare::AncestorWalk walk(go);
  std::vector<uint32_t> direct;
  for (size_t i = 0; i < ann.pairs.size();) {
    const uint32_t g = ann.pairs[i].first;
    direct.clear();
    for (; i < ann.pairs.size() && ann.pairs[i].first == g; ++i)
      direct.push_back(ann.pairs[i].second);
    const std::string_view name = e.genes.NameAt(static_cast<size_t>(gene_of[g]));
    if (!universe.Holds(name)) continue;
    std::vector<int32_t>& terms = gene_terms[static_cast<size_t>(gene_of[g])];
    walk.Run(direct.begin(), direct.end(), prepare::kTruePathRelations, [&](uint32_t t) {
      if (go.aspect[t] == aspect || go.aspect[t] == Aspect::kNone)
        terms.push_back(static_cast<int32_t>(t));
    });
  }
  e.enrichment_ids = go.ids;
  e.enrichment_names = go.names;
  e.annotations = std::make_unique<TermAnnotations>(gene_terms, go.size());
  e.enrichment = true;
  e.igo_term_names.assign(e.term_names.size(), std::string());
  for (size_t t = 0; t < e.term_names.size(); ++t) {
    const int64_t k = go.Find(e.term_names[t]);
    if (k >= 0) e.igo_term_names[t] = go.names[static_cast<size_t>(k)];
  }
  return !RunFailed();
}

void EnrichmentFromTermFile(const Universe& universe, Evidence& e) {
  // The term file's proteins are the genes; each line is a term.
  const size_t genes = e.term_proteins.Size();
  std::vector<std::vector<int32_t>> gene_terms(genes);
  e.term_proteins.ForEachEntry([&](std::string_view name, int32_t g) {
    e.genes.Insert(name, g);
    if (!universe.Holds(name)) return;
    const int32_t* t = e.protein_terms.Entries(static_cast<size_t>(g));
    gene_terms[static_cast<size_t>(g)].assign(t, t + e.protein_terms.Count(static_cast<size_t>(g)));
  });
  e.enrichment_ids = e.term_names;
  e.enrichment_names = e.igo_term_names;
  e.annotations = std::make_unique<TermAnnotations>(gene_terms, e.term_names.size());
  e.enrichment = true;
}

}  // namespace cxeval::report

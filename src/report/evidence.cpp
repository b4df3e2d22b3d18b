#include "report/evidence.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "common/complex_formats.h"
#include "common/outputs.h"
#include "common/reader.h"
#include "common/writer.h"
#include "go/co_members.h"
#include "go/go_score.h"
#include "loc/location_file.h"
#include "match/match.h"
#include "prepare/common.h"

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

bool ReadSimilarityEvidence(const char* path, const std::vector<Prediction>& predictions,
                            bool all_pairs, Evidence& e) {
  const uint64_t n = e.proteins.Size();
  // CXEVAL_GO_PAIRS chooses as it does for cxeval, so tests can show that
  // every way gives the same values.
  const PairMode mode = PairModeFromEnvironment();
  const bool dense =
      mode == PairMode::kDense ||
      (mode == PairMode::kAuto && SimilarityMatrix::RowStart(n) <= kDenseBytes / sizeof(double));
  e.matrix.lookups = mode == PairMode::kTable;
  if (dense) {
    if (!ReadSimilarityMatrix(path, e.proteins, e.matrix)) return false;
  } else {
    // Only pairs that some complex (or, for random complexes, some
    // prediction) can read are kept.
    std::vector<int32_t> lines;
    for (const Prediction& p : predictions) {
      if (all_pairs) {
        for (int32_t u : p.to_union) lines.push_back(u);
        lines.push_back(-1);
        continue;
      }
      for (size_t i = 0; i < p.size(); ++i) {
        for (size_t j = 0; j < p.Members(i); ++j)
          lines.push_back(p.to_union[static_cast<size_t>(p.Begin(i)[j])]);
        lines.push_back(-1);
      }
    }
    CoMembers share(std::move(lines), n);
    if (!ReadSimilarityMatrix(path, e.proteins, e.matrix, &share)) return false;
  }
  e.go = !RunFailed();
  return e.go;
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
  e.igo = !RunFailed();
  return e.igo;
}

bool ReadLocationEvidence(const char* path, Evidence& e) {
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

bool Universe::Read(const char* path) {
  std::vector<char> allowed;
  given = true;
  return match::ReadProteinList(path, genes, allowed);
}

bool Universe::Holds(std::string_view gene) const { return !given || genes.Find(gene) >= 0; }

bool EnrichmentFromGo(const char* obo, const char* gaf, Aspect aspect, const Universe& universe,
                      Evidence& e) {
  Ontology go;
  if (!prepare::LoadOntology(obo, go, prepare::kTruePathRelations, gaf)) {
    MarkRunFailed();
    return false;
  }
  prepare::AnnotationOptions options;
  options.aspects = {false, false, false, false};
  options.aspects[static_cast<int>(aspect)] = true;
  prepare::GeneAnnotations ann;
  prepare::AnnotationStats stats;
  if (!prepare::ReadGeneAnnotations(gaf, go, options, ann, stats)) {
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

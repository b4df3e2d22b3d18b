// The evidence of a cxeval-report run, read once over the proteins of every
// prediction, and the predictions themselves.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/complex_formats.h"
#include "common/name_index.h"
#include "go/similarity_matrix.h"
#include "igo/invert.h"
#include "igo/term_bits.h"
#include "igo/term_lists.h"
#include "loc/location_lists.h"
#include "network/network.h"
#include "ontology/obo.h"
#include "prepare/go_data.h"
#include "report/enrichment.h"
#include "report/pair_codes.h"

namespace cxeval::report {

// A prediction file as cxeval reads it: its proteins numbered by first
// appearance (the order in which "GO" sums a complex's pairs), and every
// line with its label and members.
struct Prediction {
  std::string path;
  NameIndex proteins;
  int64_t lines = 0;
  std::vector<std::string> labels;
  std::vector<int64_t> start{0};  // line i: members [start[i], start[i + 1])
  std::vector<int32_t> members;   // indexes in `proteins`, as read, repeats kept
  std::vector<int32_t> to_union;  // per protein: its number over all predictions
  bool ascending = true;          // to_union keeps the order

  size_t size() const { return labels.size(); }
  const int32_t* Begin(size_t i) const { return members.data() + start[i]; }
  size_t Members(size_t i) const { return static_cast<size_t>(start[i + 1] - start[i]); }
};

// Reads `path` in `format` (the cxeval layout as cxeval's passes read it).
// False after the error (the run is then failed).
bool ReadPrediction(const char* path, ComplexFormat format, Prediction& p);

// Every protein of the predictions, numbered prediction after prediction;
// fills each prediction's to_union.
void NumberProteins(std::vector<Prediction>& predictions, NameIndex& proteins);

struct Evidence {
  NameIndex proteins;  // of the predictions (NumberProteins)

  bool go = false;
  SimilarityMatrix matrix;  // over `proteins`
  // Made from -g/-a for the pairs random complexes draw (SimilarityFromGo
  // with `drawn`): their values, which `matrix` then lacks, and per protein
  // whether the similarity knows it (its pair with itself has a value).
  std::unique_ptr<PairCodes> random_codes;
  std::vector<char> go_known;

  bool igo = false;
  NameIndex term_proteins;
  TermNames term_names;
  ProteinTermLists protein_terms;
  TermCover term_cover;  // of protein_terms

  bool loc = false;
  std::vector<std::string> location_names;  // by location index, folded
  LocationProteinLists location_lists;      // over `proteins`
  ProteinLocationCounts location_counts;
  ProteinLocations by_protein;
  size_t location_slots = 0;

  // Enrichment: genes numbered in `genes`, terms with their ids and names.
  bool enrichment = false;
  NameIndex genes;
  std::vector<std::string> enrichment_ids, enrichment_names;
  std::unique_ptr<TermAnnotations> annotations;

  // --random-from evidence: random complexes are drawn from `pool`, every
  // protein that the term file, the localization file or the annotations
  // name (numbered in `proteins` after the predictions' own, ascending).
  // The similarity then keeps every pair of them too.
  bool pool_from_evidence = false;
  std::vector<int32_t> pool;

  // --network: the graph the predictions were made from, and the penalty of
  // cohesiveness per member.
  bool network = false;
  std::unique_ptr<network::Network> graph;
  double penalty = 2;

  // Names of GO ids, when an ontology was read ("" for the others).
  std::vector<std::string> igo_term_names;  // by term of the term file
};

// The similarity file over `e.proteins`: every pair of proteins of one
// prediction is kept when `all_pairs`, else only the pairs of one complex.
bool ReadSimilarityEvidence(const char* path, const std::vector<Prediction>& predictions,
                            bool all_pairs, Evidence& e);
bool ReadTermEvidence(const char* path, Evidence& e);
// With e.pool_from_evidence, the localized proteins are numbered first.
bool ReadLocationEvidence(const char* path, Evidence& e);
// --random-from evidence: the term file's proteins and the annotated genes
// numbered (before the localization file is read); then, once every evidence
// but the similarity is read, the pool.
void NumberEvidenceProteins(Evidence& e);
void FillPool(Evidence& e);

// The evidence a missing file would hold, made from the GO files (read once
// for all of them) with the defaults of cxeval-prepare and kept as reading
// that file would keep it.
// "GO": the similarity of exactly the pairs ReadSimilarityEvidence keeps,
// computed on `threads` threads. With `drawn` (and `all_pairs`, without
// --random-from evidence), only the pairs that are read: those within the
// complexes in `matrix`, those of `drawn` and of each protein with itself in
// `random_codes`, the values every pair would have. False after the error.
bool SimilarityFromGo(const prepare::GoData& go, const std::vector<Prediction>& predictions,
                      bool all_pairs, int threads, Evidence& e, const PairBits* drawn = nullptr);
// "iGO": the informative terms; "Huh-loc": the built-in compartments.
bool TermsFromGo(const prepare::GoData& go, Evidence& e);
bool LocationsFromGo(const prepare::GoData& go, Evidence& e);
// The genes enrichment counts: those of --background, or all annotated.
struct Universe {
  bool given = false;
  NameIndex genes;
  // Reads the names of `path`, separated by white space. False after the
  // error.
  bool Read(const char* path);
  bool Holds(std::string_view gene) const;
};

// Enrichment from the term file's lists (each line a term and its genes).
void EnrichmentFromTermFile(const Universe& universe, Evidence& e);

// Enrichment from the GO annotations of `gaf` in one aspect, propagated to
// every ancestor along is_a and part_of (as cxeval-prepare terms does), and
// the names of the terms of the term file. False after the error.
bool EnrichmentFromGo(const prepare::GoData& go, Aspect aspect, const Universe& universe,
                      Evidence& e);

}  // namespace cxeval::report

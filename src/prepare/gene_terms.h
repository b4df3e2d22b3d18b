// The genes of an annotation file with their terms of one ontology, as the
// similarity subcommand needs them, and the pairs it is asked for.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/name_index.h"
#include "prepare/common.h"
#include "prepare/semsim.h"

namespace cxeval::prepare {

struct GeneTermOptions {
  Aspect aspect = Aspect::kBP;
  std::vector<std::string> drop{"IEA"};
  int id_column = 3;
  // The peer's reading: ids taken as written (an alt_id or an id the graph
  // lacks is a term of its own, without edges), the aspect from column 9,
  // and every row of the aspect in the information-content counts.
  bool gosemsim = false;
};

struct GeneTerms {
  NameIndex index;                           // folded name -> gene
  std::vector<std::string> names;            // as first written
  std::vector<std::vector<uint32_t>> terms;  // distinct, in order of first row
  // Term numbers past the graph's (peer reading): their ids.
  std::vector<std::string> extra_ids;
  std::vector<uint64_t> rows;    // annotation rows per term
  uint64_t total = 0;            // rows in the information-content denominator
  uint64_t blank_name_rows = 0;  // rows of genes whose name holds a blank: left out
};

// Reads the annotations of `options.aspect`. False after printing the error.
bool ReadGeneTerms(const char* path, const Ontology& go, const GeneTermOptions& options,
                   GeneTerms& out, AnnotationStats& stats);
// The same over rows already read (GoData), which name their file.
bool ReadGeneTerms(const GafRows& rows, const Ontology& go, const GeneTermOptions& options,
                   GeneTerms& out, AnnotationStats& stats);

// A pair of genes to write: numbers in GeneTerms, or past its genes for
// names the annotations lack (`unknown`).
struct PairRequest {
  std::vector<std::pair<uint32_t, uint32_t>> pairs;  // explicit pairs, in order
  std::vector<uint32_t> genes;  // every pair i <= j of these (when pairs is unused)
  bool all_pairs = false;       // genes holds a list whose pairs are wanted
};

// --pairs-from, in two steps, so that only the pairs to be written are ever
// stored (a large complex of unknown names makes none). First the members of
// each complex that the annotations know (cut and folded as cxeval's scoring
// pass does), repeats kept; names they lack are counted, each once.
struct ComplexMembers {
  std::vector<uint32_t> genes;  // the complexes' members, one complex after another
  std::vector<size_t> end;      // end of each complex in `genes`
  uint64_t unknown_names = 0;
};
bool ReadComplexMembers(const std::vector<const char*>& paths, const GeneTerms& genes,
                        ComplexMembers& out);
// Then the pairs within each complex of the members with keep[gene] set, each
// unordered pair once across all complexes, a member with itself when a
// complex lists it twice.
void PairsWithin(const ComplexMembers& members, const std::vector<uint8_t>& keep, PairRequest& out);
// --genes: names separated by white space; --pairs: two names per pair.
bool GenesFromList(const char* path, const GeneTerms& genes, std::vector<std::string>& unknown,
                   PairRequest& out);
bool PairsFromList(const char* path, const GeneTerms& genes, std::vector<std::string>& unknown,
                   PairRequest& out);

}  // namespace cxeval::prepare

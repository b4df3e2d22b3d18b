// The term and localization files of cxeval-prepare, made as text, so that
// the subcommands write them and other programs can read them in memory.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "prepare/common.h"

namespace cxeval::prepare {

class GoData;

// What `terms` makes the term file from, its defaults included.
struct TermsOptions {
  const char* obo = nullptr;
  const char* gaf = nullptr;
  const char* output = nullptr;
  uint32_t relations = kTruePathRelations;
  bool direct = false;
  AnnotationOptions annotations;
  uint64_t min_genes = 1;
  uint64_t max_genes = UINT64_MAX;
  uint64_t informative = 30;  // 0: every term
  bool informative_given = false;
};

struct TermFileCounts {
  AnnotationStats stats;
  uint64_t terms = 0, obsolete = 0;  // of the ontology
  uint64_t genes = 0, genes_kept = 0;
  uint64_t direct_pairs = 0, pairs = 0, with_genes = 0, written = 0;
};

// The term file's lines, "GO:id,GENE,...", appended to `text`. False after
// the error.
bool MakeTermFile(const TermsOptions& o, std::string& text, TermFileCounts& counts);
// The same from files already read (o.obo and o.gaf unused).
bool MakeTermFile(const GoData& data, const TermsOptions& o, std::string& text,
                  TermFileCounts& counts);

// What `locations` makes the localization file from, its defaults included.
struct LocationsOptions {
  const char* obo = nullptr;
  const char* gaf = nullptr;
  const char* output = nullptr;
  const char* compartments = nullptr;
  const char* table = nullptr;
  const char* gene_column = nullptr;
  std::vector<std::string> location_columns;
  bool skip_unmatched = false;
  AnnotationOptions annotations;
  // An ontology with none of the built-in compartments gives no compartment
  // (counts.compartments 0) rather than the error.
  bool none_found_is_empty = false;
};

struct LocationFileCounts {
  AnnotationStats stats;  // from GO
  uint64_t terms = 0, obsolete = 0, compartments = 0;
  std::string missing;     // built-in compartments the ontology lacks
  uint64_t annotated = 0;  // genes with cellular-component annotations
  uint64_t written = 0, ambiguous = 0, unwritable = 0;
};

// The localization file's lines, "GENE Loc1,Loc2", appended to `text`, from
// GO (obo and gaf) or from the table. False after the error.
bool MakeLocationFile(const LocationsOptions& o, std::string& text, LocationFileCounts& counts);
// The same from GO files already read (o.obo, o.gaf and o.table unused).
bool MakeLocationFile(const GoData& data, const LocationsOptions& o, std::string& text,
                      LocationFileCounts& counts);

}  // namespace cxeval::prepare

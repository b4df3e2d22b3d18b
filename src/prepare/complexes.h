// cxeval-prepare complexes as a library call: the complexes of catalogues,
// predictors' layouts or GO, cleaned, mapped and filtered as the subcommand
// writes them, for a caller that wants them in memory.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "prepare/catalogues.h"
#include "prepare/common.h"

namespace cxeval::prepare {

struct ComplexesOptions {
  Layout layout = Layout::kCxeval;
  bool layout_given = false;  // else the catalogues are recognised by their header
  // --from auto: a catalogue by its header, else the complex-file layout
  // each file looks like.
  bool layout_auto = false;
  std::vector<const char*> files;
  const char* map = nullptr;
  const char* map_gaf = nullptr;
  int map_to = 3;
  CatalogueOptions catalogue;
  uint64_t min_size = 1;
  uint64_t max_size = UINT64_MAX;
  bool dedup = false;
  const char* obo = nullptr;  // go
  const char* gaf = nullptr;
  AnnotationOptions annotations;
  uint64_t min_genes = 3;
  uint64_t max_genes = 100;
};

// The complexes that `complexes` writes, in its order: labels with blanks
// made '_' ("_" for none), members without blanks, each once. `summary`
// gets the lines it prints about what was read and left out. False after the
// error (printed on the message stream); a damaged stream is raised as
// ReadFailure.
bool MakeComplexes(const ComplexesOptions& o, std::vector<RawComplex>& out, std::string& summary);

}  // namespace cxeval::prepare

// One run of cxeval-match: the files read, the measures computed, the text
// to print made; the command line lives in main.cpp.
#pragma once

#include <string>
#include <vector>

#include "common/thread_pool.h"
#include "match/match.h"

namespace cxeval::match {

struct RunOptions {
  const char* reference = nullptr;
  std::vector<const char*> predictions;
  bool table = false;  // one row per prediction (-r) rather than the two-file report
  bool distance = false;  // --distance: the two files are clusterings to compare
  const char* restrict_to = nullptr;
  bool skip_numeric_proteins = false;
  const char* output = nullptr;  // the detail table, or the table of the -r form
  Conventions conventions;
  int64_t min_size = 1;
  Duplicates duplicates = Duplicates::kKeepFirst;
  unsigned threads = 1;
  ComplexFormat format = ComplexFormat::kCxeval;            // of the predictions
  ComplexFormat reference_format = ComplexFormat::kCxeval;  // of the reference
  bool cliques = false;                                     // the k-clique section and columns
  int64_t max_clique = 0;         // the largest k; 0: the largest cut prediction
  const char* exclude = nullptr;  // exclusion complexes of the clique counts
  // --format auto: each file read in the layout it looks like.
  bool format_auto = false, reference_format_auto = false;
};

// Reads, compares and writes the output files; `report` gets the text for
// standard output. Returns the exit status (1 after a reported failure).
int Run(const RunOptions& options, std::string& report);

// --distance: the two files (predictions[0] and reference) as clusterings,
// compared on the proteins they share.
int RunDistance(const RunOptions& options, std::string& report);

}  // namespace cxeval::match

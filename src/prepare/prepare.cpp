#include "prepare/prepare.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "common/program.h"
#include "prepare/similarity.h"
#include "prepare/subcommands.h"

namespace cxeval::prepare {

namespace {

// One table for help and dispatch, so that they cannot drift apart.
struct Subcommand {
  const char* name;
  int (*run)(int, char**);
  const char* help;
};

constexpr Subcommand kSubcommands[] = {
    {"similarity", RunSimilarity, "GO semantic similarity of gene pairs (method GO)"},
    {"terms", RunTerms, "term file: each GO term with its genes (method iGO)"},
    {"locations", RunLocations, "localization file: each gene with its compartments (Huh-loc)"},
    {"complexes", RunComplexes, "complex file from predictors' formats, catalogues or GO"},
};

// The help text on standard output (status 0, or 1 when it cannot be
// written), or on standard error for a call without a subcommand (status 2).
int Usage(FILE* out) {
  std::string text =
      "Usage: cxeval-prepare SUBCOMMAND [options]\n"
      "Makes cxeval's evidence files from the Gene Ontology and its annotations.\n"
      "\n"
      "Subcommands:\n";
  for (const Subcommand& s : kSubcommands) {
    char line[160];
    std::snprintf(line, sizeof line, "  %-12s %s\n", s.name, s.help);
    text += line;
  }
  text +=
      "\n"
      "  -h, --help     show this text\n"
      "      --version  show the version\n"
      "'cxeval-prepare SUBCOMMAND --help' describes the options of one.\n";
  return out == stdout ? PrintOnStdout(text) : UsageOnStderr(text);
}

}  // namespace

int RunPrepare(int argc, char** argv) {
  if (argc < 2) return Usage(stderr);
  const char* first = argv[1];
  if (std::strcmp(first, "--help") == 0 || std::strcmp(first, "-h") == 0) return Usage(stdout);
  if (std::strcmp(first, "--version") == 0) return PrintVersion("cxeval-prepare");
  for (const Subcommand& s : kSubcommands) {
    if (std::strcmp(first, s.name) == 0) return s.run(argc - 1, argv + 1);
  }
  return cxeval::UsageError("cxeval-prepare", std::string("unknown subcommand ") + first);
}

}  // namespace cxeval::prepare

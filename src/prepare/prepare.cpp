#include "prepare/prepare.h"

#include <cstdio>
#include <cstring>

#include "prepare/similarity.h"
#include "prepare/subcommands.h"

#ifndef CXEVAL_VERSION
#define CXEVAL_VERSION "unknown"
#endif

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

int Usage(FILE* out) {
  std::fprintf(out,
               "Usage: cxeval-prepare SUBCOMMAND [options]\n"
               "Makes cxeval's evidence files from the Gene Ontology and its annotations.\n"
               "\n"
               "Subcommands:\n");
  for (const Subcommand& s : kSubcommands) std::fprintf(out, "  %-12s %s\n", s.name, s.help);
  std::fprintf(out,
               "\n"
               "  -h, --help     show this text\n"
               "      --version  show the version\n"
               "'cxeval-prepare SUBCOMMAND --help' describes the options of one.\n");
  return out == stdout ? 0 : 2;
}

}  // namespace

int RunPrepare(int argc, char** argv) {
  if (argc < 2) return Usage(stderr);
  const char* first = argv[1];
  if (std::strcmp(first, "--help") == 0 || std::strcmp(first, "-h") == 0) return Usage(stdout);
  if (std::strcmp(first, "--version") == 0) {
    std::printf("cxeval-prepare %s\n", CXEVAL_VERSION);
    return std::fflush(stdout) == 0 ? 0 : 1;
  }
  for (const Subcommand& s : kSubcommands) {
    if (std::strcmp(first, s.name) == 0) return s.run(argc - 1, argv + 1);
  }
  std::fprintf(stderr, "Error: unknown subcommand %s (see cxeval-prepare --help)\n", first);
  return 2;
}

}  // namespace cxeval::prepare

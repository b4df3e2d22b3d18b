// cxeval-prepare terms: the term file of the iGO method, "GO:id,GENE,GENE,...".
// The genes below each term are counted as bitsets over the genes, chunk by
// chunk in a topological order, without listing the propagated gene-term
// pairs; only the terms written get their list.
#include <getopt.h>

#include <algorithm>
#include <bit>
#include <cstdio>
#include <string>
#include <vector>

#include "common/writer.h"
#include "prepare/common.h"
#include "prepare/evidence_files.h"
#include "prepare/go_data.h"
#include "prepare/subcommands.h"

namespace cxeval::prepare {

namespace {

constexpr const char* kName = "terms";
constexpr const char* kUsage =
    "Usage: cxeval-prepare terms -g ONTOLOGY.obo -a ANNOTATIONS.gaf [options] [-o OUT]\n"
    "Writes the term file of cxeval's iGO method: one line per GO term, the term and\n"
    "its genes (\"GO:0005634,GENE,GENE,...\"), terms and genes in byte order.\n"
    "Annotations go up to every ancestor of their term (the true-path rule).\n"
    "\n"
    "  -g, --obo FILE         the ontology, OBO 1.2/1.4 (plain or gzip)\n"
    "  -a, --gaf FILE         the annotations, GAF 2.x (plain or gzip)\n"
    "  -o, --output FILE      write to FILE, gzip when it ends in .gz (default: standard output)\n"
    "      --relations LIST   relations to propagate along: is_a, part_of, regulates,\n"
    "                         positively_regulates, negatively_regulates, or all\n"
    "                         (default: is_a,part_of)\n"
    "      --direct           direct annotations only, no propagation\n"
    "      --ontology LIST    BP, MF and/or CC (default: BP,MF,CC)\n"
    "      --drop CODES       evidence codes to leave out, or none (default: none)\n"
    "      --id-column 2|3|11 GAF column naming the genes: 2 database id, 3 symbol,\n"
    "                         11 first synonym (default: 3)\n"
    "      --min-genes N      leave out terms with fewer than N genes (default: 1)\n"
    "      --max-genes N      leave out terms with more than N genes (default: no limit)\n"
    "      --informative N    keep only the terms with at least N genes none of whose\n"
    "                         descendants has N or more (default: 30)\n"
    "      --all-terms        every term with genes, with its propagated set\n"
    "  -h, --help             show this text\n"
    "      --version          show the version\n"
    "By default only the informative terms are written: propagated up, the root\n"
    "terms hold nearly every gene and make every complex coherent (all 150 of both\n"
    "example predictions, the good and the noisy one, with --all-terms).\n"
    "NOT rows and obsolete terms are left out; an alt_id counts as its term.\n"
    "A summary goes to standard error.\n";

// Parses the command line; -1 to go on, otherwise the exit status.
int ParseTerms(int argc, char** argv, TermsOptions& o) {
  // Numbering from 1000 keeps the long-only options clear of every character code, so none can be
  // taken for a short option's letter.
  enum {
    kRelations = 1000,
    kDirect,
    kOntology,
    kMinGenes,
    kMaxGenes,
    kInformative,
    kAllTerms,
  };
  bool all_terms = false;
  // The switch below has no case for -g, -a, -o, --drop or --id-column: their fields are handed
  // over here by address. Only the options special to this subcommand come back as codes to
  // handle.
  OptionLoop options(kName, kUsage, argc, argv,
                     {&o.obo, &o.gaf, &o.output, &o.annotations.drop, &o.annotations.id_column},
                     {
                         {"relations", required_argument, nullptr, kRelations},
                         {"direct", no_argument, nullptr, kDirect},
                         {"ontology", required_argument, nullptr, kOntology},
                         {"min-genes", required_argument, nullptr, kMinGenes},
                         {"max-genes", required_argument, nullptr, kMaxGenes},
                         {"informative", required_argument, nullptr, kInformative},
                         {"all-terms", no_argument, nullptr, kAllTerms},
                     });
  for (int c; (c = options.Next()) != -1;) {
    if (c == OptionLoop::kStop) return options.status();
    switch (c) {
      case kRelations:
        if (!ParseRelations(optarg, o.relations)) {
          return UsageError(kName, std::string("bad --relations ") + optarg);
        }
        break;
      case kDirect:
        o.direct = true;
        break;
      case kOntology:
        if (!ParseAspects(optarg, o.annotations.aspects)) {
          return UsageError(kName, std::string("bad --ontology ") + optarg);
        }
        break;
      case kMinGenes:
      case kMaxGenes:
      case kInformative: {
        uint64_t v;
        const char* what = c == kMinGenes   ? "--min-genes"
                           : c == kMaxGenes ? "--max-genes"
                                            : "--informative";
        // --informative 0 is refused because 0 is the value that --all-terms sets below to turn
        // the informative filter off. For --min-genes and --max-genes a 0 is accepted.
        if (!ParseCount(optarg, v) || (c == kInformative && v == 0)) {
          return UsageError(kName, std::string("bad ") + what + " " + optarg);
        }
        (c == kMinGenes ? o.min_genes : c == kMaxGenes ? o.max_genes : o.informative) = v;
        if (c == kInformative) o.informative_given = true;
        break;
      }
      case kAllTerms:
        all_terms = true;
        break;
    }
  }
  if (optind < argc) return UsageError(kName, std::string("unexpected argument ") + argv[optind]);
  if (all_terms && o.informative_given)
    return UsageError(kName, "give --informative or --all-terms, not both");
  // Applied after the loop, so the order of the options on the command line does not matter. In
  // TermFile a 0 skips both the table `below` and the test that uses it.
  if (all_terms) o.informative = 0;
  if (!o.obo || !o.gaf) return UsageError(kName, "give the ontology (-g) and the annotations (-a)");
  if (o.output && OutputRefused(o.output, {o.obo, o.gaf})) return kExitFailure;
  return -1;
}

}  // namespace

namespace {

// The term file from the graph `go` (holding at least the edges of
// o.relations) and the annotations of `gaf`, or of `rows` when given.
bool TermFile(const Ontology& go, const char* gaf, const GafRows* rows, const TermsOptions& o,
              std::string& text, TermFileCounts& c) {
  // Gene and term numbers are indexes throughout: a pair's first is a position in ann.genes, its
  // second a position in the arrays of `go`. Names come back only when the lines are written.
  GeneAnnotations ann;
  AnnotationStats& stats = c.stats;
  if (!(rows ? ReadGeneAnnotations(*rows, go, o.annotations, ann, stats)
             : ReadGeneAnnotations(gaf, go, o.annotations, ann, stats)))
    return false;

  // A comma would split a gene name in the term file: such genes are left
  // out before anything is counted.
  uint64_t genes_kept = ann.genes.size();
  {
    // Genes are flagged and not erased, since erasing one would shift the index of every gene
    // after it and break the pairs. The flagged ones stay in ann.genes without pairs, so they
    // never set a bit or enter a list.
    std::vector<uint8_t> unwritable(ann.genes.size(), 0);
    for (size_t g = 0; g < ann.genes.size(); ++g) {
      if (ann.genes[g].find(',') != std::string::npos) {
        unwritable[g] = 1;
        --genes_kept;
      }
    }
    std::erase_if(ann.pairs, [&](const auto& p) { return unwritable[p.first] != 0; });
  }

  // The genes of each term: its own (direct pairs bucketed by term, genes in
  // byte order), or with propagation those of the term and all its
  // descendants, counted as bitsets over the genes before any list is made:
  // a gene of a deep term reaches tens of thousands of ancestors in a layered
  // ontology, while only the informative terms are written.
  const size_t n = go.size();
  // A counting sort by term: sizes are tallied one place to the right, then summed, so that the
  // genes of t lie in own[own_begin[t]] up to own[own_begin[t + 1]]. With two terms and the pairs
  // (1,0), (0,1), (2,1) the tallies 0, 1, 2 become the starts 0, 1, 3.
  std::vector<uint64_t> own_begin(n + 1, 0);
  for (const auto& [g, t] : ann.pairs) ++own_begin[t + 1];
  for (size_t t = 0; t < n; ++t) own_begin[t + 1] += own_begin[t];
  std::vector<uint32_t> own(ann.pairs.size());
  {
    // A copy of the starts serves as write cursors, because own_begin itself is still needed by
    // both walks and by the direct lists. Pairs are placed in the order of ann.pairs, so each
    // term's genes keep that order.
    std::vector<uint64_t> fill(own_begin.begin(), own_begin.end() - 1);
    for (const auto& [g, t] : ann.pairs) own[fill[t]++] = g;
  }
  const uint64_t gene_count = ann.genes.size();
  std::vector<uint64_t> counts(n, 0);
  uint64_t pairs = 0;
  size_t words = 0;
  if (o.direct) {
    // Without propagation a term's count is just the size of its bucket.
    for (size_t t = 0; t < n; ++t) counts[t] = own_begin[t + 1] - own_begin[t];
  } else {
    ClosureCalls calls;
    // A term's row covers only the genes of the current chunk, hence the += : its total builds up
    // over the chunks. `words`, the length of the row, is set by the chunk callback and must be
    // current before a row is read.
    calls.visit = [&](uint32_t t, const uint64_t* row) {
      for (size_t i = 0; i < words; ++i) counts[t] += std::popcount(row[i]);
    };
    calls.chunk = [&](uint64_t, size_t w) { words = w; };
    ForEachClosureBits(go, o.relations, Toward::kDescendants, gene_count, own_begin, own, calls);
  }
  // Summed over every term, before any filter, so the summary reports all gene-term pairs and not
  // just those written.
  for (uint64_t k : counts) pairs += k;
  auto count = [&](uint32_t t) { return counts[t]; };

  // Largest gene count below each term, children before their parents.
  std::vector<uint64_t> below;
  if (o.informative) {
    below.assign(n, 0);
    // Walked backwards, the order reaches a term after all its children, so below[c] is final when
    // a parent reads it.
    std::vector<uint32_t> order = TopologicalOrder(go);
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
      uint32_t t = *it;
      for (uint32_t k = go.child_begin[t]; k < go.child_begin[t + 1]; ++k) {
        // The graph may hold more relations than were asked for, as when it comes from a GoData.
        // Edges of the others must not count as descent here, just as the closure walks leave them
        // out.
        if (!(o.relations & RelationBit(go.children[k].rel))) continue;
        uint32_t c = go.children[k].term;
        // The child's own count is not enough with --direct, where a deeper term can hold more
        // genes than the one above it: a child with 5 genes over a grandchild with 40 must still
        // give 40.
        below[t] = std::max({below[t], count(c), below[c]});
      }
    }
  }

  std::vector<uint32_t> kept;
  uint64_t with_genes = 0;
  for (uint32_t t = 0; t < n; ++t) {
    uint64_t k = count(t);
    if (k == 0) continue;
    // Counted ahead of the filters: the summary tells how many terms have genes, whether or not
    // they are written.
    ++with_genes;
    Aspect aspect = go.aspect[t];
    // A term without an aspect passes whatever --ontology says, and the test for kNone comes first
    // so that it is never used as an index.
    if (aspect != Aspect::kNone && !o.annotations.aspects[static_cast<int>(aspect)]) continue;
    if (k < o.min_genes || k > o.max_genes) continue;
    // With the default of 30, a term of 45 genes over a child of 32 is dropped, while that child
    // is kept if nothing below it exceeds 29. `below` was taken over all terms, so a descendant
    // removed by the filters above still rules out its ancestors.
    if (o.informative && (k < o.informative || below[t] >= o.informative)) continue;
    kept.push_back(t);
  }
  std::sort(kept.begin(), kept.end(),
            [&](uint32_t a, uint32_t b) { return go.ids[a] < go.ids[b]; });

  // The genes of the terms written, gene by gene in byte order.
  std::vector<std::vector<uint32_t>> genes_of(n);
  if (o.direct) {
    for (uint32_t t : kept)
      genes_of[t].assign(own.begin() + own_begin[t], own.begin() + own_begin[t + 1]);
  } else if (!kept.empty()) {
    // A second walk over the same closure, now that the terms to write are known. Lists are built
    // for these alone, which keeps memory in proportion to the output.
    std::vector<uint8_t> written(n, 0);
    for (uint32_t t : kept) written[t] = 1;
    uint64_t first = 0;
    ClosureCalls calls;
    // This time the number of the chunk's first gene is kept too, since bit positions have to be
    // turned back into gene indexes.
    calls.chunk = [&](uint64_t f, size_t w) { first = f, words = w; };
    calls.visit = [&](uint32_t t, const uint64_t* row) {
      if (!written[t]) return;
      // Each set bit is one gene, taken from the lowest up; x &= x - 1 clears the bit just used.
      // In a chunk starting at gene 0, bit 3 of word 1 is gene 0 + 64 + 3 = 67.
      for (size_t i = 0; i < words; ++i)
        for (uint64_t x = row[i]; x != 0; x &= x - 1)
          genes_of[t].push_back(static_cast<uint32_t>(first + 64 * i + std::countr_zero(x)));
    };
    ForEachClosureBits(go, o.relations, Toward::kDescendants, gene_count, own_begin, own, calls);
  }
  // Lines are appended to `text`, which is not cleared first: a caller wanting only this file
  // passes an empty string.
  for (uint32_t t : kept) {
    text += go.ids[t];
    for (uint32_t g : genes_of[t]) {
      text += ',';
      text += ann.genes[g];
    }
    text += '\n';
  }
  c.terms = go.size();
  c.obsolete = go.obsolete_count;
  c.genes = ann.genes.size();
  c.genes_kept = genes_kept;
  c.direct_pairs = ann.pairs.size();
  c.pairs = pairs;
  c.with_genes = with_genes;
  c.written = kept.size();
  return true;
}

}  // namespace

bool MakeTermFile(const TermsOptions& o, std::string& text, TermFileCounts& c) {
  Ontology go;
  // The graph is loaded with just the relations asked for. TermFile then gets no rows and reads
  // the annotations from the file itself.
  if (!LoadOntology(o.obo, go, o.relations, o.gaf)) return false;
  return TermFile(go, o.gaf, nullptr, o, text, c);
}

bool MakeTermFile(const GoData& data, const TermsOptions& o, std::string& text, TermFileCounts& c) {
  // The walks follow only o.relations: a graph holding more edges serves.
  if ((data.follow() & o.relations) == o.relations)
    return TermFile(data.ontology(), data.gaf(), &data.rows(), o, text, c);
  // The shared graph lacks at least one relation asked for, such as regulates when it was built
  // along is_a and part_of. Only the ontology is loaded again; the annotation rows already read
  // are reused.
  Ontology go;
  if (!LoadOntology(data.obo(), go, o.relations, data.gaf())) return false;
  return TermFile(go, data.gaf(), &data.rows(), o, text, c);
}

namespace {

int Terms(const TermsOptions& o) {
  std::string text;
  TermFileCounts c;
  // The text is complete in memory before the output is touched, so a failed read writes nothing,
  // and the summary appears only after the output was written.
  if (!MakeTermFile(o, text, c)) return kExitFailure;
  if (!WriteData(o.output, text)) return kExitFailure;

  // %llu expects unsigned long long, while uint64_t is unsigned long on some platforms.
  auto u = [](uint64_t v) { return static_cast<unsigned long long>(v); };
  ReportError("ontology: %llu terms (%llu obsolete)\n", u(c.terms), u(c.obsolete));
  ReportAnnotationStats(c.stats);
  if (c.genes_kept < c.genes) {
    ReportError("left out: %llu genes with a comma in their name\n", u(c.genes - c.genes_kept));
  }
  ReportError(
      "genes: %llu; gene-term pairs: %llu direct, %llu %s on %llu terms; terms written: %llu\n",
      u(c.genes_kept), u(c.direct_pairs), u(c.pairs),
      o.direct ? "without propagation" : "after propagation", u(c.with_genes), u(c.written));
  return kExitOk;
}

}  // namespace

int RunTerms(int argc, char** argv) { return RunSubcommand(argc, argv, ParseTerms, Terms); }

}  // namespace cxeval::prepare

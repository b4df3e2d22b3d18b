// cxeval-prepare similarity: "A B 0.xxx" lines for gene pairs, the similarity
// file of cxeval's GO method. The term-by-term similarities are computed once
// over the terms in use; each pair then costs a pass over its two term lists,
// and threads take blocks of pairs whose text is written in block order.
#include "prepare/similarity.h"

#include <getopt.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/ordered_jobs.h"
#include "common/progress.h"
#include "common/writer.h"
#include "prepare/common.h"
#include "prepare/gene_sim.h"
#include "prepare/gene_terms.h"


namespace cxeval::prepare {

namespace {

constexpr const char* kName = "similarity";
constexpr const char* kUsage =
    "Usage: cxeval-prepare similarity -g ONTOLOGY.obo -a ANNOTATIONS.gaf [options] [-o OUT]\n"
    "Writes the similarity file of cxeval's GO method: \"GENE GENE 0.xxx\" for gene pairs.\n"
    "\n"
    "  -g, --obo FILE          the ontology, OBO 1.2/1.4 (plain or gzip)\n"
    "  -a, --gaf FILE          the annotations, GAF 2.x (plain or gzip)\n"
    "  -o, --output FILE       write to FILE, gzip when it ends in .gz (default: standard output)\n"
    "      --ontology BP|MF|CC the ontology to compare in (default: BP)\n"
    "      --measure NAME      Wang, Resnik, Lin, Rel or Jiang (default: Wang)\n"
    "      --combine NAME      BMA, max, avg or rcmax (default: BMA)\n"
    "      --drop CODES        evidence codes left out of the genes' terms, or none (default: "
    "IEA)\n"
    "      --id-column 2|3|11  GAF column naming the genes: 2 database id, 3 symbol,\n"
    "                          11 first synonym (default: 3)\n"
    "      --weights LIST      Wang's edge weights, is_a=W,part_of=W,other=W, each key once\n"
    "                          (default: is_a=0.8,part_of=0.6,other=0.7; other: regulates)\n"
    "      --gosemsim          GOSemSim 2.24's values (mgeneSim), to match published work\n"
    "      --ic-terms FILE     only the terms of this OBO file get an information content\n"
    "      --pairs-from FILE.. the pairs within each complex of cxeval complex files\n"
    "      --genes FILE        every pair of the listed genes, each with itself included\n"
    "      --pairs FILE        the listed pairs (two names each), in order\n"
    "  -t, --threads N         threads (default: all cores)\n"
    "  -h, --help              show this text\n"
    "      --version           show the version\n"
    "Without --pairs-from, --genes or --pairs: every pair of the annotated genes.\n"
    "A pair whose gene has no usable annotation is left out (cxeval reads it as 0);\n"
    "how many, and why, goes to standard error.\n";

struct Options {
  const char* obo = nullptr;
  const char* gaf = nullptr;
  const char* output = nullptr;
  const char* ic_terms = nullptr;
  const char* genes = nullptr;
  const char* pairs = nullptr;
  std::vector<const char*> pairs_from;
  GeneTermOptions annotations;
  MeasureSetup setup;
  Combine combine = Combine::kBMA;
  unsigned weights_given = 0;  // keys of --weights so far, one bit each
  int threads = 0;
};

int Parse(int argc, char** argv, Options& o) {
  enum {
    kOntology = 1000,
    kMeasure,
    kCombine,
    kWeights,
    kGosemsim,
    kIcTerms,
    kPairsFrom,
    kGenes,
    kPairs,
  };
  auto bad = [](const char* what, const char* value) {
    return UsageError(kName, std::string("bad ") + what + " " + value);
  };
  OptionLoop options(kName, argc, argv,
                     {&o.obo, &o.gaf, &o.output, &o.annotations.drop, &o.annotations.id_column},
                     {
                         {"ontology", required_argument, nullptr, kOntology},
                         {"measure", required_argument, nullptr, kMeasure},
                         {"combine", required_argument, nullptr, kCombine},
                         {"weights", required_argument, nullptr, kWeights},
                         {"gosemsim", no_argument, nullptr, kGosemsim},
                         {"ic-terms", required_argument, nullptr, kIcTerms},
                         {"pairs-from", required_argument, nullptr, kPairsFrom},
                         {"genes", required_argument, nullptr, kGenes},
                         {"pairs", required_argument, nullptr, kPairs},
                         {"threads", required_argument, nullptr, 't'},
                     },
                     ":g:a:o:t:h");
  for (int c; (c = options.Next()) != -1;) {
    if (c == OptionLoop::kBadValue) return kExitUsage;
    switch (c) {
      case kOntology: {
        std::array<bool, 4> sel{};
        if (!ParseAspects(optarg, sel) || sel[1] + sel[2] + sel[3] != 1)
          return bad("--ontology", optarg);
        o.annotations.aspect = sel[1] ? Aspect::kBP : sel[2] ? Aspect::kMF : Aspect::kCC;
        break;
      }
      case kMeasure:
        if (!ParseMeasure(optarg, o.setup.measure)) return bad("--measure", optarg);
        break;
      case kCombine:
        if (!ParseCombine(optarg, o.combine)) return bad("--combine", optarg);
        break;
      case kWeights: {
        std::string twice;
        if (!ParseWeights(optarg, o.setup.weights, o.weights_given, twice)) {
          if (!twice.empty()) return UsageError(kName, "--weights gives " + twice + " twice");
          return bad("--weights", optarg);
        }
        break;
      }
      case kGosemsim:
        o.setup.gosemsim = o.annotations.gosemsim = true;
        break;
      case kIcTerms:
        o.ic_terms = optarg;
        break;
      case kPairsFrom:
        o.pairs_from.push_back(optarg);
        break;
      case kGenes:
        o.genes = optarg;
        break;
      case kPairs:
        o.pairs = optarg;
        break;
      case 't': {
        uint64_t v;
        if (!ParseCount(optarg, v) || v == 0 || v > 1024) return bad("--threads", optarg);
        o.threads = static_cast<int>(v);
        break;
      }
      case 'h':
        return PrintOnStdout(kUsage);
      case kVersionOption:
        return PrintVersion("cxeval-prepare");
      default:
        return OptionError(kName, c, argc, argv);
    }
  }
  // --pairs-from takes every file name that follows it.
  for (; optind < argc; ++optind) {
    if (o.pairs_from.empty())
      return UsageError(kName, std::string("unexpected argument ") + argv[optind]);
    o.pairs_from.push_back(argv[optind]);
  }
  if (!o.obo || !o.gaf) return UsageError(kName, "give the ontology (-g) and the annotations (-a)");
  if (!o.pairs_from.empty() + !!o.genes + !!o.pairs > 1)
    return UsageError(kName, "give at most one of --pairs-from, --genes and --pairs");
  if (o.weights_given && (o.setup.gosemsim || o.setup.measure != Measure::kWang))
    return UsageError(kName, "--weights is for Wang's measure without --gosemsim");
  if (o.output) {
    if (OutputRefused(o.output, {o.obo, o.gaf, o.ic_terms, o.genes, o.pairs})) return kExitFailure;
    for (const char* p : o.pairs_from)
      if (OutputRefused(o.output, {p})) return kExitFailure;
  }
  if (o.threads == 0)
    o.threads = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  SetDefaultThreads(static_cast<unsigned>(o.threads));  // the compressing ones too
  o.setup.aspect = o.annotations.aspect;
  return -1;
}

// Which pairs, and why some are left out.
struct LeftOut {
  uint64_t unknown = 0, no_terms = 0;
};

const char* AspectName(Aspect a) {
  return a == Aspect::kMF ? "MF" : a == Aspect::kCC ? "CC" : "BP";
}

int Similarity(const Options& o) {
  Ontology go;
  // The peer's reading follows every relation; the measures of their authors
  // do not follow has_part, occurs_in and the like.
  const uint32_t follow =
      o.setup.gosemsim ? kAllRelations : kAllRelations & ~RelationBit(Relation::kOther);
  if (!LoadOntology(o.obo, go, follow, o.gaf)) return kExitFailure;
  Ontology ic_go;  // only its ids count
  if (o.ic_terms && !LoadOntology(o.ic_terms, ic_go, 0)) return kExitFailure;
  GeneTerms genes;
  AnnotationStats stats;
  if (!ReadGeneTerms(o.gaf, go, o.annotations, genes, stats)) return kExitFailure;
  ReportAnnotationStats(stats);
  if (genes.blank_name_rows)
    ReportError("left out: %llu rows of genes with a blank in their name\n",
                static_cast<unsigned long long>(genes.blank_name_rows));

  PairRequest request;
  ComplexMembers members;  // --pairs-from: its pairs come once the usable genes are known
  std::vector<std::string> unknown;
  bool ok = true;
  if (!o.pairs_from.empty()) {
    ok = ReadComplexMembers(o.pairs_from, genes, members);
  } else if (o.genes) {
    ok = GenesFromList(o.genes, genes, unknown, request);
  } else if (o.pairs) {
    ok = PairsFromList(o.pairs, genes, unknown, request);
  } else {
    request.all_pairs = true;
    for (uint32_t g = 0; g < genes.names.size(); ++g) request.genes.push_back(g);
    // Byte order of the names: the same file whatever the annotation order.
    std::sort(request.genes.begin(), request.genes.end(),
              [&](uint32_t a, uint32_t b) { return genes.names[a] < genes.names[b]; });
  }
  if (!ok) return kExitFailure;

  // The measure, and each gene's usable terms as positions in the table.
  MeasureSetup setup = o.setup;
  const uint32_t n = static_cast<uint32_t>(go.size());
  setup.extra = static_cast<uint32_t>(genes.extra_ids.size());
  setup.rows = genes.rows;
  setup.total = genes.total;
  if (o.ic_terms) {
    setup.ic_terms.assign(n + setup.extra, 0);
    auto allowed = [&](const std::string& id) {
      int64_t t = ic_go.Find(id);
      return t >= 0 && ic_go.ids[t] == id && !ic_go.obsolete[t] && ic_go.aspect[t] == setup.aspect;
    };
    for (uint32_t t = 0; t < n; ++t) setup.ic_terms[t] = allowed(go.ids[t]);
    for (uint32_t k = 0; k < setup.extra; ++k) setup.ic_terms[n + k] = allowed(genes.extra_ids[k]);
  }
  TermMeasure measure(go, std::move(setup));
  const uint32_t gene_count = static_cast<uint32_t>(genes.names.size());
  std::vector<uint8_t> wanted(gene_count, 0);
  for (uint32_t g : request.genes)
    if (g < gene_count) wanted[g] = 1;
  for (auto& [a, b] : request.pairs) {
    if (a < gene_count) wanted[a] = 1;
    if (b < gene_count) wanted[b] = 1;
  }
  for (uint32_t g : members.genes) wanted[g] = 1;
  std::vector<uint32_t> used;
  {
    std::vector<uint8_t> mark(measure.size(), 0);
    for (uint32_t g = 0; g < gene_count; ++g)
      if (wanted[g])
        for (uint32_t t : genes.terms[g])
          if (!mark[t]) mark[t] = 1, used.push_back(t);
    std::sort(used.begin(), used.end());
  }
  measure.Prepare(used);
  std::vector<uint32_t> position(measure.size(), UINT32_MAX);
  std::vector<uint32_t> kept;
  for (uint32_t t : used)
    if (!measure.IsNa(t)) position[t] = static_cast<uint32_t>(kept.size()), kept.push_back(t);
  std::vector<std::vector<uint32_t>> lists(gene_count);
  for (uint32_t g = 0; g < gene_count; ++g)
    if (wanted[g])
      for (uint32_t t : genes.terms[g])
        if (position[t] != UINT32_MAX) lists[g].push_back(position[t]);

  uint64_t genes_left_unknown = 0, genes_left_no_terms = 0;
  if (!o.pairs_from.empty()) {
    std::vector<uint8_t> keep(gene_count, 0);
    for (uint32_t g = 0; g < gene_count; ++g) keep[g] = !lists[g].empty();
    PairsWithin(members, keep, request);
    genes_left_unknown = members.unknown_names;
    for (uint32_t g = 0; g < gene_count; ++g) genes_left_no_terms += wanted[g] && !keep[g];
    members = ComplexMembers{};
  }

  // The pairs in blocks: rows of all pairs, or stretches of a pair list.
  LeftOut left;
  auto usable = [&](uint32_t g) { return g < gene_count && !lists[g].empty(); };
  auto count_left = [&](uint32_t g) {
    if (g >= gene_count) {
      ++left.unknown;
    } else {
      ++left.no_terms;
    }
  };
  std::vector<uint32_t> rows;  // all pairs: the usable genes
  std::vector<std::pair<uint32_t, uint32_t>> pairs;
  std::vector<size_t> cut{0};
  constexpr size_t kPairBlock = size_t{1} << 16;
  if (request.all_pairs) {
    for (uint32_t g : request.genes) {
      if (usable(g)) {
        rows.push_back(g);
      } else if (g >= gene_count) {
        ++genes_left_unknown;
      } else {
        ++genes_left_no_terms;
      }
    }
    // Blocks of rows: their terms stay few, so that their tile stays small.
    constexpr size_t kRows = 16;
    for (size_t i = kRows; i < rows.size(); i += kRows) cut.push_back(i);
    if (cut.back() != rows.size()) cut.push_back(rows.size());
  } else {
    for (auto& [a, b] : request.pairs) {
      if (!usable(a)) {
        count_left(a);
      } else if (!usable(b)) {
        count_left(b);
      } else {
        pairs.emplace_back(a, b);
      }
    }
    std::vector<std::pair<uint32_t, uint32_t>>().swap(request.pairs);
    for (size_t i = kPairBlock; i < pairs.size(); i += kPairBlock) cut.push_back(i);
    if (cut.back() != pairs.size()) cut.push_back(pairs.size());
  }

  // The table of all term pairs pays off unless the pairs are few: their
  // cells then come one by one.
  double cells = 0;
  for (auto& [a, b] : pairs) cells += static_cast<double>(lists[a].size()) * lists[b].size();
  const bool table = request.all_pairs || cells > 0.5 * kept.size() * kept.size();
  ProgressStep("similarity: term by term");
  PairScorer scorer(measure, std::move(kept), o.combine, o.threads, table);

  DataOutput out;
  if (!out.Open(o.output)) return kExitFailure;
  std::vector<std::unique_ptr<PairScorer::Work>> work;
  for (int t = 0; t < o.threads; ++t) work.push_back(std::make_unique<PairScorer::Work>(measure));
  uint64_t written = pairs.size();
  for (size_t i = 0; i < rows.size(); ++i) written += rows.size() - i;
  size_t blocks_done = 0;
  auto line = [&](std::string& text, uint32_t a, uint32_t b, PairScorer::Work& w) {
    const auto& x = lists[a];
    const auto& y = lists[b];
    int64_t k = scorer.Score(x.data(), x.size(), y.data(), y.size(), w);
    text.append(genes.names[a]);
    text.push_back(' ');
    text.append(genes.names[b]);
    text.push_back(' ');
    AppendThousandths(text, k);
    text.push_back('\n');
  };
  RunOrdered(
      cut.size() - 1, o.threads,
      [&](int worker, size_t block, std::string& text) {
        PairScorer::Work& w = *work[worker];
        if (request.all_pairs) {
          std::vector<int64_t>& values = w.values;
          size_t first = cut[block], last = cut[block + 1];
          scorer.ScoreRows(lists, rows, first, last, values, w);
          for (size_t i = first; i < last; ++i) {
            const std::string& a = genes.names[rows[i]];
            for (size_t j = i; j < rows.size(); ++j) {
              text.append(a);
              text.push_back(' ');
              text.append(genes.names[rows[j]]);
              text.push_back(' ');
              AppendThousandths(text, values[(i - first) * rows.size() + j]);
              text.push_back('\n');
            }
          }
        } else {
          for (size_t i = cut[block]; i < cut[block + 1]; ++i)
            line(text, pairs[i].first, pairs[i].second, w);
        }
      },
      [&](const std::string& text) {
        out.Put(text);
        if (out.failed()) {  // a full disk: no more pairs are made
          out.Commit();
          throw RunStopped{};
        }
        // Shown only when standard error is a terminal; the writer is one
        // thread at a time.
        static char step[64];
        std::snprintf(step, sizeof step, "similarity: pairs %3u%%",
                      static_cast<unsigned>(++blocks_done * 100 / (cut.size() - 1)));
        ProgressStep(step);
      });
  ProgressDone();
  if (!out.Commit()) return kExitFailure;

  auto u = [](uint64_t v) { return static_cast<unsigned long long>(v); };
  ReportError("pairs written: %llu (%s, %zu terms)\n", u(written), AspectName(o.setup.aspect),
              scorer.size());
  if (genes_left_unknown + genes_left_no_terms)
    ReportError("genes left out: %llu not annotated in %s, %llu without a usable term\n",
                u(genes_left_unknown), AspectName(o.setup.aspect), u(genes_left_no_terms));
  if (left.unknown + left.no_terms)
    ReportError(
        "pairs left out: %llu with a gene not annotated in %s, %llu with a gene without a "
        "usable term\n",
        u(left.unknown), AspectName(o.setup.aspect), u(left.no_terms));
  return kExitOk;
}

}  // namespace

int RunSimilarity(int argc, char** argv) {
  SetMessageStream(stderr);
  Options o;
  int status = Parse(argc, argv, o);
  if (status >= 0) return status;
  return Guarded([&] { return Similarity(o); });
}

}  // namespace cxeval::prepare

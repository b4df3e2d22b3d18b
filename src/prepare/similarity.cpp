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
    "  -t, --threads N         threads (default: the cores available)\n"
    "  -h, --help              show this text\n"
    "      --version           show the version\n"
    "Without --pairs-from, --genes or --pairs: every pair of the annotated genes.\n"
    "A pair whose gene has no usable annotation is left out (cxeval reads it as 0);\n"
    "how many, and why, goes to standard error.\n";

struct Options {
  SimilarityOptions s;
  const char* output = nullptr;
  const char* genes = nullptr;
  const char* pairs = nullptr;
  std::vector<const char*> pairs_from;
  unsigned weights_given = 0;  // keys of --weights so far, one bit each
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
  bool threads_given = false;
  OptionLoop options(
      kName, kUsage, argc, argv,
      {&o.s.obo, &o.s.gaf, &o.output, &o.s.annotations.drop, &o.s.annotations.id_column},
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
    if (c == OptionLoop::kStop) return options.status();
    switch (c) {
      case kOntology: {
        std::array<bool, 4> sel{};
        if (!ParseAspects(optarg, sel) || sel[1] + sel[2] + sel[3] != 1)
          return bad("--ontology", optarg);
        o.s.annotations.aspect = sel[1] ? Aspect::kBP : sel[2] ? Aspect::kMF : Aspect::kCC;
        break;
      }
      case kMeasure:
        if (!ParseMeasure(optarg, o.s.setup.measure)) return bad("--measure", optarg);
        break;
      case kCombine:
        if (!ParseCombine(optarg, o.s.combine)) return bad("--combine", optarg);
        break;
      case kWeights: {
        std::string twice;
        if (!ParseWeights(optarg, o.s.setup.weights, o.weights_given, twice)) {
          if (!twice.empty()) return UsageError(kName, "--weights gives " + twice + " twice");
          return bad("--weights", optarg);
        }
        break;
      }
      case kGosemsim:
        o.s.setup.gosemsim = o.s.annotations.gosemsim = true;
        break;
      case kIcTerms:
        o.s.ic_terms = optarg;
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
        o.s.threads = static_cast<int>(v);
        threads_given = true;
        break;
      }
    }
  }
  // --pairs-from takes every file name that follows it.
  for (; optind < argc; ++optind) {
    if (o.pairs_from.empty())
      return UsageError(kName, std::string("unexpected argument ") + argv[optind]);
    o.pairs_from.push_back(argv[optind]);
  }
  if (!o.s.obo || !o.s.gaf)
    return UsageError(kName, "give the ontology (-g) and the annotations (-a)");
  if (!o.pairs_from.empty() + !!o.genes + !!o.pairs > 1)
    return UsageError(kName, "give at most one of --pairs-from, --genes and --pairs");
  if (o.weights_given && (o.s.setup.gosemsim || o.s.setup.measure != Measure::kWang))
    return UsageError(kName, "--weights is for Wang's measure without --gosemsim");
  if (o.output) {
    if (OutputRefused(o.output, {o.s.obo, o.s.gaf, o.s.ic_terms, o.genes, o.pairs}))
      return kExitFailure;
    for (const char* p : o.pairs_from)
      if (OutputRefused(o.output, {p})) return kExitFailure;
  }
  if (!threads_given) o.s.threads = static_cast<int>(AvailableCores());
  SetDefaultThreads(static_cast<unsigned>(o.s.threads));  // the compressing ones too
  return -1;
}

const char* AspectName(Aspect a) {
  return a == Aspect::kMF ? "MF" : a == Aspect::kCC ? "CC" : "BP";
}

int Similarity(const Options& o) {
  PairSimilarity sim(o.s);
  if (!sim.Load()) return kExitFailure;
  const GeneTerms& genes = sim.genes();
  ReportAnnotationStats(sim.stats());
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
  sim.Plan(std::move(request), std::move(members));
  ProgressStep("similarity: pairs");

  DataOutput out;
  if (!out.Open(o.output)) return kExitFailure;
  size_t blocks_done = 0;
  const size_t blocks = sim.blocks();
  RunOrdered(
      blocks, o.s.threads,
      [&](int worker, size_t block, std::string& text) {
        sim.Block(worker, block, [&](uint32_t a, uint32_t b, int64_t k) {
          text.append(genes.names[a]);
          text.push_back(' ');
          text.append(genes.names[b]);
          text.push_back(' ');
          AppendThousandths(text, k);
          text.push_back('\n');
        });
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
                      static_cast<unsigned>(++blocks_done * 100 / blocks));
        ProgressStep(step);
      });
  ProgressDone();
  if (!out.Commit()) return kExitFailure;

  auto u = [](uint64_t v) { return static_cast<unsigned long long>(v); };
  const char* aspect = AspectName(o.s.annotations.aspect);
  ReportError("pairs written: %llu (%s, %zu terms)\n", u(sim.pairs()), aspect, sim.terms());
  if (sim.genes_left_unknown + sim.genes_left_no_terms)
    ReportError("genes left out: %llu not annotated in %s, %llu without a usable term\n",
                u(sim.genes_left_unknown), aspect, u(sim.genes_left_no_terms));
  if (sim.pairs_left_unknown + sim.pairs_left_no_terms)
    ReportError(
        "pairs left out: %llu with a gene not annotated in %s, %llu with a gene without a "
        "usable term\n",
        u(sim.pairs_left_unknown), aspect, u(sim.pairs_left_no_terms));
  return kExitOk;
}

}  // namespace

uint32_t PairSimilarity::Follow() const {
  // The peer's reading follows every relation; the measures of their authors
  // do not follow has_part, occurs_in and the like.
  return o_.setup.gosemsim ? kAllRelations : kAllRelations & ~RelationBit(Relation::kOther);
}

bool PairSimilarity::LoadIcTerms() {
  // Only the ids of this one count.
  return !o_.ic_terms || LoadOntology(o_.ic_terms, ic_go_, 0);
}

bool PairSimilarity::Load() {
  measure_.reset();
  scorer_.reset();
  auto go = std::make_shared<Ontology>();
  if (!LoadOntology(o_.obo, *go, Follow(), o_.gaf)) return false;
  go_ = std::move(go);
  if (!LoadIcTerms()) return false;
  return ReadGeneTerms(o_.gaf, *go_, o_.annotations, genes_, stats_);
}

bool PairSimilarity::Load(const GoData& data) {
  measure_.reset();
  scorer_.reset();
  // The measures walk every edge of the graph they are given.
  if (data.follow() == Follow()) {
    go_ = data.shared_ontology();
  } else {
    auto go = std::make_shared<Ontology>();
    if (!LoadOntology(data.obo(), *go, Follow(), data.gaf())) return false;
    go_ = std::move(go);
  }
  if (!LoadIcTerms()) return false;
  return ReadGeneTerms(data.rows(), *go_, o_.annotations, genes_, stats_);
}

std::unique_ptr<TermMeasure> PairSimilarity::MakeMeasure() const {
  const Ontology& go = *go_;
  MeasureSetup setup = o_.setup;
  setup.aspect = o_.annotations.aspect;
  const uint32_t n = static_cast<uint32_t>(go.size());
  setup.extra = static_cast<uint32_t>(genes_.extra_ids.size());
  setup.rows = genes_.rows;
  setup.total = genes_.total;
  if (o_.ic_terms) {
    setup.ic_terms.assign(n + setup.extra, 0);
    auto allowed = [&](const std::string& id) {
      int64_t t = ic_go_.Find(id);
      return t >= 0 && ic_go_.ids[t] == id && !ic_go_.obsolete[t] &&
             ic_go_.aspect[t] == setup.aspect;
    };
    for (uint32_t t = 0; t < n; ++t) setup.ic_terms[t] = allowed(go.ids[t]);
    for (uint32_t k = 0; k < setup.extra; ++k) setup.ic_terms[n + k] = allowed(genes_.extra_ids[k]);
  }
  return std::make_unique<TermMeasure>(go, std::move(setup));
}

void PairSimilarity::PrepareMeasures() {
  if (!measure_) measure_ = MakeMeasure();
  measure_->PrepareInformationContent();
}

int64_t PairSimilarity::ScoreSets(std::span<const uint32_t> a, std::span<const uint32_t> b) {
  // The peer joins its members' term lists as they are, a term of two
  // members twice; its matrix has the first set's terms as rows, which
  // Score takes from its second list.
  const bool peer = o_.setup.gosemsim;
  auto terms = [&](std::span<const uint32_t> genes) {
    std::vector<uint32_t> out;
    for (uint32_t g : genes)
      if (g < lists_.size()) out.insert(out.end(), lists_[g].begin(), lists_[g].end());
    if (!peer) {
      std::sort(out.begin(), out.end());
      out.erase(std::unique(out.begin(), out.end()), out.end());
    }
    return out;
  };
  const std::vector<uint32_t> x = terms(a), y = terms(b);
  if (x.empty() || y.empty()) return -1;
  if (peer) return scorer_->Score(y.data(), y.size(), x.data(), x.size(), *work_[0]);
  return scorer_->Score(x.data(), x.size(), y.data(), y.size(), *work_[0]);
}

void PairSimilarity::Plan(PairRequest request, ComplexMembers members) {
  rows_.clear();
  row_lists_.clear();
  row_order_.clear();
  pairs_.clear();
  cut_.assign(1, 0);
  // The measure, and each gene's usable terms as positions in the table.
  // The measure outlives the plan: what it computed for the files (the
  // information content, each term's ancestors) serves the next plans.
  if (!measure_) measure_ = MakeMeasure();
  measure_->SetMeasure(o_.setup.measure);
  TermMeasure& measure = *measure_;
  const uint32_t gene_count = static_cast<uint32_t>(genes_.names.size());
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
        for (uint32_t t : genes_.terms[g])
          if (!mark[t]) mark[t] = 1, used.push_back(t);
    std::sort(used.begin(), used.end());
  }
  measure.Prepare(used, false);  // the rest below, unless Resnik's maxima do without
  std::vector<uint32_t> position(measure.size(), UINT32_MAX);
  std::vector<uint32_t> kept;
  for (uint32_t t : used)
    if (!measure.IsNa(t)) position[t] = static_cast<uint32_t>(kept.size()), kept.push_back(t);
  lists_.assign(gene_count, {});
  for (uint32_t g = 0; g < gene_count; ++g)
    if (wanted[g])
      for (uint32_t t : genes_.terms[g])
        if (position[t] != UINT32_MAX) lists_[g].push_back(position[t]);

  if (!members.end.empty()) {
    std::vector<uint8_t> keep(gene_count, 0);
    for (uint32_t g = 0; g < gene_count; ++g) keep[g] = !lists_[g].empty();
    PairsWithin(members, keep, request);
    genes_left_unknown = members.unknown_names;
    for (uint32_t g = 0; g < gene_count; ++g) genes_left_no_terms += wanted[g] && !keep[g];
    members = ComplexMembers{};
  }

  // The pairs in blocks: rows of all pairs, or stretches of a pair list.
  auto usable = [&](uint32_t g) { return g < gene_count && !lists_[g].empty(); };
  auto count_left = [&](uint32_t g) {
    if (g >= gene_count) {
      ++pairs_left_unknown;
    } else {
      ++pairs_left_no_terms;
    }
  };
  all_pairs_ = request.all_pairs;
  constexpr size_t kPairBlock = size_t{1} << 16;
  if (all_pairs_) {
    for (uint32_t g : request.genes) {
      if (usable(g)) {
        rows_.push_back(g);
      } else if (g >= gene_count) {
        ++genes_left_unknown;
      } else {
        ++genes_left_no_terms;
      }
    }
    // Blocks of rows: their terms stay few, so that their tile stays small.
    constexpr size_t kRows = 16;
    for (size_t i = kRows; i < rows_.size(); i += kRows) cut_.push_back(i);
    if (cut_.back() != rows_.size()) cut_.push_back(rows_.size());
    // The rows' term lists copied in row order: a block reads those of
    // every later row, which then lie one after another in memory.
    row_lists_.clear();
    row_lists_.reserve(rows_.size());
    row_order_.resize(rows_.size());
    for (size_t i = 0; i < rows_.size(); ++i) {
      row_lists_.push_back(lists_[rows_[i]]);
      row_order_[i] = static_cast<uint32_t>(i);
    }
  } else {
    for (auto& [a, b] : request.pairs) {
      if (!usable(a)) {
        count_left(a);
      } else if (!usable(b)) {
        count_left(b);
      } else {
        pairs_.emplace_back(a, b);
      }
    }
    std::vector<std::pair<uint32_t, uint32_t>>().swap(request.pairs);
    for (size_t i = kPairBlock; i < pairs_.size(); i += kPairBlock) cut_.push_back(i);
    if (cut_.back() != pairs_.size()) cut_.push_back(pairs_.size());
  }

  // The table of all term pairs pays off unless the pairs are few: their
  // cells then come one by one.
  double cells = 0;
  for (auto& [a, b] : pairs_) cells += static_cast<double>(lists_[a].size()) * lists_[b].size();
  const bool table = all_pairs_ || cells > 0.5 * kept.size() * kept.size();
  // Resnik's pairs of genes need no table but each gene's best value against
  // every term, while those fit in memory (64 MiB).
  const bool maxima = all_pairs_ && o_.setup.measure == Measure::kResnik &&
                      o_.combine != Combine::kAvg &&
                      static_cast<double>(rows_.size()) * kept.size() * sizeof(double) <= 64 << 20;
  if (!maxima) measure.Prepare(used);
  ProgressStep("similarity: term by term");
  scorer_ = std::make_unique<PairScorer>(measure, std::move(kept), o_.combine, o_.threads,
                                         table && !maxima);
  if (maxima) scorer_->PrepareMaxima(row_lists_, row_order_, o_.threads);
  work_.clear();
  for (int t = 0; t < o_.threads; ++t) work_.push_back(std::make_unique<PairScorer::Work>(measure));
}

uint64_t PairSimilarity::pairs() const {
  uint64_t n = pairs_.size();
  for (size_t i = 0; i < rows_.size(); ++i) n += rows_.size() - i;
  return n;
}

int RunSimilarity(int argc, char** argv) { return RunSubcommand(argc, argv, Parse, Similarity); }

}  // namespace cxeval::prepare

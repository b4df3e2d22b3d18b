// cxeval-prepare similarity: GO semantic similarity of gene pairs, and the
// computation behind it for programs that want the values in memory.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "prepare/common.h"
#include "prepare/gene_sim.h"
#include "prepare/gene_terms.h"
#include "prepare/go_data.h"
#include "prepare/semsim.h"

namespace cxeval::prepare {

// argv[0] is "similarity"; returns the exit status.
int RunSimilarity(int argc, char** argv);

// What the similarity subcommand computes from, its defaults included.
struct SimilarityOptions {
  const char* obo = nullptr;
  const char* gaf = nullptr;
  const char* ic_terms = nullptr;
  GeneTermOptions annotations;
  MeasureSetup setup;  // its aspect follows annotations.aspect
  Combine combine = Combine::kBMA;
  int threads = 1;
};

// The values of gene pairs as the similarity subcommand writes them: the
// annotations are read once, then the pairs asked for are computed in blocks
// that threads take in any order.
class PairSimilarity {
 public:
  explicit PairSimilarity(const SimilarityOptions& o) : o_(o) {}
  // Reads the ontology and every gene's terms. False after the error.
  bool Load();
  // The same from files already read (the options' obo and gaf unused): the
  // graph is shared when it holds the edges the measure follows, and only
  // those. False after the error.
  bool Load(const GoData& data);
  const GeneTerms& genes() const { return genes_; }
  // For the next Plan: another measure and way of combining over the files
  // already read (a binding asks for several on one load).
  void SetMeasure(Measure measure, Combine combine) {
    o_.setup.measure = measure;
    o_.combine = combine;
  }
  const AnnotationStats& stats() const { return stats_; }
  // After Load: computes what the measures need of the files alone (the
  // information content of every term), as a binding does once on loading
  // so that its calls pay only for their pairs. Plan does it when needed.
  void PrepareMeasures();
  // The pairs of `request`, or (members given) those within each complex:
  // the measure over the terms they use, and the blocks. Genes without a
  // usable term make no pair; they are counted.
  void Plan(PairRequest request, ComplexMembers members);
  size_t blocks() const { return cut_.size() - 1; }
  // Where block `block` starts among the pairs that Plan kept (explicit
  // pairs: those whose genes both have a usable term, in request order).
  size_t block_begin(size_t block) const { return cut_[block]; }
  // After Plan: whether gene `g` of the request has a usable term.
  bool usable(uint32_t g) const { return g < lists_.size() && !lists_[g].empty(); }
  uint64_t pairs() const;  // in all blocks
  // After Plan with every gene of `a` and `b` among its genes: the value of
  // the two sets, each taken as one gene carrying its members' usable terms
  // (each term once; in the peer definition, as GOSemSim's clusterSim, each
  // member's terms in member order, repeats kept); -1 when a set has none.
  int64_t ScoreSets(std::span<const uint32_t> a, std::span<const uint32_t> b);
  size_t terms() const { return scorer_->size(); }
  // Calls put(a, b, thousandths) for every pair of `block` in order (genes
  // numbered as in genes()); `worker` below the threads of the options.
  template <class Put>
  void Block(int worker, size_t block, Put&& put) {
    Block(
        worker, block, [](uint32_t, uint32_t) { return true; }, put, false);
  }
  // The same for the pairs (a, b) for which want(a, b) holds; the others
  // may be left uncomputed.
  template <class Want, class Put>
  void Block(int worker, size_t block, Want&& want, Put&& put, bool filter = true);

  uint64_t genes_left_unknown = 0, genes_left_no_terms = 0;
  uint64_t pairs_left_unknown = 0, pairs_left_no_terms = 0;

 private:
  // The relations whose edges the measure follows.
  uint32_t Follow() const;
  bool LoadIcTerms();
  std::unique_ptr<TermMeasure> MakeMeasure() const;

  SimilarityOptions o_;
  std::shared_ptr<const Ontology> go_;
  Ontology ic_go_;
  GeneTerms genes_;
  AnnotationStats stats_;
  std::unique_ptr<TermMeasure> measure_;
  std::unique_ptr<PairScorer> scorer_;
  std::vector<std::unique_ptr<PairScorer::Work>> work_;
  std::vector<std::vector<uint32_t>> lists_;  // per gene: its term positions
  bool all_pairs_ = false;
  std::vector<uint32_t> rows_;                    // all pairs: the usable genes
  std::vector<std::vector<uint32_t>> row_lists_;  // all pairs: the terms of rows_[i]
  std::vector<uint32_t> row_order_;               // 0, 1, ... rows_.size() - 1
  std::vector<std::pair<uint32_t, uint32_t>> pairs_;
  std::vector<size_t> cut_{0};
};

template <class Want, class Put>
void PairSimilarity::Block(int worker, size_t block, Want&& want, Put&& put, bool filter) {
  PairScorer::Work& w = *work_[static_cast<size_t>(worker)];
  const size_t first = cut_[block], last = cut_[block + 1];
  if (all_pairs_) {
    std::vector<int64_t>& values = w.values;
    const size_t count = rows_.size();
    const size_t block_rows = last - first;
    if (filter) {
      w.want.assign(block_rows * count, 0);
      for (size_t i = first; i < last; ++i)
        for (size_t j = i; j < count; ++j)
          w.want[j * block_rows + i - first] = want(rows_[i], rows_[j]);
    }
    scorer_->ScoreRows(row_lists_, row_order_, first, last, values, w,
                       filter ? w.want.data() : nullptr);
    for (size_t i = first; i < last; ++i)
      for (size_t j = i; j < count; ++j)
        if (!filter || w.want[j * block_rows + i - first])
          put(rows_[i], rows_[j], values[(i - first) * count + j]);
    return;
  }
  for (size_t i = first; i < last; ++i) {
    if (filter && !want(pairs_[i].first, pairs_[i].second)) continue;
    const auto& x = lists_[pairs_[i].first];
    const auto& y = lists_[pairs_[i].second];
    put(pairs_[i].first, pairs_[i].second,
        scorer_->Score(x.data(), x.size(), y.data(), y.size(), w));
  }
}

}  // namespace cxeval::prepare

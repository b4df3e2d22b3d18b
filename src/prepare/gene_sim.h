// Similarity of two genes from the similarities of their terms, and the
// parallel pass that writes the values of many pairs in a fixed order.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "prepare/semsim.h"

namespace cxeval::prepare {

// Term similarities of every two used terms, computed once: the peer's
// rounded thousandths, or (default) floats whose error is bounded, with the
// exact value recomputed for the few pairs that land near a rounding edge.
class PairScorer {
 public:
  // `used`: the term numbers of the table; the gene lists given to Score are
  // positions in it. Without `table` (a few pairs over many terms) every
  // pair is computed from its exact cells; ScoreRows needs the table.
  PairScorer(const TermMeasure& measure, std::vector<uint32_t> used, Combine combine, int threads,
             bool table = true);

  // Per-thread work space.
  struct Work {
    explicit Work(const TermMeasure& m) : row(m) {}
    TermMeasure::Row row;
    std::vector<double> a, b, cells;
    std::vector<int> ci, ri;
    std::vector<float> f, tile, best, cut;
    std::vector<uint32_t> local, terms, near, near_begin;
    std::vector<int64_t> values;
    std::vector<double> exact;
    std::vector<uint16_t> ks, ktile, kbest, kcut;
    std::vector<uint8_t> want;
  };
  // The value of genes with terms `x` (m of them) and `y` (n), as printed
  // thousandths. Lists are non-empty; in the peer definition `y` is the
  // second gene of the pair (its terms are the rows of the peer's matrix).
  int64_t Score(const uint32_t* x, size_t m, const uint32_t* y, size_t n, Work& w) const;
  // The same, computed from the measure itself without the table (the
  // reference that the table path must agree with).
  int64_t ScoreExact(const uint32_t* x, size_t m, const uint32_t* y, size_t n, Work& w) const;
  // Every pair (genes[i], genes[j]) with first <= i < last and i <= j, in
  // one go: values[(i - first) * genes.size() + j]. `lists` holds each
  // gene's term positions. With `want`, the pairs whose byte
  // want[j * (last - first) + i - first] is 0 may be left out (their values
  // are then unset).
  void ScoreRows(const std::vector<std::vector<uint32_t>>& lists,
                 const std::vector<uint32_t>& genes, size_t first, size_t last,
                 std::vector<int64_t>& values, Work& w, const uint8_t* want = nullptr) const;
  // Resnik's measure, combined otherwise than by avg: makes ScoreRows of
  // `genes` work without the table (the scorer may be made without it),
  // from each gene's best value against every term, kept for all genes
  // (genes.size() x size() values). False for other measures.
  bool PrepareMaxima(const std::vector<std::vector<uint32_t>>& lists,
                     const std::vector<uint32_t>& genes, int threads);
  const TermMeasure& measure() const { return measure_; }
  size_t size() const { return n_; }

 private:
  double Exact(uint32_t p, uint32_t q, Work& w) const;
  void MaximaRows(const std::vector<std::vector<uint32_t>>& lists,
                  const std::vector<uint32_t>& genes, size_t first, size_t last,
                  std::vector<int64_t>& values, Work& w) const;
  void PeerRows(const std::vector<std::vector<uint32_t>>& lists, const std::vector<uint32_t>& genes,
                size_t first, size_t last, std::vector<int64_t>& values, Work& w) const;
  int64_t Settle(double v, const uint32_t* x, size_t m, const uint32_t* y, size_t n, Work& w) const;

  const TermMeasure& measure_;
  std::vector<uint32_t> used_;
  Combine combine_;
  bool peer_;
  bool table_;
  size_t n_;
  std::unique_ptr<uint16_t[]> thousandths_;  // peer: n_ x n_
  std::unique_ptr<float[]> approx_;          // default: n_ x n_
  // After PrepareMaxima: row i (the i-th gene of its genes) holds the gene's
  // best value against each term, as thousandths (peer) or exact.
  std::vector<uint16_t> best_thousandths_;
  std::vector<double> best_exact_;
};

// "1.000", "0.042": thousandths with three decimals.
void AppendThousandths(std::string& out, int64_t k);

// Runs make(worker, block, text) for blocks 0 .. blocks-1 on `threads`
// threads (worker 0 .. threads-1) and
// hands the texts to write() in block order. A failure in a worker (memory)
// is raised again in the caller.
void RunOrdered(size_t blocks, int threads,
                const std::function<void(int, size_t, std::string&)>& make,
                const std::function<void(const std::string&)>& write);

}  // namespace cxeval::prepare

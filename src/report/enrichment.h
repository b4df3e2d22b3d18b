// Term enrichment of a complex: for every term that two or more of its
// annotated members carry, the hypergeometric upper tail over the universe
// of annotated genes; the complex keeps its smallest p.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "igo/term_bits.h"

namespace cxeval::report {

// Genes of the universe with their terms. Genes are numbered 0 .. genes - 1
// by the caller; a term's K counts its genes.
class TermAnnotations {
 public:
  // `gene_terms[g]`: the terms of gene g (any order, repeats allowed); genes
  // without a term are not in the universe. `term_count` bounds the terms.
  TermAnnotations(const std::vector<std::vector<int32_t>>& gene_terms, size_t term_count);
  int64_t universe() const { return universe_; }
  size_t genes() const { return annotated_.size(); }
  size_t terms() const { return K_.size(); }
  bool Annotated(size_t gene) const { return annotated_[gene] != 0; }
  int64_t K(int32_t term) const { return K_[static_cast<size_t>(term)]; }
  // The genes' terms, laid out for counting.
  const TermBits& Bits() const { return *bits_; }

 private:
  std::vector<char> annotated_;
  std::vector<int64_t> K_;
  int64_t universe_ = 0;
  std::unique_ptr<TermBits> bits_;
};

struct TermTest {
  bool tested = false;
  int32_t term = -1;
  int64_t k = 0, n = 0, K = 0;
  int64_t tested_terms = 0;
  double log_p = 0;  // natural log
};

// Finds a complex's most enriched term; scratch for one thread.
class EnrichmentScorer {
 public:
  explicit EnrichmentScorer(const TermAnnotations& a)
      : a_(a), count_(a.terms(), 0), mask_(a.Bits().words()) {}
  // `genes`: the complex's members in the universe, distinct. Among equal p
  // the term of more members wins, then the term of the lower number.
  TermTest Best(const int32_t* genes, size_t n);

 private:
  const TermAnnotations& a_;
  std::vector<int32_t> count_;
  std::vector<int32_t> touched_;  // the first of them in use during a call
  // Per overlap k: the (K, term) of least K among the terms k members carry;
  // kNone between calls.
  static constexpr uint64_t kNone = UINT64_MAX;
  std::vector<uint64_t> by_k_;
  std::vector<uint64_t> planes_, mask_;
  // LogUpperTail(k, K, universe, n), kept by (k, n, K).
  double Tail(int64_t k, int64_t K, int64_t n);
  struct TailSlot {
    uint64_t key;
    double log_p;
  };
  static constexpr int kTailBits = 14;
  static constexpr size_t kTailSlots = size_t{1} << kTailBits;
  std::vector<TailSlot> tails_;
};

// Benjamini-Hochberg: the natural-log q of each of the natural-log p values
// (one per hypothesis), min over the ranks at or above of p m / rank, at
// most 1.
std::vector<double> LogBenjaminiHochberg(const std::vector<double>& log_p);

}  // namespace cxeval::report

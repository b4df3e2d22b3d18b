// The hypergeometric upper tail against exact values (sums of binomial
// coefficients in rational arithmetic, logged to 17 digits), and against R's
// phyper where R is installed.
#include "report/hypergeometric.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "harness.h"
#include "report/enrichment.h"
#include "report/tables.h"

namespace cxeval::report {
namespace {

struct TailCase {
  int64_t k, K, N, n;
  double log_p;  // natural log of P(X >= k)
};

// From 1 down to 1e-458: p exact to 1e-9 relative is log p exact to 1e-9.
const TailCase kCases[] = {
    {1, 1, 10, 1, -2.30258509299404568e+0},
    {2, 5, 100, 3, -5.12656476110331629e+0},
    {3, 10, 1000, 5, -1.18489888263207350e+1},
    {5, 20, 20000, 10, -2.95542904759763972e+1},
    {10, 50, 20000, 12, -5.66894847417057706e+1},
    {20, 300, 18000, 25, -7.17180689604425825e+1},
    {40, 40, 16000, 40, -2.76844330167346673e+2},
    {60, 200, 16000, 100, -2.08255085760815072e+2},
    {80, 100, 20000, 90, -4.41351855916323407e+2},
    {2, 2000, 10000, 3, -2.26364140591510095e+0},
    {1, 9000, 10000, 50, -3.25294145174415279e-51},
    {30, 35, 19000, 30, -2.08194237288475183e+2},
    {3, 400, 16000, 200, -1.27730343266587891e-1},
    {100, 120, 18000, 110, -5.32592507085612140e+2},
    {120, 150, 20000, 140, -6.02656602205331724e+2},
    {150, 160, 20000, 155, -8.24220560128544063e+2},
    {200, 210, 20000, 205, -1.05654222428974204e+3},
    {5, 5000, 20000, 30, -1.02807507231911601e-1},
    {12, 6000, 20000, 30, -1.83791135001485831e+0},
    {2, 100, 20000, 2, -1.06066350676995331e+1},
    {7, 7, 7, 7, 0.00000000000000000e+17},
    {3, 3, 100, 50, -2.11021320034658962e+0},
    {25, 30, 50, 40, -1.03571323852267056e+0},
};

TEST(Hypergeometric, UpperTailExactInLogSpace) {
  for (const TailCase& c : kCases) {
    SCOPED_TRACE(std::to_string(c.k) + " " + std::to_string(c.K) + " " + std::to_string(c.N) + " " +
                 std::to_string(c.n));
    EXPECT_NEAR(LogUpperTail(c.k, c.K, c.N, c.n), c.log_p, 1e-9);
  }
}

TEST(Hypergeometric, TailBounds) {
  EXPECT_EQ(LogUpperTail(0, 5, 100, 10), 0);  // P(X >= 0) = 1
  EXPECT_EQ(LogUpperTail(-3, 5, 100, 10), 0);
  EXPECT_EQ(LogUpperTail(6, 5, 100, 10), -INFINITY);    // more than K
  EXPECT_EQ(LogUpperTail(11, 50, 100, 10), -INFINITY);  // more than drawn
  // Drawing every gene: X is K for sure.
  EXPECT_NEAR(LogUpperTail(5, 5, 100, 100), 0, 1e-12);
  // The density sums to 1.
  double sum = 0;
  for (int x = 0; x <= 10; ++x) sum += std::exp(LogHypergeometric(x, 30, 200, 10));
  EXPECT_NEAR(sum, 1, 1e-12);
}

// R's phyper(k - 1, K, N - K, n, lower.tail = FALSE, log.p = TRUE) on a grid,
// when Rscript is on the path (Debian's r-base-core).
TEST(Hypergeometric, AgreesWithR) {
  if (std::system("command -v Rscript >/dev/null 2>&1") != 0) GTEST_SKIP() << "no Rscript";
  std::vector<TailCase> grid;
  for (int64_t N : {50, 1000, 20000})
    for (int64_t K : {1, 2, 10, 300})
      for (int64_t n : {2, 5, 40, 49})
        for (int64_t k : {1, 2, 3, 5, 10, 40}) {
          if (K > N || n > N) continue;
          grid.push_back({k, K, N, n, 0});
        }
  std::string script = "x <- c(";
  for (size_t i = 0; i < grid.size(); ++i) {
    const TailCase& c = grid[i];
    script += (i ? ",\"" : "\"") + std::to_string(c.k) + " " + std::to_string(c.K) + " " +
              std::to_string(c.N) + " " + std::to_string(c.n) + "\"";
  }
  script +=
      "); for (s in x) { v <- as.numeric(strsplit(s, ' ')[[1]]); cat(sprintf('%.17g\\n', "
      "phyper(v[1] - 1, v[2], v[3] - v[2], v[4], lower.tail = FALSE, log.p = TRUE))) }";
  test::TempDir d;
  d.Write("t.R", script);
  test::RunResult r = test::RunShell("Rscript " + test::ShellQuote(d / "t.R"));
  ASSERT_EQ(r.status, 0);
  std::vector<double> values;
  for (const char* p = r.out.c_str(); *p;) {
    char* end;
    values.push_back(std::strtod(p, &end));
    if (end == p) break;
    p = end;
    while (*p == '\n') ++p;
  }
  ASSERT_EQ(values.size(), grid.size());
  for (size_t i = 0; i < grid.size(); ++i) {
    const TailCase& c = grid[i];
    const double ours = LogUpperTail(c.k, c.K, c.N, c.n);
    if (std::isinf(values[i])) {
      EXPECT_EQ(ours, values[i]) << c.k << " " << c.K << " " << c.N << " " << c.n;
    } else {
      EXPECT_NEAR(ours, values[i], 1e-9) << c.k << " " << c.K << " " << c.N << " " << c.n;
    }
  }
}

TEST(Enrichment, BestTermAndBonferroniAndQ) {
  // Genes 0..9; term 0 on genes 0-1 (rare), term 1 on 0-7 (common), term 2
  // on gene 9 only.
  std::vector<std::vector<int32_t>> gene_terms(10);
  for (int g = 0; g < 8; ++g) gene_terms[g].push_back(1);
  gene_terms[0].push_back(0);
  gene_terms[1].push_back(0);
  gene_terms[1].push_back(0);  // a repeat counts once
  gene_terms[9].push_back(2);
  TermAnnotations a(gene_terms, 3);
  EXPECT_EQ(a.universe(), 9);  // gene 8 has no term
  EXPECT_EQ(a.K(0), 2);
  EXPECT_EQ(a.K(1), 8);
  EnrichmentScorer s(a);
  const int32_t complex[] = {0, 1, 9};
  TermTest t = s.Best(complex, 3);
  ASSERT_TRUE(t.tested);
  EXPECT_EQ(t.term, 0);  // 2 of 2 beats 2 of 8
  EXPECT_EQ(t.k, 2);
  EXPECT_EQ(t.K, 2);
  EXPECT_EQ(t.n, 3);
  EXPECT_EQ(t.tested_terms, 2);
  // P(X >= 2) drawing 3 of 9 with 2 marked: C(7,1) / C(9,3) = 7 / 84.
  EXPECT_NEAR(std::exp(t.log_p), 7.0 / 84, 1e-15);
  const int32_t lone[] = {9};
  EXPECT_FALSE(s.Best(lone, 1).tested);

  // q: p (0.01, 0.04, 0.03) -> (0.03, 0.04, 0.04).
  std::vector<double> q = LogBenjaminiHochberg({std::log(0.01), std::log(0.04), std::log(0.03)});
  EXPECT_NEAR(std::exp(q[0]), 0.03, 1e-15);
  EXPECT_NEAR(std::exp(q[1]), 0.04, 1e-15);
  EXPECT_NEAR(std::exp(q[2]), 0.04, 1e-15);
}

TEST(Tables, PValuesFromTheirLogarithm) {
  EXPECT_EQ(FormatLog10P(0), "1.000e+00");
  EXPECT_EQ(FormatLog10P(std::log10(0.05)), "5.000e-02");
  EXPECT_EQ(FormatLog10P(-350.5), "3.162e-351");
  EXPECT_EQ(FormatLog10P(std::log10(9.9999e-5)), "1.000e-04");
  EXPECT_EQ(FormatLog10P(-INFINITY), "0.000e+00");
}

}  // namespace
}  // namespace cxeval::report

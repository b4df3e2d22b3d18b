#include "report/hypergeometric.h"

#include <cfloat>
#include <cmath>
#include <limits>
#include <utility>

namespace cxeval::report {

namespace {

constexpr double kLnSqrt2Pi = 0.918938533204672741780329736406;  // log(sqrt(2 pi))
constexpr double kLn2Pi = 1.837877066409345483560659472811;      // log(2 pi)
constexpr double kMinusInf = -std::numeric_limits<double>::infinity();

// log(n!) - log(sqrt(2 pi n) (n / e)^n), the error of Stirling's formula.
// Small n from lgamma, whose values are small there; larger n by the series.
double StirlingError(double n) {
  if (n <= 15) return std::lgamma(n + 1) - (n + 0.5) * std::log(n) + n - kLnSqrt2Pi;
  constexpr double s0 = 1.0 / 12, s1 = 1.0 / 360, s2 = 1.0 / 1260, s3 = 1.0 / 1680, s4 = 1.0 / 1188;
  const double nn = n * n;
  if (n > 500) return (s0 - s1 / nn) / n;
  if (n > 80) return (s0 - (s1 - s2 / nn) / nn) / n;
  if (n > 35) return (s0 - (s1 - (s2 - s3 / nn) / nn) / nn) / n;
  return (s0 - (s1 - (s2 - (s3 - s4 / nn) / nn) / nn) / nn) / n;
}

// x log(x / m) + m - x, without the cancellation of that form when x is
// near m.
double Deviance(double x, double m) {
  if (std::fabs(x - m) < 0.1 * (x + m)) {
    double v = (x - m) / (x + m);
    double s = (x - m) * v;
    if (std::fabs(s) < DBL_MIN) return s;
    double ej = 2 * x * v;
    v *= v;
    for (int j = 1; j < 1000; ++j) {
      ej *= v;
      const double s1 = s + ej / (2 * j + 1);
      if (s1 == s) return s1;
      s = s1;
    }
  }
  return x * std::log(x / m) + m - x;
}

// Log of the binomial probability of x in n trials of success p (q = 1 - p,
// given apart so that it keeps its digits).
double LogBinomial(double x, double n, double p, double q) {
  if (p == 0) return x == 0 ? 0 : kMinusInf;
  if (q == 0) return x == n ? 0 : kMinusInf;
  if (x == 0) {
    if (n == 0) return 0;
    return p < 0.1 ? -Deviance(n, n * q) - n * p : n * std::log(q);
  }
  if (x == n) return q < 0.1 ? -Deviance(n, n * p) - n * q : n * std::log(p);
  if (x < 0 || x > n) return kMinusInf;
  const double lc = StirlingError(n) - StirlingError(x) - StirlingError(n - x) -
                    Deviance(x, n * p) - Deviance(n - x, n * q);
  const double lf = kLn2Pi + std::log(x) + std::log1p(-x / n);
  return lc - 0.5 * lf;
}

// log(1 - exp(a)) for a <= 0.
double LogOneMinusExp(double a) {
  return a > -M_LN2 ? std::log(-std::expm1(a)) : std::log1p(-std::exp(a));
}

// Log P(X = x), x drawn white among n from `white` white and `black` black.
double LogDensity(double x, double white, double black, double n) {
  if (x < 0 || x > white || n - x > black || x > n) return kMinusInf;
  if (n == 0) return x == 0 ? 0 : kMinusInf;
  const double p = n / (white + black);
  const double q = (white + black - n) / (white + black);
  return LogBinomial(x, white, p, q) + LogBinomial(n - x, black, p, q) -
         LogBinomial(n, white + black, p, q);
}

// Log of P(X <= x) / P(X = x): the terms below x relative to P(X = x), each
// from the one above it, until they no longer count.
double LogLowerSumRatio(double x, double white, double black, double n) {
  double sum = 0, term = 1;
  while (x > 0 && term >= DBL_EPSILON * sum) {
    term *= x * (black - n + x) / (n + 1 - x) / (white + 1 - x);
    sum += term;
    x -= 1;
  }
  return std::log1p(sum);
}

}  // namespace

double LogHypergeometric(int64_t x, int64_t K, int64_t N, int64_t n) {
  return LogDensity(static_cast<double>(x), static_cast<double>(K), static_cast<double>(N - K),
                    static_cast<double>(n));
}

double LogUpperTail(int64_t k, int64_t K, int64_t N, int64_t n) {
  // P(X > x) with x = k - 1; the tail below the mean is the one summed.
  double x = static_cast<double>(k - 1);
  double white = static_cast<double>(K), black = static_cast<double>(N - K);
  const double drawn = static_cast<double>(n);
  bool lower = false;
  if (x * (white + black) > drawn * white) {
    std::swap(white, black);
    x = drawn - x - 1;
    lower = true;
  }
  if (x < 0 || x < drawn - black) return lower ? kMinusInf : 0;
  if (x >= white || x >= drawn) return lower ? 0 : kMinusInf;
  const double log_lower =
      LogDensity(x, white, black, drawn) + LogLowerSumRatio(x, white, black, drawn);
  return lower ? log_lower : LogOneMinusExp(log_lower);
}

}  // namespace cxeval::report

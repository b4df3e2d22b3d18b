// The hypergeometric distribution in log space: probabilities far below the
// smallest double keep their digits.
#pragma once

#include <cstdint>

namespace cxeval::report {

// Natural log of P(X = x) when n genes are drawn without replacement from N
// genes of which K carry a term: X counts the drawn genes that carry it.
// -inf where the probability is 0.
double LogHypergeometric(int64_t x, int64_t K, int64_t N, int64_t n);

// Natural log of the upper tail P(X >= k) of the same distribution (the
// value R gives as phyper(k - 1, K, N - K, n, lower.tail = FALSE, log.p =
// TRUE)). The tail that lies beyond the mean is summed term by term from
// its largest term, the other one taken as its complement.
double LogUpperTail(int64_t k, int64_t K, int64_t N, int64_t n);

}  // namespace cxeval::report

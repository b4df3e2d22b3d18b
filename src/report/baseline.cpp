/*
 * Draws random counterparts of a prediction, scores them, and condenses the scores into means,
 * spreads, z-scores and empirical p-values. Each random prediction has a generator of its own, so
 * MissingRandomPairs, MarkRandomPairs and RandomBaselines meet the same complexes when given the
 * same arguments; this holds only while their shuffles consume draws in the same way. Workers take
 * prediction numbers from an atomic counter and store values at places fixed by that number.
 * Histograms and coverage are integers gathered per worker and added under a lock. The
 * floating-point statistics are computed afterwards on the calling thread, in a fixed order.
 */
#include "report/baseline.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <limits>
#include <mutex>

#include "common/stop.h"
#include "common/thread_pool.h"

namespace cxeval::report {

namespace {

// Advances the caller's x and returns a scrambled copy of it, so repeated calls on one variable
// give a stream of values.
uint64_t SplitMix(uint64_t& x) {
  uint64_t z = (x += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

// k must lie in 1 to 63: with 0 the right shift would be by 64, which is undefined.
uint64_t Rotl(uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }

}  // namespace

namespace {

// The generator of random prediction r of prediction `index`.
Random RandomFor(uint64_t seed, size_t index, uint64_t r) {
  // The index and r go in at separate stages with a scramble between them. Joined by a plain xor,
  // index 1 with r 2 and index 2 with r 1 would both give 3 and share their draws.
  uint64_t mix = seed;
  const uint64_t a = SplitMix(mix) ^ static_cast<uint64_t>(index);
  mix = a;
  return Random(SplitMix(mix) ^ r);
}

// Each complex's distinct members, at most the whole pool.
std::vector<uint32_t> RandomSizes(const Prediction& p, const std::vector<int32_t>& from) {
  std::vector<uint32_t> sizes(p.size());
  std::vector<int32_t> m;
  for (size_t i = 0; i < p.size(); ++i) {
    m.assign(p.Begin(i), p.Begin(i) + p.Members(i));
    std::sort(m.begin(), m.end());
    // std::unique removes only neighbouring duplicates, hence the sort. A complex listed as A, B,
    // A counts 2 members, so its random version gets 2 proteins.
    const size_t d = static_cast<size_t>(std::unique(m.begin(), m.end()) - m.begin());
    // The cap at the pool's size keeps n - k at 1 or more in the shuffles, as Below requires. With
    // an empty pool every size is 0 and nothing is drawn.
    sizes[i] = static_cast<uint32_t>(std::min(d, from.size()));
  }
  return sizes;
}

}  // namespace

void EmptyBaseline(Baseline& b) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // The name and the observed value are left as they are.
  b.mean = b.sd = b.z = b.p = nan;
  b.valid = b.reached = 0;
}

PairCount MissingRandomPairs(const SimilarityMatrix& matrix, const std::vector<char>& known,
                             const Prediction& p, const std::vector<int32_t>& from, size_t index,
                             uint64_t seed) {
  // The first random prediction, drawn as RandomBaselines draws it; a sample
  // of its pairs is enough to tell a file of within-complex pairs. Each is a
  // lookup in a table of up to some 100 M pairs, a cache miss: 50,000 tell a
  // share of 1% to within 0.1% and cost some 15 ms a prediction.
  constexpr int64_t kMostPairs = 50000;
  PairCount count;
  const std::vector<uint32_t> sizes = RandomSizes(p, from);
  Random rng = RandomFor(seed, index, 0);
  // Copied once and then carried from complex to complex in its shuffled state. Resetting it for
  // each complex would give other complexes than the ones RandomBaselines scores.
  std::vector<int32_t> pool = from;
  const uint64_t n = pool.size();
  // The limit is tested only between complexes, so the last one is counted whole and the total may
  // pass kMostPairs.
  for (size_t i = 0; i < p.size() && count.pairs < kMostPairs; ++i) {
    const uint64_t d = sizes[i];
    for (uint64_t k = 0; k < d; ++k) std::swap(pool[k], pool[k + rng.Below(n - k)]);
    for (uint64_t x = 1; x < d; ++x) {
      for (uint64_t y = 0; y < x; ++y) {
        // The pool was shuffled, so a may be larger or smaller than b.
        const uint32_t a = static_cast<uint32_t>(pool[x]), b = static_cast<uint32_t>(pool[y]);
        if (!known[a] || !known[b]) continue;
        // A sparse table tells a stored 0 from an absent pair, since only presence is asked; in
        // the dense cells a 0.0 counts as missing.
        const bool stored = matrix.sparse ? matrix.Find(PairTable::Key(a, b)) != nullptr
                                          : matrix.cells[SimilarityMatrix::Cell(a, b)] != 0.0;
        count.missing += !stored;
        ++count.pairs;
      }
    }
  }
  return count;
}

void MarkRandomPairs(const Prediction& p, const std::vector<int32_t>& from, size_t index,
                     int64_t random, uint64_t seed, unsigned threads, PairBits& drawn) {
  if (random <= 0 || from.empty()) return;
  const std::vector<uint32_t> sizes = RandomSizes(p, from);
  // Bits of their own for the workers (plain stores into a table of
  // scattered pairs), joined at the end: a few, since each is a table.
  const unsigned workers =
      static_cast<unsigned>(std::clamp<int64_t>(std::min<int64_t>(threads, 4), 1, random));
  // Worker 0 marks straight into `drawn`, so only the others need a table: worker `who` uses
  // own[who - 1].
  std::vector<std::unique_ptr<PairBits>> own;
  for (unsigned w = 1; w < workers; ++w) own.push_back(std::make_unique<PairBits>(drawn.n()));
  std::atomic<int64_t> next{0};
  ThreadPool::ForEach(workers, workers, [&](size_t, unsigned who) {
    PairBits& bits = who == 0 ? drawn : *own[who - 1];
    std::vector<int32_t> pool;
    const uint64_t n = from.size();
    // fetch_add hands out each r once, and r alone picks the generator. Which worker takes it
    // changes only the table a mark lands in, and the join below removes that difference.
    for (int64_t r; (r = next.fetch_add(1)) < random;) {
      PollStop();
      Random rng = RandomFor(seed, index, static_cast<uint64_t>(r));
      // Each random prediction starts again from the pool in its given order; otherwise its draws
      // would depend on what this worker did before.
      pool = from;
      for (size_t i = 0; i < p.size(); ++i) {
        const uint64_t d = sizes[i];
        for (uint64_t k = 0; k < d; ++k) std::swap(pool[k], pool[k + rng.Below(n - k)]);
        for (uint64_t x = 1; x < d; ++x)
          for (uint64_t y = 0; y < x; ++y)
            bits.Set(static_cast<uint32_t>(pool[x]), static_cast<uint32_t>(pool[y]));
      }
    }
  });
  for (const auto& b : own) drawn.Or(*b);
}

Random::Random(uint64_t seed) {
  // `seed` is a local copy that each call advances. SplitMix maps different states to different
  // outputs, so the four words differ and cannot all be zero, a state the generator would never
  // leave.
  for (uint64_t& s : s_) s = SplitMix(seed);
}

uint64_t Random::Next() {
  // Both the result and t are taken from s_[1] before the updates below change it. The order of
  // those updates is part of the generator: swapping two of them changes every draw for a given
  // seed.
  const uint64_t result = Rotl(s_[1] * 5, 7) * 9;
  const uint64_t t = s_[1] << 17;
  s_[2] ^= s_[0];
  s_[3] ^= s_[1];
  s_[1] ^= s_[2];
  s_[0] ^= s_[3];
  s_[2] ^= t;
  s_[3] = Rotl(s_[3], 45);
  return result;
}

uint64_t Random::Below(uint64_t n) {
  // Multiply-shift, redrawn in the sliver that would favour some values.
  unsigned __int128 m = static_cast<unsigned __int128>(Next()) * n;
  uint64_t low = static_cast<uint64_t>(m);
  // The threshold is below n, so a low half of n or more needs no redraw and the division is
  // skipped.
  if (low < n) {
    // In unsigned arithmetic this is 2^64 mod n, the number of low halves to refuse so that each
    // result is equally likely. For n = 3 it is 1, and only a low half of 0 is redrawn.
    const uint64_t threshold = (0 - n) % n;
    while (low < threshold) {
      m = static_cast<unsigned __int128>(Next()) * n;
      low = static_cast<uint64_t>(m);
    }
  }
  return static_cast<uint64_t>(m >> 64);
}

double Quantile(std::vector<double>& v, double q) {
  if (v.empty()) return std::numeric_limits<double>::quiet_NaN();
  std::sort(v.begin(), v.end());
  // The position lies between two order statistics. For the values 1, 2, 3, 4 and q = 0.05, h is 3
  // * 0.05 = 0.15, which gives 1 + 0.15 * (2 - 1) = 1.15. NaN must be left out beforehand, as it
  // would break the sort.
  const double h = (static_cast<double>(v.size()) - 1) * q;
  const size_t lo = static_cast<size_t>(std::floor(h));
  // At the top end, or with a single value, hi stays on the last element and the interpolation
  // adds nothing.
  const size_t hi = std::min(v.size() - 1, lo + 1);
  return v[lo] + (h - static_cast<double>(lo)) * (v[hi] - v[lo]);
}

void RandomMatching::Values(const match::ComplexSet& set, std::vector<double>& out) const {
  match::DropCounts none;
  // Values are appended one reference set after another, and `out` is not cleared, so the caller
  // empties it first.
  for (const auto& index : indexes) {
    const match::Measures m = match::Evaluate(*index, set, conventions);
    for (const match::NamedValue& v : match::MeasureValues(m, none, none))
      if (!v.is_count) out.push_back(v.value);
  }
}

namespace {

// `n` copies of `x`, written slice by slice: the tables of many random
// predictions take a while, and a binding's call may stop between slices.
std::vector<double> Filled(size_t n, double x) {
  constexpr size_t kSlice = size_t{1} << 20;
  std::vector<double> v;
  // The whole capacity is reserved up front, so the slices never force a reallocation and a copy
  // of what is already written.
  v.reserve(n);
  for (size_t at = 0; at < n; at += kSlice) {
    PollStop();
    v.insert(v.end(), std::min(kSlice, n - at), x);
  }
  return v;
}

}  // namespace

std::vector<Baseline> RandomBaselines(const Evidence& e, const ProteinMaps& maps,
                                      GoPairSum* pair_sum, const PairCodes* codes,
                                      const Prediction& p, const std::vector<int32_t>& from,
                                      size_t index, int64_t random, uint64_t seed, unsigned threads,
                                      double log_alpha, const RandomMatching* matching,
                                      const std::vector<std::pair<std::string, double>>& observed,
                                      std::array<std::vector<double>, 3>& random_shares,
                                      std::array<PredictionReport::RandomCurve, 3>& random_curves,
                                      RandomCoverage* coverage, bool go) {
  constexpr size_t kPoints = PredictionReport::kCheckpoints;
  // Counts, summed over the threads at the end: the same whatever took what.
  constexpr size_t kBins = PredictionReport::kScoreBins;
  std::array<std::vector<int64_t>, 3> counts;
  for (auto& c : counts) c.assign(kBins, 0);
  const std::vector<uint32_t> sizes = RandomSizes(p, from);
  const size_t values = observed.size();
  // One row of `values` columns per random prediction, in the order of `observed`. Each r has a
  // row to itself, so the workers write without a lock.
  std::vector<double> results = Filled(static_cast<size_t>(random) * values, 0);
  // Random prediction r, method m, checkpoint j: curves[(r * 3 + m) * kPoints + j].
  std::vector<double> curves =
      Filled(static_cast<size_t>(random) * 3 * kPoints, std::numeric_limits<double>::quiet_NaN());
  std::atomic<int64_t> next{0};
  RandomCoverage covered;
  std::exception_ptr failure;
  std::mutex failure_mu;

  auto work = [&](unsigned thread) {
    try {
      ComplexScorer scorer(e, maps, pair_sum, thread);
      if (codes) scorer.UseCodes(codes);
      if (!go) scorer.LeaveOutGo();
      scorer.OverlapOnly();
      std::vector<int32_t> pool, drawn, ids;
      std::vector<double> matched;
      std::array<std::vector<int64_t>, 3> local;
      for (auto& c : local) c.assign(kBins, 0);
      RandomCoverage seen;
      auto add = [&](size_t method, double x) {
        // An undefined score enters no bin. The ends are clamped: a score of 1 gives `at` equal to
        // kBins, one past the last bin, and is counted in the last.
        if (std::isnan(x)) return;
        const double at = std::floor(x * static_cast<double>(kBins));
        const size_t bin = at <= 0 ? 0 : at >= kBins - 1 ? kBins - 1 : static_cast<size_t>(at);
        ++local[method][bin];
      };
      ComplexScores s;
      for (int64_t r; (r = next.fetch_add(1)) < random;) {
        Random rng = RandomFor(seed, index, static_cast<uint64_t>(r));
        // Reset for each r, so that its complexes depend on its generator alone and not on the
        // predictions this thread took earlier.
        pool = from;
        PredictionTotals totals(p.lines);
        match::ComplexSet set;
        match::DropCounts drops;
        std::unique_ptr<match::ComplexSetBuilder> builder;
        if (matching)
          builder = std::make_unique<match::ComplexSetBuilder>(matching->read, set, drops);
        const uint64_t n = pool.size();
        // The curve each method's rows trace: a point after every scored
        // complex, kept at the first that reaches each checkpoint.
        std::array<double, 3> num{}, den{};
        std::array<int64_t, 3> scored{};
        std::array<size_t, 3> next_point{};
        double* curve = curves.data() + static_cast<size_t>(r) * 3 * kPoints;
        // Adds one scored complex to a method's running ratio. The values are num / den over all
        // complexes so far, so large complexes weigh more.
        auto point = [&](size_t m, double add_num, double add_den) {
          num[m] += add_num, den[m] += add_den, ++scored[m];
          const double x = static_cast<double>(scored[m]) / static_cast<double>(p.lines);
          // A loop, since one complex can pass several checkpoints: with 5 lines the first scored
          // one stands at 0.2 and fills every checkpoint up to there. The 1e-9 forgives rounding
          // in x. Checkpoints never reached keep their NaN.
          while (next_point[m] < kPoints &&
                 x * kPoints >= static_cast<double>(next_point[m] + 1) - 1e-9)
            curve[m * kPoints + next_point[m]++] = num[m] / den[m];
        };
        for (size_t i = 0; i < p.size(); ++i) {
          PollStop();
          // A partial shuffle: the first d places get d distinct proteins.
          const uint64_t d = sizes[i];
          for (uint64_t k = 0; k < d; ++k) std::swap(pool[k], pool[k + rng.Below(n - k)]);
          drawn.assign(pool.begin(), pool.begin() + static_cast<int64_t>(d));
          // Only the copy is sorted. The pool must keep its shuffled order, because the next
          // complex is drawn from it.
          std::sort(drawn.begin(), drawn.end());
          scorer.Score(drawn.data(), drawn.size(), drawn.data(), true, s);
          totals.Add(s, log_alpha);
          seen.members += static_cast<int64_t>(d);
          seen.known[0] += static_cast<int64_t>(s.go_found);
          seen.known[1] += static_cast<int64_t>(s.igo.found);
          seen.known[2] += static_cast<int64_t>(s.loc.localized);
          seen.scored[0] += GoScored(s.go_found);
          seen.scored[1] += s.igo.Scored();
          seen.scored[2] += s.loc.Scored();
          if (e.go && go && GoScored(s.go_found)) {
            // The sum is divided by all pairs of the d members, 6 for d = 4, not just by those of
            // the members found. Weighted by d in the curve, complexes of 2 at 0.5 and 6 at 0.1
            // give (1 + 0.6) / 8 = 0.2.
            const double mean = s.go_sum / static_cast<double>(d * (d - 1) / 2);
            add(0, mean);
            point(0, static_cast<double>(d) * mean, static_cast<double>(d));
          }
          if (e.igo && s.igo.Scored()) {
            add(1, static_cast<double>(s.igo.best) / static_cast<double>(s.igo.found));
            point(1, static_cast<double>(s.igo.best), static_cast<double>(s.igo.found));
          }
          if (e.loc && s.loc.Scored()) {
            add(2, static_cast<double>(s.loc.overlap) / static_cast<double>(s.loc.localized));
            point(2, static_cast<double>(s.loc.overlap), static_cast<double>(s.loc.localized));
          }
          if (builder) {
            ids.clear();
            // The drawn numbers are those of the run's proteins; the reference sets use ids of
            // their own.
            for (int32_t u : drawn) ids.push_back(matching->id[static_cast<size_t>(u)]);
            builder->Add(p.labels[i], ids);
          }
        }
        const auto v = SummaryValues(e, totals);
        // Columns are matched by position, so SummaryValues has to give its values in the same
        // order as for `observed`. The measures of the match follow from column v.size() on.
        for (size_t k = 0; k < v.size() && k < values; ++k)
          results[static_cast<size_t>(r) * values + k] = v[k].second;
        if (builder) {
          builder->Finish();
          matched.clear();
          matching->Values(set, matched);
          for (size_t k = 0; k < matched.size() && v.size() + k < values; ++k)
            results[static_cast<size_t>(r) * values + v.size() + k] = matched[k];
        }
      }
      std::lock_guard<std::mutex> lock(failure_mu);
      for (size_t m = 0; m < 3; ++m)
        for (size_t b = 0; b < kBins; ++b) counts[m][b] += local[m][b];
      covered.members += seen.members;
      for (size_t m = 0; m < 3; ++m) {
        covered.known[m] += seen.known[m];
        covered.scored[m] += seen.scored[m];
      }
    } catch (...) {
      std::lock_guard<std::mutex> lock(failure_mu);
      // Only the first exception is kept. Moving the counter to `random` then makes the other
      // workers stop when they ask for their next prediction.
      if (!failure) failure = std::current_exception();
      next.store(random);
    }
  };
  // Each thread draws baselines until none is left.
  ThreadPool::ForEach(threads, threads, [&](size_t, unsigned who) { work(who); });
  // Rethrown on the calling thread, before any statistics are made from incomplete tables.
  if (failure) std::rethrow_exception(failure);
  if (coverage) *coverage = covered;

  for (size_t m = 0; m < 3; ++m) {
    int64_t n = 0;
    for (int64_t c : counts[m]) n += c;
    random_shares[m].clear();
    // A method that scored no random complex leaves its shares empty, which also avoids dividing
    // by 0.
    if (n == 0) continue;
    for (int64_t c : counts[m])
      random_shares[m].push_back(static_cast<double>(c) / static_cast<double>(n));
  }
  std::vector<double> at;
  for (size_t m = 0; m < 3; ++m) {
    PredictionReport::RandomCurve& c = random_curves[m];
    c = {};
    for (size_t j = 0; j < kPoints; ++j) {
      PollStop();
      at.clear();
      for (int64_t r = 0; r < random; ++r) {
        const double v = curves[(static_cast<size_t>(r) * 3 + m) * kPoints + j];
        if (!std::isnan(v)) at.push_back(v);
      }
      // A checkpoint no random prediction reached gets no entry, so the vectors may be shorter
      // than kPoints; c.checkpoint tells which point each entry belongs to.
      if (at.empty()) continue;
      double sum = 0, squares = 0;
      for (double v : at) sum += v;
      const double mean = sum / static_cast<double>(at.size());
      for (double v : at) squares += (v - mean) * (v - mean);
      c.checkpoint.push_back(static_cast<double>(j + 1) / kPoints);
      c.reached.push_back(static_cast<int64_t>(at.size()));
      c.mean.push_back(mean);
      c.sd.push_back(at.size() > 1 ? std::sqrt(squares / static_cast<double>(at.size() - 1))
                                   : std::numeric_limits<double>::quiet_NaN());
      c.p5.push_back(Quantile(at, 0.05));
      c.p95.push_back(Quantile(at, 0.95));
    }
  }
  std::vector<Baseline> out(values);
  for (size_t k = 0; k < values; ++k) {
    PollStop();
    Baseline& b = out[k];
    b.name = observed[k].first;
    b.observed = observed[k].second;
    double sum = 0;
    for (int64_t r = 0; r < random; ++r) {
      const double v = results[static_cast<size_t>(r) * values + k];
      if (std::isnan(v)) continue;
      ++b.valid;
      sum += v;
      // Ties count as reached. With 99 valid values of which 4 reach the observed one, p below is
      // (1 + 4) / (99 + 1) = 0.05; the added 1 keeps p above 0.
      if (v >= b.observed) ++b.reached;
    }
    const double nan = std::numeric_limits<double>::quiet_NaN();
    b.mean = b.valid ? sum / static_cast<double>(b.valid) : nan;
    double squares = 0;
    for (int64_t r = 0; r < random; ++r) {
      const double v = results[static_cast<size_t>(r) * values + k];
      if (!std::isnan(v)) squares += (v - b.mean) * (v - b.mean);
    }
    b.sd = b.valid > 1 ? std::sqrt(squares / static_cast<double>(b.valid - 1)) : nan;
    // A NaN sd fails this comparison too, so fewer than two valid values also give a NaN z. The
    // floor keeps a nearly constant baseline from producing a huge z.
    b.z = b.sd >= kSdFloor ? (b.observed - b.mean) / b.sd : nan;
    // Random predictions without a value (0/0) neither reach nor miss.
    b.p = std::isnan(b.observed) || b.valid == 0
              ? nan
              : static_cast<double>(1 + b.reached) / static_cast<double>(b.valid + 1);
  }
  return out;
}

}  // namespace cxeval::report

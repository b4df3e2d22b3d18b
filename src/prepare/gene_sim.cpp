#include "prepare/gene_sim.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

#include "common/stop.h"
#include "common/thread_pool.h"

namespace cxeval::prepare {

namespace {

// The peer's cells are round(x, 3), that is the double nearest k / 1000.
struct ThousandthsTable {
  double v[1001];
  ThousandthsTable() {
    for (int k = 0; k <= 1000; ++k) v[k] = k / 1000.0;
  }
};
const ThousandthsTable kThousandths;

// Default combination over cells cell(i, j), i over x, j over y, in double:
// row maxima summed in x order, column maxima in y order; avg sums row after
// row. These sums are the definition that the table path reproduces.
template <class Cell>
double CombineDefault(Combine combine, size_t m, size_t n, std::vector<double>& col, Cell&& cell) {
  col.assign(n, -1);
  double rows = 0, all = 0, top = -1;
  for (size_t i = 0; i < m; ++i) {
    double best = -1, sum = 0;
    for (size_t j = 0; j < n; ++j) {
      double v = cell(i, j);
      best = std::max(best, v);
      col[j] = std::max(col[j], v);
      sum += v;
    }
    rows += best;
    all += sum;
    top = std::max(top, best);
  }
  double cols = 0;
  for (size_t j = 0; j < n; ++j) cols += col[j];
  switch (combine) {
    case Combine::kMax:
      return top;
    case Combine::kAvg:
      return all / (static_cast<double>(m) * static_cast<double>(n));
    case Combine::kRcmax:
      return std::max(rows / static_cast<double>(m), cols / static_cast<double>(n));
    default:
      return (rows + cols) / static_cast<double>(m + n);
  }
}

// The peer's combination from the maxima of a rows x cols matrix of rounded
// cells (thousandths): row_best(r) of row r, col_best(c) of column c, in its
// arithmetic: sum() adds each vector in extended precision and the vectors
// in double; mean() as MeanR. Not for avg, which needs every cell.
template <class RowBest, class ColBest>
int64_t CombinePeerMaxima(Combine combine, size_t rows, size_t cols, PairScorer::Work& w,
                          RowBest&& row_best, ColBest&& col_best) {
  const double* v = kThousandths.v;
  w.a.resize(rows);
  int top = 0;
  for (size_t r = 0; r < rows; ++r) {
    const int best = row_best(r);
    w.a[r] = v[best];
    top = std::max(top, best);
  }
  // One row or one column: the peer takes the maximum whatever the method.
  if (combine == Combine::kMax || rows == 1 || cols == 1) return top;
  w.b.resize(cols);
  for (size_t c = 0; c < cols; ++c) w.b[c] = v[col_best(c)];
  if (combine == Combine::kRcmax)
    return RoundThousandthsR(std::max(MeanR(w.a.data(), rows), MeanR(w.b.data(), cols)));
  long double sr = 0, sc = 0;
  for (size_t r = 0; r < rows; ++r) sr += w.a[r];
  for (size_t c = 0; c < cols; ++c) sc += w.b[c];
  double sum = static_cast<double>(sr) + static_cast<double>(sc);
  return RoundThousandthsR(sum / static_cast<double>(rows + cols));
}

// The peer's combination of a rows x cols matrix of rounded cells
// cell(r, c) (thousandths).
template <class Cell>
int64_t CombinePeer(Combine combine, size_t rows, size_t cols, PairScorer::Work& w, Cell&& cell) {
  const double* v = kThousandths.v;
  if (combine == Combine::kAvg) {
    w.cells.clear();
    for (size_t c = 0; c < cols; ++c)  // mean() walks the matrix column after column
      for (size_t r = 0; r < rows; ++r) w.cells.push_back(v[cell(r, c)]);
    return RoundThousandthsR(MeanR(w.cells.data(), w.cells.size()));
  }
  std::vector<int>& col = w.ci;
  std::vector<int>& row = w.ri;
  col.assign(cols, 0);
  row.assign(rows, 0);
  for (size_t r = 0; r < rows; ++r) {
    int best = 0;
    for (size_t c = 0; c < cols; ++c) {
      int k = cell(r, c);
      best = std::max(best, k);
      col[c] = std::max(col[c], k);
    }
    row[r] = best;
  }
  return CombinePeerMaxima(
      combine, rows, cols, w, [&](size_t r) { return row[r]; }, [&](size_t c) { return col[c]; });
}

// CombineDefault over the float table, with loops made for each method.
double CombineFloat(Combine combine, const float* table, size_t stride, const uint32_t* x, size_t m,
                    const uint32_t* y, size_t n, std::vector<float>& col) {
  if (combine == Combine::kAvg) {
    double all = 0;
    for (size_t i = 0; i < m; ++i) {
      const float* row = table + static_cast<size_t>(x[i]) * stride;
      double sum = 0;
      for (size_t j = 0; j < n; ++j) sum += row[y[j]];
      all += sum;
    }
    return all / (static_cast<double>(m) * static_cast<double>(n));
  }
  col.assign(n, -1.0f);
  float* c = col.data();
  double rows = 0;
  float top = -1;
  for (size_t i = 0; i < m; ++i) {
    const float* row = table + static_cast<size_t>(x[i]) * stride;
    float best = -1;
    for (size_t j = 0; j < n; ++j) {
      float v = row[y[j]];
      best = std::max(best, v);
      c[j] = std::max(c[j], v);
    }
    rows += best;
    top = std::max(top, best);
  }
  if (combine == Combine::kMax) return top;
  double cols = 0;
  for (size_t j = 0; j < n; ++j) cols += c[j];
  if (combine == Combine::kRcmax)
    return std::max(rows / static_cast<double>(m), cols / static_cast<double>(n));
  return (rows + cols) / static_cast<double>(m + n);
}

}  // namespace

PairScorer::PairScorer(const TermMeasure& measure, std::vector<uint32_t> used, Combine combine,
                       int threads, bool table)
    : measure_(measure),
      used_(std::move(used)),
      combine_(combine),
      peer_(measure.setup().gosemsim),
      table_(table),
      n_(used_.size()) {
  if (!table_) return;
  // Every cell is written below: no zero fill first.
  if (peer_) {
    thousandths_.reset(new uint16_t[n_ * n_]);
  } else {
    approx_.reset(new float[n_ * n_]);
  }
  // Rows of the upper triangle, mirrored; handed out a few at a time since
  // they shrink.
  std::atomic<size_t> next{0};
  std::exception_ptr failure;
  std::mutex failure_mutex;
  auto work = [&](unsigned) {
    try {
      TermMeasure::Row row(measure_);
      for (;;) {
        size_t start = next.fetch_add(16);
        if (start >= n_) break;
        for (size_t a = start; a < std::min(n_, start + 16); ++a) {
          PollStop();
          row.Begin(used_[a]);
          for (size_t b = a; b < n_; ++b) {
            if (peer_) {
              uint16_t k = static_cast<uint16_t>(row.SimThousandths(used_[b]));
              thousandths_[a * n_ + b] = thousandths_[b * n_ + a] = k;
            } else {
              float f = static_cast<float>(row.Sim(used_[b]));
              approx_[a * n_ + b] = approx_[b * n_ + a] = f;
            }
          }
          row.End();
        }
      }
    } catch (...) {
      std::lock_guard<std::mutex> lock(failure_mutex);
      if (!failure) failure = std::current_exception();
      next = n_;
    }
  };
  // Each thread takes rows until none is left.
  const unsigned count = static_cast<unsigned>(std::max(threads, 1));
  ThreadPool::ForEach(count, count, [&](size_t, unsigned who) { work(who); });
  if (failure) std::rethrow_exception(failure);
}

double PairScorer::Exact(uint32_t p, uint32_t q, Work& w) const {
  // The table holds the row of the earlier term.
  if (p > q) std::swap(p, q);
  w.row.Begin(used_[p]);
  double v = w.row.Sim(used_[q]);
  w.row.End();
  return v;
}

int64_t PairScorer::ScoreExact(const uint32_t* x, size_t m, const uint32_t* y, size_t n,
                               Work& w) const {
  if (peer_) {
    std::vector<uint16_t>& cells = w.ks;  // rows: y, columns: x
    cells.resize(n * m);
    for (size_t r = 0; r < n; ++r)
      for (size_t c = 0; c < m; ++c)
        cells[r * m + c] = static_cast<uint16_t>(RoundThousandthsR(Exact(y[r], x[c], w)));
    return CombinePeer(combine_, n, m, w, [&](size_t r, size_t c) { return cells[r * m + c]; });
  }
  std::vector<double>& cells = w.exact;
  cells.resize(m * n);
  for (size_t i = 0; i < m; ++i)
    for (size_t j = 0; j < n; ++j) cells[i * n + j] = Exact(x[i], y[j], w);
  return PrintedThousandths(
      CombineDefault(combine_, m, n, w.a, [&](size_t i, size_t j) { return cells[i * n + j]; }));
}

int64_t PairScorer::Score(const uint32_t* x, size_t m, const uint32_t* y, size_t n, Work& w) const {
  if (!table_) return ScoreExact(x, m, y, n, w);
  if (peer_) {
    // The peer's matrix has the second gene's terms as rows.
    return CombinePeer(combine_, n, m, w, [&](size_t r, size_t c) {
      return thousandths_[static_cast<size_t>(y[r]) * n_ + x[c]];
    });
  }
  return Settle(CombineFloat(combine_, approx_.get(), n_, x, m, y, n, w.f), x, m, y, n, w);
}

int64_t PairScorer::Settle(double v, const uint32_t* x, size_t m, const uint32_t* y, size_t n,
                           Work& w) const {
  // Every cell is within 2^-24 of its exact value (all lie in [0, 1]), and
  // so is the combination, up to far smaller rounding: only a value that
  // close to a printed rounding edge needs the exact cells.
  // Away from an edge, the nearest integer to 1000v is what printf shows.
  double z = v * 1000.0;
  double k = std::floor(z + 0.5);
  if (std::fabs(z - k) < 0.5 - 2.5e-4) return static_cast<int64_t>(k);
  return ScoreExact(x, m, y, n, w);
}

void PairScorer::ScoreRows(const std::vector<std::vector<uint32_t>>& lists,
                           const std::vector<uint32_t>& genes, size_t first, size_t last,
                           std::vector<int64_t>& values, Work& w, const uint8_t* want) const {
  const size_t count = genes.size();
  values.resize((last - first) * count);  // every cell read is written below
  if (!best_thousandths_.empty() || !best_exact_.empty()) {
    MaximaRows(lists, genes, first, last, values, w);
    return;
  }
  if (peer_ && combine_ == Combine::kAvg) {
    for (size_t i = first; i < last; ++i) {
      const auto& x = lists[genes[i]];
      for (size_t j = i; j < count; ++j) {
        const auto& y = lists[genes[j]];
        values[(i - first) * count + j] = Score(x.data(), x.size(), y.data(), y.size(), w);
      }
    }
    return;
  }
  if (peer_) {
    PeerRows(lists, genes, first, last, values, w);
    return;
  }
  // The block's terms T (k of them) and the columns of the table at T, row
  // by row (tile[u * k + c] = S(u, T[c])), so that the best match of a gene
  // j within T is a running maximum over a few short rows. Each gene i of
  // the block gets its best match against every term (`best`). A pair then
  // costs a lookup per term of either gene instead of one per cell.
  const bool avg = combine_ == Combine::kAvg;
  w.local.assign(n_, UINT32_MAX);
  w.terms.clear();
  for (size_t i = first; i < last; ++i)
    for (uint32_t t : lists[genes[i]])
      if (w.local[t] == UINT32_MAX)
        w.local[t] = static_cast<uint32_t>(w.terms.size()), w.terms.push_back(t);
  const size_t k = w.terms.size();
  w.tile.resize(n_ * k);
  constexpr size_t kChunk = 64;
  for (size_t u0 = 0; u0 < n_; u0 += kChunk) {
    size_t u1 = std::min(n_, u0 + kChunk);
    for (size_t c = 0; c < k; ++c) {
      const float* row = approx_.get() + static_cast<size_t>(w.terms[c]) * n_;
      for (size_t u = u0; u < u1; ++u) w.tile[u * k + c] = row[u];
    }
  }
  w.best.resize((last - first) * n_);
  w.near.clear();
  w.near_begin.assign(1, 0);
  for (size_t i = first; i < last; ++i) {
    float* b = w.best.data() + (i - first) * n_;
    std::fill(b, b + n_, avg ? 0.0f : -1.0f);
    for (uint32_t t : lists[genes[i]]) w.near.push_back(w.local[t]);
    w.near_begin.push_back(static_cast<uint32_t>(w.near.size()));
    for (uint32_t t : lists[genes[i]]) {
      const float* row = approx_.get() + static_cast<size_t>(t) * n_;
      if (avg) {
        for (size_t u = 0; u < n_; ++u) b[u] += row[u];
      } else {
        for (size_t u = 0; u < n_; ++u) b[u] = std::max(b[u], row[u]);
      }
    }
  }
  w.cut.resize(k);
  for (size_t j = first; j < count; ++j) {
    const size_t until = std::min(last, j + 1);
    const uint8_t* wanted = want ? want + j * (last - first) - first : nullptr;
    if (want) {
      bool any = false;
      for (size_t i = first; i < until; ++i) any = any || wanted[i];
      if (!any) continue;
    }
    const auto& y = lists[genes[j]];
    const size_t n = y.size();
    std::fill(w.cut.begin(), w.cut.end(), avg ? 0.0f : -1.0f);
    float* cut = w.cut.data();
    for (uint32_t t : y) {
      const float* row = w.tile.data() + static_cast<size_t>(t) * k;
      if (avg) {
        for (size_t c = 0; c < k; ++c) cut[c] += row[c];
      } else {
        for (size_t c = 0; c < k; ++c) cut[c] = std::max(cut[c], row[c]);
      }
    }
    for (size_t i = first; i < until; ++i) {
      if (want && !wanted[i]) continue;
      const auto& x = lists[genes[i]];
      const size_t m = x.size();
      const float* b = w.best.data() + (i - first) * n_;
      const uint32_t* near = w.near.data() + w.near_begin[i - first];
      double rows = 0, cols = 0, v;
      float top = -1;
      for (size_t s = 0; s < m; ++s) {
        float f = cut[near[s]];
        rows += f;
        top = std::max(top, f);
      }
      if (avg) {
        v = rows / (static_cast<double>(m) * static_cast<double>(n));
      } else if (combine_ == Combine::kMax) {
        v = top;
      } else {
        for (uint32_t t : y) cols += b[t];
        v = combine_ == Combine::kRcmax
                ? std::max(rows / static_cast<double>(m), cols / static_cast<double>(n))
                : (rows + cols) / static_cast<double>(m + n);
      }
      values[(i - first) * count + j] = Settle(v, x.data(), m, y.data(), n, w);
    }
  }
}

bool PairScorer::PrepareMaxima(const std::vector<std::vector<uint32_t>>& lists,
                               const std::vector<uint32_t>& genes, int threads) {
  if (measure_.setup().measure != Measure::kResnik || combine_ == Combine::kAvg) return false;
  const TermMeasure::SharedAncestors shared(measure_, used_);
  const unsigned count = static_cast<unsigned>(std::max(threads, 1));
  std::vector<TermMeasure::SharedAncestors::Work> work(count);
  if (peer_) {
    best_thousandths_.resize(genes.size() * n_);
  } else {
    best_exact_.resize(genes.size() * n_);
  }
  ThreadPool::ForEach(genes.size(), count, [&](size_t i, unsigned who) {
    const auto& x = lists[genes[i]];
    if (peer_) {
      shared.MaximaThousandths(x.data(), x.size(), best_thousandths_.data() + i * n_, work[who]);
    } else {
      shared.Maxima(x.data(), x.size(), best_exact_.data() + i * n_, work[who]);
    }
  });
  return true;
}

void PairScorer::MaximaRows(const std::vector<std::vector<uint32_t>>& lists,
                            const std::vector<uint32_t>& genes, size_t first, size_t last,
                            std::vector<int64_t>& values, Work& w) const {
  // A row's maximum is the best value of a term of one gene against the
  // other gene; a column's, the other way round.
  const size_t count = genes.size();
  for (size_t i = first; i < last; ++i) {
    const auto& x = lists[genes[i]];
    for (size_t j = i; j < count; ++j) {
      const auto& y = lists[genes[j]];
      int64_t& out = values[(i - first) * count + j];
      if (peer_) {
        const uint16_t* bi = best_thousandths_.data() + i * n_;
        const uint16_t* bj = best_thousandths_.data() + j * n_;
        // Rows are the terms of the second gene (y), columns those of x.
        out = CombinePeerMaxima(
            combine_, y.size(), x.size(), w, [&](size_t r) { return static_cast<int>(bi[y[r]]); },
            [&](size_t c) { return static_cast<int>(bj[x[c]]); });
        continue;
      }
      const double* bi = best_exact_.data() + i * n_;
      const double* bj = best_exact_.data() + j * n_;
      const size_t m = x.size(), n = y.size();
      double rows = 0, cols = 0, top = -1;
      for (size_t s = 0; s < m; ++s) rows += bj[x[s]], top = std::max(top, bj[x[s]]);
      for (size_t s = 0; s < n; ++s) cols += bi[y[s]];
      double v = combine_ == Combine::kMax ? top
                 : combine_ == Combine::kRcmax
                     ? std::max(rows / static_cast<double>(m), cols / static_cast<double>(n))
                     : (rows + cols) / static_cast<double>(m + n);
      out = PrintedThousandths(v);
    }
  }
}

void PairScorer::PeerRows(const std::vector<std::vector<uint32_t>>& lists,
                          const std::vector<uint32_t>& genes, size_t first, size_t last,
                          std::vector<int64_t>& values, Work& w) const {
  // The peer's combinations other than avg need only the maxima of each
  // row and column of a pair's matrix. A row's maximum is the best match of
  // a term of gene j among the terms of gene i of the block (`kbest`, per
  // gene i against every term); a column's, the best match of a term of i
  // among those of j (`kcut`, per gene j against the block's terms, over
  // `ktile`, the table's columns at those terms). A pair then costs a lookup
  // per term of either gene instead of one per cell.
  const size_t count = genes.size();
  const uint16_t* table = thousandths_.get();
  w.local.assign(n_, UINT32_MAX);
  w.terms.clear();
  for (size_t i = first; i < last; ++i)
    for (uint32_t t : lists[genes[i]])
      if (w.local[t] == UINT32_MAX)
        w.local[t] = static_cast<uint32_t>(w.terms.size()), w.terms.push_back(t);
  const size_t k = w.terms.size();
  w.ktile.resize(n_ * k);
  constexpr size_t kChunk = 64;
  for (size_t u0 = 0; u0 < n_; u0 += kChunk) {
    size_t u1 = std::min(n_, u0 + kChunk);
    for (size_t c = 0; c < k; ++c) {
      const uint16_t* row = table + static_cast<size_t>(w.terms[c]) * n_;
      for (size_t u = u0; u < u1; ++u) w.ktile[u * k + c] = row[u];
    }
  }
  w.kbest.resize((last - first) * n_);
  for (size_t i = first; i < last; ++i) {
    uint16_t* b = w.kbest.data() + (i - first) * n_;
    std::fill(b, b + n_, uint16_t{0});
    for (uint32_t t : lists[genes[i]]) {
      const uint16_t* row = table + static_cast<size_t>(t) * n_;
      for (size_t u = 0; u < n_; ++u) b[u] = std::max(b[u], row[u]);
    }
  }
  w.kcut.resize(k);
  for (size_t j = first; j < count; ++j) {
    const auto& y = lists[genes[j]];
    uint16_t* cut = w.kcut.data();
    std::fill(cut, cut + k, uint16_t{0});
    for (uint32_t t : y) {
      const uint16_t* row = w.ktile.data() + static_cast<size_t>(t) * k;
      for (size_t c = 0; c < k; ++c) cut[c] = std::max(cut[c], row[c]);
    }
    for (size_t i = first; i < std::min(last, j + 1); ++i) {
      const auto& x = lists[genes[i]];
      const uint16_t* b = w.kbest.data() + (i - first) * n_;
      // Rows are the terms of the second gene (y), columns those of x.
      values[(i - first) * count + j] = CombinePeerMaxima(
          combine_, y.size(), x.size(), w, [&](size_t r) { return static_cast<int>(b[y[r]]); },
          [&](size_t c) { return static_cast<int>(cut[w.local[x[c]]]); });
    }
  }
}

void AppendThousandths(std::string& out, int64_t k) {
  char buf[32];
  char* e = buf + sizeof buf;
  char* p = e;
  int64_t whole = k / 1000, frac = k % 1000;
  *--p = static_cast<char>('0' + frac % 10);
  *--p = static_cast<char>('0' + frac / 10 % 10);
  *--p = static_cast<char>('0' + frac / 100);
  *--p = '.';
  do {
    *--p = static_cast<char>('0' + whole % 10);
    whole /= 10;
  } while (whole);
  out.append(p, static_cast<size_t>(e - p));
}

void RunOrdered(size_t blocks, int threads,
                const std::function<void(int, size_t, std::string&)>& make,
                const std::function<void(const std::string&)>& write) {
  if (threads < 1) threads = 1;
  // At most `lead` blocks made and not yet written, so memory stays bounded.
  const size_t lead = static_cast<size_t>(threads) + 1;
  std::vector<std::string> slot(lead);
  std::vector<uint8_t> ready(lead, 0);
  std::vector<std::string> spare;
  std::mutex mu;
  std::condition_variable cv;
  size_t next = 0, written = 0;
  bool stop = false;
  std::exception_ptr failure;
  auto work = [&](unsigned worker) {
    for (;;) {
      size_t b;
      {
        std::unique_lock<std::mutex> lock(mu);
        cv.wait(lock, [&] { return stop || next >= blocks || next < written + lead; });
        if (stop || next >= blocks) return;
        b = next++;
      }
      std::string text;
      {
        // Reuse the buffer of a written block: no fresh pages per block.
        std::lock_guard<std::mutex> lock(mu);
        if (!spare.empty()) {
          text = std::move(spare.back());
          spare.pop_back();
        }
      }
      text.clear();
      try {
        make(static_cast<int>(worker), b, text);
      } catch (...) {
        std::lock_guard<std::mutex> lock(mu);
        if (!failure) failure = std::current_exception();
        stop = true;
        cv.notify_all();
        return;
      }
      std::unique_lock<std::mutex> lock(mu);
      slot[b % lead] = std::move(text);
      ready[b % lead] = 1;
      // Whoever completes the oldest block writes every block ready in order.
      while (!stop && written < blocks && ready[written % lead]) {
        size_t k = written % lead;
        std::string out = std::move(slot[k]);
        ready[k] = 0;
        lock.unlock();
        try {
          write(out);
        } catch (...) {
          lock.lock();
          if (!failure) failure = std::current_exception();
          stop = true;
          cv.notify_all();
          return;
        }
        lock.lock();
        spare.push_back(std::move(out));
        ++written;
        cv.notify_all();
      }
    }
  };
  // Each thread takes blocks until none is left.
  const unsigned count = static_cast<unsigned>(threads);
  ThreadPool::ForEach(count, count, [&](size_t, unsigned who) { work(who); });
  if (failure) std::rethrow_exception(failure);
}

}  // namespace cxeval::prepare

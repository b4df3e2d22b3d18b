#include "match/cliques.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <memory>
#include <stdexcept>

namespace cxeval::match {

namespace {

// Inclusion-exclusion coefficients by set size: the count of k-subsets is
// the sum over s of coef[s] * binom(s, k). Every step of the recursion adds
// +1 or -1 once, so a coefficient cannot outgrow 64 bits in any run that
// ends.
class SizeSum {
 public:
  void Add(size_t size, int64_t v) {
    if (size >= coef_.size()) coef_.resize(size + 1, 0);
    coef_[size] += v;
  }
  // this + a * other
  void AddScaled(const SizeSum& other, int64_t a) {
    for (size_t s = 0; s < other.coef_.size(); ++s)
      if (other.coef_[s]) Add(s, a * other.coef_[s]);
  }
  int64_t At(size_t s) const { return s < coef_.size() ? coef_[s] : 0; }
  size_t Top() const {  // one past the largest size with a coefficient
    size_t n = coef_.size();
    while (n > 0 && coef_[n - 1] == 0) --n;
    return n;
  }

 private:
  std::vector<int64_t> coef_;
};

// A family of subsets of a ground of at most 64 * w elements, one row of w
// words a set.
struct Family {
  size_t w = 1;
  std::vector<uint64_t> bits;
  std::vector<uint32_t> sizes;

  size_t size() const { return sizes.size(); }
  const uint64_t* Row(size_t i) const { return bits.data() + i * w; }
  uint64_t* Append() {
    bits.resize(bits.size() + w, 0);
    sizes.push_back(0);
    return bits.data() + bits.size() - w;
  }
  void Clear() {
    bits.clear();
    sizes.clear();
  }
};

bool IsSubset(const uint64_t* a, const uint64_t* b, size_t w) {
  for (size_t i = 0; i < w; ++i)
    if (a[i] & ~b[i]) return false;
  return true;
}

// Buffers of the recursion, one set per depth, reused from call to call:
// the recursion is small steps, and allocating in each cost half its time.
class UnionCounter {
 public:
  // Adds sign * |union over X in f of binom(X, k)| to `out`, by size; f is
  // reordered.
  void Add(Family& f, int64_t sign, SizeSum& out) { Count(f, sign, out, 0); }

 private:
  struct Level {
    Family local, kept;
    std::vector<uint32_t> order;
  };

  Level& At(size_t depth) {
    while (levels_.size() <= depth) levels_.push_back(std::make_unique<Level>());
    return *levels_[depth];
  }

  // Keeps the distinct sets of at least two members that no other set
  // contains, the largest first.
  static void KeepMaximal(Family& f, Level& l) {
    l.order.clear();
    for (uint32_t i = 0; i < f.size(); ++i)
      if (f.sizes[i] >= 2) l.order.push_back(i);
    std::sort(l.order.begin(), l.order.end(), [&](uint32_t a, uint32_t b) {
      return f.sizes[a] != f.sizes[b] ? f.sizes[a] > f.sizes[b] : a < b;
    });
    Family& kept = l.kept;
    kept.Clear();
    kept.w = f.w;
    for (uint32_t i : l.order) {
      bool inside = false;
      for (size_t j = 0; j < kept.size() && !inside; ++j)
        inside = IsSubset(f.Row(i), kept.Row(j), f.w);
      if (inside) continue;
      uint64_t* row = kept.Append();
      std::copy(f.Row(i), f.Row(i) + f.w, row);
      kept.sizes.back() = f.sizes[i];
    }
    std::swap(f.bits, kept.bits);
    std::swap(f.sizes, kept.sizes);
  }

  void Count(Family& f, int64_t sign, SizeSum& out, size_t depth) {
    Level& l = At(depth);
    KeepMaximal(f, l);
    const size_t m = f.size(), w = f.w;
    Family& local = l.local;
    for (size_t t = 0; t < m; ++t) {
      out.Add(f.sizes[t], sign);
      local.Clear();
      local.w = w;
      for (size_t s = 0; s < t; ++s) {
        uint32_t n = 0;
        for (size_t i = 0; i < w; ++i) n += std::popcount(f.Row(t)[i] & f.Row(s)[i]);
        if (n < 2) continue;
        uint64_t* row = local.Append();
        for (size_t i = 0; i < w; ++i) row[i] = f.Row(t)[i] & f.Row(s)[i];
        local.sizes.back() = n;
      }
      if (local.size() > 0) Count(local, -sign, out, depth + 1);
    }
  }

  std::vector<std::unique_ptr<Level>> levels_;
};

size_t Words(size_t n) { return std::max<size_t>(1, (n + 63) / 64); }

// Sets of protein ids, ascending within each.
struct SetList {
  std::vector<int64_t> start{0};
  std::vector<int32_t> ids;
  size_t size() const { return start.size() - 1; }
  std::span<const int32_t> Set(size_t k) const {
    return {ids.data() + start[k], static_cast<size_t>(start[k + 1] - start[k])};
  }
  void Add(std::span<const int32_t> s) {
    ids.insert(ids.end(), s.begin(), s.end());
    start.push_back(static_cast<int64_t>(ids.size()));
  }
};

// Appends to `f` the sets c ∩ X, over the positions of c, of every set X of
// `index` that shares at least two members with c.
class Intersector {
 public:
  void Add(std::span<const int32_t> c, const ReferenceIndex& index, Family& f) {
    if (count_.size() < index.references().size()) count_.assign(index.references().size(), 0);
    for (int32_t p : c)
      for (uint32_t i : index.Holders(p))
        if (count_[i]++ == 0) touched_.push_back(i);
    const size_t first = f.size();
    for (uint32_t i : touched_) {
      if (count_[i] >= 2) {
        count_[i] = static_cast<uint32_t>(f.size() - first) + 2;  // 2 + the row
        f.Append();
      } else {
        count_[i] = 0;
      }
    }
    for (size_t q = 0; q < c.size(); ++q) {
      for (uint32_t i : index.Holders(c[q])) {
        if (count_[i] < 2) continue;
        const size_t r = first + count_[i] - 2;
        f.bits[r * f.w + q / 64] |= uint64_t{1} << (q % 64);
        ++f.sizes[r];
      }
    }
    for (uint32_t i : touched_) count_[i] = 0;
    touched_.clear();
  }

 private:
  std::vector<uint32_t> count_, touched_;
};

// Adds the number of distinct k-subsets of the sets of `sets` by size: each
// set adds those of its own that no earlier set holds.
void AddDistinctUnion(const SetList& sets, size_t proteins, UnionCounter& counter, SizeSum& out) {
  std::vector<uint32_t> order;
  for (uint32_t i = 0; i < sets.size(); ++i)
    if (sets.Set(i).size() >= 2) order.push_back(i);
  auto before = [&](uint32_t a, uint32_t b) {
    auto x = sets.Set(a), y = sets.Set(b);
    if (x.size() != y.size()) return x.size() > y.size();
    return std::lexicographical_compare(x.begin(), x.end(), y.begin(), y.end());
  };
  std::sort(order.begin(), order.end(), before);
  order.erase(std::unique(order.begin(), order.end(),
                          [&](uint32_t a, uint32_t b) {
                            auto x = sets.Set(a), y = sets.Set(b);
                            return std::equal(x.begin(), x.end(), y.begin(), y.end());
                          }),
              order.end());
  // The sets visited so far, by protein.
  std::vector<std::vector<uint32_t>> holders(proteins);
  std::vector<uint32_t> count(order.size(), 0), touched;
  Family local;
  for (uint32_t t = 0; t < order.size(); ++t) {
    const auto x = sets.Set(order[t]);
    out.Add(x.size(), 1);
    for (int32_t p : x)
      for (uint32_t s : holders[p])
        if (count[s]++ == 0) touched.push_back(s);
    local.Clear();
    local.w = Words(x.size());
    for (uint32_t& s : touched) {
      if (count[s] >= 2) {
        count[s] = static_cast<uint32_t>(local.size()) + 2;
        local.Append();
      } else {
        count[s] = 0;
      }
    }
    for (size_t q = 0; q < x.size(); ++q) {
      for (uint32_t s : holders[x[q]]) {
        if (count[s] < 2) continue;
        const size_t r = count[s] - 2;
        local.bits[r * local.w + q / 64] |= uint64_t{1} << (q % 64);
        ++local.sizes[r];
      }
    }
    for (uint32_t s : touched) count[s] = 0;
    touched.clear();
    if (local.size() > 0) counter.Add(local, -1, out);
    for (int32_t p : x) holders[p].push_back(t);
  }
}

// Unsigned integers of a fixed number of 64-bit limbs, little-endian.
using Limbs = std::vector<uint64_t>;

void MulSmall(uint64_t* a, size_t w, uint64_t m) {
  unsigned __int128 carry = 0;
  for (size_t i = 0; i < w; ++i) {
    carry += static_cast<unsigned __int128>(a[i]) * m;
    a[i] = static_cast<uint64_t>(carry);
    carry >>= 64;
  }
}

void DivSmall(uint64_t* a, size_t w, uint64_t d) {
  unsigned __int128 rem = 0;
  for (size_t i = w; i-- > 0;) {
    rem = rem << 64 | a[i];
    a[i] = static_cast<uint64_t>(rem / d);
    rem %= d;
  }
}

// acc += c * b, modulo 2^(64 w).
void AddProduct(uint64_t* acc, const uint64_t* b, size_t w, int64_t c) {
  const uint64_t m = c < 0 ? 0 - static_cast<uint64_t>(c) : static_cast<uint64_t>(c);
  unsigned __int128 carry = 0;
  bool borrow = false;
  for (size_t i = 0; i < w; ++i) {
    carry += static_cast<unsigned __int128>(b[i]) * m;
    const uint64_t p = static_cast<uint64_t>(carry);
    carry >>= 64;
    if (c >= 0) {
      const unsigned __int128 sum = static_cast<unsigned __int128>(acc[i]) + p + borrow;
      acc[i] = static_cast<uint64_t>(sum);
      borrow = (sum >> 64) != 0;  // the carry, here
    } else {
      const uint64_t a = acc[i];
      const uint64_t d = a - p - borrow;
      borrow = a < p || (a == p && borrow);
      acc[i] = d;
    }
  }
}

// The counts of every sum for k = 2 .. top: [sum][k] exact.
std::vector<std::vector<ExactCount>> SumBinomials(const std::vector<SizeSum>& sums, int64_t top) {
  size_t largest = 0;
  for (const SizeSum& s : sums) largest = std::max(largest, s.Top());
  // A count is below 2^64 * 2^largest (at most 2^64 sets of binomials below
  // 2^s), and a binomial times a small factor fits one more limb.
  const size_t w = largest / 64 + 3;
  const size_t kmax = static_cast<size_t>(std::max<int64_t>(top, 1));
  // binom(s, k) = 0 past the largest s
  const size_t kend = std::max<size_t>(1, std::min(kmax, largest > 0 ? largest - 1 : 0));
  Limbs acc(sums.size() * (kend + 1) * w, 0), b(w);
  for (size_t s = 2; s < largest; ++s) {
    bool used = false;
    for (const SizeSum& sum : sums) used = used || sum.At(s) != 0;
    if (!used) continue;
    std::fill(b.begin(), b.end(), 0);
    b[0] = 1;
    for (size_t k = 1; k <= std::min(s, kend); ++k) {
      MulSmall(b.data(), w, s - k + 1);  // binom(s, k) from binom(s, k - 1)
      DivSmall(b.data(), w, k);
      if (k < 2) continue;
      for (size_t q = 0; q < sums.size(); ++q)
        if (int64_t c = sums[q].At(s))
          AddProduct(acc.data() + (q * (kend + 1) + k) * w, b.data(), w, c);
    }
  }
  std::vector<std::vector<ExactCount>> out(sums.size());
  for (size_t q = 0; q < sums.size(); ++q) {
    for (size_t k = 2; k <= kmax; ++k) {
      if (k > kend) {
        out[q].emplace_back();
        continue;
      }
      const uint64_t* v = acc.data() + (q * (kend + 1) + k) * w;
      out[q].emplace_back(Limbs(v, v + w));
    }
  }
  return out;
}

void Summarize(CliqueConvention& c) {
  if (c.rows.empty()) return;
  double p = 0, r = 0, pw = 0, rw = 0, inverse = 0;
  int64_t weight = 0;
  bool zero = false;
  for (const CliqueRow& row : c.rows) {
    p += row.precision;
    r += row.recall;
    pw += static_cast<double>(row.predictions) * row.precision;
    rw += static_cast<double>(row.predictions) * row.recall;
    weight += row.predictions;
    if (row.f1 > 0) {
      inverse += 1 / row.f1;
    } else {
      zero = true;
    }
  }
  const double n = static_cast<double>(c.rows.size());
  c.precision = p / n;
  c.recall = r / n;
  c.weight = weight;
  c.precision_weighted = weight > 0 ? pw / static_cast<double>(weight) : 0;
  c.recall_weighted = weight > 0 ? rw / static_cast<double>(weight) : 0;
  c.f1 = zero ? 0 : n / inverse;
}

}  // namespace

ExactCount::ExactCount(std::vector<uint64_t> limbs) : limbs_(std::move(limbs)) {
  while (!limbs_.empty() && limbs_.back() == 0) limbs_.pop_back();
}

ExactCount ExactCount::operator+(const ExactCount& other) const {
  std::vector<uint64_t> sum(std::max(limbs_.size(), other.limbs_.size()) + 1, 0);
  unsigned __int128 carry = 0;
  for (size_t i = 0; i < sum.size(); ++i) {
    carry += i < limbs_.size() ? limbs_[i] : 0;
    carry += i < other.limbs_.size() ? other.limbs_[i] : 0;
    sum[i] = static_cast<uint64_t>(carry);
    carry >>= 64;
  }
  return ExactCount(std::move(sum));
}

std::string ExactCount::ToString() const {
  if (limbs_.empty()) return "0";
  std::vector<uint64_t> v = limbs_;
  std::string digits;
  constexpr uint64_t kChunk = 10000000000000000000ull;  // 10^19
  while (!v.empty()) {
    unsigned __int128 rem = 0;
    for (size_t i = v.size(); i-- > 0;) {
      rem = rem << 64 | v[i];
      v[i] = static_cast<uint64_t>(rem / kChunk);
      rem %= kChunk;
    }
    while (!v.empty() && v.back() == 0) v.pop_back();
    uint64_t r = static_cast<uint64_t>(rem);
    for (int i = 0; i < 19 && (r > 0 || !v.empty()); ++i) {
      digits += static_cast<char>('0' + r % 10);
      r /= 10;
    }
  }
  std::reverse(digits.begin(), digits.end());
  return digits;
}

double ExactCount::Ratio(const ExactCount& a, const ExactCount& b) {
  if (b.limbs_.empty()) return 0;
  if (a.limbs_.size() <= 1 && b.limbs_.size() == 1) {
    const uint64_t x = a.limbs_.empty() ? 0 : a.limbs_[0];
    return static_cast<double>(x) / static_cast<double>(b.limbs_[0]);
  }
  // Both divided by 2^shift, from their top two limbs (64 bits of mantissa
  // or more), so that the denominator lies in [1, 2^64).
  if (a.limbs_.empty()) return 0;
  const int shift = static_cast<int>(64 * (b.limbs_.size() - 1));
  auto top = [shift](const std::vector<uint64_t>& v) {
    const size_t n = v.size(), low = n >= 2 ? n - 2 : 0;
    long double x = 0;
    for (size_t i = n; i-- > low;) x = x * 18446744073709551616.0L + v[i];
    return std::ldexp(x, static_cast<int>(64 * low) - shift);
  };
  return static_cast<double>(top(a.limbs_) / top(b.limbs_));
}

CliqueMeasures EvaluateCliques(const ReferenceIndex& index, const ComplexSet& predictions,
                               const CliqueOptions& options) {
  const ComplexSet& references = index.references();
  if (references.size() == 0) throw std::invalid_argument("no reference complexes");
  const size_t proteins = index.proteins();
  CliqueMeasures out;

  // The predictions (and exclusions) cut to the proteins of the references.
  auto cut = [&](const ComplexSet& from, ComplexSet& to, int64_t* without) {
    std::vector<int32_t> ids;
    for (size_t j = 0; j < from.size(); ++j) {
      ids.clear();
      for (int32_t p : from.Members(j))
        if (index.Holding(p) > 0) ids.push_back(p);
      if (without && ids.empty()) ++*without;
      if (ids.size() >= 2) to.Add("", ids);
    }
  };
  ComplexSet cut_predictions, cut_exclusions;
  cut(predictions, cut_predictions, &out.predictions_without_reference);
  int64_t largest = 0;
  for (size_t j = 0; j < cut_predictions.size(); ++j)
    largest = std::max(largest, cut_predictions.Size(j));
  out.max_k = options.max_k > 0 ? options.max_k : largest;
  if (out.max_k < 2) return out;
  const bool exclude = options.exclusions && options.exclusions->size() > 0;
  if (exclude) cut(*options.exclusions, cut_exclusions, nullptr);
  const ReferenceIndex exclusion_index(cut_exclusions, proteins);
  const ReferenceIndex prediction_index(cut_predictions, proteins);

  enum {
    kPredicted,  // k-subsets of the predictions
    kTrue,       // of those, inside some reference
    kKnown,      // inside some reference or exclusion complex
    kReference,  // k-subsets of the references
    kCovered,    // of those, inside some prediction
    kDistinctPredicted,
    kDistinctReference,
    kDistinctTrue,
    kDistinctKnown,
    kSums
  };
  std::vector<SizeSum> sums(kSums);
  Intersector intersect;
  UnionCounter counter;
  Family f, known;
  for (size_t j = 0; j < cut_predictions.size(); ++j) {
    const auto c = cut_predictions.Members(j);
    sums[kPredicted].Add(c.size(), 1);
    f.Clear();
    f.w = Words(c.size());
    intersect.Add(c, index, f);
    if (exclude) {
      known = f;
      intersect.Add(c, exclusion_index, known);
      counter.Add(known, 1, sums[kKnown]);
    }
    counter.Add(f, 1, sums[kTrue]);
  }
  for (size_t i = 0; i < references.size(); ++i) {
    const auto r = references.Members(i);
    sums[kReference].Add(r.size(), 1);
    f.Clear();
    f.w = Words(r.size());
    intersect.Add(r, prediction_index, f);
    counter.Add(f, 1, sums[kCovered]);
  }
  // Distinct: a subset inside some prediction and some reference is in the
  // union of each side, so |P ∩ R| = |P| + |R| - |P ∪ R|, every term a union
  // over whole complexes (far fewer than their intersections).
  auto union_of = [&](std::initializer_list<const ComplexSet*> sets) {
    SetList list;
    for (const ComplexSet* from : sets)
      for (size_t k = 0; k < from->size(); ++k) list.Add(from->Members(k));
    SizeSum u;
    AddDistinctUnion(list, proteins, counter, u);
    return u;
  };
  const ComplexSet *p = &cut_predictions, *r = &references, *e = &cut_exclusions;
  sums[kDistinctPredicted] = union_of({p});
  sums[kDistinctReference] = union_of({r});
  sums[kDistinctTrue] = sums[kDistinctPredicted];
  sums[kDistinctTrue].AddScaled(sums[kDistinctReference], 1);
  sums[kDistinctTrue].AddScaled(union_of({p, r}), -1);
  if (exclude) {
    sums[kDistinctKnown] = sums[kDistinctPredicted];
    sums[kDistinctKnown].AddScaled(union_of({r, e}), 1);
    sums[kDistinctKnown].AddScaled(union_of({p, r, e}), -1);
  } else {
    sums[kKnown] = sums[kTrue];
    sums[kDistinctKnown] = sums[kDistinctTrue];
  }

  // The printed counts, as sums of the above.
  auto combine = [&](int a, int b) {
    SizeSum s = sums[a];
    s.AddScaled(sums[b], -1);
    return s;
  };
  const std::vector<SizeSum> printed = {
      sums[kTrue],                    // tp
      combine(kPredicted, kKnown),    // fp
      combine(kKnown, kTrue),         // excluded
      sums[kCovered],                 // covered
      combine(kReference, kCovered),  // missed
      sums[kDistinctTrue],            // distinct tp, and covered
      combine(kDistinctPredicted, kDistinctKnown),
      combine(kDistinctKnown, kDistinctTrue),
      combine(kDistinctReference, kDistinctTrue),
  };
  const auto counts = SumBinomials(printed, out.max_k);

  std::vector<int64_t> at_least(static_cast<size_t>(largest) + 2, 0);
  for (size_t j = 0; j < cut_predictions.size(); ++j) ++at_least[cut_predictions.Size(j)];
  for (size_t s = at_least.size() - 1; s-- > 0;) at_least[s] += at_least[s + 1];

  auto finish = [](CliqueRow& row) {
    row.precision = ExactCount::Ratio(row.tp, row.tp + row.fp);
    row.recall = ExactCount::Ratio(row.covered, row.covered + row.missed);
    row.f1 = row.precision > 0 && row.recall > 0
                 ? 2 * row.precision * row.recall / (row.precision + row.recall)
                 : 0;
  };
  for (int64_t k = 2; k <= out.max_k; ++k) {
    const size_t x = static_cast<size_t>(k - 2);
    CliqueRow row;
    row.k = k;
    row.predictions = k <= largest ? at_least[k] : 0;
    row.tp = counts[0][x];
    row.fp = counts[1][x];
    row.excluded = counts[2][x];
    row.covered = counts[3][x];
    row.missed = counts[4][x];
    finish(row);
    out.per_complex.rows.push_back(row);
    row.tp = counts[5][x];
    row.fp = counts[6][x];
    row.excluded = counts[7][x];
    row.covered = counts[5][x];
    row.missed = counts[8][x];
    finish(row);
    out.distinct.rows.push_back(row);
  }
  Summarize(out.per_complex);
  Summarize(out.distinct);
  return out;
}

}  // namespace cxeval::match

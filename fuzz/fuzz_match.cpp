// cxeval-match's readers and measures against a model: the complex files
// parsed byte by byte into sets of folded names, the filters applied to
// those sets, and the measures computed from the dense table; the maximum
// matching against exhaustive search when the graph is small.
//
// Input: control byte, predicted file, FF FE FD, reference file, FF FE FD,
// protein list. Control bits: 0x40 applies the list (--restrict-to), 0x20
// keeps duplicates; the rest picks the block size. The length of the input
// picks the conventions: every copy of a repeated set dropped, inclusive
// thresholds, PPV over covered members, predictions read against a fixed
// index.
#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "fuzz_util.h"
#include "match/match.h"

using namespace cxeval;
using namespace cxeval::match;

namespace {

using Names = std::vector<std::string>;  // sorted, distinct

std::string_view SkipBom(std::string_view s) {
  return s.substr(0, 3) == "\xEF\xBB\xBF" ? s.substr(3) : s;
}

// Folds ASCII letters alone, so other bytes pass through unchanged whatever the locale.
void Fold(std::string& s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
}

struct ModelSet {
  std::vector<Names> complexes;
  DropCounts drops;
};

// Models one complex file. Each line runs through the tests in a fixed order (empty, restriction,
// size, duplicate) and is charged to the first that drops it, so the order decides the counters as
// well as the sets. A null `allowed` turns the restriction off.
ModelSet Parse(std::string_view s, const std::set<std::string>* allowed, int64_t min_size,
               Duplicates duplicates) {
  ModelSet m;
  std::map<Names, int> seen;
  s = SkipBom(s);
  auto blank = [](char c) { return c == ' ' || c == '\t'; };
  size_t i = 0, n = s.size();
  while (i < n) {
    while (i < n && !blank(s[i]) && s[i] != '\n') ++i;
    // A set both sorts and removes repeats, so "c A a B" has size 2, and equal complexes compare
    // equal whatever their member order.
    std::set<std::string> members;
    while (i < n && s[i] != '\n') {
      std::string tok;
      for (; i < n && !blank(s[i]) && s[i] != '\n'; ++i)
        if (s[i] != '\r') tok += s[i];
      Fold(tok);
      if (!tok.empty()) members.insert(tok);
      while (i < n && blank(s[i])) ++i;
    }
    if (i < n) ++i;
    Names c(members.begin(), members.end());
    if (c.empty()) {
      ++m.drops.empty;
      continue;
    }
    if (allowed) {
      Names cut;
      for (const std::string& x : c)
        if (allowed->count(x)) cut.push_back(x);
      // The decision needs the size before and after the cut, so `c` is replaced only once it has
      // passed.
      if (!KeptByRestriction(static_cast<int64_t>(c.size()), static_cast<int64_t>(cut.size()))) {
        ++m.drops.restricted;
        continue;
      }
      c = cut;
    }
    // The size is that of the cut complex, as is the key used for duplicates below; two complexes
    // that differ only in removed proteins become copies of each other.
    if (static_cast<int64_t>(c.size()) < min_size) {
      ++m.drops.small;
      continue;
    }
    // The count in `seen` goes on rising past the first copy, which the kDropAll pass below relies
    // on. With kKeepAll the test stops before touching the map.
    if (duplicates != Duplicates::kKeepAll && seen[c]++ > 0) {
      ++m.drops.duplicate;
      continue;
    }
    m.complexes.push_back(c);
  }
  // Later copies were dropped and counted in the loop, so just the first copy of a repeated set is
  // left to remove. Three equal sets give two drops there and one here.
  if (duplicates == Duplicates::kDropAll) {
    std::vector<Names> kept;
    for (const Names& c : m.complexes) {
      if (seen[c] > 1) {
        ++m.drops.duplicate;
      } else {
        kept.push_back(c);
      }
    }
    m.complexes = kept;
  }
  return m;
}

std::set<std::string> ParseList(std::string_view s) {
  std::set<std::string> out;
  s = SkipBom(s);
  std::string tok;
  // Runs one step past the end, where a pretend blank flushes a last name that has no separator
  // after it.
  for (size_t i = 0; i <= s.size(); ++i) {
    char c = i < s.size() ? s[i] : ' ';
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
      Fold(tok);
      if (!tok.empty()) out.insert(tok);
      tok.clear();
    } else {
      tok += c;
    }
  }
  return out;
}

// `unknown` names the ids from proteins.Size() on.
bool Same(const ComplexSet& set, const NameIndex& proteins, const NameIndex& unknown,
          const std::vector<Names>& model) {
  if (set.size() != model.size()) return false;
  const size_t known = proteins.Size();
  for (size_t k = 0; k < model.size(); ++k) {
    Names got;
    for (int32_t id : set.Members(k))
      got.emplace_back(static_cast<size_t>(id) < known ? proteins.NameAt(id)
                                                       : unknown.NameAt(id - known));
    // Ids need not follow name order, so names are sorted before comparing. Repeats are not
    // removed: a member held twice shows up as a difference.
    std::sort(got.begin(), got.end());
    if (got != model[k]) return false;
  }
  return true;
}

// The tolerance is relative to `b` above 1 and absolute below, so values near zero can still
// compare equal.
bool Close(double a, double b) { return std::fabs(a - b) <= 1e-9 * std::max(1.0, std::fabs(b)); }

// Heaviest matching of the rows from `l` on, by trying everything: leave row `l` unmatched, or
// give it each free column with positive weight and recurse. `used` is restored after each try, so
// the caller gets it back unchanged. With rows {0.5, 0.4} and {0.4, 0} the result is 0.8, where
// taking 0.5 first would give 0.5. The cost grows too fast for large tables.
double BestMatching(size_t l, const std::vector<std::vector<double>>& w, std::vector<char>& used) {
  if (l == w.size()) return 0;
  double best = BestMatching(l + 1, w, used);
  for (size_t r = 0; r < used.size(); ++r) {
    if (used[r] || w[l][r] <= 0) continue;
    used[r] = 1;
    best = std::max(best, w[l][r] + BestMatching(l + 1, w, used));
    used[r] = 0;
  }
  return best;
}

void CheckMeasures(const std::vector<Names>& refs, const std::vector<Names>& preds,
                   const Measures& m, const Conventions& c) {
  // Omega as a straightforward program computes it, in doubles.
  auto passes = [&](double omega, double t) {
    // The test for a positive omega matters when the threshold is 0 and inclusive: without it,
    // complexes that share nothing would match.
    return omega > 0 && (c.inclusive ? omega >= t : omega > t);
  };
  std::set<std::string> in_refs, in_preds;
  for (const Names& r : refs) in_refs.insert(r.begin(), r.end());
  for (const Names& p : preds) in_preds.insert(p.begin(), p.end());
  // Counts memberships, so a covered protein in two predictions adds 2; `covered` below counts
  // distinct proteins.
  double covered_members = 0;
  for (const Names& p : preds)
    for (const std::string& x : p) covered_members += in_refs.count(x);
  int64_t covered = 0;
  for (const std::string& x : in_refs) covered += in_preds.count(x);
  if (m.reference_proteins != static_cast<int64_t>(in_refs.size()) ||
      m.reference_proteins_covered != covered)
    std::abort();
  const size_t nr = refs.size(), np = preds.size();
  std::vector<std::vector<double>> T(nr, std::vector<double>(np, 0)), w = T, hit = T;
  std::vector<double> row(nr, 0), col(np, 0);
  double total = 0, ref_members = 0;
  for (size_t i = 0; i < nr; ++i) {
    ref_members += static_cast<double>(refs[i].size());
    for (size_t j = 0; j < np; ++j) {
      Names common;
      std::set_intersection(refs[i].begin(), refs[i].end(), preds[j].begin(), preds[j].end(),
                            std::back_inserter(common));
      T[i][j] = static_cast<double>(common.size());
      row[i] += T[i][j];
      col[j] += T[i][j];
      total += T[i][j];
      // Shared members squared over the product of the sizes: 2 shared between complexes of 3 and
      // 4 give 4 / 12, about 0.333. The matching and the hit table then apply separate thresholds,
      // so a pair may pass one and fail the other.
      double omega = T[i][j] * T[i][j] / (static_cast<double>(refs[i].size() * preds[j].size()));
      w[i][j] = passes(omega, c.mmr_overlap) ? omega : 0;
      hit[i][j] = passes(omega, c.min_overlap);
    }
  }
  double sn = 0, ppv = 0, sep = 0, frac = 0, precision = 0;
  for (size_t i = 0; i < nr; ++i) {
    double best_t = 0, matched = 0;
    for (size_t j = 0; j < np; ++j) {
      best_t = std::max(best_t, T[i][j]);
      matched += hit[i][j];
    }
    sn += best_t;
    frac += matched > 0;
    // A positive cell makes its row and column sums positive too, so the guard also rules out
    // dividing by zero.
    for (size_t j = 0; j < np; ++j)
      if (T[i][j] > 0) sep += T[i][j] * T[i][j] / (row[i] * col[j]);
  }
  for (size_t j = 0; j < np; ++j) {
    double best = 0, matched = 0;
    for (size_t i = 0; i < nr; ++i) best = std::max(best, T[i][j]), matched += hit[i][j];
    ppv += best;
    precision += matched > 0;
  }
  // Parse keeps no empty complex and Check returns when there are no references, so this divisor
  // is positive.
  sn /= ref_members;
  // The two denominators differ when references overlap. With one prediction {A} and two
  // references holding A, the table total is 2 and the covered count 1, so PPV is 0.5 or 1.
  const double denominator = c.ppv == PpvDenominator::kMarginal ? total : covered_members;
  ppv = denominator > 0 ? ppv / denominator : 0;
  if (!Close(m.sn, sn) || !Close(m.ppv, ppv) || !Close(m.sep_co, sep / nr) ||
      !Close(m.sep_cl, np ? sep / np : 0) || !Close(m.frac, frac / nr) ||
      !Close(m.precision, np ? precision / np : 0) ||
      m.references_matched != static_cast<int64_t>(frac) ||
      m.predictions_matched != static_cast<int64_t>(precision))
    std::abort();
  // The matching: one-to-one over the edges that pass, and exact on small graphs.
  std::vector<char> taken(np, 0);
  double weight = 0;
  for (size_t i = 0; i < nr; ++i) {
    // A negative entry marks an unmatched reference. Any other must name a passing edge to a
    // prediction not yet taken.
    int64_t j = m.matched_prediction[i];
    if (j < 0) continue;
    if (w[i][j] <= 0 || taken[j]) std::abort();
    taken[j] = 1;
    weight += w[i][j];
  }
  if (!Close(m.mmr, weight / nr)) std::abort();
  if (nr <= 7 && np <= 9) {
    std::vector<char> used(np, 0);
    if (!Close(weight, BestMatching(0, w, used))) std::abort();
  }
}

void Check(const uint8_t* data, size_t size, bool& gzip) {
  uint8_t control;
  std::string_view text = fuzz::TakeControl(data, size, control);
  std::vector<std::string_view> parts = fuzz::Split(text, 3);
  fuzz::WriteFile("pred.txt", parts[0]);
  fuzz::WriteFile("ref.txt", parts[1]);
  fuzz::WriteFile("list.txt", parts[2]);
  const bool restrict = control & 0x40;
  const bool keep = control & 0x20;
  gzip = fuzz::LooksGzip(parts[0]) || fuzz::LooksGzip(parts[1]) ||
         (restrict && fuzz::LooksGzip(parts[2]));

  // One number sets several choices, so they vary together. With `keep` off, 7 gives kDropAll, a
  // matching threshold of 0.2, inclusive tests, kCovered and no fixed index.
  const size_t pick = size % 12;
  const Duplicates duplicates = keep            ? Duplicates::kKeepAll
                                : pick % 3 == 1 ? Duplicates::kDropAll
                                                : Duplicates::kKeepFirst;
  Conventions conventions;
  conventions.min_overlap = control & 2 ? 0.0 : 0.25;
  conventions.mmr_overlap = pick % 4 == 0 ? 0.0 : pick % 4 == 1 ? 0.25 : 0.2;
  conventions.inclusive = pick % 2 == 1;
  conventions.ppv = pick >= 6 ? PpvDenominator::kCovered : PpvDenominator::kMarginal;
  const bool fixed_index = pick % 5 < 2;

  NameIndex proteins, unknown;
  std::vector<char> allowed;
  if (restrict && !ReadProteinList("list.txt", proteins, allowed, pick == 11)) std::abort();
  ReadOptions options;
  options.duplicates = duplicates;
  options.min_size = 1 + (control & 1);
  ComplexSet preds, refs;
  DropCounts pred_drops, ref_drops;
  // The size limit drawn from the control byte is for predictions alone; the reference model below
  // uses 1.
  ReadOptions ref_options;
  ref_options.duplicates = duplicates;
  ref_options.allowed = restrict ? &allowed : nullptr;
  if (fixed_index) {
    // References first; the predictions against the index they leave.
    if (!ReadComplexFile("ref.txt", proteins, ref_options, refs, ref_drops)) std::abort();
    ByteReader in;
    if (!in.Open("pred.txt")) std::abort();
    ReadComplexStream(in, proteins, unknown, options, preds, pred_drops);
  } else {
    if (!ReadComplexFile("pred.txt", proteins, options, preds, pred_drops)) std::abort();
    if (!ReadComplexFile("ref.txt", proteins, ref_options, refs, ref_drops)) std::abort();
  }
  // The readers have already run on the compressed input by now; just the comparison is skipped.
  if (gzip) return;  // the models read plain text

  std::set<std::string> list = ParseList(parts[2]);
  // Mirrors the flag passed to ReadProteinList for the same pick, so both lists lose their numeric
  // names together.
  if (pick == 11) std::erase_if(list, [](const std::string& x) { return LooksNumeric(x); });
  ModelSet mp = Parse(parts[0], nullptr, 1 + (control & 1), duplicates);
  ModelSet mr = Parse(parts[1], restrict ? &list : nullptr, 1, duplicates);
  auto same_drops = [](const DropCounts& a, const DropCounts& b) {
    return a.empty == b.empty && a.restricted == b.restricted && a.small == b.small &&
           a.duplicate == b.duplicate;
  };
  if (!Same(preds, proteins, unknown, mp.complexes) ||
      !Same(refs, proteins, unknown, mr.complexes) || !same_drops(pred_drops, mp.drops) ||
      !same_drops(ref_drops, mr.drops))
    std::abort();
  // CheckMeasures divides by the number of references and builds dense tables of references times
  // predictions. An empty prediction set is still checked.
  if (refs.size() == 0 || refs.size() * preds.size() > 40000) return;
  // Prediction ids beyond the index are proteins no reference holds.
  Measures m = Evaluate(refs, preds, proteins.Size(), conventions, true);
  CheckMeasures(mr.complexes, mp.complexes, m, conventions);
  FormatDetail(m, refs, preds);
}

}  // namespace

CXEVAL_READER_FUZZ_TARGET(Check)

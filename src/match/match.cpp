#include "match/match.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>

#include "common/complex_file.h"
#include "common/reader.h"
#include "match/matching.h"

namespace cxeval::match {

namespace {

constexpr ByteClass kLabelEnd(" \t\n");
constexpr ByteClass kWhite(" \t\n\r\f\v");

// Consumes a UTF-8 byte-order mark. Returns the bytes taken when they turn
// out to be the start of something else (they then begin the first token).
std::string SkipBom(ByteReader& in) {
  static constexpr int kBom[3] = {0xEF, 0xBB, 0xBF};
  std::string taken;
  for (int b : kBom) {
    if (in.Peek() != b) return taken;
    taken += static_cast<char>(b);
    in.Advance();
  }
  return {};
}

uint64_t HashMembers(const std::vector<int32_t>& ids) {
  uint64_t h = 0x9E3779B97F4A7C15ull ^ ids.size();
  for (int32_t id : ids) {
    h ^= static_cast<uint32_t>(id);
    h *= 0xBF58476D1CE4E5B9ull;
    h ^= h >> 29;
  }
  return h;
}

// Complex-set identity: kept member sets by hash in an open-addressing
// table of complex indexes, compared whole on a hash hit.
class SeenSets {
 public:
  // True when `ids` equals a complex already in `set`; otherwise records it
  // as the next complex of `set`.
  bool SeenOrAdd(const ComplexSet& set, const std::vector<int32_t>& ids) {
    if (2 * (used_ + 1) > slots_.size()) Grow();
    const uint64_t h = HashMembers(ids);
    size_t i = h & (slots_.size() - 1);
    for (; slots_[i].index >= 0; i = (i + 1) & (slots_.size() - 1)) {
      if (slots_[i].hash != h) continue;
      auto m = set.Members(slots_[i].index);
      if (std::equal(m.begin(), m.end(), ids.begin(), ids.end())) return true;
    }
    slots_[i] = {h, static_cast<int64_t>(set.size())};
    ++used_;
    return false;
  }

 private:
  struct Slot {
    uint64_t hash = 0;
    int64_t index = -1;
  };
  void Grow() {
    std::vector<Slot> old(std::max<size_t>(16, 2 * slots_.size()));
    old.swap(slots_);
    for (const Slot& s : old) {
      if (s.index < 0) continue;
      size_t i = s.hash & (slots_.size() - 1);
      while (slots_[i].index >= 0) i = (i + 1) & (slots_.size() - 1);
      slots_[i] = s;
    }
  }
  std::vector<Slot> slots_;
  size_t used_ = 0;
};

}  // namespace

bool ReadProteinList(const char* path, NameIndex& proteins, std::vector<char>& allowed) {
  ByteReader in;
  if (!in.OpenOrReport(path, false, true)) return false;
  int32_t next = static_cast<int32_t>(proteins.Size());
  auto add = [&](std::string_view name) {
    int32_t id = proteins.FindOrInsert(name, next);
    if (id == next) ++next;
    if (static_cast<size_t>(id) >= allowed.size()) allowed.resize(proteins.Size(), 0);
    allowed[id] = 1;
  };
  std::string first = SkipBom(in);
  if (!first.empty()) {
    in.Append(first, kWhite, false);
    ProteinNameFold(first);
    add(first);
  }
  char* data;
  size_t size;
  while (in.NextToken(kWhite, data, size)) {
    ProteinNameFold(data, size);
    add(std::string_view(data, size));
  }
  return true;
}

bool ReadComplexFile(const char* path, NameIndex& proteins, const ReadOptions& options,
                     ComplexSet& set, DropCounts& drops) {
  ByteReader in;
  if (!in.OpenOrReport(path, false, true)) return false;
  std::string label = SkipBom(in);
  bool bom_bytes = !label.empty();
  std::string spill;
  std::vector<int32_t> ids;
  SeenSets seen;
  int32_t next = static_cast<int32_t>(proteins.Size());
  while (bom_bytes || in.Peek() >= 0) {
    if (!bom_bytes) label.clear();
    bom_bytes = false;
    in.Append(label, kLabelEnd, true);
    ids.clear();
    CutMembers<true>(in, spill, proteins, [&](char* s, size_t n, int32_t index) {
      if (index < 0) {
        // An earlier member of the same batch may have brought the name in.
        index = proteins.FindOrInsert(std::string_view(s, n), next);
        if (index == next) ++next;
      }
      ids.push_back(index);
    });
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    if (ids.empty()) {
      ++drops.empty;
      continue;
    }
    if (options.allowed) {
      const std::vector<char>& allowed = *options.allowed;
      const int64_t original = static_cast<int64_t>(ids.size());
      std::erase_if(ids, [&](int32_t id) {
        return static_cast<size_t>(id) >= allowed.size() || !allowed[id];
      });
      if (!KeptByRestriction(original, static_cast<int64_t>(ids.size()))) {
        ++drops.restricted;
        continue;
      }
    }
    if (static_cast<int64_t>(ids.size()) < options.min_size) {
      ++drops.small;
      continue;
    }
    if (!options.keep_duplicates && seen.SeenOrAdd(set, ids)) {
      ++drops.duplicate;
      continue;
    }
    set.members.insert(set.members.end(), ids.begin(), ids.end());
    set.start.push_back(static_cast<int64_t>(set.members.size()));
    set.labels += label;
    set.label_start.push_back(static_cast<int64_t>(set.labels.size()));
  }
  return true;
}

namespace {

double Ratio(double a, double b) { return b > 0 ? a / b : 0; }

}  // namespace

Measures Evaluate(const ComplexSet& references, const ComplexSet& predictions, size_t proteins,
                  double min_overlap) {
  const size_t nr = references.size(), np = predictions.size();
  // Cells use 32-bit complex indexes and overlaps.
  if (nr >= UINT32_MAX || np >= UINT32_MAX) throw std::length_error("too many complexes");

  // Inverted index: protein -> the references holding it, in order.
  std::vector<int64_t> inv_start(proteins + 1, 0);
  for (int32_t p : references.members) ++inv_start[p + 1];
  for (size_t p = 0; p < proteins; ++p) inv_start[p + 1] += inv_start[p];
  std::vector<uint32_t> inv(references.members.size());
  {
    std::vector<int64_t> at(inv_start.begin(), inv_start.end() - 1);
    for (size_t i = 0; i < nr; ++i)
      for (int32_t p : references.Members(i)) inv[at[p]++] = static_cast<uint32_t>(i);
  }

  // Row and column sums of T without the table: a reference's row sum is
  // the number of predictions each of its members is in, a prediction's
  // column sum the number of references each of its members is in.
  std::vector<int64_t> row_sum(nr, 0), col_sum(np, 0);
  {
    std::vector<int64_t> in_predictions(proteins, 0);
    for (int32_t p : predictions.members) ++in_predictions[p];
    for (size_t i = 0; i < nr; ++i)
      for (int32_t p : references.Members(i)) row_sum[i] += in_predictions[p];
    for (size_t j = 0; j < np; ++j)
      for (int32_t p : predictions.Members(j)) col_sum[j] += inv_start[p + 1] - inv_start[p];
  }

  // The non-zero cells, prediction by prediction, used as they come: only
  // the pairs above the threshold are kept, as edges for the matching.
  Measures m;
  m.best_of_reference.assign(nr, Best{});
  m.best_of_prediction.assign(np, Best{});
  std::vector<int64_t> row_max(nr, 0), col_max(np, 0);
  std::vector<WeightedEdge> edges;
  int64_t total = 0;
  double separation = 0;
  auto cell = [&](uint32_t i, uint32_t j, uint32_t overlap) {
    const double t = overlap;
    total += overlap;
    row_max[i] = std::max<int64_t>(row_max[i], overlap);
    col_max[j] = std::max<int64_t>(col_max[j], overlap);
    separation += t * t / (static_cast<double>(row_sum[i]) * static_cast<double>(col_sum[j]));
    const double omega =
        t * t /
        (static_cast<double>(references.Size(i)) * static_cast<double>(predictions.Size(j)));
    // Ties go to the complex that comes first in its file.
    Best& r = m.best_of_reference[i];
    if (omega > r.omega || (omega == r.omega && j < r.other)) r = {j, overlap, omega};
    Best& p = m.best_of_prediction[j];
    if (omega > p.omega || (omega == p.omega && i < p.other)) p = {i, overlap, omega};
    if (omega > min_overlap) edges.push_back({i, j, omega});
  };
  {
    std::vector<uint32_t> count(nr, 0), touched;
    for (size_t j = 0; j < np; ++j) {
      for (int32_t p : predictions.Members(j)) {
        if (static_cast<size_t>(p) >= proteins) continue;
        for (int64_t k = inv_start[p]; k < inv_start[p + 1]; ++k)
          if (count[inv[k]]++ == 0) touched.push_back(inv[k]);
      }
      for (uint32_t i : touched) {
        cell(i, static_cast<uint32_t>(j), count[i]);
        count[i] = 0;
      }
      touched.clear();
    }
  }

  int64_t max_sum = 0;
  for (int64_t v : row_max) max_sum += v;
  m.sn = Ratio(static_cast<double>(max_sum), static_cast<double>(references.members.size()));
  max_sum = 0;
  for (int64_t v : col_max) max_sum += v;
  m.ppv = Ratio(static_cast<double>(max_sum), static_cast<double>(total));
  m.acc = std::sqrt(m.sn * m.ppv);
  m.sep_co = Ratio(separation, static_cast<double>(nr));
  m.sep_cl = Ratio(separation, static_cast<double>(np));
  m.sep = std::sqrt(m.sep_co * m.sep_cl);

  int64_t matched_refs = 0, matched_preds = 0;
  for (const Best& b : m.best_of_reference) matched_refs += b.other >= 0 && b.omega > min_overlap;
  for (const Best& b : m.best_of_prediction) matched_preds += b.other >= 0 && b.omega > min_overlap;
  m.frac = Ratio(static_cast<double>(matched_refs), static_cast<double>(nr));
  m.recall = m.frac;
  m.precision = Ratio(static_cast<double>(matched_preds), static_cast<double>(np));
  m.f1 = Ratio(2 * m.precision * m.recall, m.precision + m.recall);

  double weight = 0;
  m.matched_prediction =
      MaxWeightMatching(static_cast<int64_t>(nr), static_cast<int64_t>(np), edges, weight);
  m.mmr = Ratio(weight, static_cast<double>(nr));
  m.composite = m.frac + m.acc + m.mmr;
  return m;
}

namespace {

void AppendFixed(std::string& out, double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.4f", v);
  out += buf;
}

void AppendLine(std::string& out, const char* name, double v) {
  out += name;
  out += '\t';
  AppendFixed(out, v);
  out += '\n';
}

void AppendLine(std::string& out, const char* name, int64_t v) {
  out += name;
  out += '\t';
  out += std::to_string(v);
  out += '\n';
}

}  // namespace

std::string FormatMeasures(const Measures& m, const ComplexSet& references,
                           const ComplexSet& predictions, const DropCounts& reference_drops,
                           const DropCounts& prediction_drops) {
  std::string out;
  const std::pair<const char*, double> measures[] = {
      {"sn", m.sn},         {"ppv", m.ppv},       {"acc", m.acc},
      {"sep_co", m.sep_co}, {"sep_cl", m.sep_cl}, {"sep", m.sep},
      {"frac", m.frac},     {"mmr", m.mmr},       {"precision", m.precision},
      {"recall", m.recall}, {"f1", m.f1},         {"composite", m.composite}};
  for (const auto& [name, value] : measures) AppendLine(out, name, value);
  AppendLine(out, "references", static_cast<int64_t>(references.size()));
  AppendLine(out, "predictions", static_cast<int64_t>(predictions.size()));
  AppendLine(out, "empty_references", reference_drops.empty);
  AppendLine(out, "empty_predictions", prediction_drops.empty);
  AppendLine(out, "references_dropped_by_restrict", reference_drops.restricted);
  AppendLine(out, "predictions_below_min_size", prediction_drops.small);
  AppendLine(out, "duplicate_references", reference_drops.duplicate);
  AppendLine(out, "duplicate_predictions", prediction_drops.duplicate);
  return out;
}

std::string FormatDetail(const Measures& m, const ComplexSet& references,
                         const ComplexSet& predictions) {
  std::vector<int64_t> matched_reference(predictions.size(), -1);
  for (size_t i = 0; i < references.size(); ++i)
    if (m.matched_prediction[i] >= 0) matched_reference[m.matched_prediction[i]] = i;
  std::string out = "kind\tlabel\tsize\tbest\toverlap\tomega\tmatched\n";
  auto row = [&](const char* kind, const ComplexSet& own, size_t k, const ComplexSet& other,
                 const Best& best, int64_t matched) {
    out += kind;
    out += '\t';
    out += own.Label(k);
    out += '\t';
    out += std::to_string(own.Size(k));
    out += '\t';
    out += best.other >= 0 ? other.Label(best.other) : std::string_view("-");
    out += '\t';
    out += std::to_string(best.overlap);
    out += '\t';
    AppendFixed(out, best.omega);
    out += '\t';
    out += matched >= 0 ? other.Label(matched) : std::string_view("-");
    out += '\n';
  };
  for (size_t i = 0; i < references.size(); ++i)
    row("reference", references, i, predictions, m.best_of_reference[i], m.matched_prediction[i]);
  for (size_t j = 0; j < predictions.size(); ++j)
    row("prediction", predictions, j, references, m.best_of_prediction[j], matched_reference[j]);
  return out;
}

}  // namespace cxeval::match

// The printed forms of the measures: the report, the detail table and the
// table of many predictions.
#include <cstdio>

#include "common/table_text.h"
#include "match/cliques.h"
#include "match/match.h"

namespace cxeval::match {

namespace {

void AppendFixed(std::string& out, double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.4f", v);
  out += buf;
}

// An empty value adds nothing. The callers write the tab themselves, so the cell stays blank and
// later columns keep their place.
void AppendValue(std::string& out, const NamedValue& v) {
  if (v.empty) return;
  if (v.is_count) {
    out += std::to_string(v.count);
  } else {
    AppendFixed(out, v.value);
  }
}

// An overlap score of the detail table: four decimals, or three significant
// digits where four decimals would show a score above 0 as 0.0000, which
// reads as "no overlap".
void AppendOmega(std::string& out, double v) {
  // The limit is half of the last printed decimal: 0.00003 is written as 3.00e-05, while 0.00007
  // rounds to 0.0001. An exact 0 still prints as 0.0000.
  if (v > 0 && v < 0.00005) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.2e", v);
    out += buf;
  } else {
    AppendFixed(out, v);
  }
}

}  // namespace

// The order here is the order of the report lines and of the table columns. FormatTable takes its
// header from this same function, so a measure added here appears in both, with its name over its
// values.
std::vector<NamedValue> MeasureValues(const Measures& m, const DropCounts& reference_drops,
                                      const DropCounts& prediction_drops) {
  auto measure = [](const char* name, double v) { return NamedValue{name, false, v, 0}; };
  auto count = [](const char* name, int64_t v) { return NamedValue{name, true, 0, v}; };
  return {measure("sn", m.sn),
          measure("ppv", m.ppv),
          measure("acc", m.acc),
          measure("sep_co", m.sep_co),
          measure("sep_cl", m.sep_cl),
          measure("sep", m.sep),
          measure("frac", m.frac),
          measure("mmr", m.mmr),
          measure("precision", m.precision),
          measure("recall", m.recall),
          measure("f1", m.f1),
          measure("composite", m.composite),
          count("references", m.references),
          count("predictions", m.predictions),
          count("references_matched", m.references_matched),
          count("predictions_matched", m.predictions_matched),
          count("reference_proteins", m.reference_proteins),
          count("reference_proteins_covered", m.reference_proteins_covered),
          count("empty_references", reference_drops.empty),
          count("empty_predictions", prediction_drops.empty),
          count("references_dropped_by_restrict", reference_drops.restricted),
          count("predictions_below_min_size", prediction_drops.small),
          count("duplicate_references", reference_drops.duplicate),
          count("duplicate_predictions", prediction_drops.duplicate)};
}

std::string FormatMeasures(const Measures& m, const DropCounts& reference_drops,
                           const DropCounts& prediction_drops) {
  return FormatValues(MeasureValues(m, reference_drops, prediction_drops));
}

std::string FormatValues(std::span<const NamedValue> values) {
  std::string out;
  for (const NamedValue& v : values) {
    // The name and tab are written even for an empty value, so each entry keeps its line.
    out += v.name;
    out += '\t';
    AppendValue(out, v);
    out += '\n';
  }
  return out;
}

void AppendCliqueValues(const Measures& m, const CliqueMeasures& c, std::vector<NamedValue>& out) {
  // With no clique size of at least 2 there is nothing to take a ratio of, so the clique ratios
  // are marked empty rather than printed as numbers. The entries are still added: the number of
  // columns must not depend on the prediction.
  const bool none = c.max_k < 2;
  auto measure = [&](const char* name, double v, bool empty) {
    out.push_back(NamedValue{name, false, v, 0, none || empty});
  };
  // `names` must follow the order used below: precision, recall, their weighted forms, then f1.
  // The weighted pair is also empty when the total weight is 0.
  auto convention = [&](const CliqueConvention& v, const char* const names[5]) {
    measure(names[0], v.precision, false);
    measure(names[1], v.recall, false);
    measure(names[2], v.precision_weighted, v.weight == 0);
    measure(names[3], v.recall_weighted, v.weight == 0);
    measure(names[4], v.f1, false);
  };
  out.push_back(NamedValue{"clique_max_k", true, 0, c.max_k});
  static const char* const kPerComplex[5] = {
      "clique_precision_per_complex", "clique_recall_per_complex",
      "clique_precision_weighted_per_complex", "clique_recall_weighted_per_complex",
      "clique_f1_per_complex"};
  static const char* const kDistinct[5] = {"clique_precision_distinct", "clique_recall_distinct",
                                           "clique_precision_weighted_distinct",
                                           "clique_recall_weighted_distinct", "clique_f1_distinct"};
  convention(c.per_complex, kPerComplex);
  convention(c.distinct, kDistinct);
  // These do not rest on the clique sizes, so they are given even when the ratios above are empty.
  out.push_back(NamedValue{"mmr_best", false, m.mmr_best, 0});
  out.push_back(NamedValue{"pwmmr", false, m.pwmmr, 0});
  out.push_back(NamedValue{"mmr_best_pwmmr_hmean", false, m.mmr_best_pwmmr_hmean, 0});
  out.push_back(NamedValue{"predictions_without_reference_proteins", true, 0,
                           c.predictions_without_reference});
}

std::string FormatCliqueTable(const CliqueMeasures& c) {
  std::string out =
      "convention\tk\tpredictions\ttp\tfp\texcluded\tcovered\tmissed\tprecision\trecall\tf1\n";
  // A row has eleven cells, and the three loops must write them in the order of the header: the
  // name, two whole numbers, five exact counts, three ratios.
  auto rows = [&](const char* name, const CliqueConvention& v) {
    for (const CliqueRow& r : v.rows) {
      out += name;
      for (int64_t n : {r.k, r.predictions}) {
        out += '\t';
        out += std::to_string(n);
      }
      // The counts are ExactCount, not int64_t, and go out through their own ToString; the list
      // holds pointers so that none is copied.
      for (const ExactCount* n : {&r.tp, &r.fp, &r.excluded, &r.covered, &r.missed}) {
        out += '\t';
        out += n->ToString();
      }
      for (double x : {r.precision, r.recall, r.f1}) {
        out += '\t';
        AppendFixed(out, x);
      }
      out += '\n';
    }
  };
  rows("per_complex", c.per_complex);
  rows("distinct", c.distinct);
  return out;
}

// `names` and `rows` run in parallel, a name for each row. `cliques` must tell whether the rows
// went through AppendCliqueValues, or the header and the cells would differ in number.
std::string FormatTable(std::span<const std::string> names,
                        std::span<const std::vector<NamedValue>> rows, bool cliques) {
  std::string out = "prediction";
  // Default-built measures serve only to get the names; their values are not printed.
  std::vector<NamedValue> header = MeasureValues(Measures{}, DropCounts{}, DropCounts{});
  if (cliques) AppendCliqueValues(Measures{}, CliqueMeasures{}, header);
  for (const NamedValue& v : header) {
    out += '\t';
    out += v.name;
  }
  out += '\n';
  for (size_t k = 0; k < rows.size(); ++k) {
    AppendTableText(out, names[k]);
    for (const NamedValue& v : rows[k]) {
      out += '\t';
      AppendValue(out, v);
    }
    out += '\n';
  }
  return out;
}

// `m` must come from these same two sets, as its arrays are indexed by the positions of their
// complexes. References are listed first, then predictions, each in the order of its set.
std::string FormatDetail(const Measures& m, const ComplexSet& references,
                         const ComplexSet& predictions) {
  // The matching is stored per reference, so it is inverted here for the prediction rows. A
  // matched_prediction of {2, -1} with three predictions gives {-1, -1, 0}.
  std::vector<int64_t> matched_reference(predictions.size(), -1);
  for (size_t i = 0; i < references.size(); ++i)
    if (m.matched_prediction[i] >= 0) matched_reference[m.matched_prediction[i]] = i;
  std::string out = "kind\tlabel\tsize\tbest\toverlap\tomega\tmatched\n";
  // `best.other` and `matched` are positions in `other`, the opposite set, and are negative when
  // there is none, shown as "-". The two can name different complexes, since the best overlap and
  // the matching are kept apart.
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
    AppendOmega(out, best.omega);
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

/*
 * Turns the report data into tables of one row per prediction and prints them as TSV or LaTeX.
 * PaperTables gathers unrounded values, with NaN where a prediction has none, and both printers
 * round through RoundHalfUp3, so the two forms show the same digits. The LaTeX form also marks the
 * best value of a column, comparing printed digits and not the raw doubles.
 */
#include "report/paper.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "common/table_text.h"
#include "plot/text.h"

namespace cxeval::report {

namespace {

// PaperTables pairs this array by position with its on[] flags, so a column added, removed or
// moved here needs the same change there.
constexpr PaperColumn kCoherence[] = {
    {"GO score", "go_score"},
    {"GO pair mean", "go_pair_mean"},
    {"iGO overlap", "igo_overlap_annotated"},
    {"iGO coherent", "igo_coherent_share"},
    {"Huh-loc overlap", "loc_overlap_localized"},
    {"Enriched", "enriched_share"},
};
constexpr PaperColumn kMatch[] = {
    {"Sn", "sn"},
    {"PPV", "ppv"},
    {"Acc", "acc"},
    {"Sep", "sep"},
    {"FRAC", "frac"},
    {"MMR", "mmr"},
    {"Precision", "precision"},
    {"Recall", "recall"},
    {"F1", "f1"},
};

double Observed(const PredictionReport& p, std::string_view name) {
  for (const auto& [n, v] : p.observed)
    if (n == name) return v;
  return NAN;
}

// Text that LaTeX sets as it reads.
std::string Latex(std::string_view s) {
  std::string out;
  for (char c : plot::CleanText(s)) {
    switch (c) {
      case '\\':
        out += "\\textbackslash{}";
        break;
      case '~':
        out += "\\textasciitilde{}";
        break;
      case '^':
        out += "\\textasciicircum{}";
        break;
      case '&':
      case '%':
      case '$':
      case '#':
      case '_':
      case '{':
      case '}':
        out += '\\';
        out += c;
        break;
      default:
        out += c;
    }
  }
  return out;
}

}  // namespace

std::vector<PaperTable> PaperTables(const ReportData& d, const std::vector<std::string>& names) {
  std::vector<PaperTable> tables;
  // A column of the coherence table is there when its method ran.
  const bool on[] = {d.go, d.go, d.igo, d.igo, d.loc, d.enrichment};
  if (d.go || d.igo || d.loc || d.enrichment) {
    PaperTable t;
    t.title = "Coherence with the evidence";
    // Row i of values belongs to names[i], so the names must come one per prediction and in the
    // order of d.predictions.
    t.rows = names;
    std::vector<const PaperColumn*> cols;
    for (size_t c = 0; c < std::size(kCoherence); ++c)
      if (on[c]) cols.push_back(&kCoherence[c]);
    for (const PaperColumn* c : cols) t.columns.push_back(c->heading);
    for (const PredictionReport& p : d.predictions) {
      t.values.emplace_back();
      for (const PaperColumn* c : cols) t.values.back().push_back(Observed(p, c->name));
    }
    tables.push_back(std::move(t));
  }
  for (size_t r = 0; r < d.reference_paths.size(); ++r) {
    PaperTable t;
    t.title = "Against " + d.reference_paths[r];
    if (!d.match_convention.empty()) t.title += " (" + d.match_convention + ")";
    t.rows = names;
    for (const PaperColumn& c : kMatch) t.columns.push_back(c.heading);
    for (const PredictionReport& p : d.predictions) {
      t.values.emplace_back();
      // A prediction with no measures for this reference set still gets a full row, of NaN,
      // because PaperLatex indexes values by row and column.
      for (const PaperColumn& c : kMatch)
        t.values.back().push_back(r < p.matches.size() ? p.matches[r].Raw(c.name) : NAN);
    }
    tables.push_back(std::move(t));
  }
  return tables;
}

std::string RoundHalfUp3(double v) {
  if (!std::isfinite(v)) return "";
  // A ratio such as 247/2000 is 0.12349999... in binary: a nudge far below
  // the printed digits lets it round up as its exact value does.
  const double scaled = v * 1000;
  // 0.1235 * 1000 may come out just under 123.5; adding 0.5 and the nudge of about 1.2e-7 passes
  // 124, so floor gives 124 and the text is 0.124. The rounding works on the magnitude and the
  // sign is put back after, so -0.1235 gives -0.124.
  double r = std::floor(std::fabs(scaled) + 0.5 + 1e-9 * std::max(1.0, std::fabs(scaled)));
  if (scaled < 0) r = -r;
  char b[64];
  std::snprintf(b, sizeof b, "%.3f", r / 1000);
  if (b[0] == '-' && r == 0) return b + 1;  // no "-0.000"
  return b;
}

std::string PaperTsv(const PaperTable& t) {
  std::string out = "prediction";
  for (const std::string& c : t.columns) {
    out += '\t';
    out += c;
  }
  out += '\n';
  for (size_t i = 0; i < t.rows.size(); ++i) {
    AppendTableText(out, t.rows[i]);
    for (double v : t.values[i]) {
      out += '\t';
      out += RoundHalfUp3(v);
    }
    out += '\n';
  }
  return out;
}

std::string PaperLatex(const std::vector<PaperTable>& tables) {
  std::string out =
      "% Made by cxeval-report; values rounded half-up to three decimals, the best of each\n"
      "% column in bold. Needs \\usepackage{booktabs}.\n";
  for (const PaperTable& t : tables) {
    // The best value of each column, as printed: ties are all bold.
    std::vector<std::string> best(t.columns.size());
    for (size_t c = 0; c < t.columns.size(); ++c) {
      double top = NAN;
      // top starts as NaN, and a <= with NaN is false, so the first finite value is taken; a
      // column with none keeps NaN and its best text is empty.
      for (const auto& row : t.values)
        if (std::isfinite(row[c]) && !(row[c] <= top)) top = row[c];
      best[c] = RoundHalfUp3(top);
    }
    out += "\n% " + plot::CleanText(t.title) + "\n\\begin{tabular}{l";
    out += std::string(t.columns.size(), 'r');
    out += "}\n\\toprule\nPrediction";
    for (const std::string& c : t.columns) out += " & " + Latex(c);
    out += " \\\\\n\\midrule\n";
    for (size_t i = 0; i < t.rows.size(); ++i) {
      out += Latex(t.rows[i]);
      for (size_t c = 0; c < t.columns.size(); ++c) {
        const std::string v = RoundHalfUp3(t.values[i][c]);
        out += " & ";
        // The empty text is tested first, so a missing value in a column without a best prints as
        // -- and is not set in bold.
        out += v.empty() ? "--" : v == best[c] ? "\\textbf{" + v + "}" : v;
      }
      out += " \\\\\n";
    }
    out += "\\bottomrule\n\\end{tabular}\n";
  }
  return out;
}

}  // namespace cxeval::report

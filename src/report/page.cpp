#include "report/page.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ctime>

#include "plot/page.h"
#include "plot/text.h"
#include "report/tables.h"

namespace cxeval::report {

namespace {

using plot::Method;
using plot::NumberCell;
using plot::PageCell;
using plot::TextCell;

// How many complexes each ranked list shows.
constexpr size_t kRanked = 15;

double Read(const std::vector<std::string>& fields, size_t i) {
  if (i >= fields.size()) return NAN;
  char* end = nullptr;
  double v = std::strtod(fields[i].c_str(), &end);
  return end && *end == '\0' && end != fields[i].c_str() ? v : NAN;
}

// A cell holding a field of a final row exactly as cxeval printed it.
PageCell FieldCell(const std::vector<std::string>& fields, size_t i) {
  PageCell c = TextCell(i < fields.size() ? fields[i] : "NA");
  c.value = Read(fields, i);
  c.numeric = true;
  return c;
}

double Ratio(double a, double b) { return b != 0 ? a / b : NAN; }

// A complex's own score under each method: not a number where not scored.
double Score(const ComplexRow& c, Method m) {
  switch (m) {
    case Method::kGo:
      return c.go.scored ? c.go.Mean() : NAN;
    case Method::kIgo:
      return c.igo.scored
                 ? Ratio(static_cast<double>(c.igo.overlap), static_cast<double>(c.igo.annotated))
                 : NAN;
    case Method::kHuhLoc:
      return c.loc.scored
                 ? Ratio(static_cast<double>(c.loc.overlap), static_cast<double>(c.loc.localized))
                 : NAN;
    case Method::kUnknown:
      break;
  }
  return NAN;
}

const char* SummaryName(Method m) {
  return m == Method::kGo    ? "go_score"
         : m == Method::kIgo ? "igo_overlap_annotated"
                             : "loc_overlap_localized";
}

// The curve cxeval's rows trace, with a point after every scored complex.
plot::Series Curve(const PredictionReport& p, Method m, const std::string& name) {
  plot::Series s;
  s.name = name;
  s.layout = plot::LayoutOf(m);
  s.total = p.complexes;
  const size_t yf = static_cast<size_t>(plot::RatioField(s.layout, false)) - 1;
  double num = 0, den = 0;
  int64_t scored = 0;
  for (const ComplexRow& c : p.rows) {
    double score = Score(c, m);
    if (std::isnan(score)) continue;
    ++scored;
    if (m == Method::kGo) {
      num += static_cast<double>(c.go.found) * score, den += static_cast<double>(c.go.found);
    } else if (m == Method::kIgo) {
      num += static_cast<double>(c.igo.overlap), den += static_cast<double>(c.igo.annotated);
    } else {
      num += static_cast<double>(c.loc.overlap), den += static_cast<double>(c.loc.localized);
    }
    plot::Row row;
    row.fields.assign(s.layout == plot::Layout::kSimilarity ? 8 : 7, 0);
    row.fields[0] = static_cast<double>(scored) / static_cast<double>(p.complexes);
    row.fields[1] = static_cast<double>(scored);
    row.fields[yf] = num / den;
    s.rows.push_back(std::move(row));
  }
  return s;
}

const Baseline* FindBaseline(const PredictionReport& p, const std::string& name) {
  for (const Baseline& b : p.baselines)
    if (b.name == name) return &b;
  return nullptr;
}

void SummaryColumns(const ReportData& d, const std::vector<std::string>& names,
                    plot::ReportPage& page) {
  page.columns.push_back({"Prediction", "The prediction file (its full path is under Inputs).", 0});
  page.columns.push_back({"Complexes", "Lines of the prediction file.", 0});
  struct Pick {
    bool on;
    const std::vector<std::string> PredictionReport::*row;
    size_t field;
    const char* name;
    const char* explanation;
    const char* baseline;
  };
  const Pick picks[] = {
      {d.go, &PredictionReport::go_row, 4, "GO score",
       "GO: members-weighted mean GO semantic similarity of the scored complexes (field 5 of the "
       "final row of cxeval).",
       "go_score"},
      {d.go, &PredictionReport::go_row, 7, "GO pair mean",
       "GO: mean similarity over all member pairs (field 8).", "go_pair_mean"},
      {d.igo, &PredictionReport::igo_row, 5, "iGO overlap",
       "iGO: members covered by each complex's best term over its annotated members, summed over "
       "the scored complexes (field 6).",
       "igo_overlap_annotated"},
      {d.loc, &PredictionReport::loc_row, 5, "Huh-loc overlap",
       "Huh-loc: members sharing each complex's best location over its localized members, summed "
       "over the scored complexes (field 6).",
       "loc_overlap_localized"},
  };
  (void)names;
  for (const Pick& pick : picks) {
    if (!pick.on) continue;
    page.columns.push_back({pick.name, pick.explanation, +1});
    if (d.random > 0)
      page.columns.push_back({std::string(pick.name) + " z",
                              "How many standard deviations the value lies above its mean over " +
                                  std::to_string(d.random) +
                                  " random predictions of the same complex sizes (the tooltip "
                                  "gives the random mean, its deviation and the empirical p).",
                              +1});
  }
  if (d.igo)
    page.columns.push_back({"Coherent",
                            "iGO: share of the scored complexes in which one term covers at least "
                            "half of all members.",
                            +1});
  if (d.enrichment)
    page.columns.push_back({"Enriched",
                            "Share of the complexes enriched for a GO term (Bonferroni-corrected "
                            "hypergeometric p below " +
                                std::to_string(d.alpha).substr(0, 6) + ").",
                            +1});
  if (d.network) {
    char penalty[32];
    std::snprintf(penalty, sizeof penalty, "%g", d.penalty);
    page.columns.push_back({"Cohesiveness",
                            std::string("Network: mean over the complexes with two members or "
                                        "more in it of w_in / (w_in + w_bound + ") +
                                penalty + " n).",
                            +1});
    if (d.random > 0)
      page.columns.push_back({"Cohesiveness z",
                              "How many standard deviations the value lies above its mean over " +
                                  std::to_string(d.random) + " random predictions.",
                              +1});
    page.columns.push_back({"In > out",
                            "Network: share of the complexes whose members' in-weights exceed "
                            "their out-weights (one-sided rank-sum p below 0.05).",
                            +1});
    page.columns.push_back({"Efficiency",
                            "Network: efficiency of the clustering as clm info prints it (a "
                            "partition only).",
                            +1});
    page.columns.push_back({"Modularity",
                            "Network: modularity of the clustering (a partition only; proteins "
                            "of the network in no complex are clusters of their own).",
                            +1});
  }
  for (size_t r = 0; r < d.reference_paths.size(); ++r) {
    const std::string ref = plot::FileLabel(d.reference_paths[r]);
    for (const char* m : {"frac", "mmr", "acc", "sep", "f1"})
      page.columns.push_back({ref + " " + m,
                              std::string("Match against ") + d.reference_paths[r] + ": " + m +
                                  " as cxeval-match prints it.",
                              +1});
  }
}

void SummaryRows(const ReportData& d, const std::vector<std::string>& names,
                 plot::ReportPage& page) {
  for (size_t k = 0; k < d.predictions.size(); ++k) {
    const PredictionReport& p = d.predictions[k];
    std::vector<PageCell> row{TextCell(names[k]), NumberCell(static_cast<double>(p.complexes), 0)};
    auto baseline = [&](const char* name) {
      const Baseline* b = FindBaseline(p, name);
      PageCell c = NumberCell(b ? b->z : NAN, 2);
      if (b && b->valid) {
        char tip[160];
        std::snprintf(tip, sizeof tip, "random %.4f \xC2\xB1 %.4f, empirical p %.4g", b->mean,
                      b->sd, b->p);
        c.tip = tip;
      }
      row.push_back(c);
    };
    if (d.go) {
      row.push_back(FieldCell(p.go_row, 4));
      if (d.random > 0) baseline("go_score");
      row.push_back(FieldCell(p.go_row, 7));
      if (d.random > 0) baseline("go_pair_mean");
    }
    if (d.igo) {
      row.push_back(FieldCell(p.igo_row, 5));
      if (d.random > 0) baseline("igo_overlap_annotated");
    }
    if (d.loc) {
      row.push_back(FieldCell(p.loc_row, 5));
      if (d.random > 0) baseline("loc_overlap_localized");
    }
    if (d.igo)
      row.push_back(NumberCell(Ratio(static_cast<double>(p.coherent), Read(p.igo_row, 1)), 4));
    if (d.enrichment)
      row.push_back(
          NumberCell(Ratio(static_cast<double>(p.enriched), static_cast<double>(p.complexes)), 4));
    if (d.network) {
      row.push_back(NumberCell(p.network.cohesiveness, 4));
      if (d.random > 0) baseline("net_cohesiveness");
      row.push_back(NumberCell(p.network.significant, 4));
      row.push_back(NumberCell(p.network.clustering.efficiency, 4));
      row.push_back(NumberCell(p.network.clustering.modularity, 4));
    }
    for (size_t r = 0; r < d.reference_paths.size(); ++r) {
      for (const char* m : {"frac", "mmr", "acc", "sep", "f1"}) {
        PageCell c = TextCell("NA");
        c.numeric = true;
        c.value = NAN;
        if (r < p.matches.size()) {
          const MatchMeasures& mm = p.matches[r];
          for (size_t i = 0; i < mm.names.size() && i < mm.values.size(); ++i)
            if (mm.names[i] == m) c = FieldCell(mm.values, i);
        }
        row.push_back(c);
      }
    }
    page.rows.push_back(std::move(row));
  }
}

std::vector<std::string> ComplexCells(const ReportData& d, const ComplexRow& c) {
  auto fixed = [](double v, int digits) {
    char b[64];
    std::snprintf(b, sizeof b, "%.*f", digits, v);
    return std::isnan(v) ? std::string("\xE2\x80\x93") : std::string(b);  // an en dash
  };
  std::vector<std::string> cells{c.label, std::to_string(c.size)};
  if (d.enrichment) {
    cells.push_back(c.enrichment.tested ? c.enrichment.term : "");
    cells.push_back(c.enrichment.tested ? c.enrichment.term_name : "");
    cells.push_back(c.enrichment.tested
                        ? std::to_string(c.enrichment.k) + "/" + std::to_string(c.enrichment.n)
                        : "");
    cells.push_back(c.enrichment.tested ? FormatLog10P(c.enrichment.log10_corrected) : "");
  }
  if (d.go) cells.push_back(fixed(Score(c, Method::kGo), 3));
  if (d.igo) cells.push_back(fixed(Score(c, Method::kIgo), 3));
  if (d.loc)
    cells.push_back(c.loc.scored ? c.loc.location + " " + fixed(Score(c, Method::kHuhLoc), 3)
                                 : "\xE2\x80\x93");
  if (d.network) cells.push_back(fixed(c.net.cohesiveness, 3));
  return cells;
}

}  // namespace

std::string PageDate() {
  std::time_t now = std::time(nullptr);
  if (const char* epoch = std::getenv("SOURCE_DATE_EPOCH")) {
    char* end = nullptr;
    long long v = std::strtoll(epoch, &end, 10);
    if (end && *end == '\0' && end != epoch) now = static_cast<std::time_t>(v);
  }
  std::tm tm{};
  gmtime_r(&now, &tm);
  char b[64];
  std::strftime(b, sizeof b, "%Y-%m-%d %H:%M UTC", &tm);
  return b;
}

std::string ReportHtml(const ReportData& d, const NamedValues& inputs, const NamedValues& options,
                       const std::string& version, const std::string& date) {
  plot::ReportPage page;
  page.title = "cxeval report";
  page.version = version;
  page.date = date;
  page.inputs = inputs;
  page.options = options;
  std::vector<std::string> paths;
  for (const PredictionReport& p : d.predictions) paths.push_back(p.path);
  const std::vector<std::string> names = plot::FileLabels(paths);
  SummaryColumns(d, names, page);
  SummaryRows(d, names, page);

  const std::pair<bool, Method> methods[] = {
      {d.go, Method::kGo}, {d.igo, Method::kIgo}, {d.loc, Method::kHuhLoc}};
  for (auto [on, m] : methods) {
    if (!on) continue;
    plot::PageMethod pm;
    pm.method = m;
    pm.score_name = m == Method::kGo    ? "Mean pair similarity of the complex"
                    : m == Method::kIgo ? "Members covered by the best term / annotated"
                                        : "Members sharing the best location / localized";
    for (size_t k = 0; k < d.predictions.size(); ++k) {
      const PredictionReport& p = d.predictions[k];
      pm.curves.push_back(Curve(p, m, names[k]));
      plot::PageMethod::Distribution dist;
      dist.prediction = names[k];
      for (const ComplexRow& c : p.rows) dist.scores.push_back(Score(c, m));
      const std::vector<std::string>& final_row = m == Method::kGo    ? p.go_row
                                                  : m == Method::kIgo ? p.igo_row
                                                                      : p.loc_row;
      dist.marks.observed = Read(final_row, m == Method::kGo ? 4 : 5);
      const Baseline* b = FindBaseline(p, SummaryName(m));
      dist.marks.random_mean = b && b->valid ? b->mean : NAN;
      dist.marks.random_sd = b && b->valid ? b->sd : NAN;
      dist.marks.random_shares = p.random_shares[m == Method::kGo ? 0 : m == Method::kIgo ? 1 : 2];
      pm.distributions.push_back(std::move(dist));
    }
    page.methods.push_back(std::move(pm));
  }

  page.complex_columns = {"Label", "Size"};
  if (d.enrichment) {
    for (const char* c : {"Best term", "Term name", "k/n", "Corrected p"})
      page.complex_columns.push_back(c);
  }
  if (d.go) page.complex_columns.push_back("GO mean");
  if (d.igo) page.complex_columns.push_back("iGO overlap");
  if (d.loc) page.complex_columns.push_back("Huh-loc location");
  if (d.network) page.complex_columns.push_back("Cohesiveness");
  long long first_row = 1;  // of the prediction in complexes.tsv
  for (size_t k = 0; k < d.predictions.size(); ++k) {
    const PredictionReport& p = d.predictions[k];
    plot::PagePrediction pp;
    pp.name = names[k];
    pp.note = p.note;
    // Ranked by enrichment (corrected p, then file order); without terms, by
    // the first method's own score. Complexes without a value come last.
    std::vector<size_t> order(p.rows.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    const Method first = d.go ? Method::kGo : d.igo ? Method::kIgo : Method::kHuhLoc;
    auto key = [&](size_t i) {
      const ComplexRow& c = p.rows[i];
      if (d.enrichment) return c.enrichment.tested ? c.enrichment.log10_corrected : INFINITY;
      double s = Score(c, first);
      return std::isnan(s) ? INFINITY : -s;
    };
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return key(a) < key(b); });
    for (size_t i = 0; i < order.size() && i < kRanked; ++i)
      pp.best.push_back(
          {first_row + static_cast<long long>(order[i]), ComplexCells(d, p.rows[order[i]])});
    for (size_t i = 0; i < order.size() && i < kRanked; ++i) {
      size_t at = order[order.size() - 1 - i];
      pp.worst.push_back({first_row + static_cast<long long>(at), ComplexCells(d, p.rows[at])});
    }
    first_row += static_cast<long long>(p.rows.size());
    page.predictions.push_back(std::move(pp));
  }
  return plot::RenderPage(page);
}

}  // namespace cxeval::report

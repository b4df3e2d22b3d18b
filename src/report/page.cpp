/*
 * Turns the gathered results of a report run into one HTML page. ReportHtml fills a
 * plot::ReportPage step by step: summary tables, paper tables, curves and score distributions for
 * each method, then ranked complexes, and passes it to plot::RenderPage. The group builders each
 * make one summary table; they take the same list of labels, index for index with d.predictions,
 * and find random baselines by string key. NAN stands for a value that does not exist, and the
 * steps that sum, rank or print test for it.
 */
#include "report/page.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ctime>

#include "plot/page.h"
#include "plot/text.h"
#include "report/paper.h"
#include "report/tables.h"

namespace cxeval::report {

namespace {

using plot::Method;
using plot::NumberCell;
using plot::PageCell;
using plot::TextCell;

// How many complexes each ranked list shows.
constexpr size_t kRanked = 15;

// The whole field has to be a number: an empty field, "NA", "0.5x" or an index past the end of a
// short row gives NAN.
double Read(const std::vector<std::string>& fields, size_t i) {
  if (i >= fields.size()) return NAN;
  char* end = nullptr;
  double v = std::strtod(fields[i].c_str(), &end);
  return end && *end == '\0' && end != fields[i].c_str() ? v : NAN;
}

// A cell holding a field of a final row exactly as cxeval printed it.
PageCell FieldCell(const std::vector<std::string>& fields, size_t i) {
  // The text stays as printed, so no rounding is added here, while value holds the parsed number.
  // A field that is absent shows NA and carries NAN.
  PageCell c = TextCell(i < fields.size() ? fields[i] : "NA");
  c.value = Read(fields, i);
  c.numeric = true;
  return c;
}

// A zero denominator gives NAN, not infinity, so the result counts as missing for the callers that
// test with isnan.
double Ratio(double a, double b) { return b != 0 ? a / b : NAN; }

// A complex's own score under each method: not a number where not scored.
double Score(const ComplexRow& c, Method m) {
  // Curve, ComplexCells and the ranking in ReportHtml all take the score from here. An iGO overlap
  // of 3 with 4 annotated members scores 0.75; a scored complex with a zero denominator still
  // comes out as NAN, through Ratio.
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

// The strings have to equal the baseline keys used in CoherenceGroup, as ReportHtml passes them to
// FindBaseline. Anything other than kGo or kIgo gets the Huh-loc key.
const char* SummaryName(Method m) {
  return m == Method::kGo    ? "go_score"
         : m == Method::kIgo ? "igo_overlap_annotated"
                             : "loc_overlap_localized";
}

// The curve cxeval's rows trace, with a point after every scored complex.
plot::Series Curve(const PredictionReport& p, Method m, const std::string& name) {
  // Each point is the ratio over the complexes scored so far, taken in file order, so reordering
  // p.rows changes the path of the curve though not its last value beyond rounding.
  plot::Series s;
  s.name = name;
  s.layout = plot::LayoutOf(m);
  s.total = p.complexes;
  // RatioField counts fields from 1 and row.fields is indexed from 0, hence the minus one.
  const size_t yf = static_cast<size_t>(plot::RatioField(s.layout, false)) - 1;
  double num = 0, den = 0;
  int64_t scored = 0;
  for (const ComplexRow& c : p.rows) {
    double score = Score(c, m);
    // A complex without a score adds no point and no weight, but it stays in the p.complexes that
    // divides the first field. With 8 of 10 complexes scored, the curve ends at 0.8.
    if (std::isnan(score)) continue;
    ++scored;
    if (m == Method::kGo) {
      // The mean score is multiplied back by the found members, so that large complexes weigh
      // more. Found counts of 4 and 2 with scores 0.5 and 0.8 give (2 + 1.6) / 6 = 0.6.
      num += static_cast<double>(c.go.found) * score, den += static_cast<double>(c.go.found);
    } else if (m == Method::kIgo) {
      // Numerators and denominators are summed apart. Overlaps of 3/4 and 1/2 give 4/6, about
      // 0.667, and not the mean of the two ratios, 0.625.
      num += static_cast<double>(c.igo.overlap), den += static_cast<double>(c.igo.annotated);
    } else {
      num += static_cast<double>(c.loc.overlap), den += static_cast<double>(c.loc.localized);
    }
    plot::Row row;
    // The similarity layout has eight fields and the others seven. Just the share, the count and
    // the ratio are filled in; the remaining fields stay 0.
    row.fields.assign(s.layout == plot::Layout::kSimilarity ? 8 : 7, 0);
    row.fields[0] = static_cast<double>(scored) / static_cast<double>(p.complexes);
    row.fields[1] = static_cast<double>(scored);
    row.fields[yf] = num / den;
    s.rows.push_back(std::move(row));
  }
  return s;
}

// Returns the first baseline with that key, or null when there is none. The pointer refers into
// p.baselines, so it holds only as long as that vector is left unchanged.
const Baseline* FindBaseline(const PredictionReport& p, const std::string& name) {
  for (const Baseline& b : p.baselines)
    if (b.name == name) return &b;
  return nullptr;
}

// "p < 1/101" where no random value reached the observed one, else p.
std::string PText(const Baseline& b) {
  char t[64];
  // Tested before the count, so that a baseline with no defined p gives an empty string and not a
  // bound.
  if (std::isnan(b.p)) return "";
  if (b.reached == 0)
    std::snprintf(t, sizeof t, "p < 1/%lld", static_cast<long long>(b.valid + 1));
  else
    std::snprintf(t, sizeof t, "p = %.3g", b.p);
  return t;
}

// A value beside its random baseline: the value, and beneath it the random
// mean and sd and the empirical p, on the page itself so that a printout
// keeps them; z and the difference in the tooltip.
PageCell WithBaseline(PageCell c, const Baseline* b) {
  // A missing baseline, or one with no valid random value, leaves the cell as it was. Callers can
  // therefore pass the result of FindBaseline straight in.
  if (!b || b->valid == 0) return c;
  char line[96];
  // The two escaped bytes are the UTF-8 plus-minus sign. The finished text has two lines, such as
  // 0.412 ± 0.031 above p = 0.02.
  std::snprintf(line, sizeof line, "%.3f \xC2\xB1 %.3f", b->mean, b->sd);
  c.sub = std::string(line) + "\n" + PText(*b);
  char tip[200];
  // snprintf cuts the text at the size of the buffer, so a longer wording here needs a larger tip.
  std::snprintf(tip, sizeof tip,
                "random mean %.4f, sd %.4f (%lld random predictions); difference "
                "%+.4f; %s",
                b->mean, b->sd, static_cast<long long>(b->valid), b->Difference(),
                PText(*b).c_str());
  c.tip = tip;
  // An undefined z is left out of the tooltip altogether. The buffer can be used again because
  // c.tip already holds its own copy of the first part.
  if (!std::isnan(b->z)) {
    std::snprintf(tip, sizeof tip, "; z %.1f", b->z);
    c.tip += tip;
  }
  return c;
}

const char* kPredictionHelp = "The prediction file (its full path is under Inputs and options).";

// The values of the methods and enrichment, one column each.
plot::SummaryGroup CoherenceGroup(const ReportData& d, const std::vector<std::string>& names) {
  // One table of picks drives both the headings and the cells. Both loops skip the entries that
  // are off, which keeps each value under its own heading.
  plot::SummaryGroup g;
  g.title = "Coherence with the evidence";
  g.columns.push_back({"Prediction", kPredictionHelp, 0});
  g.columns.push_back({"Complexes", "Lines of the prediction file.", 0});
  struct Pick {
    bool on;
    const char* name;
    // Null for the one column whose text contains the alpha of the run; the string built below is
    // used instead.
    const char* explanation;
    // Serves twice: as the key for FindBaseline, and as the selector of the value in the chain of
    // comparisons below. A new pick needs a branch there, or it falls to the last one and shows
    // the enriched share.
    const char* baseline;
  };
  const Pick picks[] = {
      {d.go, "GO score",
       "GO: members-weighted mean GO semantic similarity of the scored complexes (field 5 of the "
       "final row of cxeval).",
       "go_score"},
      {d.go, "GO pair mean", "GO: mean similarity over all member pairs (field 8).",
       "go_pair_mean"},
      {d.igo, "iGO overlap",
       "iGO: members covered by each complex's best term over its annotated members, summed over "
       "the scored complexes (field 6).",
       "igo_overlap_annotated"},
      {d.igo, "Coherent",
       "iGO: share of the scored complexes in which one term covers at least half of all members.",
       "igo_coherent_share"},
      {d.loc, "Huh-loc overlap",
       "Huh-loc: members sharing each complex's best location over its localized members, summed "
       "over the scored complexes (field 6).",
       "loc_overlap_localized"},
      {d.enrichment, "Enriched", nullptr, "enriched_share"},
  };
  char alpha[32];
  // The %g form drops trailing zeros, so an alpha of 0.05 reads as 0.05 and not 0.050000.
  std::snprintf(alpha, sizeof alpha, "%g", d.alpha);
  const std::string enriched =
      std::string(
          "Share of the complexes enriched for a GO term (Bonferroni-corrected "
          "hypergeometric p below ") +
      alpha + ").";
  for (const Pick& pick : picks)
    if (pick.on)
      g.columns.push_back({pick.name, pick.explanation ? pick.explanation : enriched, +1});
  for (size_t k = 0; k < d.predictions.size(); ++k) {
    const PredictionReport& p = d.predictions[k];
    std::vector<PageCell> row{TextCell(names[k]), NumberCell(static_cast<double>(p.complexes), 0)};
    for (const Pick& pick : picks) {
      if (!pick.on) continue;
      PageCell c;
      // The string_view makes this a comparison of characters; two const char pointers would be
      // compared by address.
      if (std::string_view(pick.baseline) == "go_score") {
        // Indices here count from 0, so index 4 is what the column help calls field 5.
        c = FieldCell(p.go_row, 4);
      } else if (std::string_view(pick.baseline) == "go_pair_mean") {
        c = FieldCell(p.go_row, 7);
      } else if (std::string_view(pick.baseline) == "igo_overlap_annotated") {
        c = FieldCell(p.igo_row, 5);
      } else if (std::string_view(pick.baseline) == "loc_overlap_localized") {
        c = FieldCell(p.loc_row, 5);
      } else if (std::string_view(pick.baseline) == "igo_coherent_share") {
        // The denominator is the second field of the final iGO row. If that row is missing or the
        // field is 0, the share is NAN.
        c = NumberCell(Ratio(static_cast<double>(p.coherent), Read(p.igo_row, 1)), 4);
      } else {
        // Divides by the size of the whole prediction, so complexes that had no term to test lower
        // the share.
        c = NumberCell(Ratio(static_cast<double>(p.enriched), static_cast<double>(p.complexes)), 4);
      }
      row.push_back(WithBaseline(c, FindBaseline(p, pick.baseline)));
    }
    g.rows.push_back(std::move(row));
  }
  return g;
}

// The network's view (--network): means over the complexes in it, and the
// clustering's own values for a partition.
plot::SummaryGroup NetworkGroup(const ReportData& d, const std::vector<std::string>& names) {
  plot::SummaryGroup g;
  g.title = "Network";
  char penalty[32];
  // The penalty is written into the help of the Cohesiveness column, so that the formula shown
  // there has the value of this run.
  std::snprintf(penalty, sizeof penalty, "%g", d.penalty);
  g.columns.push_back({"Prediction", kPredictionHelp, 0});
  g.columns.push_back({"Density",
                       "Network: mean over the complexes with two members or more in it of the "
                       "weight inside over the pairs.",
                       +1});
  g.columns.push_back({"Cohesiveness",
                       std::string("Network: mean over the complexes with two members or more in "
                                   "it of w_in / (w_in + w_bound + ") +
                           penalty + " n).",
                       +1});
  g.columns.push_back({"In > out",
                       "Network: share of the complexes whose members' in-weights exceed their "
                       "out-weights (one-sided rank-sum p below 0.05).",
                       +1});
  g.columns.push_back(
      {"Efficiency",
       "Network: efficiency of the clustering as clm info prints it (a partition only).", +1});
  g.columns.push_back({"Modularity",
                       "Network: modularity of the clustering (a partition only; proteins of the "
                       "network in no complex are clusters of their own).",
                       +1});
  for (size_t k = 0; k < d.predictions.size(); ++k) {
    const PredictionReport& p = d.predictions[k];
    // The cells are listed by hand in the order of the columns above, and the two have to be
    // changed together. The two clustering values are shown without a random baseline.
    g.rows.push_back(
        {TextCell(names[k]),
         WithBaseline(NumberCell(p.network.density, 4), FindBaseline(p, "net_density")),
         WithBaseline(NumberCell(p.network.cohesiveness, 4), FindBaseline(p, "net_cohesiveness")),
         WithBaseline(NumberCell(p.network.significant, 4), FindBaseline(p, "net_significant")),
         NumberCell(p.network.clustering.efficiency, 4),
         NumberCell(p.network.clustering.modularity, 4)});
  }
  return g;
}

// Every measure of cxeval-match against reference set `r`, and the counts
// of matched complexes.
plot::SummaryGroup MatchGroup(const ReportData& d, const std::vector<std::string>& names,
                              size_t r) {
  struct Measure {
    const char* name;
    const char* heading;
    const char* explanation;
  };
  // Each name is used three ways: to fetch the printed text, to fetch the raw number, and as the
  // end of the baseline key. Renaming one breaks all three lookups.
  static const Measure kMeasures[] = {
      {"sn", "Sn", "Sensitivity: the members of each reference its best prediction covers."},
      {"ppv", "PPV",
       "Positive predictive value: the members of each prediction its best reference "
       "holds."},
      {"acc", "Acc", "Accuracy: the geometric mean of Sn and PPV."},
      {"sep", "Sep",
       "Separation: the geometric mean of the complex-wise and reference-wise "
       "separations."},
      {"frac", "FRAC",
       "The share of references matched by a prediction above the overlap "
       "threshold."},
      {"mmr", "MMR",
       "Maximum matching ratio: the one-to-one matching of references and "
       "predictions, over the references."},
      {"precision", "Precision", "The share of predictions that match a reference."},
      {"recall", "Recall", "The share of references that a prediction matches."},
      {"f1", "F1", "The harmonic mean of precision and recall."},
  };
  plot::SummaryGroup g;
  g.title = "Against " + d.reference_paths[r];
  g.note =
      "Matched as cxeval-match matches (" + d.match_convention + "); the values as it prints them.";
  g.columns.push_back({"Prediction", kPredictionHelp, 0});
  for (const Measure& m : kMeasures) g.columns.push_back({m.heading, m.explanation, +1});
  g.columns.push_back({"Matched",
                       "References matched / predictions matched (of the predictions "
                       "kept after cxeval-match's filters).",
                       0});
  // Baseline keys number the references from 1 while r counts from 0, so the first reference's sn
  // is looked up as ref1_sn.
  const std::string ref = "ref" + std::to_string(r + 1) + "_";
  for (size_t k = 0; k < d.predictions.size(); ++k) {
    const PredictionReport& p = d.predictions[k];
    std::vector<PageCell> row{TextCell(names[k])};
    // A prediction with no match result for this reference still gets a full row, with NA in its
    // measure cells.
    const MatchMeasures* mm = r < p.matches.size() ? &p.matches[r] : nullptr;
    for (const Measure& m : kMeasures) {
      const std::string* text = mm ? mm->Text(m.name) : nullptr;
      PageCell c = TextCell(text ? *text : "NA");
      c.numeric = true;
      // The cell shows the text from Text but carries the number from Raw, so the two may differ
      // in digits.
      c.value = mm ? mm->Raw(m.name) : NAN;
      row.push_back(WithBaseline(c, FindBaseline(p, ref + m.name)));
    }
    const std::string* refs = mm ? mm->Text("references_matched") : nullptr;
    const std::string* preds = mm ? mm->Text("predictions_matched") : nullptr;
    const std::string* nr = mm ? mm->Text("references") : nullptr;
    const std::string* np = mm ? mm->Text("predictions") : nullptr;
    // Both counts are needed for the pair, else the cell is NA. The totals go on the line beneath,
    // as in 40 / 55 over of 100 / 80.
    PageCell c = TextCell(refs && preds ? *refs + " / " + *preds : "NA");
    if (nr && np) c.sub = "of " + *nr + " / " + *np;
    row.push_back(c);
    g.rows.push_back(std::move(row));
  }
  return g;
}

// The k-clique values of cxeval-match --cliques against reference set `r`.
plot::SummaryGroup CliqueGroup(const ReportData& d, const std::vector<std::string>& names,
                               size_t r) {
  struct Measure {
    const char* name;
    const char* heading;
    const char* explanation;
    // Either +1, where a higher value is better, or 0 for a column that is not a score.
    int better;
  };
  // The names are lookup keys for Text and Raw, as in MatchGroup, but no random baseline is
  // attached to these values.
  static const Measure kMeasures[] = {
      {"clique_max_k", "k to", "The largest k counted.", 0},
      {"clique_precision_per_complex", "Precision",
       "Mean over k of the share of the predictions' k-member subsets (cut to the reference "
       "proteins) inside some reference, a subset once per complex it comes from.",
       +1},
      {"clique_recall_per_complex", "Recall",
       "Mean over k of the share of the references' k-member subsets inside some prediction.", +1},
      {"clique_f1_per_complex", "F1", "The harmonic mean of the F1 of every k.", +1},
      {"clique_precision_distinct", "Precision (distinct)",
       "As Precision, each distinct subset once.", +1},
      {"clique_recall_distinct", "Recall (distinct)", "As Recall, each distinct subset once.", +1},
      {"clique_f1_distinct", "F1 (distinct)", "As F1, each distinct subset once.", +1},
      {"mmr_best", "MMR best",
       "Mean over references of the best overlap score with any prediction, no matching (not "
       "MMR).",
       +1},
      {"pwmmr", "PWMMR", "Mean over predictions of the best overlap score with any reference.", +1},
      {"mmr_best_pwmmr_hmean", "Harmonic mean", "The harmonic mean of MMR best and PWMMR.", +1},
  };
  plot::SummaryGroup g;
  g.title = "Cliques against " + d.reference_paths[r];
  g.note = "Counted exactly as cxeval-match --cliques counts them; the values as it prints them.";
  g.columns.push_back({"Prediction", kPredictionHelp, 0});
  for (const Measure& m : kMeasures) g.columns.push_back({m.heading, m.explanation, m.better});
  for (size_t k = 0; k < d.predictions.size(); ++k) {
    const PredictionReport& p = d.predictions[k];
    std::vector<PageCell> row{TextCell(names[k])};
    const MatchMeasures* mm = r < p.matches.size() ? &p.matches[r] : nullptr;
    for (const Measure& m : kMeasures) {
      const std::string* text = mm ? mm->Text(m.name) : nullptr;
      PageCell c = TextCell(text ? *text : "NA");
      // A column with better 0, here the largest k, keeps its text but is not treated as numeric
      // and carries NAN, which keeps it out of comparisons by value.
      c.numeric = m.better != 0;
      c.value = mm && m.better != 0 ? mm->Raw(m.name) : NAN;
      row.push_back(c);
    }
    g.rows.push_back(std::move(row));
  }
  return g;
}

std::vector<std::string> ComplexCells(const ReportData& d, const ComplexRow& c) {
  // NAN becomes a dash, so that a complex without a score cannot be mistaken for one that scored
  // 0.000.
  auto fixed = [](double v, int digits) {
    char b[64];
    std::snprintf(b, sizeof b, "%.*f", digits, v);
    return std::isnan(v) ? std::string("\xE2\x80\x93") : std::string(b);  // an en dash
  };
  std::vector<std::string> cells{c.label, std::to_string(c.size)};
  if (d.enrichment) {
    // An untested complex still gets four cells, all empty, so that the scores after them keep
    // their positions in the row.
    cells.push_back(c.enrichment.tested ? c.enrichment.term : "");
    cells.push_back(c.enrichment.tested ? c.enrichment.term_name : "");
    cells.push_back(c.enrichment.tested
                        ? std::to_string(c.enrichment.k) + "/" + std::to_string(c.enrichment.n)
                        : "");
    cells.push_back(c.enrichment.tested ? FormatLog10P(c.enrichment.log10_corrected) : "");
  }
  if (d.go) cells.push_back(fixed(Score(c, Method::kGo), 3));
  if (d.igo) cells.push_back(fixed(Score(c, Method::kIgo), 3));
  // Name and score share one cell, for example nucleus 0.750. The scored test comes first because
  // an unscored complex has no location to name.
  if (d.loc)
    cells.push_back(c.loc.scored ? c.loc.location + " " + fixed(Score(c, Method::kHuhLoc), 3)
                                 : "\xE2\x80\x93");
  if (d.network) cells.push_back(fixed(c.net.cohesiveness, 3));
  return cells;
}

}  // namespace

// Uses the clock unless SOURCE_DATE_EPOCH holds a whole number of seconds, which lets repeated
// runs give the same page. A value of 0 gives 1970-01-01 00:00 UTC.
std::string PageDate() {
  std::time_t now = std::time(nullptr);
  if (const char* epoch = std::getenv("SOURCE_DATE_EPOCH")) {
    char* end = nullptr;
    long long v = std::strtoll(epoch, &end, 10);
    // An empty value or one with trailing characters is ignored, and the clock time stays.
    if (end && *end == '\0' && end != epoch) now = static_cast<std::time_t>(v);
  }
  std::tm tm{};
  // UTC rather than local time, so the time zone of the machine does not change the text.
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
  // The labels are made from the full list of paths in one call. From here on names[k] belongs to
  // d.predictions[k], so the order of paths must not change.
  const std::vector<std::string> names = plot::FileLabels(paths);
  if (d.go || d.igo || d.loc || d.enrichment) page.summary.push_back(CoherenceGroup(d, names));
  if (d.network) page.summary.push_back(NetworkGroup(d, names));
  for (size_t r = 0; r < d.reference_paths.size(); ++r)
    page.summary.push_back(MatchGroup(d, names, r));
  if (d.cliques)
    for (size_t r = 0; r < d.reference_paths.size(); ++r)
      page.summary.push_back(CliqueGroup(d, names, r));
  // Reached when no method, enrichment or network is on and there is no reference set, so that the
  // page still has one table.
  if (page.summary.empty()) {  // nothing but the files
    plot::SummaryGroup g;
    g.title = "Predictions";
    g.columns.push_back({"Prediction", kPredictionHelp, 0});
    g.columns.push_back({"Complexes", "Lines of the prediction file.", 0});
    for (size_t k = 0; k < d.predictions.size(); ++k)
      g.rows.push_back(
          {TextCell(names[k]), NumberCell(static_cast<double>(d.predictions[k].complexes), 0)});
    page.summary.push_back(std::move(g));
  }
  if (d.random > 0) {
    char floor[32];
    // The floor is printed from the constant itself, so the note follows any change to kSdFloor.
    std::snprintf(floor, sizeof floor, "%g", kSdFloor);
    // With 100 random predictions of which 4 reach the observed value, p is 5/101, about 0.05;
    // with none, the cell reads p < 1/101.
    page.summary_note =
        "Beneath a value: its mean \xC2\xB1 standard deviation over " + std::to_string(d.random) +
        " random predictions of the same complex sizes, and the empirical p, (1 + random values "
        "at or above it) / (random predictions + 1), written \"p < 1/(R+1)\" where none reached "
        "it: " +
        std::to_string(d.random) + " random predictions cannot show a p below 1/" +
        std::to_string(d.random + 1) +
        ". The best is marked by the value itself; z (in summary.tsv, and in the tooltip) is "
        "left out where the random sd is below " +
        floor + ".";
  }
  // Within a table, rows and values run in parallel: t.rows[i] is the label and t.values[i] its
  // numbers. The label goes first in each line, under the Prediction heading added by hand.
  for (const PaperTable& t : PaperTables(d, names)) {
    plot::PaperView v;
    v.title = t.title;
    v.head.push_back("Prediction");
    for (const std::string& c : t.columns) v.head.push_back(c);
    for (size_t i = 0; i < t.rows.size(); ++i) {
      v.cells.push_back({t.rows[i]});
      for (double x : t.values[i]) {
        // An empty result from RoundHalfUp3 is shown as a dash. This affects the page view alone,
        // as the TSV and LaTeX texts are built from t and not from these cells.
        const std::string text = RoundHalfUp3(x);
        v.cells.back().push_back(text.empty() ? "\xE2\x80\x93" : text);
      }
    }
    v.tsv = PaperTsv(t);
    v.latex = PaperLatex({t});
    page.paper.push_back(std::move(v));
  }
  page.paper_file = "table.tex";

  // The order here is the order of the sections on the page. It also agrees with the slots 0, 1
  // and 2 of random_curves and random_shares that are picked below.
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
      // Has to come before the band is filled, since the loop below writes to pm.curves.back().
      pm.curves.push_back(Curve(p, m, names[k]));
      const PredictionReport::RandomCurve& rc = p.random_curves[m == Method::kGo    ? 0
                                                                : m == Method::kIgo ? 1
                                                                                    : 2];
      // checkpoint sets the length, and p5 and p95 need an entry for each of its elements. An
      // empty checkpoint list leaves the curve without a band.
      for (size_t j = 0; j < rc.checkpoint.size(); ++j)
        pm.curves.back().band.push_back({rc.checkpoint[j], rc.p5[j], rc.p95[j]});
      plot::PageMethod::Distribution dist;
      dist.prediction = names[k];
      // One entry for each complex, in file order, with NAN for those not scored.
      for (const ComplexRow& c : p.rows) dist.scores.push_back(Score(c, m));
      const std::vector<std::string>& final_row = m == Method::kGo    ? p.go_row
                                                  : m == Method::kIgo ? p.igo_row
                                                                      : p.loc_row;
      // The mark comes from the final row, not from the scores just collected, so it equals the
      // value in the summary table: field 5 for GO, field 6 for the other two.
      dist.marks.observed = Read(final_row, m == Method::kGo ? 4 : 5);
      const Baseline* b = FindBaseline(p, SummaryName(m));
      // A baseline with no valid random value is treated like a missing one, so its mean and sd
      // are not drawn from nothing.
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
  if (d.enrichment) {
    page.ranked_note =
        "Each prediction's complexes that had a term to test, ranked by the corrected p of their "
        "best term.";
  } else {
    page.ranked_note = "Each prediction's scored complexes, ranked by their " +
                       std::string(plot::MethodName(d.go    ? Method::kGo
                                                    : d.igo ? Method::kIgo
                                                            : Method::kHuhLoc)) +
                       " score.";
    // Set only when ranking by score; with enrichment the captions keep the defaults of the page
    // type.
    page.best_caption = "Highest";
    page.worst_caption = "Lowest";
  }
  // Counts from 1 and runs on across predictions. If the first prediction has 120 rows, the second
  // starts at 121, and its complex at index 4 is row 125.
  long long first_row = 1;  // of the prediction in complexes.tsv
  for (size_t k = 0; k < d.predictions.size(); ++k) {
    const PredictionReport& p = d.predictions[k];
    plot::PagePrediction pp;
    pp.name = names[k];
    pp.note = p.note;
    // Ranked by enrichment (corrected p, then file order); without terms, by
    // the first method's own score. Only complexes that have a value are
    // ranked, and the least list takes none of the most list.
    std::vector<size_t> order;
    const bool any_method = d.go || d.igo || d.loc;
    const Method first = d.go ? Method::kGo : d.igo ? Method::kIgo : Method::kHuhLoc;
    // Smaller keys rank higher in both cases. Corrected p values are compared as logarithms, and
    // scores are negated so that 0.9 comes before 0.4.
    auto key = [&](size_t i) {
      const ComplexRow& c = p.rows[i];
      if (d.enrichment) return c.enrichment.tested ? c.enrichment.log10_corrected : NAN;
      return any_method ? -Score(c, first) : NAN;
    };
    // Complexes with a NAN key have to be dropped before the sort: NAN compares false with
    // everything, which breaks the ordering that stable_sort requires.
    for (size_t i = 0; i < p.rows.size(); ++i)
      if (!std::isnan(key(i))) order.push_back(i);
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return key(a) < key(b); });
    // With 40 ranked complexes the lists hold 15 and 15, with 20 they hold 15 and 5, and with 10
    // the second is empty. As shown never exceeds order.size(), the subtraction below cannot wrap
    // around.
    const size_t shown = std::min(order.size(), kRanked);
    for (size_t i = 0; i < shown; ++i)
      pp.best.push_back(
          {first_row + static_cast<long long>(order[i]), ComplexCells(d, p.rows[order[i]])});
    for (size_t i = 0; i < order.size() - shown && i < kRanked; ++i) {
      // Walks back from the end of the order, so the list opens with the lowest-ranked complex.
      size_t at = order[order.size() - 1 - i];
      pp.worst.push_back({first_row + static_cast<long long>(at), ComplexCells(d, p.rows[at])});
    }
    // Advances by the number of rows, ranked or not, and only after both lists have used the old
    // value; otherwise the row numbers would point into the next prediction.
    first_row += static_cast<long long>(p.rows.size());
    page.predictions.push_back(std::move(pp));
  }
  return plot::RenderPage(page);
}

}  // namespace cxeval::report

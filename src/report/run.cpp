/*
 * Runs the whole cxeval-report command: RunReport parses the options, checks them and the output
 * paths, and hands over to Report, which reads the predictions, gathers evidence, scores and
 * matches the complexes, sets them against random predictions and writes the tables and the page.
 * Proteins get one shared numbering in Evidence, to which a prediction's to_union maps its own
 * numbers; Matcher keeps a separate numbering for the reference sets. The evidence must be
 * complete before the per-protein maps are built, and for a prediction scoring comes before
 * matching, which comes before the random baselines.
 */
#include "report/run.h"

#include <getopt.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/input_checks.h"
#include "common/outputs.h"
#include "common/program.h"
#include "common/progress.h"
#include "common/reader.h"
#include "common/report.h"
#include "common/stop.h"
#include "common/thread_pool.h"
#include "common/writer.h"
#include "match/cliques.h"
#include "match/match.h"
#include "plot/text.h"
#include "report/baseline.h"
#include "report/evidence.h"
#include "report/page.h"
#include "report/paper.h"
#include "report/report.h"
#include "report/score.h"
#include "report/tables.h"

namespace cxeval::report {

namespace {

// The next step of a run: a binding's call may stop before it.
void Step(const char* step) {
  PollStop();
  ProgressStep(step);
}

// The dense pair table of the random complexes, at most: 16,000 proteins
// take 256 MiB.
constexpr uint64_t kCodesBytes = uint64_t{640} << 20;

// The defaults named in this text are written out by hand and repeat the initial values of
// Options, so a changed default has to be changed in both places.
constexpr const char* kUsage =
    "Usage: cxeval-report [options] -o DIR PRED...\n"
    "Scores every complex of the predictions PRED (cxeval's complex files) by each\n"
    "method, tests it for term enrichment, matches it against reference sets, and\n"
    "sets each prediction's summary against random predictions of the same sizes.\n"
    "Writes DIR/complexes.tsv (one row per complex), DIR/summary.tsv (one row per\n"
    "prediction), DIR/table.tex (the paper table) and DIR/index.html (the page).\n"
    "Evidence (a file not given is made from -g/-a as cxeval-prepare makes it;\n"
    "without either, its method is left out):\n"
    "      --similarity FILE  GO similarity triples (\"GO\")\n"
    "      --terms FILE       term file (\"iGO\"; without -g/-a also the terms tested\n"
    "                         for enrichment)\n"
    "      --locations FILE   localization file (\"Huh-loc\")\n"
    "  -r, --reference FILE   known complexes to match against (may be repeated)\n"
    "      --network FILE     the network the predictions were made from (\"A B\n"
    "                         [weight]\" lines): each complex's weight inside and on\n"
    "                         its boundary, density, cohesiveness, rank-sum p; per\n"
    "                         partition efficiency, mass and area fraction, modularity\n"
    "      --penalty P        cohesiveness penalty per member (default 2)\n"
    "  -g, --obo FILE         the Gene Ontology (OBO) and\n"
    "  -a, --gaf FILE         its annotations (GAF): the evidence files not given,\n"
    "                         and enrichment over the annotated genes, terms\n"
    "                         propagated along is_a and part_of, with their names\n"
    "      --ontology A       BP, MF or CC: the terms tested for enrichment (default BP)\n"
    "Options:\n"
    "  -o, --output DIR       directory of the tables (made when missing)\n"
    "      --match-preset P   match the references under a published convention of\n"
    "                         cxeval-match (--preset; default: its own defaults)\n"
    "      --cliques          k-clique precision and recall against the references,\n"
    "                         and mmr_best, pwmmr (as cxeval-match --cliques)\n"
    "      --max-clique K     count k up to K (implies --cliques)\n"
    "      --background FILE  the genes enrichment draws from (default: all annotated)\n"
    "      --alpha A          a complex is enriched below this corrected p (default 0.01)\n"
    "      --random R         random predictions per prediction (default 100; 0: none;\n"
    "                         the empirical p is at least 1/(R+1): 0.001 takes 999)\n"
    "      --random-from S    draw random complexes from the prediction's own proteins\n"
    "                         (prediction, the default) or from every protein that\n"
    "                         the term file, the localization file or the GO\n"
    "                         annotations name (evidence)\n"
    "      --seed N           seed of the random predictions (default 1)\n"
    "      --format F         layout of the predictions: cxeval (default: a label, then\n"
    "                         the members), members (no label), counted (an id,\n"
    "                         the member count, the members) or auto (the layout\n"
    "                         each file looks like, said on stderr)\n"
    "      --reference-format F  layout of the references (default: --format)\n"
    "      --quiet            no warnings about the inputs (layouts, names shared\n"
    "                         with the evidence and references, missing pairs)\n"
    "  -t, --threads N        threads (default: the cores available)\n"
    "  -h, --help             show this text\n"
    "  -V, --version          show the version\n";

// What the command line gave. A null path means the option was not given, 0 threads means the
// default count, and an unset reference_format makes the references follow --format.
// reference_format and reference_format_auto are set together, which is why later code tests the
// first and then reads the second without a test.
struct Options {
  const char* similarity = nullptr;
  const char* terms = nullptr;
  const char* locations = nullptr;
  const char* background = nullptr;
  std::vector<const char*> references;
  const char* network = nullptr;
  double penalty = 2;
  const char* out_dir = nullptr;
  std::vector<const char*> predictions;
  double alpha = 0.01;
  int64_t random = 100;
  bool random_from_evidence = false;
  uint64_t seed = 1;
  unsigned threads = 0;
  ComplexFormat format = ComplexFormat::kCxeval;
  bool format_auto = false;
  std::optional<ComplexFormat> reference_format;
  std::optional<bool> reference_format_auto;
  const match::Preset* preset = nullptr;
  bool cliques = false;
  int64_t max_clique = 0;
  const char* obo = nullptr;
  const char* gaf = nullptr;
  Aspect aspect = Aspect::kBP;
};

// Accepts digits and nothing else. strtoull by itself would skip leading blanks and take a sign,
// turning "-1" into the largest value, so the first character is checked; "12x" fails because the
// scan stops before the end, and a number too large for the type fails through errno. value may be
// overwritten even when the result is false.
bool ParseWhole(const char* text, uint64_t& value) {
  if (!text || *text < '0' || *text > '9') return false;
  char* end;
  errno = 0;
  unsigned long long v = std::strtoull(text, &end, 10);
  value = v;
  return *end == '\0' && errno == 0;
}

// Takes a number in (0, 1]. NaN, which strtod accepts, fails value > 0, and trailing text such as
// "0.05x" fails on *end. Zero is refused, which matters because Report takes the logarithm of
// alpha.
bool ParseAlpha(const char* text, double& value) {
  char* end;
  errno = 0;
  value = std::strtod(text, &end);
  return end != text && *end == '\0' && errno == 0 && value > 0 && value <= 1;
}

// The measures and counts of cxeval-match, printed as it prints them.
MatchMeasures MeasuresOf(const std::vector<match::NamedValue>& values) {
  // The four vectors grow together, so index i means the same value in names, values, raw and
  // is_count. An empty value becomes NA in the text and NaN in raw; a count is printed whole and a
  // measure with four decimals, so 0.43751 reads 0.4375 while raw keeps it in full.
  MatchMeasures m;
  for (const match::NamedValue& v : values) {
    m.names.push_back(v.name);
    char text[64];
    if (v.empty)
      std::snprintf(text, sizeof text, "NA");
    else if (v.is_count)
      std::snprintf(text, sizeof text, "%lld", static_cast<long long>(v.count));
    else
      std::snprintf(text, sizeof text, "%.4f", v.value);
    m.values.push_back(text);
    m.raw.push_back(v.empty ? NAN : v.is_count ? static_cast<double>(v.count) : v.value);
    m.is_count.push_back(v.is_count);
  }
  return m;
}

// The reference sets, read once, and each prediction matched against them.
class Matcher {
 public:
  Matcher(const match::Preset* preset, bool cliques, int64_t max_clique)
      : cliques_(cliques), max_clique_(max_clique) {
    if (preset) {
      conventions_ = preset->conventions;
      read_.duplicates = preset->duplicates;
    }
  }

  bool ReadReferences(const std::vector<const char*>& paths, ComplexFormat format, bool automatic) {
    for (const char* path : paths) {
      // A file gets its entry in sets_ and drops_ first and is then read into it, which keeps both
      // in command-line order; the place here also names the measures, the first file giving ref1.
      sets_.emplace_back();
      drops_.emplace_back();
      const ComplexFormat f = CheckComplexLayout(path, format, automatic, "--reference-format");
      if (!match::ReadComplexFile(path, names_, read_, sets_.back(), drops_.back(), f))
        return false;
      // The table is as long as names_ is after this file, so it covers the ids this set holds.
      // Names added later, by further files or by predictions, get ids past its end, which Holds
      // treats as not in the set.
      in_set_.emplace_back(names_.Size(), 0);
      for (size_t k = 0; k < sets_.back().size(); ++k)
        for (int32_t id : sets_.back().Members(k)) in_set_.back()[static_cast<size_t>(id)] = 1;
      if (sets_.back().size() == 0) {
        ReportError("Error: no reference complexes in file %s\n", path);
        MarkRunFailed();
        return false;
      }
    }
    return true;
  }

  // Fills the measures and each complex's best reference; the measures (not
  // the counts) go to `values` too, unrounded, named for the summary.
  bool Match(const Prediction& p, PredictionReport& r,
             std::vector<std::pair<std::string, double>>& values) {
    // The prediction as read, through the filters cxeval-match applies.
    match::ComplexSet set;
    match::DropCounts drops;
    {
      match::ComplexSetBuilder builder(read_, set, drops);
      std::vector<int32_t> ids;
      for (size_t i = 0; i < p.size(); ++i) {
        ids.clear();
        for (size_t j = 0; j < p.Members(i); ++j) {
          const std::string_view name = p.proteins.NameAt(static_cast<size_t>(p.Begin(i)[j]));
          // A name the references do not have gets the next free id, so names_ can grow with each
          // prediction, and a protein shared by two files has one id. The index built further down
          // must therefore take names_.Size() after this loop.
          ids.push_back(names_.FindOrInsert(name, static_cast<int32_t>(names_.Size())));
        }
        builder.Add(p.labels[i], ids);
      }
      builder.Finish();
    }
    // The kept complex of each member set; a line repeating an earlier set,
    // dropped there, has that complex's partner.
    std::map<std::vector<int32_t>, size_t> by_members;
    // emplace keeps the first k for a member set, so when repeated complexes are all kept, lines
    // with that set share the first one's result. The lookup below sorts its ids and drops
    // repeats, so it finds a complex whose Members come in that same form.
    for (size_t k = 0; k < set.size(); ++k) {
      auto m = set.Members(k);
      by_members.emplace(std::vector<int32_t>(m.begin(), m.end()), k);
    }
    // -1 marks a line whose member set is not among the kept complexes, for example one the
    // filters dropped; it gets an empty best reference below.
    std::vector<int64_t> line_set(p.size(), -1);
    std::vector<int32_t> ids;
    for (size_t i = 0; i < p.size(); ++i) {
      ids.clear();
      for (size_t j = 0; j < p.Members(i); ++j)
        ids.push_back(names_.Find(p.proteins.NameAt(static_cast<size_t>(p.Begin(i)[j]))));
      std::sort(ids.begin(), ids.end());
      ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
      auto it = by_members.find(ids);
      if (it != by_members.end()) line_set[i] = static_cast<int64_t>(it->second);
    }
    for (size_t s = 0; s < sets_.size(); ++s) {
      // Built anew for each prediction because names_ may have grown since the last one, and the
      // index has to cover the ids of this prediction too.
      const match::ReferenceIndex index(sets_[s], names_.Size());
      match::Measures m = match::Evaluate(index, set, conventions_, /*detail=*/true);
      std::vector<match::NamedValue> named = match::MeasureValues(m, drops_[s], drops);
      // The measures of the first set go out as ref1_sn, ref1_ppv and so on. They join the
      // observed values that Report hands to RandomBaselines, so they have to be complete before
      // that call.
      for (const match::NamedValue& v : named)
        if (!v.is_count) values.emplace_back("ref" + std::to_string(s + 1) + "_" + v.name, v.value);
      // The clique values have no random baseline: they stay out of `values`.
      if (cliques_) {
        match::CliqueOptions c;
        c.max_k = max_clique_;
        match::AppendCliqueValues(m, match::EvaluateCliques(index, set, c), named);
      }
      r.matches.push_back(MeasuresOf(named));
      for (size_t i = 0; i < p.size(); ++i) {
        ReferenceMatch best;
        // best_of_prediction is indexed by kept complex, not by line, hence the step through
        // line_set. A line left at -1, or a complex with no partner (other below 0), still adds an
        // empty match, so references has one entry per set on each row. rows must already have one
        // element per line, which ScorePrediction sees to.
        if (line_set[i] >= 0) {
          const match::Best& b = m.best_of_prediction[static_cast<size_t>(line_set[i])];
          if (b.other >= 0) {
            best.reference = std::string(sets_[s].Label(static_cast<size_t>(b.other)));
            best.omega = b.omega;
          }
        }
        r.rows[i].references.push_back(best);
      }
    }
    return true;
  }

  // Whether reference set `r` names `protein`, and three of its names.
  bool Holds(size_t r, std::string_view protein) const {
    // Find gives a negative id for an unknown name. An id past the end of in_set_[r] belongs to a
    // name added after set r was read, so it cannot be in that set; without the size test the read
    // would run past the table.
    const int32_t id = names_.Find(protein);
    return id >= 0 && static_cast<size_t>(id) < in_set_[r].size() &&
           in_set_[r][static_cast<size_t>(id)];
  }
  std::vector<std::string> Examples(size_t r) const {
    std::vector<std::string> out;
    const match::ComplexSet& set = sets_[r];
    for (size_t k = 0; k < set.size() && out.size() < 3; ++k)
      for (int32_t id : set.Members(k))
        if (out.size() < 3) out.emplace_back(names_.NameAt(static_cast<size_t>(id)));
    return out;
  }

  // What random predictions over `proteins` are matched with.
  std::unique_ptr<RandomMatching> ForRandom(const NameIndex& proteins) const {
    auto m = std::make_unique<RandomMatching>();
    // The ids below bound are the names known so far. Report calls ForRandom before the first
    // Match, so these are the reference names alone.
    const size_t bound = names_.Size();
    m->id.resize(proteins.Size());
    proteins.ForEachEntry([&](std::string_view name, int32_t u) {
      const int32_t id = names_.Find(name);
      // A protein no reference names gets an id of its own from bound up: with 500 known names,
      // protein 7 becomes 507. It still counts towards the size of a random complex but can equal
      // no reference member.
      m->id[static_cast<size_t>(u)] = id >= 0 ? id : static_cast<int32_t>(bound) + u;
    });
    for (const match::ComplexSet& set : sets_)
      m->indexes.push_back(std::make_unique<match::ReferenceIndex>(set, bound));
    m->conventions = conventions_;
    m->read = read_;
    return m;
  }

 private:
  bool cliques_;
  int64_t max_clique_;
  match::ReadOptions read_;
  match::Conventions conventions_;
  NameIndex names_;
  // sets_, drops_ and in_set_ have one entry per reference file, in the order of the -r options,
  // and are indexed together.
  std::vector<match::ComplexSet> sets_;
  std::vector<match::DropCounts> drops_;
  std::vector<std::vector<char>> in_set_;  // per set: which names it holds
};

// Which proteins the evidence knows: a note for a prediction none of whose
// proteins it holds.
std::vector<char> KnownProteins(const Evidence& e, const ProteinMaps& maps) {
  std::vector<char> known(e.proteins.Size(), 0);
  // The GO flags replace the vector, so they have to come first; the other sources then set
  // further entries to 1 and clear none.
  if (e.go) known = maps.go_known;
  e.proteins.ForEachEntry([&](std::string_view name, int32_t u) {
    const size_t k = static_cast<size_t>(u);
    if (e.igo && e.term_proteins.Find(name) >= 0) known[k] = 1;
    if (e.loc && e.location_counts[k] > 0) known[k] = 1;
    if (e.enrichment && e.genes.Find(name) >= 0) known[k] = 1;
    if (e.network && e.graph->names.Find(name) >= 0) known[k] = 1;
  });
  return known;
}

// Scores every complex of `p` as cxeval does and fills its rows and totals.
void ScorePrediction(const Evidence& e, const ProteinMaps& maps, GoPairSum* pair_sum,
                     const Prediction& p, double log_alpha, PredictionReport& r,
                     PredictionTotals& totals) {
  ComplexScorer scorer(e, maps, pair_sum, 0);
  std::vector<int32_t> members, order;
  std::vector<size_t> tested;
  std::vector<double> log_corrected;
  ComplexScores s;
  r.rows.resize(p.size());
  for (size_t i = 0; i < p.size(); ++i) {
    PollStop();
    const size_t m = p.Members(i);
    members.clear();
    for (size_t j = 0; j < m; ++j)
      members.push_back(p.to_union[static_cast<size_t>(p.Begin(i)[j])]);
    // "GO" sums in the order of the file's own numbering.
    order.assign(p.Begin(i), p.Begin(i) + m);
    // Adding doubles in another order can change the last bits of the sum. The indices are
    // therefore sorted in the file's numbering and mapped to the shared one afterwards; sorting
    // after the mapping could give a different order when several predictions are read.
    std::sort(order.begin(), order.end());
    for (int32_t& x : order) x = p.to_union[static_cast<size_t>(x)];
    scorer.Score(members.data(), m, order.data(), p.ascending, s);
    // A complex is scored on the pairs within it that the evidence holds.
    if (e.go) s.go_found = GoFoundWithin(e.matrix, members.data(), m);
    // An unscored complex must not leave a partial sum behind, since totals.Add and the row both
    // take their values from s.
    if (e.go && !GoScored(s.go_found)) s.go_sum = 0;
    totals.Add(s, log_alpha);

    ComplexRow& row = r.rows[i];
    row.label = p.labels[i];
    row.size = static_cast<int64_t>(m);
    if (e.go) {
      row.go.found = static_cast<int64_t>(s.go_found);
      row.go.scored = GoScored(s.go_found);
      // Five members give 5 * 4 / 2 = 10 pairs whether or not the evidence holds them all, so a
      // pair it lacks adds nothing to the sum but stays in the divisor of Mean(). Repeated names
      // on the line count as members here.
      row.go.pairs = row.go.scored ? static_cast<int64_t>(m * (m - 1) / 2) : 0;
      row.go.sum = s.go_sum;
    }
    if (e.igo) {
      row.igo.annotated = s.igo.found;
      row.igo.scored = s.igo.Scored();
      row.igo.overlap = s.igo.best;
      row.igo.coherent = s.igo.coherent;
      if (s.igo_term >= 0) {
        row.igo.term = e.term_names[static_cast<size_t>(s.igo_term)];
        // The name list may be shorter than the id list, or empty when no ontology was read, so
        // the index is tested before use and term_name otherwise stays empty.
        if (static_cast<size_t>(s.igo_term) < e.igo_term_names.size())
          row.igo.term_name = e.igo_term_names[static_cast<size_t>(s.igo_term)];
      }
    }
    if (e.loc) {
      row.loc.localized = s.loc.localized;
      row.loc.scored = s.loc.Scored();
      row.loc.overlap = s.loc.overlap;
      if (s.loc.Scored() && s.loc.location >= 0)
        row.loc.location = e.location_names[static_cast<size_t>(s.loc.location)];
    }
    if (e.network) row.net = s.net;
    if (e.enrichment) {
      const TermTest& t = s.enrichment;
      Enrichment& x = row.enrichment;
      x.tested = t.tested;
      x.n = t.n;
      x.N = e.annotations->universe();
      if (t.tested) {
        x.term = e.enrichment_ids[static_cast<size_t>(t.term)];
        if (static_cast<size_t>(t.term) < e.enrichment_names.size())
          x.term_name = e.enrichment_names[static_cast<size_t>(t.term)];
        x.k = t.k;
        x.K = t.K;
        x.terms_tested = t.tested_terms;
        // TermTest holds natural logarithms, the row base 10: -6.9078 / 2.302585 is about -3, a p
        // of 0.001. Staying in logs keeps very small p values that would become 0 as doubles.
        x.log10_p = t.log_p / M_LN10;
        x.log10_corrected = LogCorrected(t) / M_LN10;
        // tested remembers the row behind each entry of log_corrected, so that the q values, which
        // come back in that order, reach the right rows after the loop.
        tested.push_back(i);
        log_corrected.push_back(LogCorrected(t));
      }
    }
  }
  // The correction needs the values of the whole prediction at once, so it runs after the loop,
  // over the tested complexes alone; the others keep a log10_q of 0.
  const std::vector<double> q = LogBenjaminiHochberg(log_corrected);
  for (size_t k = 0; k < tested.size(); ++k) r.rows[tested[k]].enrichment.log10_q = q[k] / M_LN10;

  RowText row;
  // Nothing scored: no row of ratios over zero.
  if (e.go && totals.go.scored > 0) {
    WriteGoRow(row, totals.go);
    r.go_row = row.Fields();
  }
  // The buffer is shared by the three rows and cleared in between, so that Fields() cuts up the
  // new row alone. Unlike GO, the iGO and Huh-loc rows are written even when no complex was
  // scored.
  if (e.igo) {
    row.text.clear();
    totals.igo.Row(row);
    r.igo_row = row.Fields();
    r.coherent = totals.igo.coherent;
  }
  if (e.loc) {
    row.text.clear();
    totals.loc.Row(row);
    r.loc_row = row.Fields();
  }
  r.tested = totals.tested;
  r.enriched = totals.enriched;
}

// Reads the network and says on standard error what it holds and how much of
// the predicted proteins it covers.
bool ReadNetworkEvidence(const char* path, double penalty, Evidence& e, size_t predicted) {
  Step("reading the network");
  e.graph = std::make_unique<network::Network>();
  network::ReadCounts counts;
  if (!network::ReadNetwork(path, *e.graph, counts)) return false;
  // Set after a successful read, so later steps that test e.network can rely on graph being
  // filled.
  e.network = true;
  e.penalty = penalty;
  std::string left;
  auto add = [&](int64_t n, const char* what) {
    if (n) left += (left.empty() ? "; left out: " : ", ") + std::to_string(n) + " " + what;
  };
  add(counts.repeated, "repeated");
  add(counts.self_loops, "self-loops");
  add(counts.zero, "of weight 0");
  add(counts.malformed, "malformed");
  int64_t found = 0;
  // The proteins of the predictions hold the numbers below predicted; those numbered above came
  // from the evidence and would spoil the count.
  for (size_t k = 0; k < predicted; ++k) found += e.graph->names.Find(e.proteins.NameAt(k)) >= 0;
  ReportError(
      "network: %zu proteins, %lld edges in file %s%s; %lld of %zu predicted proteins in it\n",
      e.graph->Nodes(), static_cast<long long>(counts.edges), path, left.c_str(),
      static_cast<long long>(found), predicted);
  if (e.graph->edges == 0)
    ReportError("Warning: no edge was read from network file %s%s\n", path,
                LooksLikeOther(path, "").c_str());
  return true;
}

// The network values of a prediction: means over its complexes, and the
// clustering's own values when it is a partition.
void SummarizeNetwork(const Evidence& e, const ProteinMaps& maps, const Prediction& p,
                      const PredictionTotals& totals, PredictionReport& r) {
  NetworkSummary& s = r.network;
  const NetworkTotals& t = totals.net;
  s.scored = t.scored;
  if (t.scored > 0) {
    const double n = static_cast<double>(t.scored);
    s.density = t.density / n;
    s.cohesiveness = t.cohesiveness / n;
    s.p = t.p / n;
    // The share is of the lines of the file and not of the scored complexes: 2 significant among 4
    // scored of 10 lines gives 0.2, whereas the means above divide by the 4.
    s.significant = static_cast<double>(t.significant) / static_cast<double>(p.lines);
  }
  // The members go over to the network's node numbers in two steps, file to shared and shared to
  // node. A negative node stands for a protein outside the network and is kept in the list, so
  // Clustering sees the complexes at their full length.
  std::vector<std::vector<int32_t>> complexes(p.size());
  bool any = false;
  for (size_t i = 0; i < p.size(); ++i)
    for (size_t j = 0; j < p.Members(i); ++j) {
      const int32_t v =
          maps.node[static_cast<size_t>(p.to_union[static_cast<size_t>(p.Begin(i)[j])])];
      complexes[i].push_back(v);
      any = any || v >= 0;
    }
  // Clustering is asked only when some member is in the network. Where it returns false, whatever
  // it wrote is replaced by NaN, so the values read as missing.
  s.partition = any && network::Clustering(*e.graph, complexes, s.clustering);
  if (!s.partition) s.clustering = {NAN, NAN, NAN, NAN};
  if (!any && p.lines > 0)
    ReportError(
        "Warning: none of the proteins of prediction %s is in the network: its network "
        "columns are empty\n",
        p.path.c_str());
}

// Makes DIR when missing; `made` tells whether this run made it.
bool PrepareDirectory(const char* dir, bool& made) {
  // made stays false for a directory that was there before, which keeps RunReport from marking it
  // for removal after a failed run. mkdir makes the last path element alone, so a missing parent
  // is an error.
  made = false;
  struct stat st;
  if (stat(dir, &st) == 0) {
    if (S_ISDIR(st.st_mode)) return true;
    ReportError("Error: %s is not a directory\n", dir);
    return false;
  }
  if (mkdir(dir, 0777) != 0) {
    ReportError("Error: cannot create directory %s: %s\n", dir, std::strerror(errno));
    return false;
  }
  made = true;
  return true;
}

bool WriteTable(const std::string& path, const std::string& text) {
  OutFile out;
  if (!out.Open(path.c_str())) {
    ReportError("Error: cannot open file %s for write\n", path.c_str());
    return false;
  }
  out.Put(text);
  return out.Close();
}

// The matching conventions of a run in words, as the page and the paper
// table name them.
std::string ConventionText(const Options& o) {
  match::Conventions c;
  match::Duplicates dup = match::Duplicates::kKeepFirst;
  if (o.preset) c = o.preset->conventions, dup = o.preset->duplicates;
  char b[256];
  // The temporary string behind the first c_str() lives until the end of this full expression,
  // which is long enough for snprintf to read it; kept in a const char* variable before the call,
  // it would dangle. Text past 255 characters is cut.
  std::snprintf(b, sizeof b,
                "%s: omega %s %g for FRAC, precision, recall, F1; %g for MMR; PPV %s; "
                "repeated complexes %s",
                o.preset ? (std::string("--match-preset ") + o.preset->name).c_str()
                         : "cxeval-match's defaults",
                c.inclusive ? ">=" : ">", c.min_overlap, c.mmr_overlap,
                c.ppv == match::PpvDenominator::kMarginal ? "over all shared members"
                                                          : "over the covered members",
                dup == match::Duplicates::kKeepFirst ? "kept once"
                : dup == match::Duplicates::kKeepAll ? "all kept"
                                                     : "all dropped");
  return b;
}

// The inputs and options of a run, as the page lists them. `ran`: the
// methods run (evidence made from -g/-a may hold nothing of a kind).
void RunDescription(const Options& o, const std::array<bool, 3>& ran, NamedValues& inputs,
                    NamedValues& options) {
  for (const char* p : o.predictions) inputs.emplace_back("prediction", p);
  if (o.similarity) inputs.emplace_back("--similarity (GO)", o.similarity);
  if (o.terms) inputs.emplace_back("--terms (iGO, enrichment)", o.terms);
  if (o.locations) inputs.emplace_back("--locations (Huh-loc)", o.locations);
  if (o.obo) {
    inputs.emplace_back("-g (ontology)", o.obo);
    inputs.emplace_back("-a (annotations)", o.gaf);
    std::string made;
    const std::pair<const char*, const char*> methods[] = {
        {o.similarity, "GO"}, {o.terms, "iGO"}, {o.locations, "Huh-loc"}};
    // methods and ran share the order GO, iGO, Huh-loc. A method is listed when no file was given
    // for it and it ran all the same, which leaves -g/-a as its source: with --terms beside -g/-a
    // the text is "GO, Huh-loc" if both ran.
    for (size_t m = 0; m < 3; ++m)
      if (!methods[m].first && ran[m])
        made += std::string(made.empty() ? "" : ", ") + methods[m].second;
    if (!made.empty())
      options.emplace_back("evidence made from -g/-a", made + " (cxeval-prepare's defaults)");
  }
  for (const char* r : o.references) inputs.emplace_back("-r (reference complexes)", r);
  if (o.network) inputs.emplace_back("--network", o.network);
  if (o.background) inputs.emplace_back("--background", o.background);
  char alpha[64];
  std::snprintf(alpha, sizeof alpha, "%g", o.alpha);
  options.emplace_back("--alpha", alpha);
  if (!o.references.empty()) options.emplace_back("matching", ConventionText(o));
  options.emplace_back("--random", std::to_string(o.random));
  options.emplace_back("--random-from", o.random_from_evidence ? "evidence" : "prediction");
  options.emplace_back("--seed", std::to_string(o.seed));
  if (o.network) {
    char penalty[64];
    std::snprintf(penalty, sizeof penalty, "%g", o.penalty);
    options.emplace_back("--penalty", penalty);
  }
  options.emplace_back("--threads", o.threads ? std::to_string(o.threads) : "all cores");
  options.emplace_back("--format", o.format_auto ? "auto" : ComplexFormatName(o.format));
  if (o.reference_format && !o.references.empty())
    options.emplace_back("--reference-format", *o.reference_format_auto
                                                   ? "auto"
                                                   : ComplexFormatName(*o.reference_format));
}

// Evidence files that read without error but cover none of the predicted
// proteins were most likely given in the wrong places: each is named, with
// what it looks like. `predicted`: the proteins of the predictions come first
// in e.proteins. Returns, per EvidenceKind, whether its file was named.
std::array<bool, 3> WarnAboutEvidenceFiles(const Options& o, const Evidence& e, size_t predicted) {
  std::array<bool, 3> named{};
  auto covered = [&](auto&& holds) {
    int64_t n = 0;
    for (size_t k = 0; k < predicted; ++k) n += holds(k);
    return n;
  };
  const int64_t proteins = static_cast<int64_t>(predicted);
  if (o.similarity && e.go)
    named[0] = CheckEvidenceCoverage(EvidenceKind::kSimilarity, o.similarity, e.matrix.triples,
                                     e.matrix.proteins_named, proteins);
  if (o.terms && e.igo)
    named[1] = CheckEvidenceCoverage(
        EvidenceKind::kTerms, o.terms, static_cast<int64_t>(e.term_names.size()),
        covered([&](size_t k) { return e.term_proteins.Find(e.proteins.NameAt(k)) >= 0; }),
        proteins);
  if (o.locations && e.loc)
    named[2] = CheckEvidenceCoverage(
        EvidenceKind::kLocations, o.locations, static_cast<int64_t>(e.location_names.size()),
        covered([&](size_t k) { return e.location_counts[k] > 0; }), proteins);
  return named;
}

// Predictions that share next to no protein with an evidence file or a
// reference set are named, with a few names of each side: the names are
// most likely of another kind (symbols against ids, another species).
// `named`: the evidence files already named by WarnAboutEvidenceFiles.
void CheckNames(const Options& o, const Evidence& e, const ProteinMaps& maps,
                const std::vector<Prediction>& predictions, const Matcher& matcher,
                const std::array<bool, 3>& named) {
  // k is the number within the prediction, which NameAt needs, and to_union[k] the shared number,
  // which holds needs. Up to three names without a counterpart are passed on as examples.
  auto check = [&](const Prediction& p, const char* path, const char* kind,
                   const std::vector<std::string>& examples, auto&& holds) {
    int64_t shared = 0;
    std::vector<std::string> unshared;
    for (size_t k = 0; k < p.to_union.size(); ++k) {
      if (holds(static_cast<size_t>(p.to_union[k])))
        ++shared;
      else if (unshared.size() < 3)
        unshared.emplace_back(p.proteins.NameAt(k));
    }
    CheckSharedNames(p.path.c_str(), static_cast<int64_t>(p.to_union.size()), shared, unshared,
                     path, kind, examples);
  };
  for (const Prediction& p : predictions) {
    // Files already named for covering no predicted protein are passed over, so that one misplaced
    // file does not bring a further message for each prediction.
    if (o.similarity && e.go && !named[0])
      check(p, o.similarity, "similarity file", FirstLineNames(o.similarity, 2),
            [&](size_t u) { return maps.go_known[u] != 0; });
    if (o.terms && e.igo && !named[1]) {
      std::vector<std::string> names;
      for (size_t k = 0; k < e.term_proteins.Size() && k < 3; ++k)
        names.emplace_back(e.term_proteins.NameAt(k));
      check(p, o.terms, "term file", names, [&](size_t u) { return maps.term_protein[u] >= 0; });
    }
    if (o.locations && e.loc && !named[2])
      check(p, o.locations, "localization file", FirstLineNames(o.locations, 1),
            [&](size_t u) { return e.location_counts[u] > 0; });
    if (o.obo && e.enrichment) {
      std::vector<std::string> names;
      for (size_t k = 0; k < e.genes.Size() && k < 3; ++k) names.emplace_back(e.genes.NameAt(k));
      check(p, o.gaf, "annotation file", names, [&](size_t u) { return maps.gene[u] >= 0; });
    }
    for (size_t r = 0; r < o.references.size(); ++r)
      check(p, o.references[r], "reference file", matcher.Examples(r),
            [&](size_t u) { return matcher.Holds(r, e.proteins.NameAt(u)); });
  }
}

// The files of DIR.
struct OutputPaths {
  // A new output file has to be added to the list RunReport gives to OutputClash as well, or it is
  // not compared with the inputs.
  std::string complexes, summary, page, table, curves;
  explicit OutputPaths(const std::string& dir)
      : complexes(dir + "/complexes.tsv"),
        summary(dir + "/summary.tsv"),
        page(dir + "/index.html"),
        table(dir + "/table.tex"),
        curves(dir + "/random_curves.tsv") {}
};

// The pairs the random complexes of every prediction draw, when their
// similarities are made from -g/-a and the table of their values fits:
// drawn before scoring (the draws follow from the seed alone), so that no
// other pair is computed. Null otherwise (every pair is then made).
std::unique_ptr<PairBits> DrawnPairs(const Options& o, const std::vector<Prediction>& predictions,
                                     const Evidence& e, unsigned threads) {
  // Three cases give null: no random predictions, a pool drawn from the evidence, whose pairs are
  // not those of to_union, and a table above kCodesBytes. At two bytes for each of n * (n + 1) / 2
  // pairs, 640 MiB is reached at about 25,900 proteins.
  if (o.random == 0 || e.pool_from_evidence || PairCodes::Bytes(e.proteins.Size()) > kCodesBytes)
    return nullptr;
  Step("pairs of random complexes");
  auto drawn = std::make_unique<PairBits>(e.proteins.Size());
  // k and the seed have to be the same as in the later RandomBaselines call, and so does the pool,
  // to_union; with other values the marked pairs would not be those the baselines read.
  for (size_t k = 0; k < predictions.size(); ++k)
    MarkRandomPairs(predictions[k], predictions[k].to_union, k, o.random, o.seed, threads, *drawn);
  return drawn;
}

// Does the work of a checked command line and returns 0, or 1 at the first step that fails. The
// steps feed one another through the Evidence e, so their order matters. keep, when not null,
// takes the data at the end of a successful run and is left alone otherwise.
int Report(const Options& o, const OutputPaths& out, ReportData* keep) {
  ReportData data;
  data.alpha = o.alpha;
  data.random = o.random;
  data.seed = o.seed;
  for (const char* r : o.references) data.reference_paths.push_back(r);
  if (!o.references.empty()) data.cliques = o.cliques;
  data.match_convention =
      o.preset ? std::string("--match-preset ") + o.preset->name : "cxeval-match's defaults";

  Step("reading predictions");
  std::vector<Prediction> predictions(o.predictions.size());
  for (size_t k = 0; k < o.predictions.size(); ++k)
    if (!ReadPrediction(o.predictions[k],
                        CheckComplexLayout(o.predictions[k], o.format, o.format_auto, "--format"),
                        predictions[k]))
      return 1;
  Evidence e;
  // Comes before the evidence is read so that the predicted proteins hold the lowest numbers;
  // ReadNetworkEvidence and WarnAboutEvidenceFiles count over 0 to predicted - 1.
  NumberProteins(predictions, e.proteins);
  const size_t predicted = e.proteins.Size();  // the evidence may add others
  e.pool_from_evidence = o.random_from_evidence && o.random > 0;

  Universe universe;
  if (o.background && !universe.Read(o.background)) return 1;
  // A missing evidence file is made from -g/-a as cxeval-prepare would;
  // each GO file is read once for all that is made from it.
  if (o.terms) {
    Step("reading terms");
    if (!ReadTermEvidence(o.terms, e)) return 1;
  }
  prepare::GoData go_files;
  if (o.obo) {
    Step("reading GO files");
    // The similarity's graph (every edge but has_part and the like) when
    // similarities may be made; the true-path edges do for the rest.
    const bool similarity = !o.similarity || o.random > 0;
    // With similarities in view the mask is kAllRelations with the bit of kOther cleared;
    // otherwise the true-path set is loaded. The test includes --random because a similarity file
    // may lack pairs of random complexes, which are then made from these files further down.
    const uint32_t follow =
        similarity ? kAllRelations & ~RelationBit(Relation::kOther) : prepare::kTruePathRelations;
    if (!go_files.Load(o.obo, o.gaf, follow)) {
      MarkRunFailed();
      return 1;
    }
  }
  if (!o.terms && o.obo) {
    Step("informative terms from GO");
    if (!TermsFromGo(go_files, e)) return 1;
  }
  // -g/-a take precedence over the term file for enrichment: with both given, iGO reads the file
  // while enrichment uses the annotations. The term file serves for enrichment when -g/-a are
  // absent.
  if (o.obo) {
    Step("GO annotations for enrichment");
    if (!EnrichmentFromGo(go_files, o.aspect, universe, e)) return 1;
    data.ontology = o.aspect == Aspect::kMF ? "MF" : o.aspect == Aspect::kCC ? "CC" : "BP";
  } else if (o.terms) {
    EnrichmentFromTermFile(universe, e);
  }
  // Comes after terms and annotations are read and before the steps that keep values by protein
  // number, such as location_counts and the similarity matrix. FillPool waits until the
  // localizations are in as well.
  if (e.pool_from_evidence) NumberEvidenceProteins(e);
  if (o.locations) {
    Step("reading localizations");
    if (!ReadLocationEvidence(o.locations, e)) return 1;
  } else if (o.obo) {
    Step("compartments from GO");
    if (!LocationsFromGo(go_files, e)) return 1;
  }
  if (e.pool_from_evidence) FillPool(e);
  const unsigned threads = o.threads ? o.threads : SimilarityThreads();
  if (o.similarity) {
    Step("reading similarities");
    if (!ReadSimilarityEvidence(o.similarity, predictions, o.random > 0, e)) return 1;
  } else if (o.obo) {
    const std::unique_ptr<PairBits> drawn = DrawnPairs(o, predictions, e, threads);
    Step("similarities from GO");
    if (!SimilarityFromGo(go_files, predictions, o.random > 0, static_cast<int>(threads), e,
                          drawn.get()))
      return 1;
  }
  // Only the random complexes' similarities may still be made from them.
  if (!o.similarity || o.random == 0) go_files = prepare::GoData();
  if (o.network && !ReadNetworkEvidence(o.network, o.penalty, e, predicted)) return 1;
  const std::array<bool, 3> named = WarnAboutEvidenceFiles(o, e, predicted);
  data.go = e.go;
  data.igo = e.igo;
  data.loc = e.loc;
  data.enrichment = e.enrichment;
  data.network = e.network;
  data.penalty = o.penalty;

  Matcher matcher(o.preset, o.cliques, o.max_clique);
  if (!o.references.empty()) {
    Step("reading references");
    if (!matcher.ReadReferences(o.references, o.reference_format.value_or(o.format),
                                o.reference_format_auto.value_or(o.format_auto)))
      return 1;
  }

  // Built once the evidence is complete, since its tables are indexed by protein number and would
  // be too short for proteins added later.
  const ProteinMaps maps(e);
  CheckNames(o, e, maps, predictions, matcher, named);
  std::unique_ptr<GoPairSum> pair_sum;
  if (e.go) pair_sum = std::make_unique<GoPairSum>(e.matrix, threads, PairModeFromEnvironment());
  const std::vector<char> known = KnownProteins(e, maps);
  // Corrected p values are compared as natural logarithms, so the threshold is too: 0.01 becomes
  // -4.605.
  const double log_alpha = std::log(o.alpha);
  std::unique_ptr<RandomMatching> random_matching;
  if (o.random > 0 && !o.references.empty()) random_matching = matcher.ForRandom(e.proteins);

  // A similarity file of the pairs within complexes lacks most pairs of
  // random complexes, which would read as 0: they are made from -g/-a for
  // every prediction, or that prediction's GO baseline is left empty.
  std::unique_ptr<Evidence> made;
  std::unique_ptr<ProteinMaps> made_maps;
  std::unique_ptr<GoPairSum> made_sum;
  PairCodes made_codes;
  const PairCodes* made_random_codes = nullptr;
  std::vector<char> go_baseline(predictions.size(), 1);
  for (size_t k = 0; o.random > 0 && o.similarity && e.go && k < predictions.size(); ++k) {
    const Prediction& p = predictions[k];
    const PairCount c = MissingRandomPairs(e.matrix, maps.go_known, p,
                                           e.pool_from_evidence ? e.pool : p.to_union, k, o.seed);
    // Up to 1 pair in 100 may be missing: 10 of 1000 gives 1000 <= 1000 and passes, 11 of 1000
    // gives 1100 and does not. Comparing products avoids a division by pairs, which could be 0.
    if (c.missing == 0 || c.missing * 100 <= c.pairs) continue;
    if (o.obo) {
      if (made) continue;
      Step("similarities of random complexes from GO");
      made = std::make_unique<Evidence>();
      // The new evidence takes over e's numbering and pool, so that to_union and the maps made for
      // e stay valid with it. DrawnPairs reads proteins and pool_from_evidence, so they are set
      // before that call.
      made->proteins = e.proteins;
      made->pool_from_evidence = e.pool_from_evidence;
      made->pool = e.pool;
      const std::unique_ptr<PairBits> drawn = DrawnPairs(o, predictions, *made, threads);
      if (!SimilarityFromGo(go_files, predictions, true, static_cast<int>(threads), *made,
                            drawn.get()))
        return 1;
      // The maps are those of e but for go_known, which has to tell what the new matrix holds.
      // RandomBaselines is still given e itself for the other methods.
      made_maps = std::make_unique<ProteinMaps>(maps);
      made_maps->go_known = made->go_known.empty() ? GoKnownProteins(made->matrix) : made->go_known;
      made_sum = std::make_unique<GoPairSum>(made->matrix, threads, PairModeFromEnvironment());
      // A table that SimilarityFromGo left behind is used first; otherwise one is laid out from
      // the matrix, and when Build refuses (not sparse, or above kCodesBytes) null is passed on
      // beside made_sum.
      made_random_codes = made->random_codes                            ? made->random_codes.get()
                          : made_codes.Build(made->matrix, kCodesBytes) ? &made_codes
                                                                        : nullptr;
    } else {
      go_baseline[k] = 0;
      char share[32];
      std::snprintf(share, sizeof share, "%.1f%%",
                    100.0 * static_cast<double>(c.missing) / static_cast<double>(c.pairs));
      Warn(std::to_string(c.missing) + " of " + std::to_string(c.pairs) + " pairs (" + share +
           ") of random complexes of " + p.path + " are missing from similarity file " +
           o.similarity +
           ": its GO baseline columns are left empty; give -g/-a to compute them, or a "
           "similarity file of every pair of the predictions' proteins");
    }
  }
  // Random complexes read pairs anywhere: a sparse matrix is laid out dense
  // for them when that fits, unless no baseline reads it.
  PairCodes codes;
  const bool go_read = e.go && o.random > 0 && !made &&
                       std::find(go_baseline.begin(), go_baseline.end(), 1) != go_baseline.end();
  const PairCodes* random_codes = e.random_codes ? e.random_codes.get()
                                  : go_read && codes.Build(e.matrix, kCodesBytes) ? &codes
                                                                                  : nullptr;

  // Random complexes none of which the terms (or localizations) can score
  // would give baselines built on nothing (0 overlap of all members): per
  // method, the predictions whose baseline columns are left empty, and how
  // much of their random complexes' members the evidence knows.
  struct Unscored {
    std::vector<std::string> paths;
    int64_t members = 0, known = 0;
  };
  std::array<Unscored, 3> unscored;

  data.predictions.resize(predictions.size());
  for (size_t k = 0; k < predictions.size(); ++k) {
    const Prediction& p = predictions[k];
    PredictionReport& r = data.predictions[k];
    r.path = p.path;
    r.complexes = p.lines;
    Step("scoring complexes");
    PredictionTotals totals(p.lines);
    // Has to run before SummarizeNetwork, which reads totals, and before Match, which writes into
    // the rows it sizes.
    ScorePrediction(e, maps, pair_sum.get(), p, log_alpha, r, totals);
    if (e.network) SummarizeNetwork(e, maps, p, totals, r);
    if (p.lines == 0) {
      r.note = "empty file";
    } else {
      bool any = false;
      for (int32_t u : p.to_union) any = any || known[static_cast<size_t>(u)];
      if (!any) r.note = "no protein in any evidence";
    }
    // Match appends the reference measures to these, RandomBaselines reads the full list, and it
    // is moved into the report at the end of the turn; moving it sooner would leave the baselines
    // with nothing to compare.
    std::vector<std::pair<std::string, double>> observed = SummaryValues(e, totals);
    if (!o.references.empty()) {
      Step("matching");
      if (!matcher.Match(p, r, observed)) return 1;
    }
    if (o.random > 0) {
      Step("random predictions");
      const std::vector<int32_t>& pool = e.pool_from_evidence ? e.pool : p.to_union;
      RandomCoverage coverage;
      if (made) {
        // Once made exists, the GO similarities of random complexes come from the new matrix for
        // this prediction too, even if the file held enough of its pairs, while e still supplies
        // the other methods.
        r.baselines = RandomBaselines(e, *made_maps, made_sum.get(), made_random_codes, p, pool, k,
                                      o.random, o.seed, threads, log_alpha, random_matching.get(),
                                      observed, r.random_shares, r.random_curves, &coverage);
      } else {
        r.baselines =
            RandomBaselines(e, maps, pair_sum.get(), random_codes, p, pool, k, o.random, o.seed,
                            threads, log_alpha, random_matching.get(), observed, r.random_shares,
                            r.random_curves, &coverage, go_baseline[k] != 0);
      }
      const std::array<bool, 3> on = {false, e.igo, e.loc};
      for (size_t m = 1; m < 3; ++m) {
        // Leaves a method's baseline in place when it is off, when no member was drawn, or when at
        // least one random complex could be scored. The loop starts at 1 because GO, index 0, goes
        // by go_baseline below.
        if (!on[m] || coverage.members == 0 || coverage.scored[m] > 0) continue;
        const char* prefix = m == 1 ? "igo_" : "loc_";
        for (Baseline& b : r.baselines)
          if (b.name.rfind(prefix, 0) == 0) EmptyBaseline(b);
        r.random_shares[m].clear();
        r.random_curves[m] = PredictionReport::RandomCurve{};
        unscored[m].paths.push_back(p.path);
        unscored[m].members += coverage.members;
        unscored[m].known += coverage.known[m];
      }
      // rfind with position 0 tests the start of the name alone, so "go_" picks go_score and
      // leaves igo_overlap_annotated, which has the same letters one place further in. The
      // histogram and the curve are cleared too, so that they agree with the emptied columns.
      if (!go_baseline[k]) {
        for (Baseline& b : r.baselines)
          if (b.name.rfind("go_", 0) == 0) EmptyBaseline(b);
        r.random_shares[0].clear();
        r.random_curves[0] = PredictionReport::RandomCurve{};
      }
    }
    r.observed = std::move(observed);
  }
  // Gives one warning per method for all predictions concerned: it names the first path and counts
  // the others, as in "a.txt and 2 more", with the drawn and known members added up over them.
  for (size_t m = 1; m < 3; ++m) {
    const Unscored& u = unscored[m];
    if (u.paths.empty()) continue;
    const bool terms = m == 1;
    const char* file = terms ? o.terms : o.locations;
    const std::string evidence =
        file ? std::string(terms ? "term file " : "localization file ") + file
             : std::string(terms ? "the terms" : "the compartments") + " of annotation file " +
                   o.gaf;
    std::string which = u.paths[0];
    if (u.paths.size() > 1) which += " and " + std::to_string(u.paths.size() - 1) + " more";
    Warn("no random complex of " + which + " holds two proteins of " + evidence + " (" +
         std::to_string(u.known) + " of " + std::to_string(u.members) + " members drawn" +
         (e.pool_from_evidence ? " from the evidence" : "") + " are in it): its " +
         (terms ? "iGO" : "Huh-loc") + " baseline columns are left empty");
  }

  Step("writing tables");
  if (!WriteTable(out.complexes, ComplexesTable(data))) return 1;
  if (!WriteTable(out.summary, SummaryTable(data))) return 1;
  if (!WriteTable(out.curves, RandomCurvesTable(data))) return 1;
  std::vector<std::string> paths;
  for (const PredictionReport& p : data.predictions) paths.push_back(p.path);
  if (!WriteTable(out.table, PaperLatex(PaperTables(data, plot::FileLabels(paths))))) return 1;
  NamedValues inputs, options;
  RunDescription(o, {data.go, data.igo, data.loc}, inputs, options);
  if (!WriteTable(out.page, ReportHtml(data, inputs, options, PackageVersion(), PageDate())))
    return 1;
  // data is moved from last, when the tables and the page have been made from it.
  if (keep) *keep = std::move(data);
  return 0;
}

}  // namespace

// Parses and checks the command line, then runs Report. Returns 0 on success, 1 when the run fails
// and 2 for the option values refused here. It can be called more than once in a process, so what
// an earlier call may have left behind (outputs, quiet mode, getopt's position, the thread count)
// is set again.
int RunReport(int argc, char** argv, ReportData* keep) {
  FinishOutputs(false);
  QuietInputChecks(false);
  Options o;
  enum {
    // Codes from 1000 up cannot collide with the letters getopt_long returns for the short
    // options.
    kSimilarity = 1000,
    kTerms,
    kLocations,
    kBackground,
    kAlpha,
    kRandom,
    kRandomFrom,
    kSeed,
    kFormat,
    kReferenceFormat,
    kMatchPreset,
    kOntology,
    kNetwork,
    kPenalty,
    kCliques,
    kMaxClique,
    kQuiet
  };
  static const option kLong[] = {{"similarity", required_argument, nullptr, kSimilarity},
                                 {"terms", required_argument, nullptr, kTerms},
                                 {"locations", required_argument, nullptr, kLocations},
                                 {"reference", required_argument, nullptr, 'r'},
                                 {"network", required_argument, nullptr, kNetwork},
                                 {"penalty", required_argument, nullptr, kPenalty},
                                 {"output", required_argument, nullptr, 'o'},
                                 {"background", required_argument, nullptr, kBackground},
                                 {"alpha", required_argument, nullptr, kAlpha},
                                 {"random", required_argument, nullptr, kRandom},
                                 {"random-from", required_argument, nullptr, kRandomFrom},
                                 {"seed", required_argument, nullptr, kSeed},
                                 {"threads", required_argument, nullptr, 't'},
                                 {"format", required_argument, nullptr, kFormat},
                                 {"reference-format", required_argument, nullptr, kReferenceFormat},
                                 {"match-preset", required_argument, nullptr, kMatchPreset},
                                 {"cliques", no_argument, nullptr, kCliques},
                                 {"max-clique", required_argument, nullptr, kMaxClique},
                                 {"obo", required_argument, nullptr, 'g'},
                                 {"gaf", required_argument, nullptr, 'a'},
                                 {"ontology", required_argument, nullptr, kOntology},
                                 {"quiet", no_argument, nullptr, kQuiet},
                                 {"help", no_argument, nullptr, 'h'},
                                 {"version", no_argument, nullptr, 'V'},
                                 {nullptr, 0, nullptr, 0}};
  // In glibc, 0 makes getopt start afresh, including the state it keeps inside an argument; 1
  // would reset the position alone.
  optind = 0;
  // The colon that opens the option string keeps getopt from printing and makes it return ':' for
  // a missing argument and '?' for an unknown option; both fall to the default case and
  // OptionError.
  for (int c; (c = getopt_long(argc, argv, ":g:a:r:o:t:hV", kLong, nullptr)) != -1;) {
    uint64_t v = 0;
    switch (c) {
      case kSimilarity:
        o.similarity = optarg;
        break;
      case kTerms:
        o.terms = optarg;
        break;
      case kLocations:
        o.locations = optarg;
        break;
      case 'r':
        o.references.push_back(optarg);
        break;
      case kNetwork:
        o.network = optarg;
        break;
      case kPenalty: {
        char* end;
        errno = 0;
        o.penalty = std::strtod(optarg, &end);
        // strtod also reads "inf" and "nan", which isfinite turns away; end == optarg catches text
        // with no number at its start.
        if (end == optarg || *end != '\0' || errno != 0 || !std::isfinite(o.penalty) ||
            o.penalty < 0) {
          std::fprintf(stderr, "Error: --penalty takes a number of at least 0, not %s\n", optarg);
          return 2;
        }
        break;
      }
      case 'o':
        o.out_dir = optarg;
        break;
      case kBackground:
        o.background = optarg;
        break;
      case kAlpha:
        if (!ParseAlpha(optarg, o.alpha)) {
          std::fprintf(stderr, "Error: --alpha takes a number above 0 and at most 1, not %s\n",
                       optarg);
          return 2;
        }
        break;
      case kRandom:
        if (!ParseWhole(optarg, v) || v > 1000000) {
          std::fprintf(stderr, "Error: --random takes a whole number from 0 to 1000000, not %s\n",
                       optarg);
          return 2;
        }
        o.random = static_cast<int64_t>(v);
        break;
      case kRandomFrom:
        if (std::strcmp(optarg, "prediction") == 0 || std::strcmp(optarg, "evidence") == 0) {
          o.random_from_evidence = optarg[0] == 'e';
        } else {
          std::fprintf(stderr, "Error: --random-from takes prediction or evidence, not %s\n",
                       optarg);
          return 2;
        }
        break;
      case kSeed:
        if (!ParseWhole(optarg, v)) {
          std::fprintf(stderr, "Error: --seed takes a whole number, not %s\n", optarg);
          return 2;
        }
        o.seed = v;
        break;
      case 'g':
        o.obo = optarg;
        break;
      case 'a':
        o.gaf = optarg;
        break;
      case kOntology: {
        const std::string a = optarg;
        if (a == "BP" || a == "bp") {
          o.aspect = Aspect::kBP;
        } else if (a == "MF" || a == "mf") {
          o.aspect = Aspect::kMF;
        } else if (a == "CC" || a == "cc") {
          o.aspect = Aspect::kCC;
        } else {
          std::fprintf(stderr, "Error: --ontology takes BP, MF or CC, not %s\n", optarg);
          return 2;
        }
        break;
      }
      case kCliques:
        o.cliques = true;
        break;
      case kMaxClique:
        if (!ParseWhole(optarg, v) || v < 2 || v > 1000000) {
          std::fprintf(stderr,
                       "Error: --max-clique takes a whole number from 2 to 1000000, not %s\n",
                       optarg);
          return 2;
        }
        o.max_clique = static_cast<int64_t>(v);
        o.cliques = true;
        break;
      case kMatchPreset:
        o.preset = match::PresetOption(optarg);
        if (!o.preset) return 2;
        break;
      case kFormat:
      case kReferenceFormat: {
        ComplexFormat f;
        bool automatic;
        if (!ParseFormatOption(c == kFormat ? "--format" : "--reference-format", optarg, f,
                               automatic))
          return 2;
        if (c == kFormat) {
          o.format = f;
          o.format_auto = automatic;
        } else {
          o.reference_format = f;
          o.reference_format_auto = automatic;
        }
        break;
      }
      case 't':
        if (!ParseWhole(optarg, v) || v < 1 || v > 1024) {
          std::fprintf(stderr, "Error: --threads takes a whole number from 1 to 1024, not %s\n",
                       optarg);
          return 2;
        }
        o.threads = static_cast<unsigned>(v);
        break;
      case kQuiet:
        QuietInputChecks(true);
        break;
      case 'h':
        return PrintOnStdout(kUsage);
      case 'V':
        return PrintVersion("cxeval-report");
      default:
        return OptionError("cxeval-report", c, argc, argv);
    }
  }
  if (argc == 1) return UsageOnStderr(kUsage);
  // getopt_long moves the operands behind the options, so a prediction named between two options
  // is normally found here too.
  for (int k = optind; k < argc; ++k) o.predictions.push_back(argv[k]);
  if (!o.out_dir) return UsageError("cxeval-report", "give the directory of the tables (-o DIR)");
  if (o.predictions.empty()) return UsageError("cxeval-report", "give at least one prediction");
  // Later code tests obo and then uses gaf without a test of its own.
  if ((o.obo != nullptr) != (o.gaf != nullptr))
    return UsageError("cxeval-report", "-g and -a go together");
  const bool go = o.obo != nullptr;
  if (!o.similarity && !o.terms && !o.locations && !go && o.references.empty() && !o.network) {
    std::fprintf(stderr,
                 "Error: nothing to report: give --similarity, --terms, --locations, -g and -a, "
                 "--network, or -r\n");
    return 2;
  }
  if (!go) {
    if (!o.similarity) ReportError("Warning: no --similarity file and no -g/-a: \"GO\" left out\n");
    if (!o.terms)
      ReportError("Warning: no --terms file and no -g/-a: \"iGO\" and enrichment left out\n");
    if (!o.locations)
      ReportError("Warning: no --locations file and no -g/-a: \"Huh-loc\" left out\n");
  }
  // The similarity file, the network and the references add no proteins to the pool, so with these
  // alone there would be nothing to draw from, and the run stops here.
  if (o.random_from_evidence && !o.terms && !o.locations && !go)
    return UsageError("cxeval-report",
                      "--random-from evidence draws from the proteins of --terms, --locations or "
                      "-g/-a");
  // The similarity reader and block gzip take their thread count from
  // there (0: the default; set each run, as the module runs many).
  SetDefaultThreads(o.threads);

  const OutputPaths out(o.out_dir);
  std::vector<const char*> inputs = o.predictions;
  for (const char* f : {o.similarity, o.terms, o.locations, o.background, o.obo, o.gaf, o.network})
    if (f) inputs.push_back(f);
  for (const char* r : o.references) inputs.push_back(r);
  // Done before a directory is made or an input read, so a name given both as input and as output
  // is refused while nothing has been touched.
  std::string clash =
      OutputClash(inputs, {out.complexes.c_str(), out.summary.c_str(), out.page.c_str(),
                           out.table.c_str(), out.curves.c_str()});
  if (!clash.empty()) {
    ReportError("%s", clash.c_str());
    return 1;
  }
  bool made = false;
  if (!PrepareDirectory(o.out_dir, made)) return 1;
  if (made) RemoveDirectoryIfFailed(o.out_dir);
  clash = CheckOutputs({}, {out.complexes.c_str(), out.summary.c_str()});
  if (!clash.empty()) {  // a directory that cannot be written, found before the work
    ReportError("%s", clash.c_str());
    // This path does not reach the last line of the function, so the failure has to be told here
    // for a directory marked above.
    FinishOutputs(false);
    return 1;
  }

  const int status = RunCatchingFailures([&] { return Report(o, out, keep); });
  // Success takes a status of 0 and no MarkRunFailed from deeper down. FinishOutputs has the last
  // word, so a failure while the outputs are completed also gives 1.
  return FinishOutputs(status == 0 && !RunFailed()) ? 0 : 1;
}

}  // namespace cxeval::report

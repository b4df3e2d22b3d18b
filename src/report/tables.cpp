/*
 * Turns the finished report data into three tab-separated texts: a row per complex, a row per
 * prediction, and a row per checkpoint of the random curves. The small helpers at the top each
 * write a tab and then one cell, so a row starts with a bare path and goes on with helper calls.
 * Header and rows are built by separate code under the same flags, and a column added to one must
 * be added to the other at the same place. Values that do not exist are written as NA, which keeps
 * the columns aligned.
 */
#include "report/tables.h"

#include <cmath>
#include <cstdio>
#include <string_view>

#include "common/table_text.h"

namespace cxeval::report {

namespace {

constexpr const char* kMissing = "NA";

// Copies the bytes unescaped, so it suits numbers and fixed words; names that may hold a tab go
// through Text or Label.
void Field(std::string& out, std::string_view s) {
  out += '\t';
  out += s.empty() ? std::string_view(kMissing) : s;
}
void Field(std::string& out, int64_t v) {
  out += '\t';
  out += std::to_string(v);
}
// NaN is how callers ask for NA, so a missing value needs no branch of its own at the call.
void Fixed(std::string& out, double v, int digits) {
  char buf[64];
  if (std::isnan(v)) {
    Field(out, kMissing);
    return;
  }
  std::snprintf(buf, sizeof buf, "%.*f", digits, v);
  Field(out, buf);
}
void Text(std::string& out, std::string_view s) {
  // A name holding a tab or a line end would shift the columns.
  out += '\t';
  if (s.empty()) {
    out += kMissing;
    return;
  }
  AppendTableText(out, s);
}
// A label as it stands (an empty one stays empty).
void Label(std::string& out, std::string_view s) {
  out += '\t';
  AppendTableText(out, s);
}
void Number(std::string& out, double v) {
  char buf[64];
  if (std::isnan(v)) {
    Field(out, kMissing);
    return;
  }
  // Six significant digits rather than fixed decimals keep small values readable: 0.000012345678
  // becomes 1.23457e-05.
  std::snprintf(buf, sizeof buf, "%.6g", v);
  Field(out, buf);
}

}  // namespace

double MatchMeasures::Raw(std::string_view name) const {
  // Stops at the shorter of the two vectors; an unknown name ends in NaN, which prints as NA.
  for (size_t i = 0; i < names.size() && i < raw.size(); ++i)
    if (names[i] == name) return raw[i];
  return NAN;
}

// The pointer leads into `values` and holds only as long as that vector is unchanged.
const std::string* MatchMeasures::Text(std::string_view name) const {
  for (size_t i = 0; i < names.size() && i < values.size(); ++i)
    if (names[i] == name) return &values[i];
  return nullptr;
}

// Splits the logarithm into exponent and mantissa without ever forming p, which could underflow to
// 0. For -4.9087 the floor is -5 and 10^0.0913 is 1.234, giving "1.234e-05"; -400.5 gives
// "3.162e-401".
std::string FormatLog10P(double log10_p) {
  if (std::isnan(log10_p)) return kMissing;
  if (log10_p >= 0) return "1.000e+00";
  // Positive infinity has already returned as 1 above, so only minus infinity, a p of 0, gets
  // here.
  if (std::isinf(log10_p)) return "0.000e+00";
  double e = std::floor(log10_p);
  double mantissa = std::pow(10.0, log10_p - e);
  char m[16];
  std::snprintf(m, sizeof m, "%.3f", mantissa);
  // The mantissa is below 10 before rounding, and "1.0" has a point as its second character, so
  // "10" can only come from rounding. For -4.00001 the mantissa 9.99977 prints as "10.000", and
  // the result becomes "1.000e-04".
  if (m[0] == '1' && m[1] == '0') {  // rounded up to 10.000
    e += 1;
    std::snprintf(m, sizeof m, "%.3f", 1.0);
  }
  char buf[64];
  const long long x = static_cast<long long>(e);
  // The sign is written apart from the digits so that the exponent is padded to two of them, as in
  // e-05.
  std::snprintf(buf, sizeof buf, "%se%c%02lld", m, x < 0 ? '-' : '+', x < 0 ? -x : x);
  return buf;
}

std::string ComplexesTable(const ReportData& d) {
  std::string out = "prediction\tlabel\tsize";
  if (d.go) out += "\tgo_members\tgo_pairs\tgo_mean";
  if (d.igo) out += "\tigo_annotated\tigo_term\tigo_term_name\tigo_overlap\tigo_coherent";
  if (d.loc) out += "\tloc_localized\tloc_location\tloc_overlap";
  if (d.enrichment)
    out +=
        "\tenr_term\tenr_term_name\tenr_k\tenr_n\tenr_K\tenr_N\tenr_terms_tested\tenr_p"
        "\tenr_log10_p\tenr_p_bonferroni\tenr_q";
  if (d.network)
    out +=
        "\tnet_members\tnet_edges\tnet_w_in\tnet_w_bound\tnet_density\tnet_cohesiveness"
        "\tnet_p";
  // Reference columns are numbered from 1 in the order of the paths, since the paths themselves
  // would make unwieldy headers.
  for (size_t r = 0; r < d.reference_paths.size(); ++r) {
    const std::string ref = "ref" + std::to_string(r + 1);
    out += "\t" + ref + "_best\t" + ref + "_omega";
  }
  out += '\n';
  for (const PredictionReport& p : d.predictions) {
    for (const ComplexRow& c : p.rows) {
      AppendTableText(out, p.path);
      Label(out, c.label);
      Field(out, c.size);
      if (d.go) {
        Field(out, c.go.found);
        Field(out, c.go.pairs);
        // The counts before it are printed even for an unscored complex; only the mean turns into
        // NA.
        Fixed(out, c.go.scored ? c.go.Mean() : NAN, 4);
      }
      if (d.igo) {
        Field(out, c.igo.annotated);
        Text(out, c.igo.term);
        Text(out, c.igo.term_name);
        if (c.igo.scored) {
          Field(out, c.igo.overlap);
          Field(out, c.igo.coherent ? "yes" : "no");
        } else {
          // Two cells, one each for overlap and coherence, match the two written when scored.
          Field(out, kMissing);
          Field(out, kMissing);
        }
      }
      if (d.loc) {
        Field(out, c.loc.localized);
        Text(out, c.loc.location);
        if (c.loc.scored) {
          Field(out, c.loc.overlap);
        } else {
          Field(out, kMissing);
        }
      }
      if (d.enrichment) {
        const Enrichment& e = c.enrichment;
        if (e.tested) {
          Text(out, e.term);
          Text(out, e.term_name);
          Field(out, e.k);
          Field(out, e.n);
          Field(out, e.K);
          Field(out, e.N);
          Field(out, e.terms_tested);
          Field(out, FormatLog10P(e.log10_p));
          Fixed(out, e.log10_p, 4);
          Field(out, FormatLog10P(e.log10_corrected));
          Field(out, FormatLog10P(e.log10_q));
        } else {
          // Without a tested term the row still needs all eleven cells: 3 + 1 + 1 + 1 + 1 + 4. The
          // sizes n and N do not depend on a term and are kept, and the number of terms tested is
          // 0.
          for (int k = 0; k < 3; ++k) Field(out, kMissing);
          Field(out, e.n);
          Field(out, kMissing);
          Field(out, e.N);
          Field(out, int64_t{0});
          for (int k = 0; k < 4; ++k) Field(out, kMissing);
        }
      }
      if (d.network) {
        const network::ComplexMeasures& n = c.net;
        Field(out, n.found);
        Field(out, n.edges);
        Number(out, n.w_in);
        Number(out, n.w_bound);
        Fixed(out, n.density, 4);
        Fixed(out, n.cohesiveness, 4);
        Number(out, n.p);
      }
      // Each row must hold one match per reference path, in the header's order. An empty reference
      // name means no match and makes both cells NA.
      for (const ReferenceMatch& m : c.references) {
        Text(out, m.reference);
        Fixed(out, m.reference.empty() ? NAN : m.omega, 4);
      }
      out += '\n';
    }
  }
  return out;
}

std::string SummaryTable(const ReportData& d) {
  static const char* const kGo[] = {"go_fraction", "go_scored", "go_members",    "go_weighted",
                                    "go_score",    "go_pairs",  "go_similarity", "go_pair_mean"};
  static const char* const kIgo[] = {"igo_fraction",       "igo_scored",  "igo_overlap",
                                     "igo_annotated",      "igo_members", "igo_overlap_annotated",
                                     "igo_overlap_members"};
  static const char* const kLoc[] = {"loc_fraction",       "loc_scored",  "loc_overlap",
                                     "loc_localized",      "loc_members", "loc_overlap_localized",
                                     "loc_overlap_members"};
  std::string out = "prediction\tcomplexes\tnote";
  if (d.go)
    for (const char* c : kGo) out += std::string("\t") + c;
  if (d.igo) {
    for (const char* c : kIgo) out += std::string("\t") + c;
    out += "\tigo_coherent";
  }
  if (d.loc)
    for (const char* c : kLoc) out += std::string("\t") + c;
  if (d.enrichment) out += "\tenr_tested\tenriched\tenriched_share";
  if (d.network)
    out +=
        "\tnet_scored\tnet_density\tnet_cohesiveness\tnet_p_mean\tnet_significant"
        "\tnet_efficiency\tnet_mass_fraction\tnet_area_fraction\tnet_modularity";
  // The match and baseline columns take their names from the first prediction, so the others must
  // carry the same measures and baselines in the same order.
  const PredictionReport* first = d.predictions.empty() ? nullptr : &d.predictions[0];
  for (size_t r = 0; r < d.reference_paths.size(); ++r) {
    const std::string ref = "ref" + std::to_string(r + 1);
    out += "\t" + ref;
    if (first && r < first->matches.size())
      for (const std::string& name : first->matches[r].names) out += "\t" + ref + "_" + name;
  }
  if (first)
    for (const Baseline& b : first->baselines)
      for (const char* part : {"_random_mean", "_random_sd", "_diff", "_z", "_p"})
        out += "\t" + b.name + part;
  out += '\n';
  for (const PredictionReport& p : d.predictions) {
    AppendTableText(out, p.path);
    Field(out, p.complexes);
    Text(out, p.note);
    auto row = [&](const std::vector<std::string>& fields, size_t n) {
      // Pads a short row with NA up to n cells: an empty go_row still fills its eight columns.
      for (size_t k = 0; k < n; ++k) Field(out, k < fields.size() ? fields[k] : kMissing);
    };
    if (d.go) row(p.go_row, 8);
    if (d.igo) {
      row(p.igo_row, 7);
      Field(out, p.coherent);
    }
    if (d.loc) row(p.loc_row, 7);
    if (d.enrichment) {
      Field(out, p.tested);
      Field(out, p.enriched);
      // The share is of all complexes, tested or not; a prediction without complexes gets NA
      // instead of a division by zero.
      Fixed(out,
            p.complexes ? static_cast<double>(p.enriched) / static_cast<double>(p.complexes) : NAN,
            4);
    }
    if (d.network) {
      const NetworkSummary& n = p.network;
      const network::ClusteringMeasures& c = n.clustering;
      Field(out, n.scored);
      for (double v : {n.density, n.cohesiveness}) Fixed(out, v, 4);
      Number(out, n.p);
      Fixed(out, n.significant, 4);
      // As clm info prints them.
      for (double v : {c.efficiency, c.mass_fraction, c.area_fraction, c.modularity})
        Fixed(out, v, 5);
    }
    for (size_t r = 0; r < d.reference_paths.size(); ++r) {
      Text(out, d.reference_paths[r]);
      // `matches` needs an entry for every reference path, with as many values as the header has
      // names. An empty value comes out as NA.
      for (const std::string& v : p.matches[r].values) Field(out, v);
    }
    for (const Baseline& b : p.baselines) {
      // `valid` governs the mean, the deviation and the difference; z and p are printed as stored
      // and become NA only when they are NaN.
      Number(out, b.valid ? b.mean : NAN);
      Number(out, b.valid ? b.sd : NAN);
      Number(out, b.valid ? b.Difference() : NAN);
      Number(out, b.z);
      Number(out, b.p);
    }
    out += '\n';
  }
  return out;
}

std::string RandomCurvesTable(const ReportData& d) {
  std::string out = "prediction\tmethod\tcheckpoint\trandom\tmean\tsd\tp5\tp95\n";
  static const char* const kMethods[] = {"GO", "iGO", "Huh-loc"};
  // These flags, kMethods and random_curves share one index, so their order must agree.
  const bool on[] = {d.go, d.igo, d.loc};
  for (const PredictionReport& p : d.predictions)
    for (size_t m = 0; m < 3; ++m) {
      if (!on[m]) continue;
      const PredictionReport::RandomCurve& c = p.random_curves[m];
      // The other vectors of the curve are read with the same index and must be at least as long
      // as `checkpoint`.
      for (size_t j = 0; j < c.checkpoint.size(); ++j) {
        AppendTableText(out, p.path);
        out += '\t';
        out += kMethods[m];
        char b[32];
        std::snprintf(b, sizeof b, "%.2f", c.checkpoint[j]);
        Field(out, b);
        Field(out, c.reached[j]);
        Number(out, c.mean[j]);
        Number(out, c.sd[j]);
        Number(out, c.p5[j]);
        Number(out, c.p95[j]);
        out += '\n';
      }
    }
  return out;
}

}  // namespace cxeval::report

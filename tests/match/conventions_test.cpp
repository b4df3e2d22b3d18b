// cxeval-match's conventions and the table of many predictions, end to end:
// hand-worked fixtures where each convention changes a printed value.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harness.h"
#include "match/match.h"
#include "match_run.h"

namespace cxeval::test {
namespace {

// R5 repeats R3. Cells: R1P1 = 5, R4P1 = 2, R2P2 = 2, R3P3 = 1, so
// omega(R1,P1) = 1, omega(R4,P1) = 4/15, omega(R2,P2) = 4/20 = 0.2 and
// omega(R3,P3) = 1/4: one pair exactly at each threshold.
void WriteConventionFixture(const TempDir& d) {
  // R5 lists the members of R3 in the other order, so finding the duplicate takes a comparison of
  // sets, not of lines. R4 shares a1 and a2 with R1, which makes P1 count 7 in the table with only
  // 5 members covered; the two ppv conventions differ by just that.
  d.Write("ref.txt", "R1 a1 a2 a3 a4 a5\nR2 b1 b2 b3 b4\nR3 c1 c2\nR4 a1 a2 w1\nR5 c2 c1\n");
  // x1 to x3 and y1 are in no reference: they lower the overlap scores through the prediction
  // sizes but add nothing to either ppv denominator.
  d.Write("pred.txt", "P1 a1 a2 a3 a4 a5\nP2 b1 b2 x1 x2 x3\nP3 c1 y1\n");
}

// The twelve measure lines of a report.
std::string MeasureLines(const std::string& out) {
  size_t at = out.find("references\t");
  // Without the count lines the whole output is returned, so a failed comparison shows what was
  // printed.
  return at == std::string::npos ? out : out.substr(0, at);
}

std::string Lines(const std::vector<std::pair<std::string, std::string>>& lines) {
  std::string s;
  // Builds the report's own layout, a tab between name and value and a newline after each, so that
  // the comparison is of exact text and order.
  for (const auto& [name, value] : lines) s += name + "\t" + value + "\n";
  return s;
}

TEST(MatchConventions, EachConventionChangesTheValuesItShould) {
  TempDir d;
  WriteConventionFixture(d);
  // sn = 10/14; ppv over the table 8/10, over covered members 8/8; sep sum
  // 3 (over 4 references and 3 predictions). frac at > 0.25: R1, R4 (2/4);
  // at >= 0.25 R3 too. mmr over > 0.2: R1P1 + R3P3 = 1.25 / 4; over >= 0.2
  // R2P2 joins (1.45 / 4); over > 0.25 R1P1 alone.
  const std::string kDefault = Lines({{"sn", "0.7143"},
                                      {"ppv", "0.8000"},
                                      {"acc", "0.7559"},
                                      {"sep_co", "0.7500"},
                                      {"sep_cl", "1.0000"},
                                      {"sep", "0.8660"},
                                      {"frac", "0.5000"},
                                      {"mmr", "0.3125"},
                                      {"precision", "0.3333"},
                                      {"recall", "0.5000"},
                                      {"f1", "0.4000"},
                                      {"composite", "1.5684"}});
  // `args` go before the two file names. `err` is the whole of standard error, so a preset has to
  // print the options it resolved to and a run without one has to print nothing. In each case
  // composite is the sum of acc, frac and mmr before rounding: 0.7559 + 0.5 + 0.3125 = 1.5684 by
  // default.
  struct Case {
    std::vector<std::string> args;
    std::string measures;
    std::string err;
  } cases[] = {
      {{}, kDefault, ""},
      {{"--preset", "clusterone"},
       kDefault,
       "Preset clusterone: --min-overlap 0.25 --mmr-overlap 0.2 --ppv marginal --duplicates "
       "keep-first\n"},
      {{"--mmr-overlap", "0.25"},
       Lines({{"sn", "0.7143"},
              {"ppv", "0.8000"},
              {"acc", "0.7559"},
              {"sep_co", "0.7500"},
              {"sep_cl", "1.0000"},
              {"sep", "0.8660"},
              {"frac", "0.5000"},
              {"mmr", "0.2500"},
              {"precision", "0.3333"},
              {"recall", "0.5000"},
              {"f1", "0.4000"},
              {"composite", "1.5059"}}),
       ""},
      {{"--inclusive"},
       Lines({{"sn", "0.7143"},
              {"ppv", "0.8000"},
              {"acc", "0.7559"},
              {"sep_co", "0.7500"},
              {"sep_cl", "1.0000"},
              {"sep", "0.8660"},
              {"frac", "0.7500"},
              {"mmr", "0.3625"},
              {"precision", "0.6667"},
              {"recall", "0.7500"},
              {"f1", "0.7059"},
              {"composite", "1.8684"}}),
       ""},
      {{"--ppv", "covered"},
       Lines({{"sn", "0.7143"},
              {"ppv", "1.0000"},
              {"acc", "0.8452"},
              {"sep_co", "0.7500"},
              {"sep_cl", "1.0000"},
              {"sep", "0.8660"},
              {"frac", "0.5000"},
              {"mmr", "0.3125"},
              {"precision", "0.3333"},
              {"recall", "0.5000"},
              {"f1", "0.4000"},
              {"composite", "1.6577"}}),
       ""},
      // R3 and its copy R5 both go: 3 references, sn 6/8, ppv 7/9.
      {{"--preset", "clusterone-script"},
       Lines({{"sn", "0.7500"},
              {"ppv", "0.7778"},
              {"acc", "0.7638"},
              {"sep_co", "0.6667"},
              {"sep_cl", "0.6667"},
              {"sep", "0.6667"},
              {"frac", "0.6667"},
              {"mmr", "0.3333"},
              {"precision", "0.3333"},
              {"recall", "0.6667"},
              {"f1", "0.4444"},
              {"composite", "1.7638"}}),
       "Preset clusterone-script: --min-overlap 0.25 --mmr-overlap 0.2 --ppv marginal "
       "--duplicates drop-all --skip-numeric-proteins\n"},
      {{"--preset", "covered"},
       Lines({{"sn", "0.7143"},
              {"ppv", "1.0000"},
              {"acc", "0.8452"},
              {"sep_co", "0.7500"},
              {"sep_cl", "1.0000"},
              {"sep", "0.8660"},
              {"frac", "1.0000"},
              {"mmr", "0.3625"},
              {"precision", "1.0000"},
              {"recall", "1.0000"},
              {"f1", "1.0000"},
              {"composite", "2.2077"}}),
       "Preset covered: --min-overlap 0.2 --mmr-overlap 0.2 --inclusive --ppv covered "
       "--duplicates keep-first\n"},
      // A given option wins over the preset, before or after it.
      {{"--min-overlap", "0.25", "--preset", "covered", "--ppv", "marginal"},
       Lines({{"sn", "0.7143"},
              {"ppv", "0.8000"},
              {"acc", "0.7559"},
              {"sep_co", "0.7500"},
              {"sep_cl", "1.0000"},
              {"sep", "0.8660"},
              {"frac", "0.7500"},
              {"mmr", "0.3625"},
              {"precision", "0.6667"},
              {"recall", "0.7500"},
              {"f1", "0.7059"},
              {"composite", "1.8684"}}),
       "Preset covered: --min-overlap 0.25 --mmr-overlap 0.2 --inclusive --ppv marginal "
       "--duplicates keep-first\n"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"pred.txt", "ref.txt"});
    MatchRun r = RunMatch(d, args);
    // The options name the failing case, since all cases share these expectations.
    std::string what = ::testing::PrintToString(c.args);
    EXPECT_EQ(r.status, 0) << what;
    EXPECT_EQ(MeasureLines(r.out), c.measures) << what;
    EXPECT_EQ(r.err, c.err) << what;
  }
  // Dropping all copies leaves R1, R2 and R4: their proteins are a1 to a5, b1 to b4 and w1, 10 in
  // all, of which the predictions hold a1 to a5, b1 and b2. R1 and R4 both match P1, hence two
  // references matched but one prediction.
  MatchRun r = RunMatch(d, {"--duplicates", "drop-all", "pred.txt", "ref.txt"});
  EXPECT_NE(r.out.find("\nreferences\t3\npredictions\t3\nreferences_matched\t2\n"
                       "predictions_matched\t1\nreference_proteins\t10\n"
                       "reference_proteins_covered\t7\n"),
            std::string::npos)
      << r.out;
  // Both R3 and R5 count as duplicates here, not just the later copy.
  EXPECT_NE(r.out.find("\nduplicate_references\t2\n"), std::string::npos) << r.out;
}

// The numbers of a weighted edge list are proteins unless asked otherwise.
TEST(MatchConventions, NumbersInTheProteinList) {
  TempDir d;
  // Each reference has three members, the fewest the restriction keeps, so losing a single listed
  // name drops it.
  d.Write("ref.txt", "R1 1 2 3\nR2 a b c\n");
  d.Write("pred.txt", "P1 1 2 3\nP2 a b c\n");
  // The names 1, 2 and 3 look just like weights. The weights themselves come in several spellings,
  // with an exponent, a bare point, nan and inf.
  d.Write("edges.txt", "1 2 0.5\n2 3 1E-3\na b +.5\nb c nan\nc 1 inf\n");
  MatchRun r = RunMatch(d, {"--restrict-to", "edges.txt", "pred.txt", "ref.txt"});
  EXPECT_NE(r.out.find("\nreferences\t2\n"), std::string::npos) << r.out;
  // Skipping numbers takes 1, 2 and 3 off the list along with the weights, so R1 goes and R2,
  // whose names are letters, stays.
  r = RunMatch(d, {"--restrict-to", "edges.txt", "--skip-numeric-proteins", "pred.txt", "ref.txt"});
  EXPECT_NE(r.out.find("\nreferences\t1\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\nreferences_dropped_by_restrict\t1\n"), std::string::npos) << r.out;
}

TEST(MatchConventions, NumericTokensAsPythonFloatReadsThem) {
  // A sign, a point with digits on one side only, an exponent, leading zeros and the words for
  // infinity and NaN in any case all count as numeric.
  for (const char* yes : {"1", "-2", "+.5", "5.", "1e5", "1E-3", "007", "inf", "-Infinity", "NaN"})
    EXPECT_TRUE(match::LooksNumeric(yes)) << yes;
  // The whole token has to be a number, and an exponent needs digits. Hexadecimal and "nan(1)" are
  // refused although C's strtod reads both, so the check cannot simply rest on that function. A
  // gene name such as YAL001C must stay a protein.
  for (const char* no : {"", ".", "e5", "1e", "0x10", "1.2.3", "nan(1)", "1_0", "YAL001C", "-"})
    EXPECT_FALSE(match::LooksNumeric(no)) << no;
}

// An overlap score too small for four decimals still shows as one.
TEST(MatchConventions, TinyMatchedScoreIsNotPrintedAsZero) {
  TempDir d;
  std::string r = "R", p = "P";
  // 200 private names on each side and one shared name added below make both sets 201 members, so
  // the overlap score is 1 / (201 x 201), about 2.48e-05.
  for (int i = 0; i < 200; ++i) r += " r" + std::to_string(i), p += " p" + std::to_string(i);
  d.Write("ref.txt", r + " shared\n");
  d.Write("pred.txt", p + " shared\n");
  // The score must be above the threshold, so 0 lets this tiny overlap into the matching; at the
  // default of 0.2 the pair would stay unmatched.
  MatchRun run = RunMatch(d, {"--mmr-overlap", "0", "-o", "detail.tsv", "pred.txt", "ref.txt"});
  EXPECT_EQ(run.status, 0) << run.err;
  // With four decimals the score would read 0.0000 beside a partner in the matched column; the
  // exponent form keeps the row consistent.
  EXPECT_EQ(d.Read("detail.tsv"),
            "kind\tlabel\tsize\tbest\toverlap\tomega\tmatched\n"
            "reference\tR\t201\tP\t1\t2.48e-05\tP\n"
            "prediction\tP\t201\tR\t1\t2.48e-05\tR\n");
  // A subnormal threshold is a number like any other.
  run = RunMatch(d, {"--mmr-overlap", "1e-310", "pred.txt", "ref.txt"});
  EXPECT_EQ(run.status, 0) << run.err;
  // The summary keeps its four decimals, so the same score does show as zero here; only the detail
  // file switches form.
  EXPECT_NE(run.out.find("\nmmr\t0.0000\n"), std::string::npos) << run.out;
}

}  // namespace
}  // namespace cxeval::test

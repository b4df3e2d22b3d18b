// End-to-end runs of cxeval-match --cliques on the example of the manual.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harness.h"
#include "match_run.h"

namespace cxeval::test {
namespace {

// Checks the clique measures of cxeval-match through whole runs on one small example of three
// reference and four predicted complexes. Each test writes the example to its own directory, adds
// the files it needs, runs the program through RunMatch and compares exit status, output and
// warnings with figures that can be worked out by hand. The same example serves the plain report,
// the run with exclusions and the table over several files, so changing one of its proteins shifts
// the expected numbers in all three.
void WriteExample(const TempDir& d) {
  d.Write("ref.txt", "R1 a b c d\nR2 c d e\nR3 f g\n");
  d.Write("pred.txt", "P1 a b c x\nP2 c d e f\nP3 x y\nP4 f g a\n");
}

// The lines after the usual report and counts.
std::string CliqueSection(const std::string& out) {
  // A report without the section gives an empty string, so the comparison fails with a readable
  // difference; substr at npos would throw.
  const size_t at = out.find("clique_max_k\t");
  return at == std::string::npos ? "" : out.substr(at);
}

TEST(CliquesRun, ManualExample) {
  TempDir d;
  WriteExample(d);
  MatchRun r = RunMatch(d, {"--cliques", "pred.txt", "ref.txt"});
  EXPECT_EQ(r.status, 0) << r.err;
  // At k = 2, P1 without x gives ab, ac, bc; P2 gives cd, ce, de as hits and cf, df, ef as misses;
  // P4 hits fg and misses af, ag: tp 7, fp 5. The pair cd lies in both R1 and R2, so it is covered
  // twice per complex (8 of 10) but once as distinct (7 of 9). The plain mean precision is (0.5833
  // + 0.3333 + 0) / 3 = 0.3056; weighting by the predictions 3, 3, 1 gives 0.3929.
  EXPECT_EQ(CliqueSection(r.out),
            "clique_max_k\t4\n"
            "clique_precision_per_complex\t0.3056\n"
            "clique_recall_per_complex\t0.4000\n"
            "clique_precision_weighted_per_complex\t0.3929\n"
            "clique_recall_weighted_per_complex\t0.5143\n"
            "clique_f1_per_complex\t0.0000\n"
            "clique_precision_distinct\t0.3056\n"
            "clique_recall_distinct\t0.3926\n"
            "clique_precision_weighted_distinct\t0.3929\n"
            "clique_recall_weighted_distinct\t0.5048\n"
            "clique_f1_distinct\t0.0000\n"
            "mmr_best\t0.6597\n"
            "pwmmr\t0.4948\n"
            "mmr_best_pwmmr_hmean\t0.5655\n"
            "predictions_without_reference_proteins\t1\n"
            "\n"
            "convention\tk\tpredictions\ttp\tfp\texcluded\tcovered\tmissed\tprecision\trecall\tf1\n"
            "per_complex\t2\t3\t7\t5\t0\t8\t2\t0.5833\t0.8000\t0.6747\n"
            "per_complex\t3\t3\t2\t4\t0\t2\t3\t0.3333\t0.4000\t0.3636\n"
            "per_complex\t4\t1\t0\t1\t0\t0\t1\t0.0000\t0.0000\t0.0000\n"
            "distinct\t2\t3\t7\t5\t0\t7\t2\t0.5833\t0.7778\t0.6667\n"
            "distinct\t3\t3\t2\t4\t0\t2\t3\t0.3333\t0.4000\t0.3636\n"
            "distinct\t4\t1\t0\t1\t0\t0\t1\t0.0000\t0.0000\t0.0000\n");
  // P3 holds only x and y, which are in no reference complex. It is missing from the predictions
  // column, yet pwmmr still divides by all four predictions: (0.5625 + 0.75 + 0 + 0.6667) / 4 =
  // 0.4948.
  EXPECT_EQ(r.err,
            "Warning: 1 predicted complexes of file pred.txt hold no protein of the reference "
            "set; the clique measures leave them out\n");
  // Without --cliques the report is the usual one, to the byte.
  MatchRun plain = RunMatch(d, {"pred.txt", "ref.txt"});
  // Cutting at the first clique line leaves the usual report, which must equal the plain run
  // exactly.
  EXPECT_EQ(plain.out, r.out.substr(0, r.out.find("clique_max_k\t")));
  EXPECT_EQ(plain.err, "");
}

// An exclusion complex takes cf, df, ef (and their triples, and cdef) out of
// the false positives; --max-clique sets the rows whatever the sizes.
TEST(CliquesRun, ExclusionsAndMaxClique) {
  TempDir d;
  WriteExample(d);
  d.Write("excl.txt", "E1 c d e f z\n");
  // The clique table is expected here although --cliques itself is not passed.
  MatchRun r = RunMatch(d, {"--exclude", "excl.txt", "--max-clique", "5", "pred.txt", "ref.txt"});
  EXPECT_EQ(r.status, 0) << r.err;
  const std::string table = r.out.substr(r.out.find("convention\t"));
  // Only false positives move to the excluded column: at k = 2 fp falls from 5 to 2 while tp stays
  // 7, although E1 also holds cd, ce and de. No complex reaches size 5, so that row is all zeros,
  // with 0.0000 for the ratios that have nothing to divide by.
  EXPECT_EQ(table,
            "convention\tk\tpredictions\ttp\tfp\texcluded\tcovered\tmissed\tprecision\trecall\tf1\n"
            "per_complex\t2\t3\t7\t2\t3\t8\t2\t0.7778\t0.8000\t0.7887\n"
            "per_complex\t3\t3\t2\t1\t3\t2\t3\t0.6667\t0.4000\t0.5000\n"
            "per_complex\t4\t1\t0\t0\t1\t0\t1\t0.0000\t0.0000\t0.0000\n"
            "per_complex\t5\t0\t0\t0\t0\t0\t0\t0.0000\t0.0000\t0.0000\n"
            "distinct\t2\t3\t7\t2\t3\t7\t2\t0.7778\t0.7778\t0.7778\n"
            "distinct\t3\t3\t2\t1\t3\t2\t3\t0.6667\t0.4000\t0.5000\n"
            "distinct\t4\t1\t0\t0\t1\t0\t1\t0.0000\t0.0000\t0.0000\n"
            "distinct\t5\t0\t0\t0\t0\t0\t0\t0.0000\t0.0000\t0.0000\n");
}

// The -r table gains the summary columns; a file with nothing to count has
// empty means.
TEST(CliquesRun, TableColumns) {
  TempDir d;
  WriteExample(d);
  d.Write("none.txt", "Q1 x y\nQ2 a z\n");
  MatchRun r = RunMatch(d, {"-t", "2", "--cliques", "-r", "ref.txt", "pred.txt", "none.txt"});
  EXPECT_EQ(r.status, 0) << r.err;
  const size_t header_end = r.out.find('\n');
  const std::string header = r.out.substr(0, header_end);
  EXPECT_NE(header.find("\tduplicate_predictions\tclique_max_k\tclique_precision_per_complex\t"),
            std::string::npos)
      << header;
  // The tabs on both sides keep the search from matching mmr_best_pwmmr_hmean, and comparing to
  // the end of the header proves that no column follows.
  EXPECT_EQ(header.substr(header.rfind("\tmmr_best\t")),
            "\tmmr_best\tpwmmr\tmmr_best_pwmmr_hmean\tpredictions_without_reference_proteins");
  // The leading newline ties the match to the start of a row; adding 1 then drops it from the
  // text.
  const std::string none = r.out.substr(r.out.find("\nnone.txt\t") + 1);
  // Q2 keeps only a, too few for a pair, so the clique means are empty fields, not zeros. The
  // overlap scores still exist: Q2 against R1 gives 1 / (2 * 4) = 0.125, hence 0.125 / 3 = 0.0417
  // over the references and 0.125 / 2 = 0.0625 over the predictions. The final 1 counts Q1.
  EXPECT_NE(none.find("\t0\t0\t0\t0\t0\t0\t0\t\t\t\t\t\t\t\t\t\t\t0.0417\t0.0625\t0.0500\t1\n"),
            std::string::npos)
      << none;
  EXPECT_NE(r.err.find("Warning: 1 predicted complexes of file none.txt"), std::string::npos);
}

// A bad option value ends with status 2 and an unreadable file with 1. The value 1 is just below
// the lower limit, and 2x shows that trailing characters are refused, not cut off.
TEST(CliquesRun, BadUsage) {
  TempDir d;
  WriteExample(d);
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string err;
  } cases[] = {
      {{"--max-clique", "1", "pred.txt", "ref.txt"},
       2,
       "Error: --max-clique takes a whole number from 2 to 1000000, not 1\n"},
      {{"--max-clique", "2x", "pred.txt", "ref.txt"},
       2,
       "Error: --max-clique takes a whole number from 2 to 1000000, not 2x\n"},
      {{"--exclude", "missing.txt", "pred.txt", "ref.txt"},
       1,
       "Error: cannot open file missing.txt for read\n"},
  };
  for (const Case& c : cases) {
    MatchRun r = RunMatch(d, c.args);
    // In each row args[1] is the offending value, so it names the failing case.
    EXPECT_EQ(r.status, c.status) << c.args[1];
    // Standard output must stay empty, so a failed run cannot pass for a partial report.
    EXPECT_EQ(r.out, "") << c.args[1];
    EXPECT_EQ(r.err, c.err) << c.args[1];
  }
}

}  // namespace
}  // namespace cxeval::test

/*
 * Runs the program on small hand-written inputs and compares its standard output, exit status and
 * output file with expected text, mostly byte for byte. A test writes its inputs into a temporary
 * directory, names them by relative path on the command line, then reads the report back from the
 * same directory. The GO tests cover the arithmetic, the parsing rules, unusable files and the
 * interval; the last test covers command lines turned down before any work starts. Expected
 * numbers are rounded text, so a change in rounding, spacing or message order fails here even when
 * the sums stay right.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harness.h"

namespace cxeval::test {
namespace {

const char kHeader1[] = "#Total complexes: 1\n";

// C1 has three pairs, 0.9 + 0.3 + 0.6 = 1.8, so its mean is 0.600. The columns after the tab pool
// pairs: C2 adds one pair of 0.9, giving 4 pairs, 2.7 and 0.675. The columns before it weight each
// complex's mean by its member count: 0.6 * 3 + 0.9 * 2 = 3.6 over 5 members gives 0.720, which is
// also the printed score.
TEST(GoEndToEnd, WorkedExample) {
  TempDir d;
  // C3 and C4 have no pair to score: they count in the header's total of 4, and so in the fraction
  // 2/4 = 0.500, but add no members and no row.
  d.Write("c.txt", "C1 A B C\nC2 B A\nC3 A\nC4\n");
  d.Write("s.txt", "A B 0.9\nA C 0.3\nB C 0.6\n");
  d.Write("ids.txt", "A\nB\nC\n");
  RunResult r = RunCxeval(d.path(), {"c.txt", "GO", "s.txt", "ids.txt", "0.5", "out.txt"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "#ids: 3\nscore: 0.720\n");
  EXPECT_EQ(d.Read("out.txt"),
            "#Total complexes: 4\n"
            "0.250 1 3 1.8 0.600\t3 1.8 0.600\n"
            "0.500 2 5 3.6 0.720\t4 2.7 0.675\n"
            "0.500 2 5 3.6 0.720\t4 2.7 0.675\n");
}

// One run per case: complex file, similarity file, identifier list; the
// expected standard output and output_file.
struct GoCase {
  const char* name;
  // Exact file contents; an empty string still makes a file, of zero bytes.
  std::string complexes, similarity, ids;
  std::string out, report;
};

// With a single scored complex the totals after it are already the final ones, so its row and the
// closing row are identical.
std::string Twice(const std::string& row) { return row + row; }
// The one-complex header followed by `rows`.
std::string Report1(const std::string& rows) {
  std::string s = kHeader1;
  s += rows;
  return s;
}

TEST(GoEndToEnd, Cases) {
  // Sums are kept unrounded and only printed short. In the hexadecimal case 0x1p-2 is 0.25, shown
  // as 0.2 with one decimal, while its mean still reads 0.250; C2's only value is rejected and
  // counts 0, so the score is 0.25 * 2 over 4 members, 0.125. A member named twice makes pairs by
  // position: A A B gives AA 1.0 and AB 0.5 twice, 2.0 over 3.
  const std::vector<GoCase> cases = {
      {"identifier list: duplicates folded, CR removed, blanks kept, every line counted",
       "C1 A B\n", "A B 0.5\n", "abc1\nABC1\r\n\nX \nX\n",
       "Error: duplicated id name ABC1 \n#ids: 5\nscore: 0.500\n",
       Report1(Twice("1.000 1 2 1.0 0.500\t1 0.5 0.500\n"))},
      {"identifier list without final LF and empty", "C1 A B\n", "A B 0.5\n", "",
       "#ids: 0\nscore: 0.500\n", Report1(Twice("1.000 1 2 1.0 0.500\t1 0.5 0.500\n"))},
      {"later triple of a pair wins in either order; names folded", "C1 A B\n", "a b 0.5\nB A 0.7",
       "A\n", "#ids: 1\nscore: 0.700\n", Report1(Twice("1.000 1 2 1.4 0.700\t1 0.7 0.700\n"))},
      {"member named twice reads the diagonal cell", "C1 A A B\n", "A A 1.0\nA B 0.5\n", "A\n",
       "#ids: 1\nscore: 0.667\n", Report1(Twice("1.000 1 3 2.0 0.667\t3 2.0 0.667\n"))},
      {"triples over tabs, lines and several per line", "C1 A B C\n",
       "A\tB 0.5 A C\n0.25\n\n B C 0.125", "A\n", "#ids: 1\nscore: 0.292\n",
       Report1(Twice("1.000 1 3 0.9 0.292\t3 0.9 0.292\n"))},
      {"unknown names dropped silently; absent pair counts 0", "C1 A B\n", "A Z 0.9\nZ A 0.9\n",
       "A\n", "#ids: 1\nscore: 0.000\n", Report1(Twice("1.000 1 2 0.0 0.000\t1 0.0 0.000\n"))},
      {"bad value and incomplete last triple reported and dropped", "C1 A B\n",
       "A B x1\nA B 0.5\nA B +0.25 A", "A\n",
       "#ids: 1\nError: invalid similarity value x1 in file s.txt\n"
       "Error: incomplete triple at the end of file s.txt\nscore: 0.250\n",
       Report1(Twice("1.000 1 2 0.5 0.250\t1 0.2 0.250\n"))},
      {"value read as strtod reads it (hexadecimal), but only a finite one", "C1 A B\nC2 A C\n",
       "A B 0x1p-2\nA C inf\n", "A\n",
       "#ids: 1\nError: invalid similarity value inf in file s.txt\nscore: 0.125\n",
       "#Total complexes: 2\n0.500 1 2 0.5 0.250\t1 0.2 0.250\n"
       "1.000 2 4 0.5 0.125\t2 0.2 0.125\n1.000 2 4 0.5 0.125\t2 0.2 0.125\n"},
      {"tabs separate label and members as spaces do", "C1\tA B\tC\nC2 A\t\tB C\nC3\ta b\n",
       "A B 0.5\nB C 0.25\n", "A\n", "#ids: 1\nscore: 0.312\n",
       "#Total complexes: 3\n0.333 1 3 0.8 0.250\t3 0.8 0.250\n"
       "0.667 2 6 1.5 0.250\t6 1.5 0.250\n1.000 3 8 2.5 0.312\t7 2.0 0.286\n"
       "1.000 3 8 2.5 0.312\t7 2.0 0.286\n"},
      {"CR LF, trailing blanks and a last line without LF", "C1 A B  \r\nC2 A B", "A B 0.5\n",
       "A\n", "#ids: 1\nscore: 0.500\n",
       "#Total complexes: 2\n0.500 1 2 1.0 0.500\t1 0.5 0.500\n"
       "1.000 2 4 2.0 0.500\t2 1.0 0.500\n1.000 2 4 2.0 0.500\t2 1.0 0.500\n"},
      {"nothing scored: quotients of zero totals", "C1 A\n\nC3\n", "", "A\n",
       "#ids: 1\nscore: -nan\n", "#Total complexes: 3\n0.000 0 0 0.0 -nan\t0 0.0 -nan\n"},
      {"empty complex file", "", "A B 1\n", "A\n", "#ids: 1\nscore: -nan\n",
       "#Total complexes: 0\n-nan 0 0 0.0 -nan\t0 0.0 -nan\n"},
  };
  for (const auto& c : cases) {
    // A fresh directory per case keeps a report left by one case from passing for the next one's.
    TempDir d;
    d.Write("c.txt", c.complexes);
    d.Write("s.txt", c.similarity);
    d.Write("ids.txt", c.ids);
    RunResult r = RunCxeval(d.path(), {"c.txt", "GO", "s.txt", "ids.txt", "0.5", "out.txt"});
    EXPECT_EQ(r.status, 0) << c.name;
    EXPECT_EQ(r.out, c.out) << c.name;
    EXPECT_EQ(d.Read("out.txt"), c.report) << c.name;
  }
}

// Every failure ends with status 1 and writes no output file.
TEST(GoEndToEnd, UnreadableAndUnwritableFiles) {
  TempDir d;
  d.Write("c.txt", "C1 A B\n");
  d.Write("s.txt", "A B 0.5\n");
  d.Write("ids.txt", "A\n");
  // Similarity file missing: no score line.
  RunResult r = RunCxeval(d.path(), {"c.txt", "GO", "none.txt", "ids.txt", "0.5", "out.txt"});
  EXPECT_EQ(r.out, "#ids: 1\nError: cannot open file none.txt for read\n");
  EXPECT_EQ(r.status, 1);
  // Identifier list missing: reported, the run goes on to its end.
  r = RunCxeval(d.path(), {"c.txt", "GO", "s.txt", "none.txt", "0.5", "out2.txt"});
  // The score is still computed and printed, yet the status is 1 and no report is kept; the #ids
  // line is absent too.
  EXPECT_EQ(r.out, "Error: cannot open file none.txt for read\nscore: 0.500\n");
  EXPECT_EQ(r.status, 1);
  // Complex file missing: reported by the scan and by the pass.
  r = RunCxeval(d.path(), {"none.txt", "GO", "s.txt", "ids.txt", "0.5", "out3.txt"});
  // The #ids line between the two errors fixes the order: scan of the complexes, identifier list,
  // then the scoring pass.
  EXPECT_EQ(r.out,
            "Error: cannot open file none.txt for read\n#ids: 1\n"
            "Error: cannot open file none.txt for read\n");
  EXPECT_EQ(r.status, 1);
  // Output file cannot be created.
  r = RunCxeval(d.path(), {"c.txt", "GO", "s.txt", "ids.txt", "0.5", "no/out.txt"});
  EXPECT_EQ(r.out, "#ids: 1\nError: cannot open file no/out.txt for write\n");
  EXPECT_EQ(r.status, 1);
  // Each run that could have created a file was given its own name, so a leftover points to the
  // run that made it.
  for (const char* f : {"out.txt", "out2.txt", "out3.txt"}) EXPECT_FALSE(d.Exists(f)) << f;
}

TEST(GoEndToEnd, IntervalOfOneOrMoreFallsBackToDefault) {
  TempDir d;
  std::string complexes;
  // Repeating one label is deliberate: lines count as separate complexes even when their labels
  // match. One complex in 50 is exactly a 0.02 step.
  for (int i = 0; i < 50; ++i) complexes += "C A B\n";
  d.Write("c.txt", complexes);
  d.Write("s.txt", "A B 1\n");
  d.Write("ids.txt", "A\n");
  RunCxeval(d.path(), {"c.txt", "GO", "s.txt", "ids.txt", "5", "out.txt"});
  std::string report = d.Read("out.txt");
  // 0.02 of 50 complexes: a row after every complex, then the final row.
  EXPECT_EQ(std::count(report.begin(), report.end(), '\n'), 1 + 50 + 1);
}

TEST(CliEndToEnd, UsageAndInvalidMethod) {
  TempDir d;
  const std::string bin = CXEVAL_BINARY;
  const std::string usage =
      "Usage:\n"
      "\t" +
      bin +
      " cmplx_file iGO infgo_prtnlist_file interval_size(integer) output_file\n"
      "\t" +
      bin +
      " cmplx_file Huh-loc loc_file interval_size output_file\n"
      "\t" +
      bin + " cmplx_file GO prtn_gosim_file prtn_id_file interval_size(fraction) output_file\n";
  // Argument counts of none, four, seven and five. The last would be enough for the other two
  // methods, but GO needs six, so the count is checked per method.
  const std::vector<std::vector<std::string>> usage_cases = {
      {},
      {"a", "GO", "b", "c"},
      {"a", "iGO", "b", "c", "d", "e", "f"},
      {"c.txt", "GO", "s.txt", "ids.txt", "0.5"},
  };
  for (const auto& args : usage_cases) {
    RunResult r = RunCxeval(d.path(), args);
    EXPECT_EQ(r.out, usage);
    EXPECT_EQ(r.status, 2);
  }
  // Five arguments is a valid count for iGO and Huh-loc, so only the name can be at fault. Names
  // must match exactly, in case and without a trailing blank. No file "a" exists, and no open
  // error is expected: the method is checked before any input is opened.
  for (const char* m : {"igo", "GO ", "Huh-Loc", ""}) {
    RunResult r = RunCxeval(d.path(), {"a", m, "b", "0.1", "out"});
    EXPECT_EQ(r.out, "Valid value for the method parameter: 'Huh-loc', 'GO', 'iGO'\n") << m;
    EXPECT_EQ(r.status, 2);
  }
  EXPECT_FALSE(d.Exists("out"));
}

}  // namespace
}  // namespace cxeval::test

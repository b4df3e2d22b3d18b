// End-to-end runs of cxeval-match on small fixtures: whole standard output,
// standard error and detail files compared byte for byte.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "gzip.h"
#include "harness.h"
#include "match_run.h"

namespace cxeval::test {
namespace {

// "p<from> ... p<to - 1>", space separated.
std::string Names(const std::string& prefix, int from, int to) {
  std::string s;
  for (int i = from; i < to; ++i) s += (s.empty() ? "" : " ") + prefix + std::to_string(i);
  return s;
}

// The count lines of the report.
struct CountLines {
  int refs = 0, preds = 0, refs_matched = 0, preds_matched = 0, ref_proteins = 0, covered = 0;
  int empty_refs = 0, empty_preds = 0, restricted = 0, small = 0, dup_refs = 0, dup_preds = 0;
};

std::string Counts(const CountLines& c) {
  const std::pair<const char*, int> lines[] = {{"references", c.refs},
                                               {"predictions", c.preds},
                                               {"references_matched", c.refs_matched},
                                               {"predictions_matched", c.preds_matched},
                                               {"reference_proteins", c.ref_proteins},
                                               {"reference_proteins_covered", c.covered},
                                               {"empty_references", c.empty_refs},
                                               {"empty_predictions", c.empty_preds},
                                               {"references_dropped_by_restrict", c.restricted},
                                               {"predictions_below_min_size", c.small},
                                               {"duplicate_references", c.dup_refs},
                                               {"duplicate_predictions", c.dup_preds}};
  std::string out;
  for (const auto& [name, v] : lines) out += std::string(name) + "\t" + std::to_string(v) + "\n";
  return out;
}

// The worked example of the separation paper: T = [[7,0,0,0,0],[0,6,8,0,0],
// [0,0,0,14,3],[0,0,0,4,5]], reference sizes 7, 14, 20, 8 (P4 and P5 share
// d3).
void WriteWorkedTable(const TempDir& d) {
  d.Write("ref.txt", "R1 " + Names("a", 0, 7) + "\nR2 " + Names("b", 0, 14) + "\nR3 " +
                         Names("c", 0, 20) + "\nR4 " + Names("d", 0, 8) + "\n");
  d.Write("pred.txt", "P1 " + Names("a", 0, 7) + "\nP2 " + Names("b", 0, 6) + "\nP3 " +
                          Names("b", 6, 14) + "\nP4 " + Names("c", 0, 14) + " " + Names("d", 0, 4) +
                          "\nP5 " + Names("c", 14, 17) + " " + Names("d", 3, 8) + "\n");
}

TEST(Match, WorkedTableGivesThePublishedFigures) {
  TempDir d;
  WriteWorkedTable(d);
  MatchRun r = RunMatch(d, {"pred.txt", "ref.txt", "-o", "detail.tsv"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  // MMR: 1 + 64/112 + 196/360 + 25/64 over 4 references.
  EXPECT_EQ(r.out,
            "sn\t0.6939\nppv\t0.8511\nacc\t0.7685\nsep_co\t0.7882\nsep_cl\t0.6305\nsep\t0.7050\n"
            "frac\t1.0000\nmmr\t0.6266\nprecision\t1.0000\nrecall\t1.0000\nf1\t1.0000\n"
            "composite\t2.3951\n" +
                Counts({.refs = 4,
                        .preds = 5,
                        .refs_matched = 4,
                        .preds_matched = 5,
                        .ref_proteins = 49,
                        .covered = 46}));
  EXPECT_EQ(d.Read("detail.tsv"),
            "kind\tlabel\tsize\tbest\toverlap\tomega\tmatched\n"
            "reference\tR1\t7\tP1\t7\t1.0000\tP1\n"
            "reference\tR2\t14\tP3\t8\t0.5714\tP3\n"
            "reference\tR3\t20\tP4\t14\t0.5444\tP4\n"
            "reference\tR4\t8\tP5\t5\t0.3906\tP5\n"
            "prediction\tP1\t7\tR1\t7\t1.0000\tR1\n"
            "prediction\tP2\t6\tR2\t6\t0.4286\t-\n"
            "prediction\tP3\t8\tR2\t8\t0.5714\tR2\n"
            "prediction\tP4\t18\tR3\t14\t0.5444\tR3\n"
            "prediction\tP5\t8\tR4\t5\t0.3906\tR4\n");
  // Stricter thresholds: R4-P5 (0.39) and P2-R2 (0.43) no longer match;
  // the matching keeps its own threshold unless it is given.
  r = RunMatch(d, {"--min-overlap", "0.5", "pred.txt", "ref.txt"});
  EXPECT_EQ(r.out.substr(r.out.find("frac"), r.out.find("references\t") - r.out.find("frac")),
            "frac\t0.7500\nmmr\t0.6266\nprecision\t0.6000\nrecall\t0.7500\nf1\t0.6667\n"
            "composite\t2.1451\n");
  r = RunMatch(d, {"--min-overlap", "0.5", "--mmr-overlap", "0.5", "pred.txt", "ref.txt"});
  EXPECT_EQ(r.out.substr(r.out.find("frac")),
            "frac\t0.7500\nmmr\t0.5290\nprecision\t0.6000\nrecall\t0.7500\nf1\t0.6667\n"
            "composite\t2.0474\n" +
                Counts({.refs = 4,
                        .preds = 5,
                        .refs_matched = 3,
                        .preds_matched = 3,
                        .ref_proteins = 49,
                        .covered = 46}));
}

// X is A's best partner, but B can only use X: the best matching pairs A
// with Y (0.45) and B with X (1/3), where taking A-X first (2/3) loses.
TEST(Match, MaximumMatchingBeatsGreedyChoice) {
  TempDir d;
  d.Write("ref.txt", "A a1 a2 a3 a4\nB b1 b2\n");
  d.Write("pred.txt", "X a1 a2 a3 a4 b1 b2\nY a1 a2 a3 y1 y2\n");
  MatchRun r = RunMatch(d, {"-o", "detail.tsv", "pred.txt", "ref.txt"});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("\nmmr\t0.3917\n"), std::string::npos) << r.out;
  EXPECT_EQ(d.Read("detail.tsv"),
            "kind\tlabel\tsize\tbest\toverlap\tomega\tmatched\n"
            "reference\tA\t4\tX\t4\t0.6667\tY\n"
            "reference\tB\t2\tX\t2\t0.3333\tX\n"
            "prediction\tX\t6\tA\t4\t0.6667\tB\n"
            "prediction\tY\t5\tA\t3\t0.4500\tA\n");
}

// Kept when at least max(3, half of the members) are listed, and at most 100.
TEST(Match, RestrictionRuleAtItsEdges) {
  TempDir d;
  struct Case {
    const char* label;
    int members, listed;
    bool kept;
  };
  const Case cases[] = {
      {"half_of_6", 6, 3, true},    {"under_half_of_7", 7, 3, false}, {"half_of_8", 8, 4, true},
      {"two_of_4", 4, 2, false},    {"three_of_3", 3, 3, true},       {"all_100", 100, 100, true},
      {"all_101", 101, 101, false}, {"100_of_150", 150, 100, true},   {"none_of_5", 5, 0, false},
  };
  std::string refs, preds, listed;
  for (const Case& c : cases) {
    std::string p = std::string(c.label) + "_";
    refs += std::string(c.label) + " " + Names(p, 0, c.members) + "\n";
    preds += std::string("P_") + c.label + " " + Names(p, 0, c.members) + "\n";
    for (int i = 0; i < c.listed; ++i) listed += p + std::to_string(i) + (i % 2 ? "\n" : "\t");
  }
  // Kept by the rule (3 of 4 listed), then the same set as half_of_6.
  refs += "cut_to_half_of_6 half_of_6_2 half_of_6_1 half_of_6_0 unlisted\n";
  d.Write("ref.txt", refs);
  d.Write("pred.txt", preds);
  d.Write("network.txt", "\xEF\xBB\xBF" + listed + "unrelated other\n");
  MatchRun r =
      RunMatch(d, {"--restrict-to", "network.txt", "-o", "detail.tsv", "pred.txt", "ref.txt"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.substr(r.out.find("references\t")), Counts({.refs = 5,
                                                              .preds = 9,
                                                              .refs_matched = 5,
                                                              .preds_matched = 5,
                                                              .ref_proteins = 210,
                                                              .covered = 210,
                                                              .restricted = 4,
                                                              .dup_refs = 1}));
  std::string detail = d.Read("detail.tsv");
  for (const Case& c : cases) {
    bool present = detail.find(std::string("reference\t") + c.label + "\t") != std::string::npos;
    EXPECT_EQ(present, c.kept) << c.label;
  }
  // The cut reference is compared by its listed members: half_of_6 keeps 3
  // of the 6 members its prediction holds, omega = 9 / (3 * 6).
  EXPECT_NE(detail.find("reference\thalf_of_6\t3\tP_half_of_6\t3\t0.5000\tP_half_of_6\n"),
            std::string::npos)
      << detail;

  // Nothing kept is an error, not a division by zero.
  d.Write("few.txt", "x_1 x_2\n");
  r = RunMatch(d, {"--restrict-to", "few.txt", "pred.txt", "ref.txt"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err,
            "Error: no reference complex of file ref.txt is kept by --restrict-to few.txt\n");
}

// Names compare without ASCII case; a member listed twice counts once;
// tabs separate members; empty lines are skipped and counted; a complex
// with the member set of an earlier one is dropped unless asked to keep it.
TEST(Match, CaseRepeatsDuplicatesAndEmptyLines) {
  TempDir d;
  d.Write("ref.txt", "R1 abc DEF ghi\n\nR2\tjkl\tMNO\tpqr\r\nR3 ABC def GHI\nR4\n");
  d.Write("pred.txt",
          "P1 ABC def ghi abc\n"
          "P2 jkl mno\n"
          "P3\tGHI\tabc  DEF\n"  // P1 again, in another order
          "\n"
          "P4 JKL MNO PQR STU\n");
  MatchRun r = RunMatch(d, {"-o", "detail.tsv", "pred.txt", "ref.txt"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "sn\t1.0000\nppv\t1.0000\nacc\t1.0000\nsep_co\t1.0000\nsep_cl\t0.6667\nsep\t0.8165\n"
            "frac\t1.0000\nmmr\t0.8750\nprecision\t1.0000\nrecall\t1.0000\nf1\t1.0000\n"
            "composite\t2.8750\n" +
                Counts({.refs = 2,
                        .preds = 3,
                        .refs_matched = 2,
                        .preds_matched = 3,
                        .ref_proteins = 6,
                        .covered = 6,
                        .empty_refs = 2,
                        .empty_preds = 1,
                        .dup_refs = 1,
                        .dup_preds = 1}));
  EXPECT_EQ(d.Read("detail.tsv"),
            "kind\tlabel\tsize\tbest\toverlap\tomega\tmatched\n"
            "reference\tR1\t3\tP1\t3\t1.0000\tP1\n"
            "reference\tR2\t3\tP4\t3\t0.7500\tP4\n"
            "prediction\tP1\t3\tR1\t3\t1.0000\tR1\n"
            "prediction\tP2\t2\tR2\t2\t0.6667\t-\n"
            "prediction\tP4\t4\tR2\t3\t0.7500\tR2\n");

  r = RunMatch(d, {"--keep-duplicates", "--min-size", "3", "pred.txt", "ref.txt"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.substr(r.out.find("references\t")), Counts({.refs = 3,
                                                              .preds = 3,
                                                              .refs_matched = 3,
                                                              .preds_matched = 3,
                                                              .ref_proteins = 6,
                                                              .covered = 6,
                                                              .empty_refs = 2,
                                                              .empty_preds = 1,
                                                              .small = 1}));
}

// A match needs an overlap score above the threshold: 1 / (2 x 2) = 0.25
// is not above 0.25.
TEST(Match, ThresholdIsStrict) {
  TempDir d;
  d.Write("ref.txt", "R a b\n");
  d.Write("pred.txt", "P a c\n");
  for (auto [threshold, frac] : {std::pair{"0.25", "0.0000"}, std::pair{"0.2499", "1.0000"}}) {
    MatchRun r = RunMatch(d, {"--min-overlap", threshold, "pred.txt", "ref.txt"});
    EXPECT_NE(r.out.find(std::string("\nfrac\t") + frac + "\n"), std::string::npos)
        << threshold << "\n"
        << r.out;
  }
}

// With no prediction left every ratio over the predictions is 0.
TEST(Match, NoPredictionsGiveZeros) {
  TempDir d;
  d.Write("ref.txt", "R1 a b c\n");
  d.Write("pred.txt", "P1 a\nP2 b\n");
  MatchRun r = RunMatch(d, {"--min-size", "2", "pred.txt", "ref.txt"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "sn\t0.0000\nppv\t0.0000\nacc\t0.0000\nsep_co\t0.0000\nsep_cl\t0.0000\nsep\t0.0000\n"
            "frac\t0.0000\nmmr\t0.0000\nprecision\t0.0000\nrecall\t0.0000\nf1\t0.0000\n"
            "composite\t0.0000\n" +
                Counts({.refs = 1, .preds = 0, .ref_proteins = 3, .small = 2}));
  EXPECT_EQ(r.err, "Warning: no predicted complexes to compare in file pred.txt\n");
}

// Gzip input (any name), a byte-order mark and CRLF line ends read like the
// plain file; a detail name ending in .gz is written compressed.
TEST(Match, CompressedInputAndOutput) {
  TempDir d;
  WriteWorkedTable(d);
  MatchRun plain = RunMatch(d, {"-o", "plain.tsv", "pred.txt", "ref.txt"});
  std::string pred = d.Read("pred.txt"), crlf;
  for (char c : pred) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  d.Write("pred.bin", Gzip("\xEF\xBB\xBF" + crlf));
  d.Write("ref.gz", Gzip(d.Read("ref.txt")));
  MatchRun packed = RunMatch(d, {"-o", "detail.tsv.gz", "pred.bin", "ref.gz"});
  EXPECT_EQ(packed.status, 0) << packed.err;
  EXPECT_EQ(packed.out, plain.out);
  std::string unpacked = RunShell("gzip -dc " + ShellQuote(d / "detail.tsv.gz")).out;
  EXPECT_EQ(unpacked, d.Read("plain.tsv"));
}

TEST(Match, ErrorsNameTheFileAndSetTheStatus) {
  TempDir d;
  WriteWorkedTable(d);
  d.Write("empty.txt", "\n\n");
  d.Write("list.txt", "R1\n");
  std::string broken = Gzip(d.Read("ref.txt"));
  d.Write("broken.gz", broken.substr(0, broken.size() / 2));
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string err;  // whole standard error; "*" only checks the status
  } cases[] = {
      {{"missing.txt", "ref.txt"}, 1, "Error: cannot open file missing.txt for read\n"},
      {{"pred.txt", "missing.txt"}, 1, "Error: cannot open file missing.txt for read\n"},
      {{"pred.txt", "empty.txt"}, 1, "Error: no reference complexes in file empty.txt\n"},
      {{"pred.txt", "broken.gz"}, 1, "Error: truncated gzip data in file broken.gz\n"},
      {{"--restrict-to", "missing.txt", "pred.txt", "ref.txt"},
       1,
       "Error: cannot open file missing.txt for read\n"},
      {{"-o", "no/such/dir.tsv", "pred.txt", "ref.txt"},
       1,
       "Error: cannot open file no/such/dir.tsv for write\n"},
      {{"-o", "ref.txt", "pred.txt", "ref.txt"},
       1,
       "Error: output file ref.txt and input file ref.txt are the same file\n"},
      {{"-o", "./list.txt", "--restrict-to", "list.txt", "pred.txt", "ref.txt"},
       1,
       "Error: output file ./list.txt and input file list.txt are the same file\n"},
      {{"--min-overlap", "1", "pred.txt", "ref.txt"},
       2,
       "Error: --min-overlap takes a number from 0 to below 1, not 1\n"},
      {{"--min-overlap", "0.3x", "pred.txt", "ref.txt"}, 2, "*"},
      {{"--min-size", "0", "pred.txt", "ref.txt"},
       2,
       "Error: --min-size takes a whole number of at least 1, not 0\n"},
      {{"pred.txt"}, 2, "*"},
      {{"pred.txt", "ref.txt", "extra"}, 2, "*"},
      {{"--bogus", "pred.txt", "ref.txt"}, 2, "*"},
  };
  for (const Case& c : cases) {
    MatchRun r = RunMatch(d, c.args);
    std::string what;
    for (const std::string& a : c.args) what += a + " ";
    EXPECT_EQ(r.status, c.status) << what;
    EXPECT_EQ(r.out, "") << what;
    if (c.err != "*") {
      EXPECT_EQ(r.err, c.err) << what;
    }
  }
  EXPECT_EQ(d.Read("ref.txt").substr(0, 3), "R1 ");  // the refused output is untouched

  EXPECT_EQ(d.Read("list.txt"), "R1\n");

  // A failed run leaves no detail file behind, not even a temporary one.
  RunMatch(d, {"-o", "detail.tsv", "pred.txt", "empty.txt"});
  EXPECT_EQ(RunShell("ls -A " + ShellQuote(d.path())).out,
            ".stderr\nbroken.gz\nempty.txt\nlist.txt\npred.txt\nref.txt\n");

  MatchRun help = RunMatch(d, {"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("Usage: ", 0), 0u);
  MatchRun version = RunMatch(d, {"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out.rfind("cxeval-match ", 0), 0u);
}

// The bundled examples: the clean prediction beats the noisy one against
// GO's complexes (all 725 of 3 to 100 genes, 39 of them repeating a member
// set), and by more once the references are cut to the predicted proteins.
TEST(Match, ExamplePredictionsAgainstTheGoReferenceSet) {
  TempDir d;
  const std::string ex = CXEVAL_EXAMPLES;
  auto composite = [&](const std::string& pred, std::vector<std::string> options,
                       const std::string& references) {
    options.push_back(ex + "/" + pred);
    options.push_back(ex + "/reference_complexes.txt");
    MatchRun r = RunMatch(d, options);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("\nreferences\t" + references + "\npredictions\t"), std::string::npos)
        << r.out;
    size_t at = r.out.find("composite\t");
    return at == std::string::npos ? 0.0 : std::stod(r.out.substr(at + 10));
  };
  EXPECT_GT(composite("complexes_mcl.txt", {}, "686"),
            composite("complexes_noisy.txt", {}, "686") + 0.02);
  const std::vector<std::string> cut = {"--restrict-to", ex + "/ids.txt"};
  EXPECT_GT(composite("complexes_mcl.txt", cut, "28"),
            composite("complexes_noisy.txt", cut, "28") + 0.3);
}

// A prediction of 60 M members (one name over and over, in 60 gzip members
// of 2 KB) is more than the memory allowed: one line, a clean end, status 1,
// no detail file.
TEST(Match, OutOfMemoryEndsCleanly) {
#ifdef CXEVAL_SANITIZED
  // The sanitizer's operator new reports and aborts where the plain one
  // throws, whatever its options.
  GTEST_SKIP() << "operator new does not throw under AddressSanitizer";
#endif
  TempDir d;
  std::string million;
  for (int i = 0; i < 1000000; ++i) million += " a";
  const std::string part = Gzip(million);
  std::string gz = Gzip("C");
  for (int i = 0; i < 60; ++i) gz += part;
  d.Write("ref.txt", "R a b c\n");
  d.Write("pred.txt.gz", gz + Gzip("\n"));
  const std::string prefix = "ulimit -v 150000; exec";
  RunResult r = RunShell(CommandLine(d.path(), prefix, CXEVAL_MATCH_BINARY,
                                     {"-o", "detail.tsv", "pred.txt.gz", "ref.txt"}) +
                         " 2>.stderr");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(d.Read(".stderr"), "Error: out of memory\n");
  EXPECT_FALSE(d.Exists("detail.tsv"));
}

// Every complex holds one hub protein, so all 64 M pairs of 8,000 predictions
// and 8,000 references pass into the maximum matching: its edges are made
// again as it needs them, in the memory of the complexes (here 256 MiB of
// address space; holding them took 2 GB and more).
TEST(Match, HubProteinInEveryComplexInBoundedMemory) {
#ifdef CXEVAL_SANITIZED
  const int n =
      2000;  // still past the edges held; the sanitizer cannot map its shadow under ulimit -v
  const std::string prefix = "exec";
#else
  const int n = 8000;
  const std::string prefix = "ulimit -v 262144; exec";
#endif
  TempDir d;
  std::string refs, preds, detail;
  for (int i = 1; i <= n; ++i) {
    const std::string k = std::to_string(i);
    refs += "R" + k + " HUB r" + k + "\n";
    preds += "P" + k + " HUB p" + k + "\n";
    detail += "reference\tR" + k + "\t2\tP1\t1\t0.2500\tP" + k + "\n";
  }
  d.Write("ref.txt", refs);
  d.Write("pred.txt", preds);
  RunResult r = RunShell(CommandLine(d.path(), prefix, CXEVAL_MATCH_BINARY,
                                     {"-o", "detail.tsv", "pred.txt", "ref.txt"}) +
                         " 2>.stderr");
  ASSERT_EQ(r.status, 0) << d.Read(".stderr");
  EXPECT_NE(r.out.find("\nmmr\t0.2500\n"), std::string::npos) << r.out;
  const std::string table = d.Read("detail.tsv");
  const size_t first = table.find('\n') + 1;
  EXPECT_EQ(table.substr(first, detail.size()), detail);
}

TEST(Match, ManPageRendersWithoutWarnings) {
  if (std::system("command -v groff >/dev/null 2>&1") != 0) GTEST_SKIP() << "no groff";
  TempDir d;
  std::string cmd = "groff -man -ww -z -Tutf8 " +
                    ShellQuote(std::string(CXEVAL_SOURCE_DIR) + "/man/cxeval-match.1") + " 2>" +
                    ShellQuote(d / "w");
  EXPECT_EQ(std::system(cmd.c_str()), 0);
  EXPECT_EQ(d.Read("w"), "");
}

}  // namespace
}  // namespace cxeval::test

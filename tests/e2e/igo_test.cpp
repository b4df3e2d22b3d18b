#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "harness.h"

namespace cxeval::test {
namespace {

std::string Crlf(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

struct Case {
  std::string what;
  std::optional<std::string> terms;  // nullopt: the file does not exist
  std::optional<std::string> cmplx;
  std::string interval;
  std::string stdout_text;
  std::string output;  // kAbsent: no such file
  std::string detail;  // "cmplx-go.txt"; kAbsent: no such file
  std::string output_name = "out.txt";
  bool detail_is_dir = false;
  int status = 0;
};

void RunCase(const Case& c) {
  SCOPED_TRACE(c.what);
  TempDir d;
  if (c.terms) d.Write("t.txt", *c.terms);
  if (c.cmplx) d.Write("c.txt", *c.cmplx);
  if (c.detail_is_dir) std::filesystem::create_directory(d / "cmplx-go.txt");
  RunResult r = RunCxeval(d.path(), {"c.txt", "iGO", "t.txt", c.interval, c.output_name});
  EXPECT_EQ(r.status, c.status);
  EXPECT_EQ(r.out, c.stdout_text);
  EXPECT_EQ(ReadOrAbsent(d, c.output_name), c.output);
  if (!c.detail_is_dir) {
    EXPECT_EQ(ReadOrAbsent(d, "cmplx-go.txt"), c.detail);
  }
}

TEST(IgoEndToEnd, WorkedExample) {
  RunCase({"worked example", "T1,A,B\nT2,B,C\n", "C1 A B D\n", "0.5",
           "#GO terms: 2, #proteins annotated: 3\n#clusters: 1, #coherent clusters: 1\n",
           "#Total complexes: 1\n"
           "1.000 1 2 2 3\t1.000 0.667\n"
           "1.000 1 2 2 3\t1.000 0.667\n",
           "C1\t \tT1: 2; \n"
           " \tA\tT1; \n"
           " \tB\tT1; T2; \n"
           "\tD\t \n"
           "\n\n"});
}

// A: T1; B: T1 T2; C: T2 T3; D: T3; E: T3.
const char* kTerms = "T1,A,B\nT2,B,C\nT3,C,D,E\n";

// One line per edge case; the last line has no LF.
const char* kCmplx =
    "\n"                      // empty line: a block, not scored
    " a b\n"                  // empty label, both tokens members, lower case folded
    "X1 A Q R\n"              // one found member: not scored, every member listed
    "X2 A D\n"                // no shared term: scored with overlap 1, no hit
    "X3 B B\n"                // repeated member: counts twice, term overlap once
    "X4 C D E B\n"            // hits by greater overlap first
    "L\t\r1 c\td D\r e \r\n"  // a tab ends the label and separates members;
                              // CR dropped from tokens; a CR-only token is none
    "X7 B C Q R S\n"          // 2 of 5 members covered: not coherent
    "X8 d e";

const char* kDetail =
    "\t \t\n\n\n"
    "\t \tT1: 2; \n \tA\tT1; \n \tB\tT1; T2; \n\n\n"
    "X1\t \t\n \tA\tT1; \n\tQ\t \n\tR\t \n\n\n"
    "X2\t \t\n \tA\tT1; \n \tD\tT3; \n\n\n"
    "X3\t \t\n \tB\tT1; T2; \n \tB\tT1; T2; \n\n\n"
    "X4\t \tT3: 3; T2: 2; \n \tC\tT2; T3; \n \tD\tT3; \n \tE\tT3; \n \tB\tT1; T2; \n\n\n"
    "L\t \tT3: 3; \n\t1\t \n \tC\tT2; T3; \n \tD\tT3; \n \tD\tT3; \n \tE\tT3; \n\n\n"
    "X7\t \tT2: 2; \n \tB\tT1; T2; \n \tC\tT2; T3; \n\tQ\t \n\tR\t \n\tS\t \n\n\n"
    "X8\t \tT3: 2; \n \tD\tT3; \n \tE\tT3; \n\n\n";

const char* kStdout = "#GO terms: 3, #proteins annotated: 5\n#clusters: 7, #coherent clusters: 4\n";

// Count mode (interval 2): rows at 1, 2, 4 and 6 scored complexes, then the final row.
const char* kOutput =
    "#Total complexes: 9\n"
    "0.111 1 2 2 2\t1.000 1.000\n"
    "0.222 2 3 4 4\t0.750 0.750\n"
    "0.444 4 7 10 10\t0.700 0.700\n"
    "0.667 6 12 16 20\t0.750 0.600\n"
    "0.778 7 14 18 22\t0.778 0.636\n";

TEST(IgoEndToEnd, ScoringCases) {
  RunCase({"edge cases, LF", kTerms, kCmplx, "2", kStdout, kOutput, kDetail});
  // A CR right before a LF is gone from both files, so CRLF files read the same.
  RunCase({"edge cases, CRLF", Crlf(kTerms), Crlf(kCmplx), "2", kStdout, kOutput, kDetail});
}

TEST(IgoEndToEnd, CoherenceThresholds) {
  // Absent members count: 3 or 4 members need an overlap of 2, 5 or 6 need 3.
  RunCase({"thresholds", "G,A,B,C\n",
           "M4 A B x y\nM5 A B x y z\nM5b A B C x y\nM6 A B C x y z\nM7 A B C x y z w\n", "1",
           "#GO terms: 1, #proteins annotated: 3\n#clusters: 5, #coherent clusters: 3\n",
           "#Total complexes: 5\n"
           "0.200 1 2 2 4\t1.000 0.500\n"
           "0.400 2 4 4 9\t1.000 0.444\n"
           "0.600 3 7 7 14\t1.000 0.500\n"
           "0.800 4 10 10 20\t1.000 0.500\n"
           "1.000 5 13 13 27\t1.000 0.481\n"
           "1.000 5 13 13 27\t1.000 0.481\n",
           "M4\t \tG: 2; \n \tA\tG; \n \tB\tG; \n\tX\t \n\tY\t \n\n\n"
           "M5\t \tG: 2; \n \tA\tG; \n \tB\tG; \n\tX\t \n\tY\t \n\tZ\t \n\n\n"
           "M5b\t \tG: 3; \n \tA\tG; \n \tB\tG; \n \tC\tG; \n\tX\t \n\tY\t \n\n\n"
           "M6\t \tG: 3; \n \tA\tG; \n \tB\tG; \n \tC\tG; \n\tX\t \n\tY\t \n\tZ\t \n\n\n"
           "M7\t \tG: 3; \n \tA\tG; \n \tB\tG; \n \tC\tG; \n\tX\t \n\tY\t \n\tZ\t \n\tW\t \n\n\n"});
}

TEST(IgoEndToEnd, EqualOverlapsByTermIndexAndRepeatedAnnotations) {
  // Term names sort against their indexes; G2 names B twice, so a complex
  // holding B twice gets overlap 2 from it, and B lists G2 twice.
  RunCase({"equal overlaps", "Z,A,B\nM,C,B\nA,C,A\nG2,B,B\n", "K A B C B\n", "0.5",
           "#GO terms: 4, #proteins annotated: 3\n#clusters: 1, #coherent clusters: 1\n",
           "#Total complexes: 1\n"
           "1.000 1 2 4 4\t0.500 0.500\n"
           "1.000 1 2 4 4\t0.500 0.500\n",
           "K\t \tZ: 2; M: 2; A: 2; G2: 2; \n \tA\tZ; A; \n \tB\tZ; M; G2; G2; \n"
           " \tC\tM; A; \n \tB\tZ; M; G2; G2; \n\n\n"});
}

TEST(IgoEndToEnd, NamesOfAnyLengthAndByteWrittenWhole) {
  std::string term(300, 't');
  term += std::string("\0\x80\xff", 3);
  std::string protein(250, 'P');
  protein += std::string("\0\x01", 2);
  std::string label(200, 'L');
  std::string lower(250, 'p');
  lower += std::string("\0\x01", 2);
  RunCase({"long names", term + "," + protein + ",Q\n", label + " " + lower + " q\n", "0.5",
           "#GO terms: 1, #proteins annotated: 2\n#clusters: 1, #coherent clusters: 1\n",
           "#Total complexes: 1\n"
           "1.000 1 2 2 2\t1.000 1.000\n"
           "1.000 1 2 2 2\t1.000 1.000\n",
           label + "\t \t" + term + ": 2; \n \t" + protein + "\t" + term + "; \n \tQ\t" + term +
               "; \n\n\n"});
}

TEST(IgoEndToEnd, MoreThanAThousandFoundMembers) {
  std::string terms = "BIG", cmplx = "C";
  for (int i = 0; i < 1500; ++i) {
    terms += ",P" + std::to_string(i);
    cmplx += " P" + std::to_string(i);
  }
  TempDir d;
  d.Write("t.txt", terms + "\n");
  d.Write("c.txt", cmplx + "\n");
  RunResult r = RunCxeval(d.path(), {"c.txt", "iGO", "t.txt", "0.5", "out.txt"});
  EXPECT_EQ(r.out,
            "#GO terms: 1, #proteins annotated: 1500\n#clusters: 1, #coherent clusters: 1\n");
  EXPECT_EQ(d.Read("out.txt"),
            "#Total complexes: 1\n"
            "1.000 1 1500 1500 1500\t1.000 1.000\n"
            "1.000 1 1500 1500 1500\t1.000 1.000\n");
  EXPECT_EQ(d.Read("cmplx-go.txt").substr(0, 15), "C\t \tBIG: 1500; ");
}

TEST(IgoEndToEnd, EmptyInputs) {
  std::string nan = Nan3();
  RunCase({"empty term file: nothing found, every line still gets its block", "", "C1 A B\n\n",
           "0.5", "#GO terms: 0, #proteins annotated: 0\n#clusters: 0, #coherent clusters: 0\n",
           "#Total complexes: 2\n0.000 0 0 0 0\t" + nan + " " + nan + "\n",
           "C1\t \t\n\tA\t \n\tB\t \n\n\n\t \t\n\n\n"});
  RunCase({"empty complex file", kTerms, "", "0.5",
           "#GO terms: 3, #proteins annotated: 5\n#clusters: 0, #coherent clusters: 0\n",
           "#Total complexes: 0\n" + nan + " 0 0 0 0\t" + nan + " " + nan + "\n", ""});
}

// The detail lines of proteins that come back are kept, up to a budget: with
// none, some or all of them kept, the files are the same.
TEST(IgoEndToEnd, KeptDetailLinesChangeNothing) {
  const std::string ex = CXEVAL_EXAMPLES;
  const std::vector<std::string> args = {ex + "/complexes_noisy.txt", "iGO", ex + "/terms.txt",
                                         "0.1", "out.txt"};
  TempDir all;
  RunResult want = RunCxeval(all.path(), args);
  ASSERT_EQ(want.status, 0);
  for (const char* budget : {"0", "3000"}) {
    SCOPED_TRACE(budget);
    TempDir d;
    RunResult r =
        RunShell(CommandLine(d.path(), std::string("export CXEVAL_LINE_BYTES=") + budget + "; exec",
                             CXEVAL_BINARY, args) +
                 " 2>/dev/null");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, want.out);
    EXPECT_EQ(d.Read("out.txt"), all.Read("out.txt"));
    EXPECT_EQ(d.Read("cmplx-go.txt"), all.Read("cmplx-go.txt"));
  }
}

// Each ends with status 1 and writes neither file.
TEST(IgoEndToEnd, Failures) {
  std::vector<Case> cases = {
      {"term file unreadable: both passes report, then nothing", std::nullopt, "C1 A B\n", "0.5",
       "Error: cannot open file t.txt for read\nError: cannot open file t.txt for read\n", kAbsent,
       kAbsent},
      {"complex file unreadable", kTerms, std::nullopt, "0.5",
       "#GO terms: 3, #proteins annotated: 5\n"
       "Error: cannot open file c.txt for read\nError: cannot open file c.txt for read\n",
       kAbsent, kAbsent},
      {"output file unwritable", kTerms, "C1 A B\n", "0.5",
       "#GO terms: 3, #proteins annotated: 5\n"
       "Error: cannot open file nodir/out.txt for write\n",
       kAbsent, kAbsent, "nodir/out.txt"},
      {"detail file unwritable", kTerms, "C1 A B\n", "0.5",
       "#GO terms: 3, #proteins annotated: 5\n"
       "Error: cannot open file cmplx-go.txt for write\n",
       kAbsent, kAbsent, "out.txt", true},
  };
  for (Case& c : cases) {
    c.status = 1;
    RunCase(c);
  }
}

}  // namespace
}  // namespace cxeval::test

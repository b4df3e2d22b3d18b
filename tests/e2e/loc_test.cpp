/*
 * Runs the cxeval program with the Huh-loc method on small files in a temporary directory and
 * compares its exit status, printed text, result file and loc.ids with exact expected texts. Most
 * of the tests are tables of cases: a case holds the input texts and the expected ones, and one
 * helper writes the inputs, runs the program and compares. Each run gets its own directory, so no
 * loc.ids or result of an earlier case can satisfy a later one. The expected numbers are worked
 * out by hand from the inputs beside them.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "harness.h"

namespace cxeval::test {
namespace {

// The ASSERT macros return from this helper only, so after a failure here the caller still runs
// the program and reports further differences. gzwrite returns the number of uncompressed bytes it
// took, which is why it is compared with the content size. gzclose writes out what zlib still
// buffers; without it the file would be incomplete.
void WriteGzip(const std::string& path, const std::string& content) {
  gzFile f = gzopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(gzwrite(f, content.data(), static_cast<unsigned>(content.size())),
            static_cast<int>(content.size()));
  gzclose(f);
}

// The cases name their fields with designated initializers, which C++ accepts only in declaration
// order, so moving a field here breaks the tables below. A field left out keeps its default, so a
// case states just what sets it apart.
struct Case {
  std::string what;
  std::optional<std::string> cmplx = std::nullopt;  // nullopt: the file does not exist
  std::optional<std::string> loc = std::nullopt;
  // Kept as text because it is passed on as a command line argument, where "1" and "0.999" choose
  // different modes.
  std::string interval = "0.5";
  std::string stdout_text;
  std::string output = kAbsent;                       // kAbsent: no output file
  std::optional<std::string> loc_ids = std::nullopt;  // nullopt: not checked
  std::string output_name = "out.txt";
  bool loc_gzip = false;
  bool loc_ids_is_dir = false;
  int status = 0;
};

// Inputs have to be in place before the run, and the checks use EXPECT so that one case reports
// all its differences at once.
void RunCase(const Case& c) {
  SCOPED_TRACE(c.what);
  TempDir d;
  // A missing input is simply not written, while its name stays on the command line; the run then
  // meets a file it cannot open.
  if (c.cmplx) d.Write("c.txt", *c.cmplx);
  if (c.loc) {
    if (c.loc_gzip) {
      WriteGzip(d / "l.txt", *c.loc);
    } else {
      d.Write("l.txt", *c.loc);
    }
  }
  // A directory under this name makes opening loc.ids for writing fail even for a user whom file
  // permissions do not stop.
  if (c.loc_ids_is_dir) std::filesystem::create_directory(d / "loc.ids");
  RunResult r = RunCxeval(d.path(), {"c.txt", "Huh-loc", "l.txt", c.interval, c.output_name});
  EXPECT_EQ(r.status, c.status);
  EXPECT_EQ(r.out, c.stdout_text);
  EXPECT_EQ(ReadOrAbsent(d, c.output_name), c.output);
  if (c.loc_ids) {
    EXPECT_EQ(ReadOrAbsent(d, "loc.ids"), *c.loc_ids);
  }
}

// One complex, P1 nucleus+cytoplasm, P2 nucleus, P3 ambiguous only.
const char* kExampleCmplx = "C1 P1 P2 P3\n";
const char* kExampleLoc = "P1 nucleus,cytoplasm\nP2 nucleus\nP3 ambiguous\n";
// The nucleus list holds P1 and P2, the cytoplasm list P1 alone, hence 2 and 1. The name ambiguous
// is not counted as a location.
const char* kExampleStdout =
    "#number of localizations: 2\nMaximal list length: 2\nMinimal list length: 1\n";
const char* kExampleOut =
    "#Total complexes: 1\n"
    "1.000 1 2 2 3\t1.000 0.667\n"
    "1.000 1 2 2 3\t1.000 0.667\n";
// The numbers follow the first appearance in the localization file, nucleus 0 and cytoplasm 1,
// while the lines are sorted by name.
const char* kExampleIds = "cytoplasm\t1\nnucleus\t0\n";

TEST(LocEndToEnd, WorkedExample) {
  RunCase({.what = "worked example",
           .cmplx = kExampleCmplx,
           .loc = kExampleLoc,
           .stdout_text = kExampleStdout,
           .output = kExampleOut,
           .loc_ids = kExampleIds});
}

TEST(LocEndToEnd, LocalizationFileCases) {
  const std::string nan = Nan3();
  // A complex with fewer than two localized members is not scored, so just the closing row
  // remains, with zero counts and both ratios 0/0.
  const std::string unscored1 = "#Total complexes: 1\n0.000 0 0 0 0\t" + nan + " " + nan + "\n";
  // Names are lower-cased for ASCII letters only: in the first case the T becomes t while the two
  // bytes of the accented capital stay. The location lists hold only proteins that occur in a
  // complex. With repeated lines, a lists P1 and P2, b lists P3, and c stays empty because P9 is
  // in no complex, so the lengths run from 2 down to 0. C1 then has 2 of 3 members in a, 0.667,
  // and C2 has one localized member and is not scored.
  const std::vector<Case> cases = {
      {.what = "loc.ids in byte order of the names, not by index",
       .cmplx = "C1 P1\n",
       .loc = "P1 Zeta,alpha,Beta,alp,\xC3\x89T\xC3\xA9\n",
       .stdout_text =
           "#number of localizations: 5\nMaximal list length: 1\nMinimal list length: 1\n",
       .output = unscored1,
       .loc_ids = "alp\t3\nalpha\t1\nbeta\t2\nzeta\t0\n\xC3\x89t\xC3\xA9\t4\n"},
      {.what = "ambiguous in any case ignored; with a blank or more characters a location",
       .cmplx = "C1 P1 P2\n",
       .loc = "P1 AMBIGUOUS,Ambiguous ,ambiguousX\nP2 ambiguous,ambiguous \n",
       .stdout_text =
           "#number of localizations: 2\nMaximal list length: 2\nMinimal list length: 1\n",
       .output = "#Total complexes: 1\n1.000 1 2 2 2\t1.000 1.000\n1.000 1 2 2 2\t1.000 1.000\n",
       .loc_ids = "ambiguous \t0\nambiguousx\t1\n"},
      {.what = "blank before a comma kept, empty fields ignored, line starting with a blank",
       .cmplx = "C1 P1 P2\n",
       .loc = "P1 nucleus ,,\nP2 ,nucleus,\n Nucleus\n",
       .stdout_text =
           "#number of localizations: 2\nMaximal list length: 1\nMinimal list length: 1\n",
       .output = "#Total complexes: 1\n1.000 1 1 2 2\t0.500 0.500\n1.000 1 1 2 2\t0.500 0.500\n",
       .loc_ids = "nucleus\t1\nnucleus \t0\n"},
      {.what = "P1,nucleus is one protein name without fields; no location gives 0 and 0",
       .cmplx = "C1 P1 P2\n",
       .loc = "P1,nucleus\nP2,nucleus\n",
       .stdout_text =
           "#number of localizations: 0\nMaximal list length: 0\nMinimal list length: 0\n",
       .output = unscored1,
       .loc_ids = ""},
      {.what = "CR dropped from names, fields and members",
       .cmplx = "C1 P1 P2\r\n",
       .loc = "P1\r Nu\rcleus\r,Golgi\r\nP2 golgi\r\n",
       .stdout_text =
           "#number of localizations: 2\nMaximal list length: 2\nMinimal list length: 1\n",
       .output = "#Total complexes: 1\n1.000 1 2 2 2\t1.000 1.000\n1.000 1 2 2 2\t1.000 1.000\n",
       .loc_ids = "golgi\t1\nnucleus\t0\n"},
      {.what = "repeated lines and fields count but list a protein once; empty list is the min",
       .cmplx = "C1 P1 P2 P3\nC2 P4 P3\n",
       .loc = "P1 a\nP1 a\nP2 a,a\nP3 b\nP9 c\n",
       .stdout_text =
           "#number of localizations: 3\nMaximal list length: 2\nMinimal list length: 0\n",
       .output = "#Total complexes: 2\n0.500 1 2 3 3\t0.667 0.667\n0.500 1 2 3 3\t0.667 0.667\n",
       .loc_ids = "a\t0\nb\t1\nc\t2\n"},
      {.what = "gzip localization file read twice through the rewind",
       .cmplx = kExampleCmplx,
       .loc = kExampleLoc,
       .stdout_text = kExampleStdout,
       .output = kExampleOut,
       .loc_ids = kExampleIds,
       .loc_gzip = true},
  };
  for (const Case& c : cases) RunCase(c);
}

// These cases leave loc_ids unset, so the index file is not compared here.
TEST(LocEndToEnd, ScoringCases) {
  const std::string nan = Nan3();
  const std::string one_loc =
      "#number of localizations: 1\nMaximal list length: 1\nMinimal list length: 1\n";
  const std::string shared_loc =
      "#number of localizations: 1\nMaximal list length: 2\nMinimal list length: 2\n";
  const std::string two_lists =
      "#number of localizations: 2\nMaximal list length: 1\nMinimal list length: 1\n";
  // Counts add up over the scored complexes before dividing. With tabs as separators, C1 gives 1
  // of 2 localized and 2 members, C2 gives 1 of 2 and 4 members, so the second row has 2/4 = 0.500
  // and 2/6 = 0.333. The first scored complex gets a row whatever the interval: at 0.999 the rows
  // come at 1/3 and 3/3 but not at 2/3, followed by the closing row.
  const std::vector<Case> cases = {
      {.what = "same member twice: k=2, m=2, b=1",
       .cmplx = "C1 P1 p1\n",
       .loc = "P1 a\n",
       .stdout_text = one_loc,
       .output = "#Total complexes: 1\n1.000 1 1 2 2\t0.500 0.500\n1.000 1 1 2 2\t0.500 0.500\n"},
      {.what = "tabs separate label and members; unlocalized members are counted in m",
       .cmplx = "C1\tP1\tP2\nC2 P1 a\tb P2\n",
       .loc = "P1 a\nP2 b\n",
       .stdout_text = two_lists,
       .output = "#Total complexes: 2\n0.500 1 1 2 2\t0.500 0.500\n"
                 "1.000 2 2 4 6\t0.500 0.333\n1.000 2 2 4 6\t0.500 0.333\n"},
      {.what = "empty line counts in total, lower case matches, unlocalized member counts in m, "
               "one localized member not scored, last line without LF",
       .cmplx = "\nC1 p1 x1 p2\nC2 P1 X1",
       .loc = "P1 a\nP2 a\n",
       .stdout_text = shared_loc,
       .output = "#Total complexes: 3\n0.333 1 2 2 3\t1.000 0.667\n0.333 1 2 2 3\t1.000 0.667\n"},
      {.what = "empty complex file: 0/0 fractions",
       .cmplx = "",
       .loc = "P1 a\n",
       .stdout_text =
           "#number of localizations: 1\nMaximal list length: 0\nMinimal list length: 0\n",
       .output = "#Total complexes: 0\n" + nan + " 0 0 0 0\t" + nan + " " + nan + "\n"},
      {.what = "interval 1 is count mode: a row after every scored complex",
       .cmplx = "A P1 P2\nB P1 P2\nC P1 P2\n",
       .loc = "P1 a\nP2 a\n",
       .interval = "1",
       .stdout_text = shared_loc,
       .output = "#Total complexes: 3\n0.333 1 2 2 2\t1.000 1.000\n0.667 2 4 4 4\t1.000 1.000\n"
                 "1.000 3 6 6 6\t1.000 1.000\n1.000 3 6 6 6\t1.000 1.000\n"},
      {.what = "interval below 1 is fraction mode",
       .cmplx = "A P1 P2\nB P1 P2\nC P1 P2\n",
       .loc = "P1 a\nP2 a\n",
       .interval = "0.999",
       .stdout_text = shared_loc,
       .output = "#Total complexes: 3\n0.333 1 2 2 2\t1.000 1.000\n"
                 "1.000 3 6 6 6\t1.000 1.000\n1.000 3 6 6 6\t1.000 1.000\n"},
      {.what = "count mode with interval 2",
       .cmplx = "A P1 P2\nB P1 P2\nC P1 P2\n",
       .loc = "P1 a\nP2 a\n",
       .interval = "2",
       .stdout_text = shared_loc,
       .output = "#Total complexes: 3\n0.333 1 2 2 2\t1.000 1.000\n0.667 2 4 4 4\t1.000 1.000\n"
                 "1.000 3 6 6 6\t1.000 1.000\n"},
  };
  for (const Case& c : cases) RunCase(c);
}

// The two locations differ only in their last character. Names cut short would merge into one
// location, and the ratio would become 2/2 instead of 1/2.
TEST(LocEndToEnd, LongNamesKeptWhole) {
  const std::string p1(300, 'p'), p2(300, 'q'), loc(500, 'L');
  const std::string folded(500, 'l');
  RunCase(
      {.what = "long names",
       .cmplx = "C1 " + p1 + " " + p2 + "\n",
       .loc = p1 + " " + loc + "\n" + p2 + " " + loc + "x\n",
       .stdout_text =
           "#number of localizations: 2\nMaximal list length: 1\nMinimal list length: 1\n",
       .output = "#Total complexes: 1\n1.000 1 1 2 2\t0.500 0.500\n1.000 1 1 2 2\t0.500 0.500\n",
       .loc_ids = folded + "\t0\n" + folded + "x\t1\n"});
}

// Each ends with status 1 and writes neither file.
TEST(LocEndToEnd, Failures) {
  // The number of error lines shows how often a file is opened: twice for the localization file,
  // three times for the complex file. The errors are part of the printed text, in the order of the
  // steps.
  std::vector<Case> cases = {
      {.what = "unreadable loc_file: two read errors, nothing scored",
       .cmplx = kExampleCmplx,
       .stdout_text =
           "Error: cannot open file l.txt for read\nError: cannot open file l.txt for read\n"},
      {.what = "unreadable cmplx_file: three read errors, the other steps still run",
       .loc = "P1 a\n",
       .stdout_text = "Error: cannot open file c.txt for read\n#number of localizations: 1\n"
                      "Maximal list length: 0\nMinimal list length: 0\n"
                      "Error: cannot open file c.txt for read\n"
                      "Error: cannot open file c.txt for read\n"},
      {.what = "unwritable output_file",
       .cmplx = kExampleCmplx,
       .loc = kExampleLoc,
       .stdout_text =
           std::string(kExampleStdout) + "Error: cannot open file no/dir/out.txt for write\n",
       .output_name = "no/dir/out.txt"},
      {.what = "loc.ids cannot be created: reported, the method goes on to its end",
       .cmplx = kExampleCmplx,
       .loc = kExampleLoc,
       .stdout_text = "#number of localizations: 2\nError: cannot open file loc.ids for write\n"
                      "Maximal list length: 2\nMinimal list length: 1\n",
       .loc_ids_is_dir = true},
  };
  for (Case& c : cases) {
    // With the directory in its place loc.ids does exist, so its absence can be expected in the
    // other cases only.
    if (!c.loc_ids_is_dir) c.loc_ids = kAbsent;
    c.status = 1;
    RunCase(c);
  }
}

}  // namespace
}  // namespace cxeval::test

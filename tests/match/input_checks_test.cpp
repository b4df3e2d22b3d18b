// The checks of what cxeval-match reads: a layout other than the one given,
// --format auto, and predictions whose names the reference does not share.
// Each adds one warning and changes neither standard output nor the status.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "match/match_run.h"

namespace cxeval::test {
namespace {

// The bundled examples in the layouts published benchmark files come in.
struct Layouts {
  TempDir d;
  std::string ex = CXEVAL_EXAMPLES;
  Layouts() {
    for (const char* name : {"complexes_mcl", "reference_complexes"}) {
      std::string counted, members;
      for (const std::string& line : Lines(TempDir::ReadFile(ex + "/" + name + ".txt"))) {
        const size_t blank = line.find(' ');
        const std::string rest = line.substr(blank + 1);
        size_t n = 1;
        for (char c : rest) n += c == ' ';
        counted += line.substr(0, blank) + "\t" + std::to_string(n) + "\t" + rest + "\n";
        members += rest + "\n";
      }
      d.Write(std::string(name) + ".counted", counted);
      d.Write(std::string(name) + ".members", members);
    }
  }
  static std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    size_t at = 0;
    while (at < text.size()) {
      size_t end = text.find('\n', at);
      if (end == std::string::npos) end = text.size();
      if (end > at) out.push_back(text.substr(at, end - at));
      at = end + 1;
    }
    return out;
  }
};

TEST(MatchInputChecks, LayoutsWarnedAndDetected) {
  Layouts l;
  const std::string ref = l.ex + "/reference_complexes.txt";
  MatchRun plain = RunMatch(l.d, {l.ex + "/complexes_mcl.txt", ref});
  ASSERT_EQ(plain.status, 0);
  EXPECT_EQ(plain.err, "");  // a consistent run says nothing
  struct Case {
    std::vector<std::string> args;
    std::string warning;  // "" when none; else the start of the one warning
    bool same;            // the numbers of the plain run
  } cases[] = {
      {{"complexes_mcl.counted", ref},
       "Warning: file complexes_mcl.counted looks like the counted layout (an id, the member "
       "count, then the members): on 150 of the 150 lines sampled the second field counts the "
       "members after it, but is read as cxeval (a label, then the members): give --format "
       "counted\n",
       false},
      {{"complexes_mcl.members", ref},
       "Warning: file complexes_mcl.members looks like the members layout (members only): its "
       "first fields look like its members, but is read as cxeval (a label, then the members): "
       "give --format members\n",
       false},
      {{"--format", "counted", "complexes_mcl.counted", "reference_complexes.counted"}, "", true},
      {{"--format", "counted", "complexes_mcl.counted", ref},
       "Warning: file " + ref +
           " looks like the cxeval layout (a label, then the members): its first fields do not "
           "look like its members, but is read as counted (an id, the member count, then the "
           "members): give --reference-format cxeval\n",
       false},
      {{"--quiet", "complexes_mcl.counted", ref}, "", false},
  };
  for (const Case& c : cases) {
    const std::string what = ::testing::PrintToString(c.args);
    MatchRun r = RunMatch(l.d, c.args);
    // The warning comes first (a reference misread then fails on its count).
    if (c.warning.empty()) {
      EXPECT_EQ(r.err, "") << what;
    }
    EXPECT_EQ(r.err.substr(0, c.warning.size()), c.warning) << what;
    if (c.same) {
      EXPECT_EQ(r.out, plain.out) << what;
    } else {
      EXPECT_NE(r.out, plain.out) << what;
    }
  }
  // --format auto reads each file as it looks and says so; the numbers are
  // those of the plain run.
  for (const char* pred : {"complexes_mcl.counted", "complexes_mcl.members"}) {
    MatchRun r = RunMatch(l.d, {"--format", "auto", pred, "reference_complexes.counted"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.err.find("File reference_complexes.counted read as counted"), std::string::npos)
        << r.err;
    EXPECT_EQ(r.err.find("Warning"), std::string::npos) << r.err;
    if (std::string(pred).find("counted") != std::string::npos) {
      EXPECT_EQ(r.out, plain.out);
    } else {  // the labels C1, C2, ... by line: the same measures
      EXPECT_EQ(r.out.substr(0, r.out.find("references")),
                plain.out.substr(0, plain.out.find("references")));
    }
  }
}

TEST(MatchInputChecks, NamesOfAnotherKindAreNamed) {
  TempDir d;
  d.Write("pred.txt", "C1 YAL001C YBR123C YGR047C\nC2 YDR362C YOR110W\n");
  d.Write("ref.txt", "R1 P12345 Q99999 O11111\nR2 P22222 P33333\n");
  MatchRun r = RunMatch(d, {"pred.txt", "ref.txt"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err,
            "Warning: only 0 of the 5 proteins of file pred.txt occur in reference file ref.txt: "
            "are the names of one kind? pred.txt has YAL001C, YBR123C, YGR047C; ref.txt has "
            "P12345, Q99999, O11111\n");
  MatchRun quiet = RunMatch(d, {"--quiet", "pred.txt", "ref.txt"});
  EXPECT_EQ(quiet.err, "");
  EXPECT_EQ(quiet.out, r.out);
  // The -r form checks every prediction.
  MatchRun table = RunMatch(d, {"-r", "ref.txt", "pred.txt", "ref.txt"});
  EXPECT_EQ(table.status, 0);
  EXPECT_NE(table.err.find("only 0 of the 5 proteins of file pred.txt"), std::string::npos);
  EXPECT_EQ(table.err.find("of file ref.txt occur"), std::string::npos);
}

}  // namespace
}  // namespace cxeval::test

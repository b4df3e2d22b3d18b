// cxeval-match --distance: the distances between two clusterings against
// clm dist (run here when mcl is installed; stored values otherwise), the
// proteins of one clustering only, and overlapping clusterings refused.
#include "match/distance.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "harness.h"

namespace cxeval::test {
namespace {

RunResult Distance(const TempDir& d, const std::string& a, const std::string& b,
                   const std::vector<std::string>& extra = {}) {
  std::vector<std::string> args = extra;
  args.insert(args.end(), {"--distance", a, b});
  return RunShell(CommandLine(d.path(), "exec", CXEVAL_MATCH_BINARY, args) + " 2>err.txt");
}

// "name<TAB>value" lines as a map.
std::map<std::string, std::string> Values(const std::string& out) {
  std::map<std::string, std::string> v;
  std::istringstream in(out);
  for (std::string name, value; in >> name >> value;) v[name] = value;
  return v;
}

TEST(MatchDistance, EveryValueOnAHandWorkedPair) {
  TempDir d;
  // Cells 2 1 / 2 1 / 2: the clm dist man page's kind of pair.
  d.Write("a.txt", "X a b c\nY d e f\nZ g h\n");
  d.Write("b.txt", "U a b\nV c d e\nW f g h\n");
  const RunResult r = Distance(d, "a.txt", "b.txt");
  ASSERT_EQ(r.status, 0) << d.Read("err.txt");
  // clm dist 22-282: vi d=0.955 d1=0.477 d2=0.477; sj 4 2 2; mk 16;
  // rand=0.71429 jaccard=0.27273 arand=0.23810.
  EXPECT_EQ(r.out,
            "vi\t0.9548\nvi_a\t0.4774\nvi_b\t0.4774\nsplit_join\t4\nsplit_join_a\t2\n"
            "split_join_b\t2\nmirkin\t16\nrand\t0.7143\nadjusted_rand\t0.2381\njaccard\t0.2727\n"
            "proteins\t8\nclusters_a\t3\nclusters_b\t3\nonly_a\t0\nonly_b\t0\n");
  EXPECT_EQ(d.Read("err.txt"),
            "distance: 8 proteins in both files; left out: 0 only in file a.txt, 0 only in file "
            "b.txt\n");

  // Proteins of one file only are left out and counted; names fold.
  d.Write("a2.txt", "X a b c q\nY d e f\nZ g h\nQ r s\n");
  d.Write("b2.txt", "U A B\nV c d e\nW f g h t\n");
  const RunResult r2 = Distance(d, "a2.txt", "b2.txt");
  EXPECT_EQ(r2.status, 0);
  EXPECT_EQ(r2.out, r.out.substr(0, r.out.find("only_a")) + "only_a\t3\nonly_b\t1\n");
  EXPECT_EQ(d.Read("err.txt"),
            "distance: 8 proteins in both files; left out: 3 only in file a2.txt, 1 only in file "
            "b2.txt\n");

  // One cluster against singletons: the adjusted Rand index is 0/0, NA
  // (clm prints -nan); nested clusterings: one side of each distance is 0.
  d.Write("one.txt", "A a b c d\n");
  d.Write("single.txt", "A a\nB b\nC c\nD d\n");
  const auto v = Values(Distance(d, "one.txt", "single.txt").out);
  EXPECT_EQ(v.at("vi_a"), "1.3863");
  EXPECT_EQ(v.at("vi_b"), "0.0000");
  EXPECT_EQ(v.at("split_join_a"), "3");
  EXPECT_EQ(v.at("split_join_b"), "0");
  EXPECT_EQ(v.at("rand"), "0.0000");
  EXPECT_EQ(v.at("adjusted_rand"), "0.0000");
  const auto same = Values(Distance(d, "single.txt", "single.txt").out);
  EXPECT_EQ(same.at("adjusted_rand"), "NA");
  EXPECT_EQ(same.at("jaccard"), "NA");
  EXPECT_EQ(same.at("vi"), "0.0000");
}

TEST(MatchDistance, OverlapsAndUsage) {
  TempDir d;
  d.Write("a.txt", "X a b c\nY c d\n");
  d.Write("b.txt", "U a b\nV c d\n");
  RunResult r = Distance(d, "b.txt", "a.txt");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(d.Read("err.txt"),
            "Error: protein C is in complexes X and Y of file a.txt: --distance compares "
            "partitions, each protein in one complex\n");
  // A complex repeated is an overlap too.
  d.Write("c.txt", "U a b\nV a b\n");
  EXPECT_EQ(Distance(d, "c.txt", "b.txt").status, 1);
  EXPECT_EQ(Distance(d, "b.txt", "b.txt", {"-r", "b.txt"}).status, 2);
  EXPECT_EQ(RunShell(CommandLine(d.path(), "exec", CXEVAL_MATCH_BINARY, {"--distance", "b.txt"}) +
                     " 2>/dev/null")
                .status,
            2);
  // The members-only layout of predictors.
  d.Write("m.txt", "a b\nc d\n");
  r = Distance(d, "m.txt", "b.txt", {"--format", "members", "--reference-format", "cxeval"});
  EXPECT_EQ(r.status, 0) << d.Read("err.txt");
  EXPECT_EQ(Values(r.out).at("split_join"), "0");
}

// MCL's clusterings of the bundled network at three inflations, against
// clm dist's own numbers for each pair.
TEST(MatchDistance, EqualsClmDistOnTheExampleNetwork) {
  if (std::system("command -v mcl >/dev/null && command -v clm >/dev/null && "
                  "command -v mcxload >/dev/null") != 0)
    GTEST_SKIP() << "mcl not found";
  TempDir d;
  const std::string net = std::string(CXEVAL_EXAMPLES) + "/network.txt";
  const std::string q = ShellQuote(d.path());
  ASSERT_EQ(RunShell("cd " + q + " && mcxload -abc " + ShellQuote(net) +
                     " --stream-mirror -write-tab n.tab -o n.mci 2>/dev/null")
                .status,
            0);
  const char* inflations[] = {"1.4", "2", "4"};
  for (const char* i : inflations)
    ASSERT_EQ(RunShell("cd " + q + " && mcl " + ShellQuote(net) + " --abc -I " + i + " -o I" + i +
                       ".txt 2>/dev/null && mcxload -etc-ai I" + i +
                       ".txt -strict-tabr n.tab -o I" + i + ".mci 2>/dev/null")
                  .status,
              0);
  for (int x = 0; x < 3; ++x)
    for (int y = 0; y < 3; ++y) {
      if (x == y) continue;
      const std::string a = std::string("I") + inflations[x], b = std::string("I") + inflations[y];
      const RunResult r = Distance(d, a + ".txt", b + ".txt", {"--format", "members"});
      ASSERT_EQ(r.status, 0) << d.Read("err.txt");
      const auto v = Values(r.out);
      auto clm = [&](const std::string& options) {
        return RunShell("cd " + q + " && clm dist " + options + " " + a + ".mci " + b +
                        ".mci 2>/dev/null")
            .out;
      };
      auto field = [](const std::string& line, const std::string& key) {
        const size_t at = line.find(key + "=");
        return line.substr(at + key.size() + 1,
                           line.find_first_of(" \t\n", at) - at - key.size() - 1);
      };
      // Ours to four decimals, clm's to three (vi) and five (the indices):
      // compared as numbers within the coarser rounding.
      auto near = [](const std::string& ours, const std::string& theirs, double step) {
        return std::fabs(std::stod(ours) - std::stod(theirs)) <= step;
      };
      const std::string vi = clm("-mode vi"), sj = clm("-mode sj"), mk = clm("-mode mk"),
                        ix = clm("--index");
      EXPECT_TRUE(near(v.at("vi"), field(vi, "d"), 0.00051)) << a << " " << b << " " << vi;
      EXPECT_TRUE(near(v.at("vi_a"), field(vi, "d1"), 0.00051)) << vi;
      EXPECT_TRUE(near(v.at("vi_b"), field(vi, "d2"), 0.00051)) << vi;
      EXPECT_EQ(v.at("split_join"), field(sj, "d"));
      EXPECT_EQ(v.at("split_join_a"), field(sj, "d1"));
      EXPECT_EQ(v.at("split_join_b"), field(sj, "d2"));
      EXPECT_EQ(v.at("mirkin"), field(mk, "d"));
      EXPECT_EQ(v.at("proteins"), field(sj, "nn"));
      EXPECT_TRUE(near(v.at("rand"), field(ix, "rand"), 0.000051)) << ix;
      EXPECT_TRUE(near(v.at("adjusted_rand"), field(ix, "arand"), 0.000051)) << ix;
      EXPECT_TRUE(near(v.at("jaccard"), field(ix, "jaccard"), 0.000051)) << ix;
    }
}

}  // namespace
}  // namespace cxeval::test

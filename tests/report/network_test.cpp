// The network measures: the reader, the rank-sum p-value against R's
// wilcox.test, and the clustering-level values against clm info (both run
// here when installed; stored values otherwise).
#include "network/network.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "common/outputs.h"
#include "common/reader.h"
#include "common/writer.h"
#include "gzip.h"
#include "harness.h"

namespace cxeval::test {
namespace {

using network::ClusteringMeasures;
using network::ComplexMeasures;
using network::Network;
using network::ReadCounts;

// The network of the clm info checks: two triangles and a pair, joined.
const char kSmallNetwork[] =
    "a b 1\na c 2\nb c 1\nc d 0.5\nd e 1\nd f 3\ne f 1\nf g 0.2\ng h 1\na h 0.3\n";

// Writes the text to net.txt in the given directory, reads it back and returns the network by
// value. A second call in the same directory uses the same path. ReadNetwork's own result is
// ignored here, so callers judge the outcome by the counts and by the messages, which they get
// only if err is not null.
Network Read(const TempDir& d, const std::string& text, ReadCounts& counts, std::string* err) {
  Network net;
  const std::string path = d.Write("net.txt", text);
  SetMessageStream(stderr);
  ::testing::internal::CaptureStderr();
  network::ReadNetwork(path.c_str(), net, counts);
  // The capture is ended even when the caller wants no text, because gtest allows only one stderr
  // capture at a time and the next call would start another.
  const std::string e = ::testing::internal::GetCapturedStderr();
  if (err) *err = e;
  return net;
}

// Looks the names up in the order given, repeats included. An unknown name keeps its place, with
// whatever Find returns for it, which the scorer test uses to pass proteins outside the network.
std::vector<int32_t> Nodes(const Network& net, const std::vector<std::string>& names) {
  std::vector<int32_t> v;
  for (const std::string& n : names) v.push_back(net.names.Find(n));
  return v;
}

// Scans the neighbours of a, which lie at offset[x] up to but not including offset[x + 1], with
// neighbour and weight running in parallel. The first name must be in the network, since its id is
// used as an index without a check.
double WeightOf(const Network& net, const std::string& a, const std::string& b) {
  const int32_t x = net.names.Find(a), y = net.names.Find(b);
  for (int64_t e = net.offset[static_cast<size_t>(x)]; e < net.offset[static_cast<size_t>(x) + 1];
       ++e)
    if (net.neighbour[static_cast<size_t>(e)] == y) return net.weight[static_cast<size_t>(e)];
  // No edge. The value cannot be mistaken for a weight, as the reader drops negative ones.
  return -1;
}

TEST(NetworkReader, RepeatsLoopsBadWeightsAndFolding) {
  TempDir d;
  ReadCounts c;
  std::string err;
  Network net = Read(d,
                     "# comment\n"
                     "a\tB\t0.5\r\n"
                     "A b 2\n"    // repeated, in other case: the largest weight
                     "b a 1\n"    // and in the other order
                     "c c 4\n"    // self-loop
                     "c d\n"      // no weight: 1
                     "d e nan\n"  // malformed weights: reported, dropped
                     "d e -1\n"
                     "d e 1e999\n"
                     "d e 0.5x\n"
                     "lonely\n"  // one field
                     "e f 0\n"   // weight 0: no edge
                     "\n",
                     c, &err);
  EXPECT_EQ(err, "Error: invalid weight nan in file " + d / "net.txt" + " line 7\n" +
                     "Error: invalid weight -1 in file " + d / "net.txt" + " line 8\n" +
                     "Error: invalid weight 1e999 in file " + d / "net.txt" + " line 9\n" +
                     "Error: invalid weight 0.5x in file " + d / "net.txt" + " line 10\n" +
                     "Error: expected \"A B [weight]\" in file " + d / "net.txt" + " line 11\n");
  // Malformed lines print "Error:" but do not mark the run as failed.
  EXPECT_FALSE(RunFailed());
  // A-B and C-D. The zero weight of e-f makes no edge, and no d-e line survives.
  EXPECT_EQ(c.edges, 2);
  // Both later A-B lines count, the one with the larger weight as well as the one with the
  // smaller.
  EXPECT_EQ(c.repeated, 2);
  EXPECT_EQ(c.self_loops, 1);
  EXPECT_EQ(c.zero, 1);
  // Four bad weights and the line with a single field.
  EXPECT_EQ(c.malformed, 5);
  // The largest of 0.5, 2 and 1: neither their sum, 3.5, nor the last one read.
  EXPECT_EQ(WeightOf(net, "A", "B"), 2);
  EXPECT_EQ(WeightOf(net, "B", "A"), 2);
  EXPECT_EQ(WeightOf(net, "C", "D"), 1);
  // 2 for A-B plus 1 for C-D. Each edge counts once although it can be found from both ends, and
  // the self-loop's 4 is left out.
  EXPECT_DOUBLE_EQ(net.total, 3);
}

// R: wilcox.test(x, y, alternative = "greater", exact = FALSE)$p.value.
struct RankCase {
  std::vector<double> x, y;
  double r;
};
// The first case by hand: x takes ranks 3, 5, 7 and 8 of the eight values, sum 23, so W = 23 - 10
// = 13 against a mean of 8. The deviation is sqrt(4 * 4 * 9 / 12) = 3.4641, and with the
// continuity correction z = (13 - 8 - 0.5) / 3.4641 = 1.299, an upper tail of 0.09697.
const RankCase kRankCases[] = {
    {{3, 5, 7, 9}, {1, 2, 4, 6}, 0.096965426141205333},
    {{1, 1, 2, 2}, {1, 2, 2, 3}, 0.86580918635361959},
    {{2, 2, 2}, {2, 2, 2}, 1},  // all tied: no spread
    {{0.5, 4.25, 3}, {0, 0, 0.1, 7, 2}, 0.18411356691084785},
    {{10, 20}, {0, 0}, 0.11033568095992338},
    {{0, 0, 0}, {1, 2, 3}, 0.9897941959434936},
};

// A damaged gzip network whose bytes inflate to a malformed line before the
// damage shows (at the member's end, 2 MiB on): the damage alone is named.
// Intact, the line is reported as in the plain file.
TEST(NetworkReader, DamagedGzipIsNamedAlone) {
  // Four fields make the first line malformed; the good edge after it shows that reading goes on
  // past such a line.
  std::string text = "a b c d\na b 1\n";
  while (text.size() < (size_t{2} << 20)) text += "# filler\n";
  TempDir d;
  ReadCounts plain;
  std::string plain_err;
  Read(d, text, plain, &plain_err);
  EXPECT_EQ(plain_err, "Error: expected \"A B [weight]\" in file " + d / "net.txt" + " line 1\n");
  for (Damage how : {Damage::kTruncated, Damage::kCorrupt, Damage::kBadCrc}) {
    const std::string path = d.Write("net.txt", Damaged(Gzip(text), how));
    Network net;
    ReadCounts counts;
    SetMessageStream(stderr);
    ::testing::internal::CaptureStderr();
    EXPECT_THROW(network::ReadNetwork(path.c_str(), net, counts), ReadFailure);
    // Reached because EXPECT_THROW catches the exception, and needed to close the capture before
    // the next round. A wrong checksum is reported with the same word as damaged data.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              std::string("Error: ") + (how == Damage::kTruncated ? "truncated" : "corrupt") +
                  " gzip data in file " + path + "\n");
    FinishOutputs(false);  // the failure mark
  }
  ReadCounts counts;
  std::string err;
  // The file is still called net.txt, so compressed input has to be recognised by its content and
  // not by its name.
  Network net = Read(d, Gzip(text), counts, &err);
  EXPECT_EQ(err, plain_err);
  EXPECT_EQ(counts.lines, plain.lines);
  EXPECT_EQ(counts.malformed, 1);
  EXPECT_EQ(WeightOf(net, "A", "B"), 1);
}

// Writes an R vector such as c(0.5,4.25,3). Seventeen significant digits bring back the same
// double, so R tests exactly the values that were tested here.
std::string Numbers(const std::vector<double>& v) {
  std::string s = "c(";
  char buf[64];
  for (size_t k = 0; k < v.size(); ++k) {
    std::snprintf(buf, sizeof buf, "%s%.17g", k ? "," : "", v[k]);
    s += buf;
  }
  return s + ")";
}

TEST(NetworkRankSum, EqualsRWilcoxTest) {
  // One buffer serves all the calls, so a result that depended on what an earlier call left in it
  // would show up here.
  std::vector<std::pair<double, int>> scratch;
  std::string script;
  for (const RankCase& c : kRankCases) {
    const double p = network::RankSumGreater(c.x, c.y, scratch);
    EXPECT_NEAR(p, c.r, 1e-13 * std::max(1.0, c.r)) << Numbers(c.x) << " " << Numbers(c.y);
    // Each case adds one statement that prints one line, so R's output comes in the order of
    // kRankCases.
    script += "cat(sprintf(\"%.17g\\n\", suppressWarnings(wilcox.test(" + Numbers(c.x) + "," +
              Numbers(c.y) + ",alternative=\"greater\",exact=FALSE))$p.value));";
  }
  // The stored values have been checked by now, so skipping gives up only the live comparison.
  if (std::system("Rscript -e 'q()' >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "Rscript not found: checked against stored values only";
  // The same cases through R itself, in one run.
  std::istringstream r(RunShell("Rscript -e " + ShellQuote(script)).out);
  for (const RankCase& c : kRankCases) {
    // If R printed too few lines, p stays NaN and the comparison fails, as no NaN is near
    // anything.
    double p = NAN;
    r >> p;
    EXPECT_NEAR(network::RankSumGreater(c.x, c.y, scratch), p, 1e-13)
        << Numbers(c.x) << " " << Numbers(c.y);
  }
}

TEST(NetworkComplex, WeightsDensityCohesivenessAndTest) {
  TempDir d;
  ReadCounts c;
  const Network net = Read(d, kSmallNetwork, c, nullptr);
  network::ComplexScorer scorer(net);
  ComplexMeasures m;
  // a b c (and a repeat, and a protein not in the network).
  std::vector<int32_t> members = Nodes(net, {"A", "B", "C", "A", "X"});
  // The 2 is the penalty per protein found: cohesiveness is 4 / (4 + 0.8 + 2 * 3) = 0.3704.
  scorer.Score(members.data(), members.size(), 2, m);
  // Five entries, but the second A counts once and X is not in the network.
  EXPECT_EQ(m.found, 3);
  EXPECT_EQ(m.edges, 3);
  EXPECT_DOUBLE_EQ(m.w_in, 4);
  EXPECT_DOUBLE_EQ(m.w_bound, 0.8);          // c-d 0.5, a-h 0.3
  EXPECT_DOUBLE_EQ(m.density, 2 * 4.0 / 6);  // 2 w_in / (n (n - 1))
  EXPECT_DOUBLE_EQ(m.cohesiveness, 4 / (4 + 0.8 + 2 * 3.0));
  // In-weights 3, 2, 3 against out-weights 0.3, 0, 0.5.
  std::vector<std::pair<double, int>> scratch;
  // A has 1 + 2 inside and 0.3 to H outside; B has 1 + 1 and nothing outside; C has 2 + 1 and 0.5
  // to D.
  EXPECT_DOUBLE_EQ(m.p, network::RankSumGreater({3, 2, 3}, {0.3, 0, 0.5}, scratch));
  scorer.Score(members.data(), 1, 0, m);  // one member: no density, no test
  EXPECT_EQ(m.found, 1);
  EXPECT_TRUE(std::isnan(m.density));
  EXPECT_TRUE(std::isnan(m.p));
  // With no penalty the denominator is A's boundary alone, 1 + 2 + 0.3 = 3.3, so the ratio is 0
  // and not NaN.
  EXPECT_DOUBLE_EQ(m.cohesiveness, 0);
  // Same scorer and same m as before: nothing of the earlier complexes may remain. With no protein
  // found the ratio has no denominator.
  members = Nodes(net, {"X", "Y"});
  scorer.Score(members.data(), members.size(), 2, m);
  EXPECT_EQ(m.found, 0);
  EXPECT_TRUE(std::isnan(m.cohesiveness));
}

std::string Printed(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.5f", v);
  return buf;
}

// clm info's "eff=... mod=... mf=... af=..." for the network and clustering
// (one cluster per line, names separated by tabs), or "" without mcl.
std::string ClmInfo(const TempDir& d, const std::string& network, const std::string& clusters) {
  if (std::system("command -v clm >/dev/null && command -v mcxload >/dev/null") != 0) return "";
  // The network is loaded with each edge mirrored, and its labels are written to n.tab. The
  // clusters are then loaded through that same table, so both matrices number the nodes alike; the
  // order of the two loads matters.
  const std::string cmd = "cd " + ShellQuote(d.path()) + " && mcxload -abc " + ShellQuote(network) +
                          " --stream-mirror -write-tab n.tab -o n.mci 2>/dev/null && "
                          "mcxload -etc-ai " +
                          ShellQuote(clusters) +
                          " -strict-tabr n.tab -o c.mci 2>/dev/null && clm info n.mci c.mci";
  const RunResult r = RunShell(cmd);
  std::istringstream in(r.out);
  std::string field, out;
  for (int k = 0; k < 4 && in >> field; ++k) out += field + " ";
  return out;
}

// Has the form ClmInfo returns, down to the space after the last field, so that the two can be
// compared as whole strings.
std::string Formatted(const ClusteringMeasures& m) {
  return "eff=" + Printed(m.efficiency) + " mod=" + Printed(m.modularity) +
         " mf=" + Printed(m.mass_fraction) + " af=" + Printed(m.area_fraction) + " ";
}

TEST(NetworkClustering, EqualsClmInfo) {
  TempDir d;
  ReadCounts c;
  const Network net = Read(d, kSmallNetwork, c, nullptr);
  struct Case {
    std::vector<std::vector<std::string>> clusters;
    std::string clm;  // clm info 22-282
  };
  // By hand for the first case: 10 of the total weight 11 lies inside, and the clusters' summed
  // degrees are 8.8, 10.7 and 2.5, so the modularity is 10 / 11 - (8.8² + 10.7² + 2.5²) / 22² =
  // 0.49963. The area fraction is 3 + 3 + 1 = 7 of 28 node pairs, 0.25. An empty string means no
  // stored value: such a case is compared with clm only.
  const Case cases[] = {
      {{{"A", "B", "C"}, {"D", "E", "F"}, {"G", "H"}},
       "eff=0.94591 mod=0.49963 mf=0.94209 af=0.25000 "},
      // A node left out is a cluster of its own; clusters across the joins.
      {{{"A", "B"}, {"C", "D", "E", "F", "G"}}, ""},
      {{{"A", "B", "C", "D", "E", "F", "G", "H"}}, ""},
  };
  bool ran = false;
  for (const Case& k : cases) {
    std::vector<std::vector<int32_t>> clusters;
    std::string text;
    std::map<std::string, bool> seen;
    for (const auto& names : k.clusters) {
      clusters.push_back(Nodes(net, names));
      for (size_t i = 0; i < names.size(); ++i) {
        text += (i ? "\t" : "") + names[i];
        seen[names[i]] = true;
      }
      text += "\n";
    }
    // Clustering treats a node in no cluster as a cluster of its own, so clm is given the same
    // partition with a line for each one, as for H in the second case.
    for (const char* n : {"A", "B", "C", "D", "E", "F", "G", "H"})
      if (!seen[n]) text += std::string(n) + "\n";
    ClusteringMeasures m;
    ASSERT_TRUE(network::Clustering(net, clusters, m));
    if (!k.clm.empty()) {
      EXPECT_EQ(Formatted(m), k.clm);
    }
    d.Write("lower.txt", kSmallNetwork);
    std::string lower = text;
    // clm matches labels by exact case and the network file is in lower case, whereas the names
    // looked up above are in upper case. The cast keeps tolower defined for negative chars.
    for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    const std::string clm = ClmInfo(d, d / "lower.txt", d.Write("clusters.txt", lower));
    if (clm.empty()) continue;
    ran = true;
    EXPECT_EQ(Formatted(m), clm) << text;
  }
  // A protein in two complexes: no partition.
  ClusteringMeasures m;
  // B is in both, so the function returns false instead of measuring.
  EXPECT_FALSE(network::Clustering(net, {Nodes(net, {"A", "B"}), Nodes(net, {"B", "C"})}, m));
  // Comes last so that the stored values and the overlap are checked on machines without clm too.
  if (!ran) GTEST_SKIP() << "clm not found: checked against stored values only";
}

// The bundled example network clustered by MCL at several inflations.
TEST(NetworkClustering, EqualsClmInfoOnTheExampleNetwork) {
  if (std::system("command -v mcl >/dev/null && command -v clm >/dev/null") != 0)
    GTEST_SKIP() << "mcl not found";
  TempDir d;
  const std::string path = std::string(CXEVAL_EXAMPLES) + "/network.txt";
  ReadCounts c;
  Network net;
  ASSERT_TRUE(network::ReadNetwork(path.c_str(), net, c));
  for (const char* inflation : {"1.4", "2", "4"}) {
    const std::string out = d / "mcl.txt";
    ASSERT_EQ(RunShell("mcl " + ShellQuote(path) + " --abc -I " + inflation + " -o " +
                       ShellQuote(out) + " 2>/dev/null")
                  .status,
              0);
    std::ifstream in(out);
    std::vector<std::vector<int32_t>> clusters;
    for (std::string line; std::getline(in, line);) {
      std::istringstream fields(line);
      clusters.emplace_back();
      for (std::string name; fields >> name;) {
        // MCL writes the labels as the file spells them, while the network is searched by
        // upper-case names.
        for (char& ch : name) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        clusters.back().push_back(net.names.Find(name));
      }
    }
    ClusteringMeasures m;
    ASSERT_TRUE(network::Clustering(net, clusters, m));
    EXPECT_EQ(Formatted(m), ClmInfo(d, path, out)) << "inflation " << inflation;
  }
}

// The report's four clustering values of MCL's partitions are clm info's,
// read from summary.tsv as a user would.
TEST(NetworkReport, SummaryOfMclPartitionsEqualsClmInfo) {
  if (std::system("command -v mcl >/dev/null && command -v clm >/dev/null") != 0)
    GTEST_SKIP() << "mcl not found";
  TempDir d;
  const std::string net = std::string(CXEVAL_EXAMPLES) + "/network.txt";
  // MCL's lines are members alone with no label in front, hence the members format. No random
  // baselines are asked for.
  std::vector<std::string> args{"--network", net, "--format", "members",
                                "--random",  "0", "-o",       "out"};
  for (const char* i : {"1.4", "3"}) {
    ASSERT_EQ(RunShell("cd " + ShellQuote(d.path()) + " && mcl " + ShellQuote(net) + " --abc -I " +
                       i + " -o I" + i + ".txt 2>/dev/null")
                  .status,
              0);
    args.push_back(std::string("I") + i + ".txt");
  }
  ASSERT_EQ(
      RunShell(CommandLine(d.path(), "exec", CXEVAL_REPORT_BINARY, args) + " 2>/dev/null").status,
      0);
  std::istringstream summary(d.Read("out/summary.tsv"));
  std::string line;
  std::getline(summary, line);
  std::vector<std::string> head;
  {
    std::istringstream h(line);
    for (std::string f; std::getline(h, f, '\t');) head.push_back(f);
  }
  // Rows follow the order of the predictions on the command line, so the same list of inflations
  // walks both.
  for (const char* i : {"1.4", "3"}) {
    ASSERT_TRUE(std::getline(summary, line));
    std::map<std::string, std::string> row;
    std::istringstream fields(line);
    size_t k = 0;
    // Pairs each field with its column name; at() throws if a row has more fields than the header.
    for (std::string f; std::getline(fields, f, '\t'); ++k) row[head.at(k)] = f;
    const std::string ours =
        "eff=" + row.at("net_efficiency") + " mod=" + row.at("net_modularity") +
        " mf=" + row.at("net_mass_fraction") + " af=" + row.at("net_area_fraction") + " ";
    EXPECT_EQ(ours, ClmInfo(d, net, d / (std::string("I") + i + ".txt"))) << "inflation " << i;
  }
}

// cxeval-report --network: every byte of both tables on a partition, an
// overlapping prediction and one outside the network; a malformed weight is
// one error line, the edge dropped, and the run goes on.
TEST(NetworkReport, TablesWarningsAndBadWeight) {
  TempDir d;
  // The bad line is the eleventh. B-D is not an edge otherwise, so keeping it would raise the edge
  // count and the boundary weights below.
  d.Write("net.txt", std::string(kSmallNetwork) + "b d x\n");
  d.Write("part.txt", "P1 a b c\nP2 D E F\nP3 g h\n");
  // C is in both Q1 and Q2, so this is no partition and its clustering columns are NA. The blank
  // line counts as a complex of size 0: one significant complex of four gives 0.2500, while the
  // mean density, (1.3333 + 0.5) / 2, covers only the two that could be scored.
  d.Write("over.txt", "Q1 a b c\nQ2 c d\nQ3 a\n\n");
  d.Write("none.txt", "Z1 x y\n");
  const RunResult r = RunShell(CommandLine(d.path(), "exec", CXEVAL_REPORT_BINARY,
                                           {"--network", "net.txt", "--random", "0", "-o", "out",
                                            "part.txt", "over.txt", "none.txt"}) +
                               " 2>err.txt");
  ASSERT_EQ(r.status, 0) << d.Read("err.txt");
  // Q2 by hand: c-d gives 0.5 inside; c has 2 + 1 and d has 1 + 3 outside, 7 in all. Density is 2
  // * 0.5 / 2 = 0.5 and cohesiveness 0.5 / (0.5 + 7 + 2 * 2) = 0.0435, so the penalty is 2 when
  // none is given.
  EXPECT_EQ(d.Read("out/complexes.tsv"),
            "prediction\tlabel\tsize\tnet_members\tnet_edges\tnet_w_in\tnet_w_bound\tnet_density"
            "\tnet_cohesiveness\tnet_p\n"
            "part.txt\tP1\t3\t3\t3\t4\t0.8\t1.3333\t0.3704\t0.0382613\n"
            "part.txt\tP2\t3\t3\t3\t5\t0.7\t1.6667\t0.4274\t0.0382613\n"
            "part.txt\tP3\t2\t2\t1\t1\t0.5\t1.0000\t0.1818\t0.110336\n"
            "over.txt\tQ1\t3\t3\t3\t4\t0.8\t1.3333\t0.3704\t0.0382613\n"
            "over.txt\tQ2\t2\t2\t1\t0.5\t7\t0.5000\t0.0435\t0.979387\n"
            "over.txt\tQ3\t1\t1\t0\t0\t3.3\tNA\t0.0000\tNA\n"
            "over.txt\t\t0\t0\t0\t0\t0\tNA\tNA\tNA\n"
            "none.txt\tZ1\t2\t0\t0\t0\t0\tNA\tNA\tNA\n");
  // The partition's last four equal clm info's (the EqualsClmInfo case).
  EXPECT_EQ(d.Read("out/summary.tsv"),
            "prediction\tcomplexes\tnote\tnet_scored\tnet_density\tnet_cohesiveness\tnet_p_mean"
            "\tnet_significant\tnet_efficiency\tnet_mass_fraction\tnet_area_fraction"
            "\tnet_modularity\n"
            "part.txt\t3\tNA\t3\t1.3333\t0.3265\t0.0622861\t0.6667\t0.94591\t0.94209\t0.25000"
            "\t0.49963\n"
            "over.txt\t4\tNA\t2\t0.9167\t0.2069\t0.508824\t0.2500\tNA\tNA\tNA\tNA\n"
            "none.txt\t1\tno protein in any evidence\t0\tNA\tNA\tNA\tNA\tNA\tNA\tNA\tNA\n");
  const std::string err = d.Read("err.txt");
  EXPECT_NE(err.find("Error: invalid weight x in file net.txt line 11\n"), std::string::npos)
      << err;
  // The ten are the distinct names over all three predictions, A to H with X and Y, however often
  // each is listed.
  EXPECT_NE(err.find("network: 8 proteins, 10 edges in file net.txt; left out: 1 malformed; 8 "
                     "of 10 predicted proteins in it\n"),
            std::string::npos)
      << err;
  EXPECT_NE(err.find("Warning: none of the proteins of prediction none.txt is in the network: its "
                     "network columns are empty\n"),
            std::string::npos)
      << err;
  // A penalty that cannot be right is a usage error.
  for (const char* bad : {"-1", "x", "inf"})
    EXPECT_EQ(
        RunShell(CommandLine(d.path(), "exec", CXEVAL_REPORT_BINARY,
                             {"--network", "net.txt", "--penalty", bad, "-o", "out", "part.txt"}) +
                 " 2>/dev/null")
            .status,
        2)
        << bad;
}

}  // namespace
}  // namespace cxeval::test

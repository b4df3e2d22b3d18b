// cxeval-prepare similarity: values worked out by hand on small graphs, the
// peer tool's own values (a cut of them committed, all of them when the real
// GO files are at hand), pair selection, errors, and the output read back by
// cxeval's similarity reader.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "common/name_index.h"
#include "go/similarity_matrix.h"
#include "gzip.h"
#include "harness.h"
#include "prepare/gene_sim.h"
#include "prepare/gene_terms.h"
#include "prepare/semsim.h"

namespace cxeval::test {
namespace {

struct Result {
  std::string out, err;
  int status;
};

Result Similarity(const TempDir& d, std::vector<std::string> args) {
  args.insert(args.begin(), "similarity");
  RunResult r = RunShell(CommandLine(d.path(), "exec", CXEVAL_PREPARE_BINARY, args) + " 2>" +
                         ShellQuote(d / "err"));
  return {r.out, d.Read("err"), r.status};
}

// R root; A is_a R; B part_of R; C is_a A and regulates B; D is_a A; E is_a D.
// Wang (is_a 0.8, part_of 0.6, regulates 0.7), best path products:
//   C: C 1, A 0.8, B 0.7, R max(0.8*0.8, 0.7*0.6) = 0.64; sum 3.14
//   D: D 1, A 0.8, R 0.64; sum 2.44
//   sim(C, D) = (0.8 + 0.8 + 0.64 + 0.64) / (3.14 + 2.44) = 2.88 / 5.58 = 0.516129
// With is_a 0.5 the path through B wins for C's root: R max(0.25, 0.42):
//   C: 1 + 0.5 + 0.7 + 0.42 = 2.62; D: 1 + 0.5 + 0.25 = 1.75
//   sim(C, D) = (0.5 + 0.5 + 0.42 + 0.25) / 4.37 = 0.382151
// The peer: every edge 0.7, first level reached: C: 1, .7, .7, .49 (2.89);
// D: 1, .7, .49 (2.19); sim = (1.4 + 0.98) / 5.08 = 0.468504.
const char* kObo =
    "format-version: 1.2\n\n"
    "[Term]\nid: GO:0000001\nnamespace: biological_process\n\n"
    "[Term]\nid: GO:0000002\nnamespace: biological_process\nis_a: GO:0000001\n\n"
    "[Term]\nid: GO:0000003\nnamespace: biological_process\n"
    "relationship: part_of GO:0000001\n\n"
    "[Term]\nid: GO:0000004\nnamespace: biological_process\nis_a: GO:0000002\n"
    "relationship: regulates GO:0000003\n\n"
    "[Term]\nid: GO:0000005\nnamespace: biological_process\nis_a: GO:0000002\n\n"
    "[Term]\nid: GO:0000006\nnamespace: biological_process\nis_a: GO:0000005\n\n";
// R = 1, A = 2, B = 3, C = 4, D = 5, E = 6.

std::string Row(const std::string& gene, const std::string& term, const std::string& evidence) {
  return "DB\tid_" + gene + "\t" + gene + "\tinvolved_in\t" + term + "\tref\t" + evidence +
         "\t\tP\tname\t\tprotein\ttaxon:9606\t20220101\tDB\t\t\n";
}

// g1 {C}, g2 {D}, g3 {C, D}; g4 has C by IEA only.
const std::string kWangGaf = "!gaf-version: 2.2\n" + Row("g1", "GO:0000004", "IDA") +
                             Row("g3", "GO:0000005", "IDA") + Row("g2", "GO:0000005", "TAS") +
                             Row("g3", "GO:0000004", "IMP") + Row("g4", "GO:0000004", "IEA");

TEST(PrepareSimilarity, WangByHand) {
  struct Case {
    const char* name;
    std::vector<std::string> options;
    std::string out;
  };
  // g1 vs g3: a one-row matrix [1, 0.516129]; BMA (1 + 1 + 0.516129) / 3 =
  // 0.838710, where the peer takes the maximum, 1.
  const Case cases[] = {
      {"default",
       {},
       "g1 g1 1.000\ng1 g2 0.516\ng1 g3 0.839\ng2 g2 1.000\ng2 g3 0.839\ng3 g3 1.000\n"},
      {"weights: a path through part_of and regulates wins",
       {"--weights", "is_a=0.5"},
       "g1 g1 1.000\ng1 g2 0.382\ng1 g3 0.794\ng2 g2 1.000\ng2 g3 0.794\ng3 g3 1.000\n"},
      {"max", {"--combine", "max", "--genes", "list"}, "g1 g1 1.000\ng1 g3 1.000\ng3 g3 1.000\n"},
      {"avg: (1 + 0.516129) / 2",
       {"--combine", "avg", "--genes", "list"},
       "g1 g1 1.000\ng1 g3 0.758\ng3 g3 0.758\n"},
      {"rcmax: max(1, 0.758065)",
       {"--combine", "rcmax", "--genes", "list"},
       "g1 g1 1.000\ng1 g3 1.000\ng3 g3 1.000\n"},
      {"peer: 0.7 everywhere, one row gives its maximum",
       {"--gosemsim"},
       "g1 g1 1.000\ng1 g2 0.469\ng1 g3 1.000\ng2 g2 1.000\ng2 g3 1.000\ng3 g3 1.000\n"},
      {"IEA kept",
       {"--drop", "none", "--genes", "list"},
       "g1 g1 1.000\ng1 g3 0.839\ng1 g4 1.000\ng3 g3 1.000\ng3 g4 0.839\ng4 g4 1.000\n"},
  };
  TempDir d;
  d.Write("go.obo", kObo);
  d.Write("a.gaf", kWangGaf);
  d.Write("list", "g1\nG3 g4\n");
  for (const Case& c : cases) {
    std::vector<std::string> args = {"-g", "go.obo", "-a", "a.gaf"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    Result r = Similarity(d, args);
    EXPECT_EQ(r.status, 0) << c.name << "\n" << r.err;
    EXPECT_EQ(r.out, c.out) << c.name;
  }
  Result r = Similarity(d, {"-g", "go.obo", "-a", "a.gaf"});
  EXPECT_NE(r.err.find("genes left out: 0 not annotated in BP, 1 without a usable term\n"),
            std::string::npos)
      << r.err;
}

// Rows: C twice (g1, g4), D once (g2), E twice (g3, g4); 5 in all.
// Counts over the term and all below it: C 2, D 3, E 2, B 2 (C regulates B),
// A 5, R 5. IC = -ln(count / 5): C = E = B = ln 2.5, D = ln(5/3), A = R = 0;
// normalised by ln 2.5: C = E = 1, D = q = ln(5/3) / ln(2.5) = 0.557493.
// D vs E: MICA D. Resnik q; Lin 2q / (q + 1) = 0.715885; Rel Lin * (1 -
// exp(-q ln 2.5)) = Lin * (1 - 3/5) = 0.286354; Jiang 1 - (q + 1 - 2q) = q.
// C vs D or E: only A and R in common, both 0: every measure 0 but Jiang,
// 1 - (1 + q) < 0 so 0, and 1 - (1 + 1) for C, E. Rel of a term with itself:
// 1 - exp(-IC): 0.4 for D, 0.6 for E.
// g2 {D} vs g4 {C, E}: BMA (L + 0 + L) / 3.
const std::string kIcGaf = "!gaf-version: 2.2\n" + Row("g1", "GO:0000004", "IDA") +
                           Row("g2", "GO:0000005", "IDA") + Row("g3", "GO:0000006", "IDA") +
                           Row("g4", "GO:0000004", "IDA") + Row("g4", "GO:0000006", "IDA");

TEST(PrepareSimilarity, InformationContentByHand) {
  struct Case {
    const char* measure;
    std::string out;
  };
  const Case cases[] = {
      {"Resnik", "g2 g2 0.557\ng2 g3 0.557\ng2 g4 0.372\ng3 g3 1.000\ng3 g4 0.667\ng4 g4 1.000\n"},
      {"Lin", "g2 g2 1.000\ng2 g3 0.716\ng2 g4 0.477\ng3 g3 1.000\ng3 g4 0.667\ng4 g4 1.000\n"},
      {"Rel", "g2 g2 0.400\ng2 g3 0.286\ng2 g4 0.191\ng3 g3 0.600\ng3 g4 0.400\ng4 g4 0.600\n"},
      {"Jiang", "g2 g2 1.000\ng2 g3 0.557\ng2 g4 0.372\ng3 g3 1.000\ng3 g4 0.667\ng4 g4 1.000\n"},
  };
  TempDir d;
  d.Write("go.obo", kObo);
  d.Write("a.gaf", kIcGaf);
  d.Write("list", "g2 g3 g4\n");
  for (const Case& c : cases) {
    Result r =
        Similarity(d, {"-g", "go.obo", "-a", "a.gaf", "--measure", c.measure, "--genes", "list"});
    EXPECT_EQ(r.status, 0) << c.measure << "\n" << r.err;
    EXPECT_EQ(r.out, c.out) << c.measure;
  }
}

// The peer's rows of one run: (gene1, gene2) -> value or "NA".
struct PeerRun {
  std::vector<std::string> genes;  // in order of first appearance
  std::map<std::pair<std::string, std::string>, std::string> values;
};

// Peer table rows grouped by "ontology measure combine drop".
std::map<std::string, PeerRun> ReadPeer(const std::string& path) {
  std::map<std::string, PeerRun> runs;
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);  // header
  while (std::getline(in, line)) {
    std::istringstream f(line);
    std::string g1, g2, ont, measure, combine, drop, value;
    f >> g1 >> g2 >> ont >> measure >> combine >> drop >> value;
    PeerRun& run = runs[ont + " " + measure + " " + combine + " " + drop];
    for (const std::string& g : {g1, g2})
      if (std::find(run.genes.begin(), run.genes.end(), g) == run.genes.end())
        run.genes.push_back(g);
    run.values[{g1, g2}] = value;
  }
  return runs;
}

// Runs every group of the peer table through --gosemsim and compares every
// row: a value byte for byte, NA as a pair left out. Returns the rows compared.
size_t ComparePeer(const std::string& table, const std::string& wang_obo, const std::string& ic_obo,
                   const std::string& gaf) {
  TempDir d;
  size_t compared = 0;
  for (const auto& [key, run] : ReadPeer(table)) {
    std::istringstream k(key);
    std::string ont, measure, combine, drop;
    k >> ont >> measure >> combine >> drop;
    std::string list;
    for (const std::string& g : run.genes) list += g + "\n";
    d.Write("genes", list);
    std::vector<std::string> args = {"--gosemsim", "-a",     gaf,         "--genes", "genes",
                                     "--ontology", ont,      "--measure", measure,   "--combine",
                                     combine,      "--drop", drop};
    if (measure == "Wang") {
      args.insert(args.end(), {"-g", wang_obo});
    } else {
      args.insert(args.end(), {"-g", ic_obo, "--ic-terms", wang_obo});
    }
    Result r = Similarity(d, args);
    EXPECT_EQ(r.status, 0) << key << "\n" << r.err;
    std::map<std::pair<std::string, std::string>, std::string> got;
    std::istringstream out(r.out);
    std::string a, b, v;
    while (out >> a >> b >> v) got[{a, b}] = v;
    size_t mismatches = 0;
    for (const auto& [pair, want] : run.values) {
      auto it = got.find(pair);
      std::string have = it == got.end() ? "NA" : it->second;
      if (have != want && ++mismatches <= 5)
        ADD_FAILURE() << key << ": " << pair.first << " " << pair.second << " peer " << want
                      << ", ours " << have;
      ++compared;
    }
    EXPECT_EQ(mismatches, 0u) << key;
    EXPECT_EQ(got.size(),
              run.values.size() - std::count_if(run.values.begin(), run.values.end(),
                                                [](auto& p) { return p.second == "NA"; }))
        << key;
  }
  return compared;
}

// Wang rows of five genes, with their annotation rows and the ancestors of
// their terms cut from the peer's graph (its values depend on nothing else).
TEST(PrepareSimilarity, PeerWangRowsOnCommittedCut) {
  const std::string dir = std::string(CXEVAL_TEST_DATA) + "/gosemsim/";
  EXPECT_EQ(ComparePeer(dir + "peer-wang-cut.tsv", dir + "dag-cut.obo", "", dir + "human-cut.gaf"),
            135u);
}

// Every row of the peer table (9,300: Wang with four combinations and the
// four information-content measures, three ontologies, with and without IEA).
TEST(PrepareSimilarity, PeerTableWhole) {
  const std::string go = CXEVAL_GO_DATA;
  if (!std::filesystem::exists(go + "/gosemsim-peer-21.tsv")) GTEST_SKIP() << "no " << go;
  EXPECT_EQ(ComparePeer(go + "/gosemsim-peer-21.tsv", go + "/gosemsim-dag.obo.gz",
                        go + "/go-basic.obo.gz", go + "/human.gaf.gz"),
            9300u);
}

TEST(PrepareSimilarity, PairsFromComplexFilesAndLists) {
  TempDir d;
  d.Write("go.obo", kObo);
  d.Write("a.gaf", kWangGaf);
  // Names folded as cxeval folds them; tabs separate members too; each
  // unordered pair once across the files; g2 twice in one complex gives g2 g2.
  d.Write("c1", "C1 g1 G2 zz\nC2 g2 g1 g3\n");
  d.Write("c2", "X g3 g1\nY g2 g2 g4\nZ g1\tg2 g3\n");
  Result r = Similarity(d, {"-g", "go.obo", "-a", "a.gaf", "--pairs-from", "c1", "c2"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "g1 g2 0.516\ng2 g3 0.839\ng1 g3 0.839\ng2 g2 1.000\n");
  EXPECT_NE(r.err.find("genes left out: 1 not annotated in BP, 1 without a usable term\n"),
            std::string::npos)
      << r.err;

  // Unknown names are dropped before any pair is made: a complex of 10,000
  // of them around three annotated genes made 50 M pairs (3.1 GB) to write
  // three.
  std::string big = "C";
  for (int i = 0; i < 10000; ++i) {
    big += " x" + std::to_string(i);
    if (i % 5000 == 0) big += i ? " g2" : " g1";
  }
  d.Write("big", big + " g3\n");
#ifndef CXEVAL_SANITIZED  // the sanitizer's allocator does not keep to ulimit
  RunResult big_run =
      RunShell(CommandLine(d.path(), "ulimit -v 300000; exec", CXEVAL_PREPARE_BINARY,
                           {"similarity", "-g", "go.obo", "-a", "a.gaf", "--pairs-from", "big"}) +
               " 2>" + ShellQuote(d / "err"));
  EXPECT_EQ(big_run.status, 0) << d.Read("err");
  EXPECT_EQ(big_run.out, "g1 g2 0.516\ng1 g3 0.839\ng2 g3 0.839\n");
  EXPECT_NE(d.Read("err").find("genes left out: 10000 not annotated in BP, 0 without a usable "
                               "term\n"),
            std::string::npos);
#endif

  d.Write("pairs", "g3 g1\ng1 nope\nG2\ng2\n");
  r = Similarity(d, {"-g", "go.obo", "-a", "a.gaf", "--pairs", "pairs", "-o", "out.gz"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(d.Read("out.gz").substr(0, 2), "\x1f\x8b");
  EXPECT_EQ(Similarity(d, {"-g", "go.obo", "-a", "a.gaf", "--pairs", "pairs"}).out,
            "g3 g1 0.839\ng2 g2 1.000\n");
  RunResult z = RunShell("cd " + ShellQuote(d.path()) + " && gzip -t out.gz && zcat out.gz");
  EXPECT_EQ(z.status, 0);
  EXPECT_EQ(z.out, "g3 g1 0.839\ng2 g2 1.000\n");
}

// Names that differ only in letter case (fly's dl and Dl) are one gene to
// cxeval: they are merged, the first spelling written, and each other
// spelling named once on standard error (ten of them, then a count).
TEST(PrepareSimilarity, NamesMergedByLetterCaseAreReported) {
  TempDir d;
  d.Write("go.obo", kObo);
  std::string gaf = Row("dl", "GO:0000004", "IDA") + Row("Dl", "GO:0000005", "IDA") +
                    Row("Dl", "GO:0000006", "IDA") + Row("DL", "GO:0000004", "IEA") +
                    Row("g2", "GO:0000005", "IDA");
  d.Write("a.gaf", gaf);
  Result r = Similarity(d, {"-g", "go.obo", "-a", "a.gaf"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "dl dl 1.000\ndl g2 0.833\ng2 g2 1.000\n");  // dl: C, D and E
  EXPECT_EQ(r.err.substr(0, r.err.find("annotation rows")),
            "Warning: gene Dl in file a.gaf is merged with dl: cxeval does not tell names apart "
            "by letter case\n"
            "Warning: gene DL in file a.gaf is merged with dl: cxeval does not tell names apart "
            "by letter case\n");
  for (int i = 0; i < 12; ++i) gaf += Row("x" + std::to_string(i), "GO:0000004", "IDA");
  for (int i = 0; i < 12; ++i) gaf += Row("X" + std::to_string(i), "GO:0000004", "IDA");
  d.Write("a.gaf", gaf);
  r = Similarity(d, {"-g", "go.obo", "-a", "a.gaf", "--genes", "none"});
  EXPECT_EQ(r.status, 1);  // no such file; the annotations are read first
  std::string err = r.err;
  size_t lines = 0;
  for (size_t at = 0; (at = err.find("Warning: gene ", at)) != std::string::npos; ++at) ++lines;
  EXPECT_EQ(lines, 10u);
  EXPECT_NE(err.find("Warning: 4 more gene names in file a.gaf merged by letter case\n"),
            std::string::npos)
      << err;
}

TEST(PrepareSimilarity, Errors) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    int status;
    std::string err;  // the start of the last line of standard error
  };
  const Case cases[] = {
      {"missing annotations",
       {"-g", "go.obo", "-a", "nope.gaf"},
       1,
       "Error: cannot open file nope.gaf for read"},
      {"short row",
       {"-g", "go.obo", "-a", "short.gaf"},
       1,
       "Error: too few columns in file short.gaf line 3"},
      {"cycle", {"-g", "cycle.obo", "-a", "a.gaf"}, 1, "Error: "},
      {"missing complex file",
       {"-g", "go.obo", "-a", "a.gaf", "--pairs-from", "c", "nope"},
       1,
       "Error: cannot open file nope for read"},
      {"odd pair list",
       {"-g", "go.obo", "-a", "a.gaf", "--pairs", "odd"},
       1,
       "Error: a name without its pair at the end of file odd"},
      {"bad measure",
       {"-g", "go.obo", "-a", "a.gaf", "--measure", "Cosine"},
       2,
       "Error: bad --measure Cosine"},
      {"two ontologies",
       {"-g", "go.obo", "-a", "a.gaf", "--ontology", "BP,MF"},
       2,
       "Error: bad --ontology BP,MF"},
      {"bad weight",
       {"-g", "go.obo", "-a", "a.gaf", "--weights", "is_a=1.5"},
       2,
       "Error: bad --weights is_a=1.5"},
      {"a weight given twice",
       {"-g", "go.obo", "-a", "a.gaf", "--weights", "is_a=0.5,part_of=0.5,is_a=0.6"},
       2,
       "Error: --weights gives is_a twice"},
      {"a weight given twice over two options",
       {"-g", "go.obo", "-a", "a.gaf", "--weights", "other=0.5", "--weights", "other=0.6"},
       2,
       "Error: --weights gives other twice"},
      {"weights and peer",
       {"-g", "go.obo", "-a", "a.gaf", "--weights", "is_a=0.5", "--gosemsim"},
       2,
       "Error: --weights is for Wang's measure without --gosemsim"},
      {"two pair sources",
       {"-g", "go.obo", "-a", "a.gaf", "--genes", "c", "--pairs", "c"},
       2,
       "Error: give at most one of --pairs-from, --genes and --pairs"},
      {"output is input", {"-g", "go.obo", "-a", "a.gaf", "-o", "a.gaf"}, 1, "Error: "},
      {"no ontology", {"-a", "a.gaf"}, 2, "Error: give the ontology (-g) and the annotations (-a)"},
  };
  TempDir d;
  d.Write("go.obo", kObo);
  d.Write("a.gaf", kWangGaf);
  d.Write("short.gaf", kWangGaf.substr(0, kWangGaf.find('\n', 20) + 1) + "DB\tx\tg9\n");
  d.Write("cycle.obo",
          "[Term]\nid: GO:1\nnamespace: biological_process\nis_a: GO:2\n\n"
          "[Term]\nid: GO:2\nnamespace: biological_process\nis_a: GO:1\n");
  d.Write("c", "C g1 g2\n");
  d.Write("odd", "g1 g2 g3\n");
  for (const Case& c : cases) {
    Result r = Similarity(d, c.args);
    EXPECT_EQ(r.status, c.status) << c.name;
    size_t last = r.err.rfind('\n', r.err.size() >= 2 ? r.err.size() - 2 : 0);
    last = last == std::string::npos ? 0 : last + 1;
    EXPECT_EQ(r.err.substr(last, c.err.size()), c.err) << c.name << "\n" << r.err;
    EXPECT_EQ(r.out, "") << c.name;
  }
  EXPECT_FALSE(d.Exists("nope.gaf"));
}

// cxeval's GO method reads the file as written.
TEST(PrepareSimilarity, ReadBackByTheGoMethod) {
  TempDir d;
  d.Write("go.obo", kObo);
  d.Write("a.gaf", kWangGaf);
  ASSERT_EQ(Similarity(d, {"-g", "go.obo", "-a", "a.gaf", "-o", "sim.txt"}).status, 0);
  NameIndex proteins;
  for (const char* name : {"G1", "G2", "G3", "G4"}) proteins.Insert(name, proteins.Size());
  SimilarityMatrix m;
  ASSERT_TRUE(ReadSimilarityMatrix((d / "sim.txt").c_str(), proteins, m));
  const double want[4][4] = {
      {1, 0.516, 0.839, 0}, {0.516, 1, 0.839, 0}, {0.839, 0.839, 1, 0}, {0, 0, 0, 0}};
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) EXPECT_EQ(m.cells[SimilarityMatrix::Cell(i, j)], want[i][j]);
}

TEST(PrepareSimilarity, PrintedThousandthsIsPrintf) {
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> u(0, 2);
  std::vector<double> xs = {0, 1, 0.0005, 0.0625, 0.1875, 0.3125, 0.9995, 0.5, 1e-9};
  for (int k = 0; k <= 2000; ++k) {
    double edge = (k + 0.5) / 1000;
    xs.insert(xs.end(), {edge, std::nextafter(edge, 0.0), std::nextafter(edge, 3.0), k / 1000.0});
  }
  for (int i = 0; i < 200000; ++i) xs.push_back(u(rng));
  for (double x : xs) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.3f", x);
    std::string ours;
    prepare::AppendThousandths(ours, prepare::PrintedThousandths(x));
    ASSERT_EQ(ours, buf) << x;
  }
}

// The float table path against the exact cells, on pairs of real genes,
// every measure and combination; and the output independent of the threads.
TEST(PrepareSimilarity, TableAgreesWithExactOnRealGenes) {
  const std::string go_dir = CXEVAL_GO_DATA;
  if (!std::filesystem::exists(go_dir + "/go-basic.obo.gz")) GTEST_SKIP() << "no " << go_dir;
  using namespace prepare;
  Ontology go;
  std::string error;
  ASSERT_TRUE(ReadOntology((go_dir + "/go-basic.obo.gz").c_str(), go, error)) << error;
  GeneTerms genes;
  AnnotationStats stats;
  ASSERT_TRUE(
      ReadGeneTerms((go_dir + "/human.gaf.gz").c_str(), go, GeneTermOptions{}, genes, stats));
  std::vector<uint32_t> pick;
  for (uint32_t g = 0; g < genes.names.size() && pick.size() < 120; g += 97)
    if (!genes.terms[g].empty()) pick.push_back(g);
  for (Measure measure : {Measure::kWang, Measure::kResnik, Measure::kLin, Measure::kJiang}) {
    MeasureSetup setup;
    setup.measure = measure;
    setup.rows = genes.rows;
    setup.total = genes.total;
    TermMeasure tm(go, setup);
    std::vector<uint32_t> used;
    for (uint32_t g : pick) used.insert(used.end(), genes.terms[g].begin(), genes.terms[g].end());
    std::sort(used.begin(), used.end());
    used.erase(std::unique(used.begin(), used.end()), used.end());
    tm.Prepare(used);
    std::vector<uint32_t> kept;
    std::map<uint32_t, uint32_t> pos;
    for (uint32_t t : used)
      if (!tm.IsNa(t)) pos[t] = static_cast<uint32_t>(kept.size()), kept.push_back(t);
    std::vector<std::vector<uint32_t>> lists(pick.size());
    std::vector<uint32_t> order;
    for (size_t i = 0; i < pick.size(); ++i) {
      for (uint32_t t : genes.terms[pick[i]])
        if (pos.count(t)) lists[i].push_back(pos[t]);
      if (!lists[i].empty()) order.push_back(static_cast<uint32_t>(i));
    }
    for (Combine combine : {Combine::kBMA, Combine::kMax, Combine::kAvg, Combine::kRcmax}) {
      PairScorer scorer(tm, kept, combine, 2);
      PairScorer::Work w(tm);
      std::vector<int64_t> rows;
      scorer.ScoreRows(lists, order, 0, order.size(), rows, w);
      // Resnik's pairs from each gene's maxima, without the table.
      PairScorer maxima(tm, kept, combine, 2, false);
      std::vector<int64_t> from_maxima;
      const bool by_maxima = maxima.PrepareMaxima(lists, order, 2);
      EXPECT_EQ(by_maxima, measure == Measure::kResnik && combine != Combine::kAvg);
      if (by_maxima) maxima.ScoreRows(lists, order, 0, order.size(), from_maxima, w);
      for (size_t i = 0; i < order.size(); ++i) {
        const auto& x = lists[order[i]];
        for (size_t j = i; j < order.size(); ++j) {
          const auto& y = lists[order[j]];
          int64_t exact = scorer.ScoreExact(x.data(), x.size(), y.data(), y.size(), w);
          ASSERT_EQ(scorer.Score(x.data(), x.size(), y.data(), y.size(), w), exact);
          ASSERT_EQ(rows[i * order.size() + j], exact);
          if (by_maxima) {
            ASSERT_EQ(from_maxima[i * order.size() + j], exact);
          }
        }
      }
    }
  }
  TempDir d;
  std::string list;
  for (uint32_t g : pick) list += genes.names[g] + "\n";
  d.Write("genes", list);
  std::vector<std::string> args = {
      "-g", go_dir + "/go-basic.obo.gz", "-a", go_dir + "/human.gaf.gz", "--genes", "genes", "-t"};
  Result one = Similarity(d, [&] {
    auto a = args;
    a.push_back("1");
    return a;
  }());
  Result three = Similarity(d, [&] {
    auto a = args;
    a.push_back("3");
    return a;
  }());
  EXPECT_EQ(one.status, 0);
  EXPECT_GT(one.out.size(), 1000u);
  EXPECT_EQ(one.out, three.out);
}

}  // namespace
}  // namespace cxeval::test

// End-to-end runs of cxeval-report: whole tables on a small fixture, the
// summary against cxeval's and cxeval-match's own output on the bundled
// examples, random baselines, and the failures.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "harness.h"

namespace cxeval::test {
namespace {

struct ReportRun {
  std::string out;
  std::string err;
  int status = -1;
};

ReportRun RunReport(const TempDir& d, const std::vector<std::string>& args,
                    const std::string& env = "") {
  RunResult r =
      RunShell(CommandLine(d.path(), env + " exec", CXEVAL_REPORT_BINARY, args) + " 2>.stderr");
  return ReportRun{r.out, d.Read(".stderr"), r.status};
}

std::vector<std::string> Split(const std::string& s, char sep) {
  std::vector<std::string> out;
  std::string cur;
  for (char c : s) {
    if (c == sep) {
      out.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  out.push_back(cur);
  return out;
}

// The rows of a TSV table, each as column name -> value.
std::vector<std::map<std::string, std::string>> Table(const std::string& text) {
  std::vector<std::string> lines = Split(text, '\n');
  std::vector<std::map<std::string, std::string>> rows;
  if (lines.empty()) return rows;
  std::vector<std::string> head = Split(lines[0], '\t');
  for (size_t i = 1; i < lines.size(); ++i) {
    if (lines[i].empty()) continue;
    std::vector<std::string> f = Split(lines[i], '\t');
    EXPECT_EQ(f.size(), head.size()) << lines[i];
    std::map<std::string, std::string> row;
    for (size_t k = 0; k < head.size() && k < f.size(); ++k) row[head[k]] = f[k];
    rows.push_back(row);
  }
  return rows;
}

// `pred` with every line of fewer than two members named in similarity file
// `sim` cut to its label (cxeval's reading: the label runs to the first
// blank; names compare without letter case).
std::string OnlyKnownComplexes(const std::string& pred, const std::string& sim) {
  auto upper = [](std::string t) {
    for (char& c : t) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return t;
  };
  auto tokens = [](const std::string& line) {
    std::vector<std::string> out;
    std::string cur;
    for (char c : line + " ") {
      if (c == ' ' || c == '\t' || c == '\r') {
        if (!cur.empty()) out.push_back(cur);
        cur.clear();
      } else {
        cur += c;
      }
    }
    return out;
  };
  std::set<std::string> known;
  for (const std::string& line : Split(sim, '\n')) {
    std::vector<std::string> t = tokens(line);
    for (size_t k = 0; k < 2 && k < t.size(); ++k) known.insert(upper(t[k]));
  }
  std::string out;
  std::vector<std::string> lines = Split(pred, '\n');
  if (!lines.empty() && lines.back().empty()) lines.pop_back();
  for (const std::string& line : lines) {
    const size_t end = line.find_first_of(" \t");
    const std::string label = line.substr(0, end);
    int found = 0;
    if (end != std::string::npos)
      for (const std::string& m : tokens(line.substr(end))) found += known.count(upper(m)) > 0;
    out += (found >= 2 ? line : label) + "\n";
  }
  return out;
}

const char kFixturePred[] =
    "C1 A B C\n"
    "C2 b a\n"
    "C3 A\n"
    "\n"
    "C5 D E G\n";
const char kFixtureSim[] = "A B 0.9\nA C 0.3\nB C 0.6\nD E 0.5\n";
const char kFixtureTerms[] = "T1,A,B\nT2,B,C\nT3,D,E,F\nT4,A,B,C,D,E,F,H,I,J,K\n";
const char kFixtureLoc[] =
    "A nucleus,cytoplasm\nB Nucleus\nC ambiguous\nD mitochondrion\nE Mitochondrion,Nucleus\n";
const char kFixtureRef[] = "R1 A B C\nR2 D E F\n";

void WriteFixture(const TempDir& d) {
  d.Write("pred.txt", kFixturePred);
  d.Write("sim.txt", kFixtureSim);
  d.Write("terms.txt", kFixtureTerms);
  d.Write("loc.txt", kFixtureLoc);
  d.Write("ref.txt", kFixtureRef);
}

TEST(Report, FixtureTablesWhole) {
  TempDir d;
  WriteFixture(d);
  ReportRun r =
      RunReport(d, {"--similarity", "sim.txt", "--terms", "terms.txt", "--locations", "loc.txt",
                    "-r", "ref.txt", "--random", "0", "-o", "out", "pred.txt"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");
  // Universe: the 10 genes of the term file; C1 holds A B C (n 3): T1 2 of
  // 2 genes, T2 2 of 2, T4 3 of 10 (p 1); T1 wins by number.
  // P(X >= 2 | K 2, N 10, n 3) = C(8,1) / C(10,3) = 8 / 120.
  EXPECT_EQ(d.Read("out/complexes.tsv"),
            "prediction\tlabel\tsize\tgo_members\tgo_pairs\tgo_mean\tigo_annotated\tigo_term"
            "\tigo_term_name\tigo_overlap\tigo_coherent\tloc_localized\tloc_location"
            "\tloc_overlap\tenr_term\tenr_term_name\tenr_k\tenr_n\tenr_K\tenr_N"
            "\tenr_terms_tested\tenr_p\tenr_log10_p\tenr_p_bonferroni\tenr_q\tref1_best"
            "\tref1_omega\n"
            "pred.txt\tC1\t3\t3\t3\t0.6000\t3\tT4\tNA\t3\tyes\t2\tnucleus\t2"
            "\tT1\tNA\t2\t3\t2\t10\t3\t6.667e-02\t-1.1761\t2.000e-01\t2.000e-01\tR1\t1.0000\n"
            "pred.txt\tC2\t2\t2\t1\t0.9000\t2\tT1\tNA\t2\tyes\t2\tnucleus\t2"
            "\tT1\tNA\t2\t2\t2\t10\t2\t2.222e-02\t-1.6532\t4.444e-02\t1.333e-01\tR1\t0.6667\n"
            "pred.txt\tC3\t1\t0\t0\tNA\t1\tNA\tNA\tNA\tNA\t1\tNA\tNA"
            "\tNA\tNA\tNA\t1\tNA\t10\t0\tNA\tNA\tNA\tNA\tR1\t0.3333\n"
            "pred.txt\t\t0\t0\t0\tNA\t0\tNA\tNA\tNA\tNA\t0\tNA\tNA"
            "\tNA\tNA\tNA\t0\tNA\t10\t0\tNA\tNA\tNA\tNA\tNA\tNA\n"
            "pred.txt\tC5\t3\t2\t3\t0.1667\t2\tT3\tNA\t2\tyes\t2\tmitochondrion\t2"
            "\tT3\tNA\t2\t2\t3\t10\t2\t6.667e-02\t-1.1761\t1.333e-01\t2.000e-01\tR2\t0.4444\n");
}

// The last line of a cxeval output file, cut into its fields.
std::vector<std::string> FinalRow(const std::string& text) {
  std::vector<std::string> lines = Split(text, '\n');
  std::string last = lines.size() >= 2 ? lines[lines.size() - 2] : "";
  std::vector<std::string> fields;
  for (const std::string& half : Split(last, '\t'))
    for (const std::string& f : Split(half, ' ')) fields.push_back(f);
  return fields;
}

// Summary rows equal, field for field, to cxeval's final rows and to
// cxeval-match's measures for the same files; in either order of the
// predictions (the second one's proteins are numbered after the first's),
// and whichever way the pairs are kept.
class ReportAgainstCxeval : public ::testing::TestWithParam<const char*> {};

TEST_P(ReportAgainstCxeval, SummaryRowsAreCxevalsFinalRows) {
  const std::string ex = CXEVAL_EXAMPLES;
  const std::string pairs = GetParam();
  const std::string env = pairs.empty() ? "" : "CXEVAL_GO_PAIRS=" + pairs;
  for (bool swap : {false, true}) {
    TempDir d;
    // The noisy prediction written as cxeval also reads it: tabs, CR LF,
    // lower case, a leading blank, a member named twice, lines without
    // members.
    std::string mangled;
    {
      std::vector<std::string> lines = Split(TempDir::ReadFile(ex + "/complexes_noisy.txt"), '\n');
      for (size_t i = 0; i < lines.size(); ++i) {
        std::string l = lines[i];
        if (l.empty()) continue;
        switch (i % 6) {
          case 0:
            for (char& c : l) c = c == ' ' ? '\t' : c;
            break;
          case 1:
            for (char& c : l) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            l += "\r";
            break;
          case 2:
            l = " " + l;
            break;
          case 3:
            l += " " + Split(l, ' ').back();
            break;
          case 4:
            l += "  \n\nlonely";
            break;
        }
        mangled += l + "\n";
      }
    }
    d.Write("mangled.txt", mangled);
    std::vector<std::string> preds = {ex + "/complexes_mcl.txt", d / "mangled.txt",
                                      ex + "/complexes_noisy.txt"};
    if (swap) std::swap(preds[0], preds[2]);
    ReportRun r = RunReport(d,
                            {"--similarity", ex + "/gosim.txt", "--terms", ex + "/terms.txt",
                             "--locations", ex + "/loc.txt", "-r", ex + "/reference_complexes.txt",
                             "--random", "0", "-o", "out", preds[0], preds[1], preds[2]},
                            env);
    ASSERT_EQ(r.status, 0) << r.err;
    auto summary = Table(d.Read("out/summary.tsv"));
    ASSERT_EQ(summary.size(), 3u);
    static const char* const kGo[] = {"go_fraction", "go_scored", "go_members",    "go_weighted",
                                      "go_score",    "go_pairs",  "go_similarity", "go_pair_mean"};
    static const char* const kIgo[] = {"igo_fraction",       "igo_scored",  "igo_overlap",
                                       "igo_annotated",      "igo_members", "igo_overlap_annotated",
                                       "igo_overlap_members"};
    static const char* const kLoc[] = {"loc_fraction",       "loc_scored",  "loc_overlap",
                                       "loc_localized",      "loc_members", "loc_overlap_localized",
                                       "loc_overlap_members"};
    for (size_t k = 0; k < 3; ++k) {
      SCOPED_TRACE(preds[k]);
      auto& row = summary[k];
      EXPECT_EQ(row["prediction"], preds[k]);
      // The report scores no complex with fewer than two members in the
      // similarity file: cxeval gives its row with those lines emptied.
      d.Write("known.txt", OnlyKnownComplexes(TempDir::ReadFile(preds[k]),
                                              TempDir::ReadFile(ex + "/gosim.txt")));
      RunResult go = RunCxeval(
          d.path(), {"known.txt", "GO", ex + "/gosim.txt", ex + "/ids.txt", "0.1", "go.txt"});
      ASSERT_EQ(go.status, 0);
      std::vector<std::string> f = FinalRow(d.Read("go.txt"));
      ASSERT_EQ(f.size(), 8u);
      for (size_t i = 0; i < 8; ++i) EXPECT_EQ(row[kGo[i]], f[i]) << kGo[i];
      RunResult igo = RunCxeval(d.path(), {preds[k], "iGO", ex + "/terms.txt", "0.1", "igo.txt"});
      ASSERT_EQ(igo.status, 0);
      f = FinalRow(d.Read("igo.txt"));
      ASSERT_EQ(f.size(), 7u);
      for (size_t i = 0; i < 7; ++i) EXPECT_EQ(row[kIgo[i]], f[i]) << kIgo[i];
      // "#clusters: C, #coherent clusters: K"
      EXPECT_NE(igo.out.find("#coherent clusters: " + row["igo_coherent"] + "\n"),
                std::string::npos);
      RunResult loc = RunCxeval(d.path(), {preds[k], "Huh-loc", ex + "/loc.txt", "0.1", "loc.txt"});
      ASSERT_EQ(loc.status, 0);
      f = FinalRow(d.Read("loc.txt"));
      ASSERT_EQ(f.size(), 7u);
      for (size_t i = 0; i < 7; ++i) EXPECT_EQ(row[kLoc[i]], f[i]) << kLoc[i];
      RunResult m = RunShell(CommandLine(d.path(), "exec", CXEVAL_MATCH_BINARY,
                                         {preds[k], ex + "/reference_complexes.txt"}));
      ASSERT_EQ(m.status, 0);
      int measures = 0;
      for (const std::string& line : Split(m.out, '\n')) {
        std::vector<std::string> nv = Split(line, '\t');
        if (nv.size() != 2) break;
        EXPECT_EQ(row["ref1_" + nv[0]], nv[1]) << nv[0];
        ++measures;
      }
      EXPECT_EQ(measures, 24);  // the measures and the counts
    }
    auto complexes = Table(d.Read("out/complexes.tsv"));
    EXPECT_EQ(complexes.size(), 300u + std::stoul(summary[1]["complexes"]));
  }
}

INSTANTIATE_TEST_SUITE_P(PairModes, ReportAgainstCxeval, ::testing::Values("", "table", "lists"));

// Random baselines: the same for any thread count, other for another seed.
// Random baselines: the same for any thread count and however the pairs are
// kept (the sparse pairs are laid out dense for random complexes), other for
// another seed.
TEST(Report, RandomBaselinesIndependentOfThreadsAndPairs) {
  const std::string ex = CXEVAL_EXAMPLES;
  TempDir d;
  auto run = [&](const std::string& threads, const std::string& seed, const std::string& dir,
                 const std::string& env = "") {
    ReportRun r = RunReport(
        d,
        {"--similarity", ex + "/gosim.txt", "--terms", ex + "/terms.txt", "--locations",
         ex + "/loc.txt", "-r", ex + "/reference_complexes.txt", "--random", "20", "--seed", seed,
         "-t", threads, "-o", dir, ex + "/complexes_mcl.txt", ex + "/complexes_noisy.txt"},
        env);
    EXPECT_EQ(r.status, 0) << r.err;
    return d.Read(dir + "/summary.tsv");
  };
  const std::string one = run("1", "7", "a");
  EXPECT_EQ(run("3", "7", "b"), one);
  const std::string curves = d.Read("a/random_curves.tsv");
  EXPECT_EQ(d.Read("b/random_curves.tsv"), curves);
  EXPECT_EQ(run("2", "7", "t", "CXEVAL_GO_PAIRS=table"), one);
  EXPECT_EQ(run("2", "7", "l", "CXEVAL_GO_PAIRS=lists"), one);
  EXPECT_NE(run("2", "8", "c"), one);
  auto rows = Table(one);
  ASSERT_EQ(rows.size(), 2u);
  // The similarity file holds the pairs within complexes only: random
  // complexes would read 0 for nearly every pair, so the GO baseline is left
  // empty (with a warning) rather than built on zeros.
  for (const char* c :
       {"go_score_random_mean", "go_score_diff", "go_score_z", "go_score_p", "go_pair_mean_z"})
    EXPECT_EQ(rows[0][c], "NA") << c;
  EXPECT_NE(d.Read(".stderr").find("are missing from similarity file"), std::string::npos);
  // The real predictions match the references far better than random ones
  // of their sizes: the random predictions are matched as the prediction is.
  EXPECT_GT(std::stod(rows[0]["ref1_acc_z"]), 3);
  EXPECT_LT(std::stod(rows[0]["ref1_sn_random_mean"]), std::stod(rows[0]["ref1_sn"]));
  EXPECT_EQ(rows[0]["ref1_mmr_p"], std::to_string(1.0 / 21).substr(0, 8));
  EXPECT_GT(std::stod(rows[0]["igo_coherent_share_z"]), 2);
  // The difference from the random mean is written beside it.
  for (const auto& row : rows)
    EXPECT_NEAR(std::stod(row.at("ref1_sn_diff")),
                std::stod(row.at("ref1_sn")) - std::stod(row.at("ref1_sn_random_mean")), 1e-3);
  // The random predictions' curves: every method of both predictions but GO
  // (its baseline left empty, above), a point at each hundredth they reach,
  // the band around the mean.
  auto points = Table(curves);
  std::map<std::string, int> per;
  for (const auto& pt : points) {
    ++per[pt.at("prediction").substr(pt.at("prediction").rfind('/') + 1) + " " + pt.at("method")];
    EXPECT_LE(std::stod(pt.at("p5")), std::stod(pt.at("mean")));
    EXPECT_LE(std::stod(pt.at("mean")), std::stod(pt.at("p95")));
    EXPECT_LE(std::stoi(pt.at("random")), 20);
  }
  EXPECT_EQ(per.size(), 4u);
  for (const auto& [key, n] : per) EXPECT_GE(n, 90) << key;
  EXPECT_EQ(Split(curves, '\n')[0], "prediction\tmethod\tcheckpoint\trandom\tmean\tsd\tp5\tp95");
  const std::vector<std::string> first = Split(Split(curves, '\n')[1], '\t');
  ASSERT_EQ(first.size(), 8u);
  EXPECT_EQ(first[0], ex + "/complexes_mcl.txt");
  // The paper table: cxeval-match's values half-up at three decimals.
  const std::string tex = d.Read("a/table.tex");
  EXPECT_NE(tex.find("complexes\\_mcl & \\textbf{0.063} & \\textbf{0.302} & \\textbf{0.138}"),
            std::string::npos)
      << tex;
}

// A member listed twice reads its pair with itself, as cxeval reads it,
// however the pairs are kept and with random complexes too (which read every
// pair of the prediction's proteins).
TEST(Report, MemberTwiceReadsItsPairWithItself) {
  TempDir d;
  WriteFixture(d);
  d.Write("sim2.txt", std::string(kFixtureSim) + "A A 1\n");
  d.Write("twice.txt", "C1 A B A\n");
  RunResult c =
      RunShell(CommandLine(d.path(), "exec", CXEVAL_BINARY,
                           {"twice.txt", "GO", "sim2.txt", "twice.txt", "0.1", "go.txt"}) +
               " >/dev/null 2>&1");
  ASSERT_EQ(c.status, 0);
  std::string curve = d.Read("go.txt");
  std::replace(curve.begin(), curve.end(), '\t', ' ');
  const std::vector<std::string> lines = Split(curve, '\n');
  ASSERT_GE(lines.size(), 2u);
  const std::vector<std::string> last = Split(lines[lines.size() - 2], ' ');
  ASSERT_EQ(last.size(), 8u) << curve;
  for (const char* env : {"CXEVAL_GO_PAIRS=lists", "CXEVAL_GO_PAIRS=dense", ""}) {
    for (const char* random : {"0", "3"}) {
      SCOPED_TRACE(std::string(env) + " --random " + random);
      const std::string dir = std::string("o") + random + (env[0] ? env + 16 : "auto");
      ReportRun r = RunReport(
          d, {"--similarity", "sim2.txt", "--random", random, "-o", dir, "twice.txt"}, env);
      ASSERT_EQ(r.status, 0) << r.err;
      auto row = Table(d.Read(dir + "/summary.tsv"))[0];
      EXPECT_EQ(row["go_similarity"], last[6]);
      EXPECT_EQ(row["go_weighted"], last[3]);
    }
  }
}

// Bad input: one "Error: " line naming the file, status 1, DIR not left
// behind; usage errors: status 2.
TEST(Report, Failures) {
  TempDir d;
  WriteFixture(d);
  ReportRun r = RunReport(d, {"--terms", "missing.txt", "-o", "out", "pred.txt"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("Error: cannot open file missing.txt for read\n"), std::string::npos)
      << r.err;
  EXPECT_FALSE(d.Exists("out"));
  // An existing DIR keeps what it held.
  std::filesystem::create_directory(d / "kept");
  d.Write("kept/complexes.tsv", "old\n");
  r = RunReport(d, {"--terms", "terms.txt", "-o", "kept", "pred.txt", "nothere.txt"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(d.Read("kept/complexes.tsv"), "old\n");
  EXPECT_EQ(RunReport(d, {"--terms", "terms.txt", "pred.txt"}).status, 2);  // no -o
  EXPECT_EQ(RunReport(d, {"-o", "out", "pred.txt"}).status, 2);             // no evidence
  EXPECT_EQ(RunReport(d, {"--random", "x", "--terms", "terms.txt", "-o", "out", "pred.txt"}).status,
            2);
  // An output that is an input is refused.
  std::filesystem::create_directory(d / "o2");
  d.Write("o2/complexes.tsv", kFixturePred);
  r = RunReport(d, {"--terms", "terms.txt", "-o", "o2", "o2/complexes.tsv"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(d.Read("o2/complexes.tsv"), kFixturePred);
}

// An empty prediction and one that shares no protein are reported, not
// fatal.
TEST(Report, EmptyAndForeignPredictionsGetANote) {
  TempDir d;
  WriteFixture(d);
  d.Write("empty.txt", "");
  d.Write("foreign.txt", "X1 Q R\n");
  ReportRun r = RunReport(d, {"--similarity", "sim.txt", "--terms", "terms.txt", "--random", "5",
                              "-o", "out", "empty.txt", "foreign.txt", "pred.txt"});
  ASSERT_EQ(r.status, 0) << r.err;
  auto rows = Table(d.Read("out/summary.tsv"));
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0]["note"], "empty file");
  EXPECT_EQ(rows[0]["complexes"], "0");
  EXPECT_EQ(rows[1]["note"], "no protein in any evidence");
  EXPECT_EQ(rows[2]["note"], "NA");
  // The random complexes of the foreign prediction hold no protein of the
  // terms either: its iGO baselines are left empty (not an overlap of 0 built
  // on nothing), with one warning; the others keep theirs.
  for (const char* c : {"igo_overlap_members_random_mean", "igo_overlap_members_z",
                        "igo_overlap_members_p", "igo_overlap_annotated_random_mean"})
    EXPECT_EQ(rows[1][c], "NA") << c;
  EXPECT_NE(rows[2]["igo_overlap_members_random_mean"], "NA");
  EXPECT_NE(r.err.find("Warning: no random complex of foreign.txt holds two proteins of term "
                       "file terms.txt (0 of 10 members drawn are in it): its iGO baseline columns "
                       "are left empty\n"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(r.err.find("random complex of pred.txt"), std::string::npos) << r.err;
}

// A report ended by a signal while it reads its evidence (a FIFO nobody
// writes) leaves no directory it made, as it leaves no temporary.
TEST(Report, SignalledRunLeavesNoDirectoryItMade) {
  for (int sig : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(strsignal(sig));
    TempDir d;
    WriteFixture(d);
    ASSERT_EQ(mkfifo((d / "fifo.txt").c_str(), 0600), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      for (int s : {SIGINT, SIGTERM}) signal(s, SIG_DFL);
      int null = open("/dev/null", O_WRONLY);
      if (chdir(d.path().c_str()) != 0 || null < 0 || dup2(null, STDERR_FILENO) < 0) _exit(126);
      execl(CXEVAL_REPORT_BINARY, CXEVAL_REPORT_BINARY, "--similarity", "fifo.txt", "-o", "newdir",
            "pred.txt", static_cast<char*>(nullptr));
      _exit(127);
    }
    // The FIFO opens for writing once the run reads it: by then "newdir"
    // is made.
    int fd = -1;
    for (int i = 0; i < 30000 && fd < 0; ++i) {  // 30 s at most
      fd = open((d / "fifo.txt").c_str(), O_WRONLY | O_NONBLOCK);
      if (fd < 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (fd < 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
      FAIL() << "the run never read its terms";
    }
    kill(pid, sig);
    int status = 0;
    waitpid(pid, &status, 0);
    close(fd);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), sig);
    EXPECT_FALSE(std::filesystem::exists(d / "newdir"));
  }
}

// A prediction file whose name holds a tab or a line end: every table keeps
// its columns and rows (the name written with spaces), in the report and in
// cxeval-match -r alike.
TEST(Report, NamesWithTabsKeepTheColumns) {
  TempDir d;
  WriteFixture(d);
  const std::string odd = "a\tb\nc.txt";
  d.Write(odd, kFixturePred);
  ReportRun r = RunReport(d, {"--similarity", "sim.txt", "--terms", "terms.txt", "-r", "ref.txt",
                              "--random", "3", "-o", "out", odd, "pred.txt"});
  ASSERT_EQ(r.status, 0) << r.err;
  RunResult m = RunShell(CommandLine(d.path(), "exec", CXEVAL_MATCH_BINARY,
                                     {"-r", "ref.txt", "-o", "match.tsv", odd, "pred.txt"}));
  ASSERT_EQ(m.status, 0);
  for (const char* table :
       {"out/summary.tsv", "out/complexes.tsv", "out/random_curves.tsv", "match.tsv"}) {
    SCOPED_TRACE(table);
    const std::vector<std::string> lines = Split(d.Read(table), '\n');
    ASSERT_GE(lines.size(), 3u);
    const size_t columns = Split(lines[0], '\t').size();
    size_t odd_rows = 0;
    for (const std::string& line : lines) {
      if (line.empty()) continue;
      EXPECT_EQ(Split(line, '\t').size(), columns) << line;
      odd_rows += line.rfind("a b c.txt\t", 0) == 0;
    }
    EXPECT_GE(odd_rows, 1u);
  }
}

// Evidence files in each other's places read without error: each is named,
// with what it looks like, and the run goes on as before.
TEST(Report, EvidenceFilesInTheWrongPlacesAreNamed) {
  TempDir d;
  WriteFixture(d);
  d.Write("go.txt", "GO:1,A,B\nGO:2,B,C\n");
  ReportRun r = RunReport(d, {"--similarity", "go.txt", "--terms", "loc.txt", "--locations",
                              "go.txt", "--random", "0", "-o", "out", "pred.txt"});
  ASSERT_EQ(r.status, 0) << r.err;
  ASSERT_NE(r.err.find("Warning"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.substr(r.err.find("Warning")),
            "Warning: no similarity triple was read from file go.txt, which looks like a term "
            "file (\"GO:id,name,name\" lines)\n"
            "Warning: none of the complex proteins is in a term list of file loc.txt, which "
            "looks like a localization file (\"name location,location\" lines)\n"
            "Warning: no location was read from file go.txt, which looks like a term file "
            "(\"GO:id,name,name\" lines)\n");
}

// --match-preset: the measures cxeval-match prints under the same preset, and
// a member set given twice, which that preset drops wholly, has no best
// reference.
TEST(Report, MatchPresetAsCxevalMatch) {
  const std::string ex = CXEVAL_EXAMPLES;
  TempDir d;
  std::string pred = TempDir::ReadFile(ex + "/complexes_noisy.txt");
  const std::string first = Split(pred, '\n')[0];
  pred += "again" + first.substr(first.find(' ')) + "\n";
  d.Write("pred.txt", pred);
  for (const char* preset : {"clusterone-script", "covered"}) {
    SCOPED_TRACE(preset);
    ReportRun r = RunReport(d, {"-r", ex + "/reference_complexes.txt", "--match-preset", preset,
                                "-o", preset, "pred.txt"});
    ASSERT_EQ(r.status, 0) << r.err;
    auto row = Table(d.Read(std::string(preset) + "/summary.tsv"))[0];
    RunResult m =
        RunShell(CommandLine(d.path(), "exec", CXEVAL_MATCH_BINARY,
                             {"--preset", preset, "pred.txt", ex + "/reference_complexes.txt"}) +
                 " 2>/dev/null");
    ASSERT_EQ(m.status, 0);
    int measures = 0;
    for (const std::string& line : Split(m.out, '\n')) {
      std::vector<std::string> nv = Split(line, '\t');
      if (nv.size() != 2 || nv[0] == "references") break;
      EXPECT_EQ(row["ref1_" + nv[0]], nv[1]) << nv[0];
      ++measures;
    }
    EXPECT_GE(measures, 12);
    auto rows = Table(d.Read(std::string(preset) + "/complexes.tsv"));
    const bool drops = std::string(preset) == "clusterone-script";
    EXPECT_EQ(rows.front()["ref1_best"] == "NA", drops);
    EXPECT_EQ(rows.back()["ref1_best"] == "NA", drops);
  }
  EXPECT_EQ(
      RunReport(d, {"-r", "pred.txt", "--match-preset", "nope", "-o", "x", "pred.txt"}).status, 2);
}

// --cliques: the clique values of cxeval-match --cliques -r, column for
// column, with NA where the program leaves a field empty.
TEST(Report, CliquesAsCxevalMatch) {
  const std::string ex = CXEVAL_EXAMPLES;
  TempDir d;
  d.Write("none.txt", "Q1 nowhere1 nowhere2\n");
  const std::string ref = ex + "/reference_complexes.txt", pred = ex + "/complexes_noisy.txt";
  ReportRun r = RunReport(d, {"--cliques", "--max-clique", "6", "--random", "0", "-r", ref, "-o",
                              "out", pred, "none.txt"});
  ASSERT_EQ(r.status, 0) << r.err;
  auto rows = Table(d.Read("out/summary.tsv"));
  RunResult m = RunShell(CommandLine(d.path(), "exec", CXEVAL_MATCH_BINARY,
                                     {"--max-clique", "6", "-r", ref, pred, "none.txt"}) +
                         " 2>/dev/null");
  ASSERT_EQ(m.status, 0);
  auto table = Table(m.out);
  ASSERT_EQ(rows.size(), 2u);
  int compared = 0;
  for (size_t k = 0; k < 2; ++k) {
    for (const auto& [name, value] : table[k]) {
      if (name.rfind("clique_", 0) != 0 && name.rfind("mmr_best", 0) != 0 && name != "pwmmr")
        continue;
      EXPECT_EQ(rows[k]["ref1_" + name], value.empty() ? "NA" : value) << name;
      ++compared;
    }
  }
  EXPECT_EQ(compared, 2 * 14);
  EXPECT_NE(d.Read("out/index.html").find("Cliques against"), std::string::npos);
  EXPECT_EQ(RunReport(d, {"--max-clique", "1", "-r", ref, "-o", "x", pred}).status, 2);
}

// Enrichment over GO annotations propagated to the ancestors, in the aspect
// asked for, with the terms' names; the term file's terms get their names.
TEST(Report, EnrichmentFromGoAnnotations) {
  TempDir d;
  d.Write("go.obo",
          "format-version: 1.2\n\n"
          "[Term]\nid: GO:0000001\nname: root process\nnamespace: biological_process\n\n"
          "[Term]\nid: GO:0000002\nname: child one\nnamespace: biological_process\n"
          "is_a: GO:0000001\n\n"
          "[Term]\nid: GO:0000003\nname: a function\nnamespace: molecular_function\n");
  auto row = [](const char* gene, const char* term, const char* aspect) {
    return std::string("DB\tID_") + gene + "\t" + gene + "\t\t" + term + "\tREF\tIDA\t\t" + aspect +
           "\t\t\tprotein\ttaxon:9606\t20200101\tDB\t\t\n";
  };
  d.Write("a.gaf", "!gaf-version: 2.2\n" + row("A", "GO:0000002", "P") +
                       row("B", "GO:0000002", "P") + row("C", "GO:0000001", "P") +
                       row("D", "GO:0000001", "P") + row("E", "GO:0000003", "F"));
  d.Write("pred.txt", "C1 a b C\n");
  d.Write("terms.txt", "GO:0000002,A,B\nT9,C\n");
  ReportRun r = RunReport(d, {"-g", "go.obo", "-a", "a.gaf", "--terms", "terms.txt", "--random",
                              "0", "-o", "bp", "pred.txt"});
  ASSERT_EQ(r.status, 0) << r.err;
  auto c = Table(d.Read("bp/complexes.tsv"))[0];
  EXPECT_EQ(c["igo_term"], "GO:0000002");
  EXPECT_EQ(c["igo_term_name"], "child one");
  // Universe A B C D; GO:0000002 holds 2 of the 3 members and 2 of the 4
  // genes: P(X >= 2) = C(2,2) C(2,1) / C(4,3) = 1/2; two terms tested.
  EXPECT_EQ(c["enr_term"], "GO:0000002");
  EXPECT_EQ(c["enr_term_name"], "child one");
  EXPECT_EQ(c["enr_k"] + " " + c["enr_n"] + " " + c["enr_K"] + " " + c["enr_N"], "2 3 2 4");
  EXPECT_EQ(c["enr_terms_tested"], "2");
  EXPECT_EQ(c["enr_p"], "5.000e-01");
  EXPECT_EQ(c["enr_p_bonferroni"], "1.000e+00");
  // No cellular-component row: Huh-loc is left out, and not listed as made.
  const std::string page = d.Read("bp/index.html");
  EXPECT_EQ(page.find("Huh-loc (cxeval-prepare"), std::string::npos);
  EXPECT_EQ(page.find(", Huh-loc"), std::string::npos);
  r = RunReport(d, {"-g", "go.obo", "-a", "a.gaf", "--ontology", "MF", "--random", "0", "-o", "mf",
                    "pred.txt"});
  ASSERT_EQ(r.status, 0) << r.err;
  c = Table(d.Read("mf/complexes.tsv"))[0];
  EXPECT_EQ(c["enr_n"] + " " + c["enr_N"] + " " + c["enr_terms_tested"], "0 1 0");
  EXPECT_EQ(RunReport(d, {"-g", "go.obo", "-o", "x", "pred.txt"}).status, 2);  // -a missing
}

// --random-from evidence draws from every protein the evidence names: here a
// complex whose two members share a term, alone in the prediction, against
// three proteins of the term file without a term in common.
TEST(Report, RandomFromEvidence) {
  TempDir d;
  d.Write("pred.txt", "C1 A B\n");
  d.Write("terms.txt", "T1,A,B\nT2,C\nT3,D\nT4,E\n");
  d.Write("loc.txt", "F nucleus\n");
  auto mean = [&](const std::string& from, const std::vector<std::string>& more = {}) {
    std::vector<std::string> args = {"--terms",       "terms.txt", "--random", "50",
                                     "--random-from", from,        "-o",       from};
    args.insert(args.end(), more.begin(), more.end());
    args.push_back("pred.txt");
    ReportRun r = RunReport(d, args);
    EXPECT_EQ(r.status, 0) << r.err;
    return Table(d.Read(from + "/summary.tsv"))[0]["igo_overlap_annotated_random_mean"];
  };
  EXPECT_EQ(mean("prediction"), "1");
  const double from_terms = std::stod(mean("evidence"));
  EXPECT_GT(from_terms, 0.5);
  EXPECT_LT(from_terms, 0.8);
  // F, localized only, is drawn too, and counts as not annotated.
  std::filesystem::remove_all(d / "evidence");
  const std::string with_loc = mean("evidence", {"--locations", "loc.txt"});
  EXPECT_NE(std::stod(with_loc), from_terms);
  // A similarity file names pairs, not the proteins to draw from.
  d.Write("sim.txt", "A B 0.5\n");
  EXPECT_EQ(
      RunReport(d, {"--similarity", "sim.txt", "--random-from", "evidence", "-o", "x", "pred.txt"})
          .status,
      2);
  EXPECT_EQ(
      RunReport(d, {"--terms", "terms.txt", "--random-from", "both", "-o", "x", "pred.txt"}).status,
      2);
}

// Evidence files not given are made from -g/-a as cxeval-prepare makes them
// with its defaults: the tables equal, byte for byte, those from the files
// it writes. Without random complexes the pairs within the complexes are
// needed (--pairs-from); with them every pair of a prediction's proteins
// (--genes), whichever way the pairs are kept, for two predictions over
// nearly the same proteins and two over different ones.
TEST(Report, EvidenceFromGoAsFromPreparedFiles) {
  const std::string ex = CXEVAL_EXAMPLES;
  const std::string obo = ex + "/go/go-subset.obo.gz", gaf = ex + "/go/human-subset.gaf.gz";
  const std::string mcl = ex + "/complexes_mcl.txt", noisy = ex + "/complexes_noisy.txt";
  TempDir d;
  std::vector<std::string> lines = Split(TempDir::ReadFile(mcl), '\n');
  std::string first, second, genes;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].empty()) continue;
    (i < lines.size() / 2 ? first : second) += lines[i] + "\n";
  }
  for (const std::string& path : {mcl, noisy})
    for (const std::string& line : Split(TempDir::ReadFile(path), '\n'))
      for (const std::string& name : Split(line.substr(line.find(' ') + 1), ' '))
        genes += name + "\n";
  d.Write("first.txt", first);
  d.Write("second.txt", second);
  d.Write("genes.txt", genes);
  auto prepare = [&](std::vector<std::string> args, const std::string& out) {
    args.insert(args.begin() + 1, {"-g", obo, "-a", gaf, "-o", out});
    RunResult r =
        RunShell(CommandLine(d.path(), "exec", CXEVAL_PREPARE_BINARY, args) + " 2>/dev/null");
    ASSERT_EQ(r.status, 0) << args[0];
  };
  prepare({"similarity", "--pairs-from", mcl, noisy, "first.txt", "second.txt"}, "within.txt");
  prepare({"similarity", "--genes", "genes.txt"}, "all.txt");
  prepare({"similarity"}, "every.txt");  // every pair of the annotated genes
  prepare({"terms"}, "terms.txt");
  prepare({"locations"}, "loc.txt");
  int run = 0;
  auto same = [&](const std::string& random, const std::string& similarity,
                  const std::vector<std::string>& predictions, const std::string& env,
                  const std::string& from = "prediction") {
    SCOPED_TRACE("--random " + random + " " + env + " " + predictions[0] + " " + from);
    const std::string a = "a" + std::to_string(run), b = "b" + std::to_string(run);
    ++run;
    std::vector<std::string> args = {"-g", obo,  "-a", gaf, "--random", random, "--random-from",
                                     from, "-t", "2"};
    std::vector<std::string> memory = args, files = args;
    memory.insert(memory.end(), {"-o", a});
    files.insert(files.end(), {"--similarity", similarity, "--terms", "terms.txt", "--locations",
                               "loc.txt", "-o", b});
    memory.insert(memory.end(), predictions.begin(), predictions.end());
    files.insert(files.end(), predictions.begin(), predictions.end());
    ReportRun r = RunReport(d, memory, env);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    r = RunReport(d, files, env);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string summary = d.Read(a + "/summary.tsv");
    EXPECT_EQ(summary, d.Read(b + "/summary.tsv"));
    EXPECT_EQ(d.Read(a + "/complexes.tsv"), d.Read(b + "/complexes.tsv"));
    // The random complexes' pairs alone are made from -g/-a: their curves
    // too are those of every pair.
    EXPECT_EQ(d.Read(a + "/random_curves.tsv"), d.Read(b + "/random_curves.tsv"));
    // Every method scored.
    auto rows = Table(summary);
    ASSERT_FALSE(rows.empty());
    for (const char* column : {"go_score", "igo_overlap_annotated", "loc_overlap_localized"})
      EXPECT_GT(std::stod(rows[0][column]), 0.2) << column;
  };
  for (const char* env : {"", "CXEVAL_GO_PAIRS=lists", "CXEVAL_GO_PAIRS=dense"}) {
    same("0", "within.txt", {mcl, noisy}, env);
    same("5", "all.txt", {mcl, noisy}, env);
    same("5", "all.txt", {"first.txt", "second.txt"}, env);
    same("5", "every.txt", {mcl, noisy}, env, "evidence");
  }

  // A method with neither its file nor -g/-a is left out, and said so.
  ReportRun r = RunReport(d, {"--terms", "terms.txt", "--random", "0", "-o", "left", mcl});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err,
            "Warning: no --similarity file and no -g/-a: \"GO\" left out\n"
            "Warning: no --locations file and no -g/-a: \"Huh-loc\" left out\n");
  const std::string head = Split(d.Read("left/summary.tsv"), '\n')[0];
  EXPECT_EQ(head.find("\tgo_"), std::string::npos);
  EXPECT_EQ(head.find("\tloc_"), std::string::npos);
  EXPECT_NE(head.find("\tigo_"), std::string::npos);
}

// Each GO file is opened once per run, however much is made from it: the
// terms, enrichment sets, compartments and similarities of a report (also the
// random complexes' similarities beside a similarity file of the pairs within
// complexes), and a subcommand of cxeval-prepare. So both may be pipes.
TEST(Report, GoFilesOpenedOnce) {
  const std::string ex = CXEVAL_EXAMPLES;
  const std::string obo = ex + "/go/go-subset.obo.gz", gaf = ex + "/go/human-subset.gaf.gz";
  const std::string mcl = ex + "/complexes_mcl.txt", noisy = ex + "/complexes_noisy.txt";
  TempDir d;
  ReportRun r = RunReport(d, {"-g", obo, "-a", gaf, "--random", "3", "-o", "files", mcl});
  ASSERT_EQ(r.status, 0) << r.err;
  d.Write("pipes.sh",
          "exec \"$1\" -g <(cat \"$2\") -a <(cat \"$3\") --random 3 -o pipes \"$4\" 2>.stderr\n");
  ASSERT_EQ(
      RunShell(CommandLine(d.path(), "exec bash pipes.sh", CXEVAL_REPORT_BINARY, {obo, gaf, mcl}))
          .status,
      0)
      << d.Read(".stderr");
  EXPECT_EQ(d.Read("pipes/complexes.tsv"), d.Read("files/complexes.tsv"));
  EXPECT_EQ(d.Read("pipes/summary.tsv"), d.Read("files/summary.tsv"));
#ifdef CXEVAL_SANITIZED
  GTEST_SKIP() << "LeakSanitizer does not run under ptrace (strace)";
#endif
  if (std::system("strace -V >/dev/null 2>&1") != 0) GTEST_SKIP() << "no strace";
  const std::vector<std::pair<std::string, std::vector<std::string>>> runs = {
      {CXEVAL_PREPARE_BINARY,
       {"similarity", "-g", obo, "-a", gaf, "--pairs-from", mcl, noisy, "-o", "within.txt"}},
      {CXEVAL_REPORT_BINARY, {"-g", obo, "-a", gaf, "--random", "5", "-o", "all", mcl, noisy}},
      {CXEVAL_REPORT_BINARY,
       {"-g", obo, "-a", gaf, "--similarity", "within.txt", "--random", "5", "-o", "within", mcl,
        noisy}},
      {CXEVAL_REPORT_BINARY,
       {"-g", obo, "-a", gaf, "--random-from", "evidence", "--random", "5", "-o", "pool", mcl}},
  };
  for (const auto& [binary, args] : runs) {
    SCOPED_TRACE(binary + " " + args[args.size() - 3]);
    RunResult r = RunShell(
        CommandLine(d.path(), "exec strace -f -qq -e trace=openat,open -o log", binary, args) +
        " 2>.stderr");
    ASSERT_EQ(r.status, 0) << d.Read(".stderr");
    EXPECT_EQ(d.Read(".stderr").find("Warning"), std::string::npos) << d.Read(".stderr");
    size_t obo_opens = 0, gaf_opens = 0;
    std::istringstream log(d.Read("log"));
    for (std::string line; std::getline(log, line);) {
      if (line.find("= -1") != std::string::npos) continue;
      obo_opens += line.find('"' + obo + '"') != std::string::npos;
      gaf_opens += line.find('"' + gaf + '"') != std::string::npos;
    }
    EXPECT_EQ(obo_opens, 1u);
    EXPECT_EQ(gaf_opens, 1u);
  }
}

}  // namespace
}  // namespace cxeval::test

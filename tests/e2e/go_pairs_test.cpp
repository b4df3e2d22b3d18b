// "GO" keeps its pairs densely or sparsely, reads the similarity file in
// parallel parts and sums the complexes on every thread; none may change a
// byte. One generated case with what makes each hard, run in every way,
// against the plain one-thread dense run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "gzip.h"
#include "harness.h"

namespace cxeval::test {
namespace {

struct Files {
  std::string complexes, similarity, ids;
};

// "GO" over the files (no identifier list when `ids` is empty), with `env`
// (shell assignments) before it: its standard output and exit status, and
// the report in `report`.
RunResult RunGo(const std::string& env, const Files& f, std::string& report) {
  TempDir d;
  d.Write("c.txt", f.complexes);
  d.Write("s.txt", f.similarity);
  if (!f.ids.empty()) d.Write("ids.txt", f.ids);
  RunResult r = RunShell(CommandLine(d.path(), env + " exec", CXEVAL_BINARY,
                                     {"c.txt", "GO", "s.txt", "ids.txt", "0.05", "out.txt"}));
  report = d.Read("out.txt");
  return r;
}

// Proteins shared by many complexes and a complex of 300 members (checked
// per complex), members named twice, names in both cases; the similarity
// file grouped by first name with both orders, repeated pairs, unknown names,
// bad and non-finite values, one triple over three lines, several on one
// line, tabs, CR LF, and an incomplete last triple.
Files Generate() {
  std::mt19937_64 rng(11);
  auto below = [&](uint64_t n) { return rng() % n; };
  const int n = 700;
  auto name = [&](uint64_t k, bool vary) {
    std::string s = "p";
    s += std::to_string(k);
    if (vary && below(3) == 0) s[0] = 'P';
    return s;
  };
  Files f;
  for (int c = 0; c < 160; ++c) {
    f.complexes += 'C';
    f.complexes += std::to_string(c);
    size_t m = c == 70 ? 300 : below(9);
    for (size_t k = 0; k < m; ++k) {
      uint64_t p = below(4) == 0 ? below(20) : below(n);  // popular ones
      f.complexes += below(12) == 0 ? "\t" : " ";
      f.complexes += name(p, true);
      if (below(25) == 0) {  // twice
        f.complexes += ' ';
        f.complexes += name(p, true);
      }
    }
    f.complexes += c % 17 == 0 ? "\r\n" : "\n";
  }
  f.complexes += "C160 p1 p1 p2 zz\n";
  const char* odd[] = {"x", "nan", "inf", "1e999", "0x1p-3", "+.5", "-0"};
  for (int a = 0; a < n; a += 1 + static_cast<int>(below(2))) {
    for (int r = static_cast<int>(below(40)); r > 0; --r) {
      uint64_t b = below(5) == 0 ? below(20) : below(n + 30);  // some unknown
      std::string v = "0.";
      v += std::to_string(below(1000));
      if (below(30) == 0) v = odd[below(7)];
      std::string first = name(a, true), second = name(b, true);
      if (below(4) == 0) std::swap(first, second);
      const char* sep = below(50) == 0 ? "\n" : (below(10) == 0 ? "\t" : " ");
      for (const std::string* t : {&first, &second, &v}) {
        f.similarity += *t;
        f.similarity += t == &v ? (below(20) == 0 ? "  " : "\n") : sep;
      }
    }
  }
  f.similarity += "p1 p1 0.75\nP2\np1\n0.5 p1 p2 0.25 p2 p1\r\n0.125\np3 p4";
  f.ids = "p1\np2\n";
  return f;
}

TEST(GoPairs, EveryStorageAndThreadCountWritesTheSameBytes) {
  Files f = Generate();
  auto run = [&](const std::string& env, const std::string& similarity, std::string& report) {
    return RunGo(env, {f.complexes, similarity, f.ids}, report).out;
  };
  std::string want_report;
  std::string want =
      run("export CXEVAL_GO_PAIRS=dense CXEVAL_THREADS=1;", f.similarity, want_report);
  // The case is what it claims to be.
  EXPECT_NE(want.find("Error: invalid similarity value nan in file s.txt\n"), std::string::npos);
  EXPECT_NE(want.find("Error: incomplete triple at the end of file s.txt\n"), std::string::npos);
  EXPECT_NE(want.find("score: "), std::string::npos);
  EXPECT_GT(std::count(want_report.begin(), want_report.end(), '\n'), 10);

  for (const char* pairs : {"dense", "table", "lists", "auto"}) {
    // Complexes are summed in batches: one line per batch, a few, or all.
    // Kept pairs move out of their room early (a page of it), or have none.
    for (const char* threads :
         {"1", "2", "1 CXEVAL_SCORE_BATCH=1", "3 CXEVAL_PART_BYTES=7 CXEVAL_SCORE_BATCH=5",
          "4 CXEVAL_PART_BYTES=1 CXEVAL_SCORE_BATCH=1", "2 CXEVAL_PAIR_SPAN=4096",
          "3 CXEVAL_PAIR_SPAN=0"}) {
      for (bool gz : {false, true}) {
        std::string env =
            std::string("export CXEVAL_GO_PAIRS=") + pairs + " CXEVAL_THREADS=" + threads + ";";
        SCOPED_TRACE(env + (gz ? " gzip" : ""));
        std::string report;
        EXPECT_EQ(run(env, gz ? Gzip(f.similarity) : f.similarity, report), want);
        EXPECT_EQ(report, want_report);
      }
    }
  }
}

// Enough kept pairs (80,200) for blocks to outgrow their room and for the
// filter to be built on several threads; values of every kind, some in
// thousandths and some not, given again with the other kind.
TEST(GoPairs, ManyKeptPairsWriteTheSameBytes) {
  const int m = 400;
  auto add_name = [](std::string& s, int k) {
    s += 'p';
    s += std::to_string(k);
  };
  std::string complexes = "big";
  for (int k = 0; k < m; ++k) {
    complexes += ' ';
    add_name(complexes, k);
  }
  complexes += "\nsmall p3 p399 p7\n";
  std::string similarity;
  for (int a = 0; a < m; ++a)
    for (int b = a; b < m; ++b) {
      int v = (a * 7 + b * 13) % 1000;
      add_name(similarity, b);
      similarity += ' ';
      add_name(similarity, a);
      if (v % 41 == 0) {
        similarity += v % 2 ? " -0.25\n" : " 0.0004\n";  // not thousandths
        continue;
      }
      similarity += v < 10 ? " 0.00" : v < 100 ? " 0.0" : " 0.";
      similarity += std::to_string(v);
      similarity += '\n';
    }
  // The last triple of a pair wins, whatever its kind and the kind before.
  for (int a = 0; a < m; a += 3) {
    add_name(similarity, a);
    similarity += ' ';
    add_name(similarity, (a * 11) % m);
    similarity += a % 2 ? " 1e-3\n" : " 2.5\n";
  }
  similarity += "p3 p7 0.5\np5 p6 -0\np6 p8 0.1\np8 p6 1.00000001\n";
  auto run = [&](const std::string& env, std::string& report) {
    return RunGo(env, {complexes, similarity, "p1\n"}, report).out;
  };
  std::string want_report;
  std::string want = run("export CXEVAL_GO_PAIRS=dense CXEVAL_THREADS=1;", want_report);
  EXPECT_NE(want.find("score: "), std::string::npos);
  for (const char* env : {"export CXEVAL_GO_PAIRS=table CXEVAL_THREADS=2;",
                          "export CXEVAL_GO_PAIRS=lists CXEVAL_THREADS=2;",
                          "export CXEVAL_GO_PAIRS=lists CXEVAL_THREADS=1;",
                          "export CXEVAL_GO_PAIRS=table CXEVAL_THREADS=3 CXEVAL_PART_BYTES=4096;",
                          "export CXEVAL_GO_PAIRS=lists CXEVAL_THREADS=2 CXEVAL_SCORE_BATCH=1;",
                          "export CXEVAL_GO_PAIRS=lists CXEVAL_THREADS=2 CXEVAL_PAIR_SPAN=4096;",
                          "export CXEVAL_GO_PAIRS=table CXEVAL_THREADS=1 CXEVAL_PAIR_SPAN=0;"}) {
    SCOPED_TRACE(env);
    std::string report;
    EXPECT_EQ(run(env, report), want);
    EXPECT_EQ(report, want_report);
  }
}

// Second names are dropped early when no partner of the first protein has
// their name once folded: names of every length around the 16 bytes kept
// inline, in both cases, and a protein with more partners than that test
// holds (a complex of 9,000 members), each asked about many times.
TEST(GoPairs, NamesOfEveryLengthAndProteinsWithManyPartners) {
  std::mt19937_64 rng(5);
  std::vector<std::string> names;
  for (size_t len : {1, 2, 7, 8, 9, 15, 16, 17, 24, 40})
    for (int k = 0; k < 6; ++k) {
      std::string s = std::to_string(k) + "_";
      while (s.size() < len) s += "aBcDeFgHiJkLmNoPqRsTuVwXyZ"[rng() % 26];
      names.push_back(s.substr(0, len));
    }
  auto cased = [&](std::string s) {
    for (char& c : s)
      if (rng() % 2) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
  };
  std::string complexes;
  for (int c = 0; c < 30; ++c) {
    complexes += "C" + std::to_string(c);
    for (int k = 0; k < 4; ++k) complexes += ' ' + cased(names[rng() % names.size()]);
    complexes += '\n';
  }
  complexes += "many " + names[0] + ' ' + names[1];
  for (int k = 0; k < 9000; ++k) complexes += " q" + std::to_string(k);
  complexes += '\n';
  std::string similarity;
  std::vector<std::string> all = names;
  for (int k = 0; k < 40; ++k) all.push_back("q" + std::to_string(k * 200));
  all.push_back("unknown_name");
  all.push_back("UNKNOWN_NAME_LONGER_THAN_16");
  for (const std::string& a : all)
    for (int r = 0; r < 60; ++r) {
      similarity += cased(a) + ' ' + cased(all[rng() % all.size()]) + " 0.";
      similarity += std::to_string(100 + rng() % 900) + '\n';
    }
  auto run = [&](const std::string& env, std::string& report) {
    return RunGo(env, {complexes, similarity, names[0] + '\n'}, report).out;
  };
  std::string want_report;
  std::string want = run("export CXEVAL_GO_PAIRS=dense CXEVAL_THREADS=1;", want_report);
  EXPECT_NE(want.find("score: "), std::string::npos);
  for (const char* env : {"export CXEVAL_GO_PAIRS=table CXEVAL_THREADS=1;",
                          "export CXEVAL_GO_PAIRS=lists CXEVAL_THREADS=2;",
                          "export CXEVAL_GO_PAIRS=table CXEVAL_THREADS=3 CXEVAL_PART_BYTES=5;"}) {
    SCOPED_TRACE(env);
    std::string report;
    EXPECT_EQ(run(env, report), want);
    EXPECT_EQ(report, want_report);
  }
}

// The co-member table is built while the identifier list is read, and what
// the list prints is held until then: its messages, its count and its
// failures must come where they come when nothing runs beside it.
TEST(GoPairs, IdentifierListReadBesideTheTablePrintsInOrder) {
  std::string damaged = Gzip("A\nB\nC\n");
  damaged[damaged.size() / 2] ^= 0x55;
  struct Case {
    const char* name;
    std::string ids;  // empty: no file
  } cases[] = {{"duplicates", "A\nb\nA\nB\n\nC\n"}, {"missing", ""}, {"damaged gzip", damaged}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto run = [&](const char* pairs) {
      std::string report;
      RunResult r = RunGo(std::string("CXEVAL_GO_PAIRS=") + pairs,
                          {"C1 A B C\nC2 B C\n", "A B 0.5\nB C 0.25\nA x 0.125\n", c.ids}, report);
      return std::to_string(r.status) + ":" + r.out;
    };
    std::string want = run("dense");
    EXPECT_NE(want.find(c.ids.empty() ? "Error: cannot open" : "Error: "), std::string::npos)
        << want;
    EXPECT_EQ(run("table"), want);
    EXPECT_EQ(run("lists"), want);
  }
}

// More complexes of over 256 members than have filters made once: a protein
// in one of them has its partners there, and no triple of theirs may be
// dropped. The same triples, grouped by first protein (where a filter of
// each protein's partners is made) and dealt out so that no first protein
// comes three times in a row (where none is), must give the same bytes.
TEST(GoPairs, ManyLargeComplexes) {
  const int large = 260, size = 257;
  auto name = [](const char* prefix, int k) {
    char b[24];
    std::snprintf(b, sizeof b, "%s%d", prefix, k);
    return std::string(b);
  };
  std::string complexes;
  for (int c = 0; c < large; ++c) {
    complexes += name("L", c);
    for (int k = 0; k < size; ++k) complexes += name(" p", c * size + k);
    complexes += '\n';
  }
  complexes += "S p1 p2 p3\n";
  std::vector<std::vector<std::string>> groups;  // per first protein
  for (int c = 0; c < large; c += 13)
    for (int k = 0; k < 6; ++k) {
      std::vector<std::string> g;
      int a = c * size + k;
      for (int r = 1; r <= 8; ++r) {
        int b = r <= 5 ? a + r : (a * 31 + r * 977) % (large * size);  // partners, then others
        g.push_back(name("p", a) + name(" p", b) + name(" 0.", 100 + (a + b) % 900) + '\n');
      }
      groups.push_back(g);
    }
  std::string grouped, dealt;
  for (const auto& g : groups)
    for (const std::string& t : g) grouped += t;
  for (size_t r = 0; r < 8; ++r)
    for (const auto& g : groups) dealt += g[r];
  auto run = [&](const std::string& similarity, std::string& report) {
    return RunGo("", {complexes, similarity, "p1\n"}, report).out;
  };
  std::string want_report, report;
  std::string want = run(dealt, want_report);
  EXPECT_NE(want_report.find('\t'), std::string::npos);
  EXPECT_EQ(run(grouped, report), want);
  EXPECT_EQ(report, want_report);
}
}  // namespace
}  // namespace cxeval::test

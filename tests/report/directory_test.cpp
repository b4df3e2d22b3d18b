// The report directory is replaced all or nothing: a run whose last rename
// fails leaves DIR exactly as it was, with the user's own files, and its
// mode; with or without a file system that swaps two files in one step.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "harness.h"

namespace cxeval::test {
namespace {

namespace fs = std::filesystem;

// Every entry under `dir` (hidden ones too): files by their bytes.
std::map<std::string, std::string> Contents(const std::string& dir) {
  std::map<std::string, std::string> all;
  for (const auto& e : fs::recursive_directory_iterator(dir))
    all[fs::relative(e.path(), dir).string()] =
        e.is_regular_file() ? TempDir::ReadFile(e.path().string()) : "<dir>";
  return all;
}

// The entries that differ between two Contents: "" when none.
std::string Changed(const std::map<std::string, std::string>& a,
                    const std::map<std::string, std::string>& b) {
  std::string names;
  for (const auto& [name, bytes] : a)
    if (!b.count(name) || b.at(name) != bytes) names += " " + name;
  for (const auto& [name, bytes] : b)
    if (!a.count(name)) names += " +" + name;
  return names;
}

struct Outcome {
  int status;
  std::string err;
};

Outcome Report(const TempDir& d, const std::string& env, const std::string& prediction) {
  RunResult r =
      RunShell(CommandLine(d.path(), env + " exec", CXEVAL_REPORT_BINARY,
                           {"--similarity", "sim.txt", "--terms", "terms.txt", "--locations",
                            "loc.txt", "-r", "ref.txt", "--random", "0", "-o", "out", prediction}) +
               " 2>.stderr");
  return {r.status, d.Read(".stderr")};
}

TEST(ReportDirectory, FailedRenameLeavesItAsItWas) {
#ifdef CXEVAL_SANITIZED
  GTEST_SKIP() << "a preloaded library cannot come before the sanitizer's";
#endif
  struct Case {
    const char* what;
    const char* env;  // of every run
  };
  const Case cases[] = {
      {"swapped in one step", ""},
      {"no RENAME_EXCHANGE: linked aside first", "CXEVAL_SHIM_NO_EXCHANGE=1"},
  };
  const std::string shim = std::string("LD_PRELOAD=") + CXEVAL_RENAME_SHIM + " ";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir d;
    d.Write("old.txt", "C1 A B C\nC5 D E\n");
    d.Write("new.txt", "N1 A B\nN2 B C\nN3 D E F\n");
    d.Write("sim.txt", "A B 0.9\nA C 0.3\nB C 0.6\nD E 0.5\n");
    d.Write("terms.txt", "T1,A,B\nT2,B,C\nT3,D,E,F\n");
    d.Write("loc.txt", "A nucleus\nB nucleus\nD mitochondrion\n");
    d.Write("ref.txt", "R1 A B C\nR2 D E F\n");
    // DIR with files of the user's and of an earlier run, setgid.
    fs::create_directories(d / "out/predictions");
    d.Write("out/predictions/mine", "P1 A B\n");
    d.Write("out/notes.txt", "my notes\n");
    ASSERT_EQ(chmod((d / "out").c_str(), 02750), 0);

    Outcome r = Report(d, shim + c.env, "old.txt");
    ASSERT_EQ(r.status, 0) << r.err;
    const auto before = Contents(d / "out");
    ASSERT_EQ(before.count("index.html"), 1u);
    ASSERT_EQ(before.count("summary.tsv"), 1u);

    for (const char* last : {"index.html", "complexes.tsv", "table.tex"}) {
      SCOPED_TRACE(last);
      r = Report(d, shim + c.env + " CXEVAL_SHIM_FAIL_RENAME=" + last, "new.txt");
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.err, std::string("Error: cannot write file out/") + last + "\n");
      EXPECT_EQ(Changed(before, Contents(d / "out")), "");  // no new table, no temporary
    }
    struct stat st;
    ASSERT_EQ(stat((d / "out").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 02750u);

    r = Report(d, shim + c.env, "new.txt");
    ASSERT_EQ(r.status, 0) << r.err;
    const auto after = Contents(d / "out");
    EXPECT_EQ(after.size(), before.size());
    EXPECT_EQ(after.at("notes.txt"), "my notes\n");
    EXPECT_EQ(after.at("predictions/mine"), "P1 A B\n");
    EXPECT_NE(after.at("complexes.tsv").find("N3"), std::string::npos);
    EXPECT_NE(after.at("index.html").find("new.txt"), std::string::npos);
  }
}

}  // namespace
}  // namespace cxeval::test

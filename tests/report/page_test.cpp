// DIR/index.html of cxeval-report: written beside the tables, whole or not at
// all, every name from the command line shown as text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harness.h"

namespace cxeval::test {
namespace {

size_t Count(const std::string& s, const std::string& what) {
  size_t n = 0;
  for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) ++n;
  return n;
}

TEST(ReportPage, WrittenWithTheTablesAndEscaped) {
  TempDir d;
  // A prediction whose file name and labels are markup.
  const std::string name = "<script>alert(1)<\\script>.txt";
  d.Write(name, "<b>C1</b> A B C\nC2 B A\nC3 D E\n");
  d.Write("sim.txt", "A B 0.9\nA C 0.3\nB C 0.6\nD E 0.5\n");
  d.Write("terms.txt", "T1,A,B\nT2,B,C\nT3,D,E,F\n");
  d.Write("loc.txt", "A nucleus\nB nucleus\nD cytoplasm\nE cytoplasm\n");
  RunResult r =
      RunShell(CommandLine(d.path(), "SOURCE_DATE_EPOCH=0 exec", CXEVAL_REPORT_BINARY,
                           {"--similarity", "sim.txt", "--terms", "terms.txt", "--locations",
                            "loc.txt", "--random", "5", "-o", "out", name}) +
               " 2>/dev/null");
  ASSERT_EQ(r.status, 0);
  const std::string html = d.Read("out/index.html");
  EXPECT_EQ(html.rfind("<!DOCTYPE html>", 0), 0u);
  EXPECT_EQ(Count(html, "<script"), 1u);  // the page's own sorting script alone
  EXPECT_EQ(Count(html, "<b>"), 0u);
  EXPECT_NE(html.find("&lt;script&gt;alert(1)&lt;\\script&gt;"), std::string::npos);
  EXPECT_NE(html.find("&lt;b&gt;C1&lt;/b&gt;"), std::string::npos);
  EXPECT_NE(html.find("1970-01-01 00:00 UTC"), std::string::npos);
  EXPECT_EQ(Count(html, "class=\"curves\""), 3u);  // GO, iGO, Huh-loc
  EXPECT_EQ(Count(html, "class=\"dist\""), 3u);

  // A run that fails leaves the page of the last good run as it was; so does
  // one whose page would overwrite an input.
  r = RunShell(CommandLine(d.path(), "exec", CXEVAL_REPORT_BINARY,
                           {"--similarity", "missing.txt", "-o", "out", name}) +
               " 2>/dev/null");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(d.Read("out/index.html"), html);
  r = RunShell(CommandLine(d.path(), "exec", CXEVAL_REPORT_BINARY,
                           {"--similarity", "sim.txt", "-o", "out", "out/index.html"}) +
               " 2>.stderr");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(
      d.Read(".stderr").find(
          "Error: output file out/index.html and input file out/index.html are the same file\n"),
      std::string::npos);
  EXPECT_EQ(d.Read("out/index.html"), html);
}

}  // namespace
}  // namespace cxeval::test

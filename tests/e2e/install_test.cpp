// Installation: `cmake --install` lays out the binaries and the man pages, and
// the man pages render without a formatter warning.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "harness.h"

namespace cxeval::test {
namespace {

// Installs the existing build tree under a temporary prefix, checks each expected path there, then
// starts the installed program; the second test needs no install, since it formats the pages
// straight from the source tree.
TEST(Install, BinariesAndManPagesLandUnderThePrefix) {
  TempDir d;
  std::string cmd = ShellQuote(CXEVAL_CMAKE) + " --install " + ShellQuote(CXEVAL_BUILD_DIR) +
                    " --prefix " + ShellQuote(d / "usr") + " >" + ShellQuote(d / "log") + " 2>&1";
  // The installer's output goes to a log inside the temporary directory, which is read only if
  // this assertion fails.
  ASSERT_EQ(std::system(cmd.c_str()), 0) << d.Read("log");
  for (const char* f : {"usr/bin/cxeval", "usr/bin/cxeval-plot", "usr/share/man/man1/cxeval.1",
                        "usr/share/man/man1/cxeval-plot.1", "usr/bin/cxeval-prepare",
                        "usr/share/man/man1/cxeval-prepare.1", "usr/bin/cxeval-report",
                        "usr/share/man/man1/cxeval-report.1"}) {
    EXPECT_TRUE(d.Exists(f)) << f;
  }
  // The third argument runs the installed copy; rfind from position 0 matches only if the usage
  // text comes first.
  RunResult r = RunCxeval(d.path(), {}, d / "usr/bin/cxeval");
  EXPECT_EQ(r.out.rfind("Usage:\n", 0), 0u) << r.out;
}

TEST(Install, ManPagesRenderWithoutWarnings) {
  if (std::system("command -v groff >/dev/null 2>&1") != 0) GTEST_SKIP() << "no groff";
  TempDir d;
  for (const char* page : {"cxeval.1", "cxeval-plot.1", "cxeval-prepare.1", "cxeval-report.1"}) {
    std::string src = std::string(CXEVAL_SOURCE_DIR) + "/man/" + page;
    // -z drops the formatted page and -ww turns on all warnings, so the captured stderr holds only
    // diagnostics.
    std::string cmd = "groff -man -ww -z -Tutf8 " + ShellQuote(src) + " 2>" + ShellQuote(d / "w");
    EXPECT_EQ(std::system(cmd.c_str()), 0) << page;
    // Warnings alone need not change groff's exit status, so the capture must also be empty.
    EXPECT_EQ(d.Read("w"), "") << page;
  }
}

}  // namespace
}  // namespace cxeval::test

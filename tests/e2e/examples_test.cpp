// Every method on both example predictions, compared byte for byte with the
// outputs of the literal reference model (tests/reference/make_golden.sh).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "harness.h"

namespace cxeval::test {
namespace {

struct ExampleRun {
  // Also the label in failure messages, through SCOPED_TRACE.
  std::string golden;  // directory under tests/data/examples
  std::vector<std::string> args;
};

TEST(ExamplesEndToEnd, MatchReferenceOutputs) {
  const std::string ex = CXEVAL_EXAMPLES;
  std::vector<ExampleRun> runs;
  // Two predictions by three methods make six runs, each named like its directory, such as
  // "mcl-go".
  for (std::string pred : {"mcl", "noisy"}) {
    const std::string c = ex + "/complexes_" + pred + ".txt";
    runs.push_back({pred + "-go", {c, "GO", ex + "/gosim.txt", ex + "/ids.txt", "0.1", "out.txt"}});
    runs.push_back({pred + "-igo", {c, "iGO", ex + "/terms.txt", "10", "out.txt"}});
    runs.push_back({pred + "-loc", {c, "Huh-loc", ex + "/loc.txt", "0.05", "out.txt"}});
  }
  for (const ExampleRun& run : runs) {
    SCOPED_TRACE(run.golden);
    // A fresh directory for each run, so that the count at the end sees no file of an earlier one.
    TempDir d;
    RunResult r = RunCxeval(d.path(), run.args);
    EXPECT_EQ(r.status, 0);
    const std::string gold = std::string(CXEVAL_TEST_DATA) + "/examples/" + run.golden;
    EXPECT_EQ(r.out, TempDir::ReadFile(gold + "/stdout.txt"));
    size_t files = 0;
    // The expected directory decides which files are compared. stdout.txt is skipped and not
    // counted, as it was checked against the captured output and is no file of the run.
    for (const auto& entry : std::filesystem::directory_iterator(gold)) {
      const std::string name = entry.path().filename().string();
      if (name == "stdout.txt") continue;
      ++files;
      EXPECT_EQ(d.Read(name), TempDir::ReadFile(entry.path().string())) << name;
    }
    // Nothing else is written.
    size_t written = 0;
    for (const auto& entry : std::filesystem::directory_iterator(d.path())) {
      (void)entry;
      ++written;
    }
    // The loop above has read each expected file by name, so an equal count leaves no room for an
    // extra one.
    EXPECT_EQ(written, files);
  }
}

}  // namespace
}  // namespace cxeval::test

// The front end called in-process, run after run, as the fuzz targets call
// it: each run keeps or drops its own outputs, whatever came before.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "common/complex_file.h"
#include "harness.h"

namespace cxeval {
namespace {

int RunInProcess(std::vector<std::string> args) {
  std::vector<char*> argv;
  std::string program = "cxeval";
  argv.push_back(program.data());
  for (std::string& a : args) argv.push_back(a.data());
  testing::internal::CaptureStdout();
  int status = RunCli(static_cast<int>(argv.size()), argv.data());
  testing::internal::GetCapturedStdout();
  return status;
}

TEST(RunCliInProcess, EachRunKeepsOrDropsItsOwnOutputs) {
  test::TempDir d;
  const std::string c = d.Write("c.txt", "C1 A B\n"), s = d.Write("s.txt", "A B 0.5\n");
  const std::string ids = d.Write("ids.txt", "A\n"), out = d / "out.txt";
  const std::string report =
      "#Total complexes: 1\n1.000 1 2 1.0 0.500\t1 0.5 0.500\n"
      "1.000 1 2 1.0 0.500\t1 0.5 0.500\n";
  // A failure reported outside any run does not count against the next one.
  NameIndex names;
  int64_t largest = 0;
  testing::internal::CaptureStdout();
  ComplexScan((d / "missing.txt").c_str(), names, largest);
  testing::internal::GetCapturedStdout();

  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(RunInProcess({c, "GO", s, ids, "0.5", out}), 0);
    EXPECT_EQ(d.Read("out.txt"), report);
    d.Write("out.txt", "previous\n");
    EXPECT_EQ(RunInProcess({c, "GO", d / "missing.txt", ids, "0.5", out}), 1);
    EXPECT_EQ(d.Read("out.txt"), "previous\n");
    EXPECT_EQ(RunInProcess({c, "GO", s, ids, "0.5", s}), 1);
    EXPECT_EQ(RunInProcess({c, "GO", s, ids, "0.5"}), 2);
  }
  size_t entries = 0;
  for (const auto& e : std::filesystem::directory_iterator(d.path())) entries += e.exists();
  EXPECT_EQ(entries, 4u);  // the inputs and out.txt: no temporary left
}

}  // namespace
}  // namespace cxeval

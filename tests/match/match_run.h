// Runs of the built cxeval-match with both output streams captured.
#pragma once

#include <string>
#include <vector>

#include "harness.h"

namespace cxeval::test {

struct MatchRun {
  std::string out;
  std::string err;
  int status = -1;
};

inline MatchRun RunMatch(const TempDir& d, const std::vector<std::string>& args) {
  RunResult r = RunShell(CommandLine(d.path(), "exec", CXEVAL_MATCH_BINARY, args) + " 2>.stderr");
  return MatchRun{r.out, d.Read(".stderr"), r.status};
}

}  // namespace cxeval::test

// The end-to-end targets: the input's parts become the files of one run of
// the command line, with an interval picked by the control byte.
#pragma once

#include <string>
#include <vector>

#include "cli/cli.h"
#include "fuzz_util.h"

namespace cxeval::fuzz {

inline const char* Interval(uint8_t control) {
  static const char* const kIntervals[] = {"0.02", "0.1", "0.5", "1", "3", "0.9999", "nan", "-1"};
  return kIntervals[(control >> 5) & 7];
}

// Runs the command line with `args` after the program name.
inline void RunCommand(std::vector<std::string> args) {
  std::vector<char*> argv;
  std::string program = "cxeval";
  argv.push_back(program.data());
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  RunCli(static_cast<int>(args.size() + 1), argv.data());
}

}  // namespace cxeval::fuzz

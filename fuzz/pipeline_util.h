// The end-to-end targets: the input's parts become the files of one run of
// the command line, with an interval picked by the control byte.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "fuzz_util.h"
#include "go/similarity_parts.h"

namespace cxeval::fuzz {

inline const char* Interval(uint8_t control) {
  static const char* const kIntervals[] = {"0.02", "0.1", "0.5", "1", "3", "0.9999", "nan", "-1"};
  return kIntervals[(control >> 5) & 7];
}

// Runs the command line with `args` after the program name.
inline void RunCli(std::vector<std::string> args) {
  std::vector<char*> argv;
  std::string program = "cxeval";
  argv.push_back(program.data());
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  cxeval::RunCli(static_cast<int>(args.size() + 1), argv.data());
}

// Standard output and every file that a run writes, after one run.
inline std::string RunAndCollect(const std::vector<std::string>& args) {
  static const char* const kOutputs[] = {"out.txt", "cmplx-go.txt", "loc.ids"};
  for (const char* f : kOutputs) std::remove(f);
  std::fflush(stdout);
  int saved = dup(STDOUT_FILENO);
  int fd = open("stdout.txt", O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (saved < 0 || fd < 0 || dup2(fd, STDOUT_FILENO) < 0) std::abort();
  close(fd);
  RunCli(args);
  std::fflush(stdout);
  if (dup2(saved, STDOUT_FILENO) < 0) std::abort();
  close(saved);
  std::string all = ReadFile("stdout.txt");
  for (const char* f : kOutputs) {
    all += std::string("\n==") + f + "==\n";
    all += access(f, F_OK) == 0 ? ReadFile(f) : "<none>";
  }
  return all;
}

// Runs twice, with large and with tiny reader blocks: what is written must not
// depend on where the blocks end. The first run reads the similarity file on
// one thread into the storage "GO" picks; the second in tiny parts on three
// threads, into sparse storage summed one way or the other, the complexes
// in batches of a line or a few.
inline void RunCommand(uint8_t control, const std::vector<std::string>& args) {
  ByteReader::SetDefaultBlock(size_t{1} << 16);
  setenv("CXEVAL_THREADS", "1", 1);
  unsetenv("CXEVAL_GO_PAIRS");
  unsetenv("CXEVAL_SCORE_BATCH");
  SetSimilarityPartBytes(0);
  std::string large = RunAndCollect(args);
  ByteReader::SetDefaultBlock(2 + (control & 0x1f));
  setenv("CXEVAL_THREADS", "3", 1);
  setenv("CXEVAL_GO_PAIRS", control & 0x10 ? "lists" : "table", 1);
  SetSimilarityPartBytes(1 + (control & 7));
  setenv("CXEVAL_SCORE_BATCH", control & 0x20 ? "1" : "4", 1);
  std::string tiny = RunAndCollect(args);
  unsetenv("CXEVAL_GO_PAIRS");
  unsetenv("CXEVAL_SCORE_BATCH");
  SetSimilarityPartBytes(0);
  if (tiny != large) std::abort();
}

}  // namespace cxeval::fuzz

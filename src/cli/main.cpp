/*
 * Prepares stdout before the front end runs, then exits with its status.
 */
#include <cstdio>

#include "cli/cli.h"
#include "common/writer.h"

int main(int argc, char** argv) {
  cxeval::SetUpStdout();
  int status = cxeval::RunCli(argc, argv);
  std::fflush(stdout);
  return status;
}

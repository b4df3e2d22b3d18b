/*
 * Routes messages to stderr, then exits with the status RunReport returns.
 */
#include "common/writer.h"
#include "report/run.h"

int main(int argc, char** argv) {
  cxeval::SetMessageStream(stderr);
  return cxeval::report::RunReport(argc, argv);
}

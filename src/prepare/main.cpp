/*
 * Sends messages to standard error and returns RunPrepare's result as the exit status.
 */
#include "common/writer.h"
#include "prepare/prepare.h"

int main(int argc, char** argv) {
  cxeval::SetMessageStream(stderr);
  return cxeval::prepare::RunPrepare(argc, argv);
}

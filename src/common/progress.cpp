#include "common/progress.h"

namespace cxeval {

void ProgressStep(const char*) {}
void ProgressStartFile(const ByteReader*) {}
void ProgressUpdate(const ByteReader*) {}
void ProgressEndFile(const ByteReader*) {}
void ProgressDone() {}

}  // namespace cxeval

#include "igo/evaluate_igo.h"

namespace cxeval {

void EvaluateIGO(const char*, const char*, double, const char*) {}

}  // namespace cxeval

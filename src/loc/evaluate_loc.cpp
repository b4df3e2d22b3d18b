#include "loc/evaluate_loc.h"

namespace cxeval {

void EvaluateLocalization(const char*, const char*, double, const char*) {}

}  // namespace cxeval

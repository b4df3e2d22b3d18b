// The "Huh-loc" method: complexes scored by co-localization of their members.
#pragma once

namespace cxeval {

void EvaluateLocalization(const char* cmplx_file, const char* loc_file, double interval,
                          const char* output_file);

}  // namespace cxeval

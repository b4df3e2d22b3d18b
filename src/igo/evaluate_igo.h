// The "iGO" method: complexes scored against GO term lists.
#pragma once

namespace cxeval {

void EvaluateIGO(const char* cmplx_file, const char* infgo_prtnlist_file, double interval,
                 const char* output_file);

}  // namespace cxeval

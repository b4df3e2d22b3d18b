// The "GO" method: complexes scored by the mean GO similarity of member pairs.
#pragma once

namespace cxeval {

void EvaluateGO(const char* cmplx_file, const char* prtn_gosim_file, double interval,
                const char* prtn_id_file, const char* output_file);

}  // namespace cxeval

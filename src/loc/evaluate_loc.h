// The "Huh-loc" method: complexes scored by co-localization of their members.
#pragma once

#include <cstdint>

#include "common/name_index.h"
#include "loc/location_lists.h"

namespace cxeval {

void EvaluateLocalization(const char* cmplx_file, const char* loc_file, double interval,
                          const char* output_file);

// The scoring pass: a complex with at least two localized members is scored
// by the most of its distinct localized members that one location holds.
void ScoreLocationCoherence(const char* cmplx_file, int64_t largest, const NameIndex& proteins,
                            const LocationProteinLists& lists, int32_t location_count,
                            const ProteinLocationCounts& counts, const char* output_file,
                            double interval);

}  // namespace cxeval

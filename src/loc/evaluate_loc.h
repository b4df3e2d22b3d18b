// The "Huh-loc" method: complexes scored by co-localization of their members.
#pragma once

#include <cstdint>

#include "common/name_index.h"
#include "common/report.h"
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

// One complex as the "Huh-loc" rows count it.
struct LocComplexScore {
  int64_t localized = 0;  // members with a location, repeats kept
  int64_t members = 0;    // all members
  int64_t overlap = 0;    // the most distinct localized members one location holds
  int32_t location = -1;  // the lowest location holding them, when asked for
  bool Scored() const { return localized >= 2; }
};

// Scores a complex whose localized members are `localized` (sorted here). A
// complex of fewer than two is not scored (overlap 0). `where` asks for the
// location too.
LocComplexScore ScoreLocComplex(OverlapCounter& counter, const ProteinLocations& by_protein,
                                int32_t* localized, size_t k, int64_t members, bool where = false);

// The running totals of the "Huh-loc" rows.
struct LocTotals : CoherenceTotals {
  void Add(const LocComplexScore& s) { AddScored(s.overlap, s.localized, s.members); }
};

}  // namespace cxeval

/*
 * Scores complexes by how many of their members share one location. The complex file is first
 * scanned to number its proteins, then the location file is read to number the locations and build
 * their protein lists, and the complex file is read again to score each line against these lists.
 * Running totals go to the report along the way, and coverage and label checks follow once scoring
 * is done.
 */
#include "loc/evaluate_loc.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "common/complex_file.h"
#include "common/input_checks.h"
#include "common/outputs.h"
#include "common/progress.h"
#include "common/reader.h"
#include "common/report.h"
#include "common/writer.h"
#include "loc/location_file.h"

namespace cxeval {

// Best skips repeats by comparing neighbours, hence the sort. Members 4, 9, 4 in one location give
// localized 3 but overlap 2.
LocComplexScore ScoreLocComplex(OverlapCounter& counter, const ProteinLocations& by_protein,
                                int32_t* localized, size_t k, int64_t members, bool where) {
  LocComplexScore score;
  score.localized = static_cast<int64_t>(k);
  score.members = members;
  // The early return leaves overlap at 0 and location at -1, even when `where` is set.
  if (k < 2) return score;
  SortInts(localized, k);
  score.overlap = counter.Best(by_protein, localized, k, where ? &score.location : nullptr);
  return score;
}

void ScoreLocationCoherence(const char* cmplx_file, int64_t largest, const NameIndex& proteins,
                            const LocationProteinLists& lists, int32_t location_count,
                            const ProteinLocationCounts& counts, const char* output_file,
                            double interval) {
  const int64_t total = LineCount(cmplx_file);
  ByteReader in;
  if (!in.OpenOrReport(cmplx_file)) {
    return;
  }
  SummaryReport report;
  if (!report.Open(output_file)) return;
  report.Header(total, interval, CountMode(interval));

  // Turned round to locations per protein, so a complex costs only its own members' locations, not
  // a pass over every location's list.
  const ProteinLocations by_protein = InvertLocationLists(lists, proteins.Size());
  // The table has one list per location; the larger of the two is the safe size.
  OverlapCounter overlap(std::max(static_cast<size_t>(location_count), lists.size()));
  // Sized by the first scan; push_back keeps it safe if the file has changed.
  std::vector<int32_t> members;
  members.reserve(static_cast<size_t>(largest));
  LocTotals t;
  t.total = total;
  // Holds `t` by reference, so each call writes the totals as they stand at that moment.
  auto row = [&](OutFile& out) { t.Row(out); };
  std::string token;
  int64_t m = 0;
  while (ReadScoringLine(in, nullptr, token, proteins, [&](std::string_view name, int32_t p) {
    // Counts every name on the line, also those that are unknown or have no location; only the
    // localized ones go on to `members`.
    ++m;
    if (p < 0) {
      PrintWithName("Error: cannot find protein ", name, " in the map\n");
    } else if (counts[static_cast<size_t>(p)] > 0) {
      members.push_back(p);
    }
  })) {
    const LocComplexScore score =
        ScoreLocComplex(overlap, by_protein, members.data(), members.size(), m);
    if (score.Scored()) {
      t.Add(score);
      report.Scored(t.scored, row);
    }
    // Reset for unscored complexes too, or their members would run into the next line.
    members.clear();
    m = 0;
  }
  in.Close();
  report.Finish(row);
}

void EvaluateLocalization(const char* cmplx_file, const char* loc_file, double interval,
                          const char* output_file) {
  NameIndex proteins;
  NameIndex locations;
  int64_t largest = 0;
  ProgressStep("reading complexes");
  LabelSample labels;
  const int64_t lines = ComplexScan(cmplx_file, proteins, largest, nullptr, &labels);
  ProgressStep("reading localizations");
  NameIndex label_index;
  for (const std::string& label : labels.labels) {  // numbered apart: labels may repeat
    const int32_t next = static_cast<int32_t>(label_index.Size());
    // A repeated label gets its earlier number and the size stays put: A, B, A are numbered 0, 1,
    // 0, and label_found has two flags.
    label_index.FindOrInsert(label, next);
  }
  std::vector<uint8_t> label_found(label_index.Size(), 0);
  int32_t location_count =
      ScanLocationFile(loc_file, locations, stdout, &label_index, &label_found);
  WriteLocationIds(locations);
  ProgressStep("building location lists");
  LocationProteinLists lists;
  ProteinLocationCounts counts;
  // Without the localization file there is nothing to score against.
  if (!BuildLocationLists(locations, lists, loc_file, proteins, counts)) return;
  ProgressStep("scoring complexes");
  ScoreLocationCoherence(cmplx_file, largest, proteins, lists, location_count, counts, output_file,
                         interval);
  if (RunFailed()) return;  // the error says enough

  const int64_t n = static_cast<int64_t>(proteins.Size());
  // `counts` holds one per pair read, repeats included, so only whether it is above zero matters
  // here.
  const int64_t localized =
      std::count_if(counts.begin(), counts.end(), [](auto c) { return c > 0; });
  ReportCoverage("Huh-loc", localized, n, "have a location", loc_file);
  CheckEvidenceCoverage(EvidenceKind::kLocations, loc_file, static_cast<int64_t>(location_count),
                        localized, n);
  CheckMembersSeparated(cmplx_file, lines, largest);
  // Every sampled line counts, a repeated label as often as it stands.
  int64_t label_hits = 0;
  // Goes through the sample, not the index: for A, B, A with only A found this gives 2 of 3. Find
  // succeeds because each label was inserted above.
  for (size_t k = 0; k < labels.labels.size(); ++k)
    label_hits += label_found[static_cast<size_t>(label_index.Find(labels.labels[k]))];
  CheckLabels(cmplx_file, label_hits, static_cast<int64_t>(labels.labels.size()), localized, n);
}

}  // namespace cxeval

// cxeval-report: per-complex scores, enrichment, random baselines and match
// measures of several predictions in one run. main() only calls RunReport,
// so tests run the whole program in-process.
#pragma once

namespace cxeval::report {

struct ReportData;

// With `keep`, what the run found is also left there, for a caller that
// wants it in memory (the tables are written all the same).
int RunReport(int argc, char** argv, ReportData* keep = nullptr);

}  // namespace cxeval::report

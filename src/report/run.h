// cxeval-report: per-complex scores, enrichment, random baselines and match
// measures of several predictions in one run. main() only calls RunReport,
// so tests run the whole program in-process.
#pragma once

namespace cxeval::report {

int RunReport(int argc, char** argv);

}  // namespace cxeval::report

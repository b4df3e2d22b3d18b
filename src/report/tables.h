// DIR/complexes.tsv and DIR/summary.tsv from the report's data.
#pragma once

#include <string>

#include "report/report.h"

namespace cxeval::report {

// "1.234e-05" from log10 of p: also for p far below the smallest double.
std::string FormatLog10P(double log10_p);

// Both tables as text, header line first.
std::string ComplexesTable(const ReportData& data);
std::string SummaryTable(const ReportData& data);
// DIR/random_curves.tsv: per prediction and method, the random predictions'
// curve at each checkpoint (mean, sd, 5th and 95th percentile).
std::string RandomCurvesTable(const ReportData& data);

}  // namespace cxeval::report

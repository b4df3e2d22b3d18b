// DIR/index.html: the report's data as a page a biologist reads in a browser.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "report/report.h"

namespace cxeval::report {

using NamedValues = std::vector<std::pair<std::string, std::string>>;

// The whole page: the summary table, each method's curves and score
// histograms, each prediction's most and least enriched complexes, and the
// inputs and options of the run. `date` as it is shown.
std::string ReportHtml(const ReportData& data, const NamedValues& inputs,
                       const NamedValues& options, const std::string& version,
                       const std::string& date);

// Now, in UTC ("2026-12-16 04:05 UTC"); SOURCE_DATE_EPOCH, where set, stands
// for now so that a page can be made again byte for byte.
std::string PageDate();

}  // namespace cxeval::report

// The table papers print: one row per prediction, one column per measure,
// each value rounded half-up to three decimals, as TSV and as LaTeX.
#pragma once

#include <string>
#include <vector>

#include "report/report.h"

namespace cxeval::report {

struct PaperTable {
  std::string title;                        // "Coherence with the evidence", "Against ref.txt"
  std::vector<std::string> columns;         // "Sn", "PPV", ...
  std::vector<std::string> rows;            // the predictions' names
  std::vector<std::vector<double>> values;  // rows x columns, unrounded; NaN: none
};

// A group of measures of the paper tables: what the column is called and
// the summary value it shows.
struct PaperColumn {
  const char* heading;
  const char* name;  // as in PredictionReport::observed, or a match measure
};

// The coherence values, and the match measures of each reference set
// (Sn, PPV, Acc, Sep, FRAC, MMR, precision, recall, F1).
std::vector<PaperTable> PaperTables(const ReportData& d, const std::vector<std::string>& names);

// "0.124" for 0.1235: half-up at the third decimal, as published tables
// round (a ratio that falls exactly on the half goes up, whatever its binary
// form); "" for a value that is not a number.
std::string RoundHalfUp3(double v);

std::string PaperTsv(const PaperTable& t);
// Every table as a LaTeX tabular (booktabs rules), the best of each column
// in bold.
std::string PaperLatex(const std::vector<PaperTable>& tables);

}  // namespace cxeval::report

// The report page: one self-contained HTML file (inline CSS and SVG, a little
// plain JavaScript to sort tables, nothing fetched) that shows a whole
// comparison of predictions. The report fills a ReportPage; every text in it
// may hold any bytes and is escaped here.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "plot/plot.h"

namespace cxeval::plot {

struct PageColumn {
  std::string name;
  std::string explanation;  // tooltip of the heading and line of the legend below the table
  int better = 0;           // +1: the highest value is marked best; -1: the lowest; 0: none
};

struct PageCell {
  std::string text;  // as shown
  double value = 0;  // for sorting and marking the best; not a number: text only
  bool numeric = false;
  std::string tip;  // tooltip, "" for none
  std::string sub;  // a second, smaller line, shown and printed ("" for none)
};

// One table of the summary: the columns of one method or reference set, so
// that a page of many measures stacks tables instead of scrolling sideways.
struct SummaryGroup {
  std::string title;
  std::string note;                 // a line under the title, "" for none
  std::vector<PageColumn> columns;  // column 0 names the prediction
  std::vector<std::vector<PageCell>> rows;
};

// A table as papers print it, shown and ready to copy as TSV and LaTeX.
struct PaperView {
  std::string title;
  std::vector<std::string> head;  // "Prediction", "Sn", ...
  std::vector<std::vector<std::string>> cells;
  std::string tsv, latex;
};

struct PageMethod {
  Method method = Method::kGo;
  std::vector<Series> curves;  // one per prediction, named after it
  std::string score_name;      // what a complex's score is, the x axis of its histogram
  struct Distribution {
    std::string prediction;
    std::vector<double> scores;  // one per complex; not a number: not scored
    SummaryMarks marks;          // the summary value, and that of random predictions
  };
  std::vector<Distribution> distributions;
};

// One complex in a ranked list: its row in the complexes table and the cells
// shown for it.
struct PageComplex {
  long long row = 0;  // data row of complexes.tsv, 1 for the first after the heading
  std::vector<std::string> cells;
};

struct PagePrediction {
  std::string name;
  std::string note;                // such as "shares no protein with any evidence"
  std::vector<PageComplex> best;   // the most enriched first
  std::vector<PageComplex> worst;  // the least enriched first
};

struct ReportPage {
  std::string title = "cxeval report";
  std::vector<SummaryGroup> summary;
  std::string summary_note;  // under the tables: what the random lines mean
  std::vector<PaperView> paper;
  std::string paper_file;  // the LaTeX of every paper table, relative to the page
  std::vector<PageMethod> methods;
  std::vector<std::string> complex_columns;  // headings of the ranked lists' cells
  std::string ranked_note = "Each prediction's complexes ranked by enrichment.";
  std::string best_caption = "Most enriched", worst_caption = "Least enriched";
  std::vector<PagePrediction> predictions;
  std::string complexes_file = "complexes.tsv";              // relative to the page
  std::vector<std::pair<std::string, std::string>> inputs;   // role, file
  std::vector<std::pair<std::string, std::string>> options;  // option, value
  std::string version;
  std::string date;
};

// The whole page.
std::string RenderPage(const ReportPage& page);

// A cell of a number printed with `decimals` digits; "-nan" and the like for
// values that are not numbers (not marked, sorted last).
PageCell NumberCell(double value, int decimals);
PageCell TextCell(std::string text);

}  // namespace cxeval::plot

// Comparison plots of summary output files: each file's cumulative curve in
// one self-contained SVG.
#pragma once

#include <string>
#include <vector>

namespace cxeval::plot {

// Row layouts of the summary output file, told apart by their field count.
enum class Layout { kSimilarity, kCoherence };  // 8 fields ("GO"); 7 ("iGO", "Huh-loc")

struct Row {
  std::vector<double> fields;  // fields[0] is field 1
};

struct Series {
  std::string name;  // what the legend shows
  Layout layout = Layout::kSimilarity;
  long long total = 0;  // from "#Total complexes: N"
  std::vector<Row> rows;
};

// Reads the text of one summary output file. On a malformed file returns
// false with `error` set to the whole message ("Error: ... file NAME"): also
// for a file whose last line has no newline (a run cut short), and for a row
// with an infinity, or a not-a-number where complexes were scored.
bool ParseSummary(const std::string& text, const std::string& file, Series& out,
                  std::string& error);

struct PlotOptions {
  bool other_ratio = false;  // "GO" field 8, the others field 7
  std::string title;         // empty: a title after the method
};

// The field (1-based) plotted on the y axis.
int RatioField(Layout layout, bool other_ratio);

// One SVG document holding every series; all series have one layout.
std::string RenderSvg(const std::vector<Series>& series, const PlotOptions& options);

}  // namespace cxeval::plot

// Comparison plots of summary output files: each file's cumulative curve in
// one figure, as SVG, PNG or PDF.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "plot/canvas.h"

namespace cxeval::plot {

// Row layouts of the summary output file, told apart by their field count.
enum class Layout { kSimilarity, kCoherence };  // 8 fields ("GO"); 7 ("iGO", "Huh-loc")

// "iGO" and "Huh-loc" rows have one layout; only a name or an option tells
// them apart.
enum class Method { kUnknown, kGo, kIgo, kHuhLoc };

const char* MethodName(Method method);  // "GO", "iGO", "Huh-loc"; "" for kUnknown
bool ParseMethod(std::string_view name, Method& method);
// The method a file name tells: a word "igo", or "loc", "huh", "location",
// "localization" (letter case aside, words split at anything but letters and
// digits), of the name without its directories; kUnknown where it tells none
// or both. "GO" rows are known by their layout.
Method MethodFromFileName(std::string_view path);
Layout LayoutOf(Method method);

struct Row {
  std::vector<double> fields;  // fields[0] is field 1
};

// Where random predictions of the same complex sizes put the curve: at each
// fraction of complexes scored, the 5th and 95th percentile of their ratios.
struct BandPoint {
  double x = 0, lo = 0, hi = 0;
};

struct Series {
  std::string name;  // what the legend shows
  Layout layout = Layout::kSimilarity;
  long long total = 0;  // from "#Total complexes: N"
  std::vector<Row> rows;
  std::vector<BandPoint> band;  // drawn shaded under the curve; empty: none
};

// Values beyond this magnitude are refused: nothing cxeval computes comes near
// it, and the picture could not place them.
constexpr double kLargestValue = 1e15;

// Reads the text of one summary output file. On a malformed file returns
// false with `error` set to the whole message ("Error: ... file NAME"): also
// for a file whose last line has no newline (a run cut short), for a row with
// an infinity, or a not-a-number where complexes were scored, and for a value
// beyond kLargestValue.
bool ParseSummary(const std::string& text, const std::string& file, Series& out,
                  std::string& error);

struct PlotOptions {
  bool other_ratio = false;     // "GO" field 8, the others field 7
  std::string title;            // empty: a title naming the method
  Method method = Method::kGo;  // of every series; kUnknown: by layout, in neutral words
  // Any other line chart (a parameter sweep): y is field `y_field` (1-based;
  // 0: the method's ratio), x field 1 over the range of the data, and the
  // axes have these titles.
  int y_field = 0;
  std::string x_title, y_title;
};

// The field (1-based) plotted on the y axis.
int RatioField(Layout layout, bool other_ratio);

// The words of the figure.
std::string DefaultTitle(Method method, bool other_ratio);
const char* XTitle();
const char* YTitle(Method method, bool other_ratio);

// The figure of every series; all series have the layout of the method.
std::string RenderSvg(const std::vector<Series>& series, const PlotOptions& options);
// PNG or PDF of the same figure; false with `error` set where cairo fails or
// the build has none.
bool RenderImage(const std::vector<Series>& series, const PlotOptions& options, Format format,
                 std::string& out, std::string& error);
// The same figure as an SVG element for an HTML page.
std::string RenderInlineSvg(const std::vector<Series>& series, const PlotOptions& options,
                            std::string_view cls);

// One histogram of per-complex scores, as shares of the scored complexes,
// with the prediction's summary value and that of random predictions of the
// same complex sizes (mean and standard deviation) marked, for an HTML page.
// Values that are not numbers (complexes not scored) are left out, and so is
// a mark whose value is not a number.
struct SummaryMarks {
  double observed = 0;
  double random_mean = 0, random_sd = 0;
  // The scores of the complexes of the random predictions, pooled: their
  // shares in equal bins over [0, 1], drawn as an outline over the bars
  // (empty: none).
  std::vector<double> random_shares;
};
std::string RenderDistributionSvg(const std::vector<double>& scores, const SummaryMarks& marks,
                                  std::string_view title, std::string_view x_title,
                                  size_t colour_index);

// The colour, dash pattern and marker of the k-th series.
std::string_view SeriesColour(size_t k);

}  // namespace cxeval::plot

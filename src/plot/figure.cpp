// The figures: cumulative curves of summary files, and score histograms.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "plot/plot.h"
#include "plot/text.h"

namespace cxeval::plot {

namespace {

// An axis from lo to hi in steps of 1, 2, 2.5 or 5 times a power of ten,
// about `ticks` of them, spanning [0, 1] unless told otherwise.
struct Axis {
  // MakeAxis sets lo and hi to multiples of step. Ticks sit at lo + i * step for i from 0 to
  // Steps().
  double lo = 0, hi = 1, step = 0.1;
  int decimals = 1;
  // Round-off can leave a tick a hair below zero, which would print as "-0.0". Values within a
  // billionth of a step count as zero.
  std::string Label(double v) const {
    char b[64];
    std::snprintf(b, sizeof b, "%.*f", decimals, std::fabs(v) < step * 1e-9 ? 0.0 : v);
    return b;
  }
  // Rounds, since truncating would lose a tick: 0.3 / 0.1 comes out just under 3.
  int Steps() const { return static_cast<int>(std::lround((hi - lo) / step)); }
};

// The lower end is never above 0 and the upper end never below `least_hi`. Data from 0 to 37 gives
// raw = 3.7 and p = 1, so the step is 5 and the axis ends at 40. The upper end must lie above the
// lower one, or the logarithm has no finite value.
Axis MakeAxis(double data_lo, double data_hi, double ticks = 10, double least_hi = 1) {
  Axis a;
  double lo = std::min(0.0, data_lo);
  double hi = std::max(least_hi, data_hi);
  double raw = (hi - lo) / ticks;
  double p = std::pow(10.0, std::floor(std::log10(raw)));
  // Used when even 5 * p is too small. For 0 to 950, raw is 95 and p is 10; 50 falls short, so the
  // step is 100 and the axis ends at 1000.
  double step = 10 * p;
  for (double m : {1.0, 2.0, 2.5, 5.0}) {
    // The tolerance keeps round-off in raw from pushing an exact fit on to the next larger step.
    if (m * p >= raw * (1 - 1e-12)) {
      step = m * p;
      break;
    }
  }
  a.step = step;
  // The 1e-9 here and below keeps a bound that already lies on a tick from gaining a whole extra
  // step through round-off.
  a.lo = std::floor(lo / step + 1e-9) * step;
  a.hi = std::ceil(hi / step - 1e-9) * step;
  a.decimals = 0;  // as many as the step needs: 0.1 takes 1, 0.25 takes 2
  // The limit ends the loop for steps that no short decimal fits.
  while (a.decimals < 12) {
    double scaled = step * std::pow(10.0, a.decimals);
    if (std::fabs(scaled - std::round(scaled)) < 1e-6 * scaled) break;
    ++a.decimals;
  }
  return a;
}

// A value a figure can place: the report's values are not checked against
// kLargestValue as the files cxeval-plot reads are.
bool Drawable(double v) { return std::isfinite(v) && std::fabs(v) <= kLargestValue; }

// Okabe-Ito colours: told apart by most colour-blind readers too; each series
// also has its own dash pattern and marker, so the figure reads in grey print.
constexpr const char* kColours[] = {"#0072B2", "#D55E00", "#009E73", "#CC79A7",
                                    "#E69F00", "#56B4E9", "#000000", "#999933"};
constexpr const char* kDashes[] = {"", "7 3", "2 2.5", "9 3 2 3", "4 4"};

// Colours, dashes and markers wrap at 8, 5 and 7, which share no factor, so a combination comes
// back only after 280 series. Series 8 has the colour of series 0 but the fourth dash pattern and
// a square marker.
const char* Dash(size_t k) { return kDashes[k % std::size(kDashes)]; }
// The cast relies on kShapes being the number of enumerators and on their values running from 0
// without gaps.
Shape MarkerShape(size_t k) { return static_cast<Shape>(k % kShapes); }

// Width of a text of 13 units, as an estimate that both SVG and cairo can
// live with (DejaVu Sans averages about 0.6 em).
double TextWidth(std::string_view s, double size = 13) {
  // Counts characters of the cleaned text rather than bytes, as that is what gets drawn. Twenty
  // characters at size 13 give 156 units.
  return 0.6 * size * static_cast<double>(CharCount(CleanText(s)));
}

// Where everything of a curve figure goes.
struct CurveFrame {
  double left = 84, top = 56, plot_w = 640, plot_h = 400;
  double legend_top = 0, legend_row = 22, column_w = 0;
  bool band = false;
  size_t columns = 1;
  double width = 0, height = 0;
  Axis ax, ay;
  // Index of the plotted column in Row::fields, counted from 0. Field 0 is x.
  size_t yf = 4;
  std::string title;
  // On an axis from 0 to 1, x = 0.5 lands at 84 + 320 = 404. In py the axis is turned over, so
  // ay.hi lies at `top`.
  double px(double x) const { return left + (x - ax.lo) / (ax.hi - ax.lo) * plot_w; }
  double py(double y) const { return top + (ay.hi - y) / (ay.hi - ay.lo) * plot_h; }
};

// Settles the whole geometry before anything is drawn, because a canvas needs its size when it is
// created. The layout comes from the first series, so all series are taken to share it.
CurveFrame Frame(const std::vector<Series>& series, const PlotOptions& options) {
  CurveFrame f;
  const Layout layout = series.empty() ? LayoutOf(options.method) : series[0].layout;
  // Both sources count fields from 1, hence the subtraction at the end. A y_field of 0 means the
  // ratio column is plotted.
  f.yf = static_cast<size_t>(options.y_field ? options.y_field
                                             : RatioField(layout, options.other_ratio)) -
         1;
  // Ratio plots start from [0, 1], and data can only widen that range.
  double xmin = 0, xmax = 1, ymin = 0, ymax = 1, longest = 0;
  if (options.y_field) {  // the range of the data, from the first point on
    xmin = ymin = INFINITY;
    xmax = ymax = -INFINITY;
  }
  for (const Series& s : series) {
    longest = std::max(longest, TextWidth(s.name));
    for (const Row& r : s.rows) {
      // Short rows and values that cannot be placed are skipped here just as in Points, so each
      // point drawn lies within the axes.
      if (r.fields.size() <= f.yf) continue;
      double x = r.fields[0], y = r.fields[f.yf];
      if (!Drawable(x) || !Drawable(y)) continue;
      xmin = std::min(xmin, x), xmax = std::max(xmax, x);
      ymin = std::min(ymin, y), ymax = std::max(ymax, y);
    }
    // Bands widen only the y range; the x range follows the rows alone.
    for (const BandPoint& b : s.band) {
      if (!Drawable(b.x) || !Drawable(b.lo) || !Drawable(b.hi)) continue;
      ymin = std::min(ymin, b.lo), ymax = std::max(ymax, b.hi);
    }
  }
  if (options.y_field) {
    // Without a usable value the bounds are still infinite and the wrong way round. Writing the
    // test as a negation catches that.
    if (!(xmin <= xmax)) xmin = 0, xmax = 1;  // nothing to draw
    if (!(ymin <= ymax)) ymin = 0, ymax = 1;
    // A single value would give a range of no width; 3 becomes 2.5 to 3.5.
    if (xmin == xmax) xmin -= 0.5, xmax += 0.5;
    if (ymin == ymax) ymin -= 0.5, ymax += 0.5;
    // Passing the minimum as `least_hi` lifts the rule that the axis reaches at least 1. The lower
    // end still goes down to 0 when all data are positive.
    f.ax = MakeAxis(xmin, xmax, 10, xmin);
    f.ay = MakeAxis(ymin, ymax, 10, ymin);
  } else {
    f.ax = MakeAxis(xmin, xmax);
    f.ay = MakeAxis(ymin, ymax);
  }
  f.title =
      options.title.empty() ? DefaultTitle(options.method, options.other_ratio) : options.title;
  // At least 84 + 640 + 36 = 760 units, more when the title needs it.
  f.width = std::max(f.left + f.plot_w + 36, TextWidth(f.title, 17) + 40);
  // Room for the line sample and its gap (DrawCurves starts the name 46 units in), the longest
  // name, and space before the next column.
  f.column_w = 48 + longest + 24;
  // With names up to 156 units wide a column takes 228, so 676 / 228 gives 2 columns. At least one
  // is kept, since the row counts divide by this number even when there are no series.
  f.columns = std::max<size_t>(
      1, std::min(series.size(), static_cast<size_t>((f.width - f.left) / f.column_w)));
  // A single very long name can need more than the width so far.
  f.width = std::max(f.width, f.left + f.column_w * static_cast<double>(f.columns));
  f.legend_top = f.top + f.plot_h + 70;
  // Rounds up: 5 series in 2 columns take 3 rows, and the height is then 526 + 66 + 8 = 600.
  size_t rows = (series.size() + f.columns - 1) / f.columns;
  for (const Series& s : series) f.band = f.band || !s.band.empty();
  rows += f.band;  // a line saying what the shading is
  f.height = f.legend_top + f.legend_row * static_cast<double>(rows) + 8;
  return f;
}

// The points of a series in user units: rows without a ratio give none, and
// of thousands of points those that would not move the line by a visible
// amount are left out.
std::vector<Point> Points(const Series& s, const CurveFrame& f) {
  std::vector<Point> pts;
  for (const Row& r : s.rows) {
    if (r.fields.size() <= f.yf) continue;
    double x = r.fields[0], y = r.fields[f.yf];
    if (!Drawable(x) || !Drawable(y)) continue;  // such as a quotient of zero totals
    pts.push_back({f.px(x), f.py(y)});
  }
  if (pts.size() > 2000) {
    // The first and last points are always kept. The others are measured against the last point
    // kept, not their neighbour, so many tiny moves still add up to a visible one.
    std::vector<Point> kept{pts.front()};
    for (size_t i = 1; i + 1 < pts.size(); ++i)
      if (std::fabs(pts[i].x - kept.back().x) >= 0.5 || std::fabs(pts[i].y - kept.back().y) >= 0.5)
        kept.push_back(pts[i]);
    kept.push_back(pts.back());
    pts.swap(kept);
  }
  return pts;
}

// Shared by the curve figure and the histogram, which each pass their own mappings from data to
// user units. The grid is drawn first so that the axis lines cover it. Tick positions are computed
// from a whole number, so round-off does not build up along the axis.
void DrawAxes(Canvas& c, const Axis& ax, const Axis& ay, double left, double top, double w,
              double h, auto px, auto py, double font) {
  const Pen grid{"#e3e3e3", 1, {}};
  const Pen black{"#000000", 1, {}};
  c.BeginGroup("grid");
  for (int i = 0; i <= ax.Steps(); ++i)
    c.Line(px(ax.lo + i * ax.step), top, px(ax.lo + i * ax.step), top + h, grid);
  for (int i = 0; i <= ay.Steps(); ++i)
    c.Line(left, py(ay.lo + i * ay.step), left + w, py(ay.lo + i * ay.step), grid);
  c.EndGroup();
  c.BeginGroup("axes");
  c.Line(left, top + h, left + w, top + h, black);
  c.Line(left, top, left, top + h, black);
  for (int i = 0; i <= ax.Steps(); ++i)
    c.Line(px(ax.lo + i * ax.step), top + h, px(ax.lo + i * ax.step), top + h + 5, black);
  for (int i = 0; i <= ay.Steps(); ++i)
    c.Line(left - 5, py(ay.lo + i * ay.step), left, py(ay.lo + i * ay.step), black);
  c.EndGroup();
  TextStyle tick{font, false, Anchor::kMiddle, false, {}};
  c.BeginGroup("xticks");
  for (int i = 0; i <= ax.Steps(); ++i) {
    double v = ax.lo + i * ax.step;
    // The baseline lies one font size plus 7 units below the axis, clear of the 5-unit tick mark.
    c.Text(px(v), top + h + 7 + font, ax.Label(v), tick);
  }
  c.EndGroup();
  tick.anchor = Anchor::kEnd;
  c.BeginGroup("yticks");
  for (int i = 0; i <= ay.Steps(); ++i) {
    double v = ay.lo + i * ay.step;
    // Text is placed by its baseline; lowering it by about a third of the font size centres the
    // digits on the tick.
    c.Text(left - 9, py(v) + font * 0.35, ay.Label(v), tick);
  }
  c.EndGroup();
}

// Used for every output format. What comes later covers what came before, so the order is axes,
// bands, curves, legend.
void DrawCurves(Canvas& c, const std::vector<Series>& series, const PlotOptions& options,
                const CurveFrame& f) {
  c.Text(f.left + f.plot_w / 2, 30, f.title, {17, true, Anchor::kMiddle, false, "title"});
  DrawAxes(
      c, f.ax, f.ay, f.left, f.top, f.plot_w, f.plot_h, [&](double x) { return f.px(x); },
      [&](double y) { return f.py(y); }, 13);
  // XTitle and YTitle return string literals, so views of them stay valid.
  c.Text(f.left + f.plot_w / 2, f.top + f.plot_h + 44,
         options.x_title.empty() ? std::string_view(XTitle()) : options.x_title,
         {14, false, Anchor::kMiddle, false, "xlabel"});
  c.Text(24, f.top + f.plot_h / 2,
         options.y_title.empty() ? std::string_view(YTitle(options.method, options.other_ratio))
                                 : options.y_title,
         {14, false, Anchor::kMiddle, true, "ylabel"});

  // The random bands first, under every curve.
  for (size_t k = 0; k < series.size(); ++k) {
    // One closed outline: along the upper edge in band order, then back along the lower edge. Both
    // loops skip the same points, so the edges match.
    std::vector<Point> outline;
    for (const BandPoint& b : series[k].band)
      if (Drawable(b.x) && Drawable(b.hi) && Drawable(b.lo))
        outline.push_back({f.px(b.x), f.py(b.hi)});
    // Testing before the decrement lets an unsigned index reach 0 without wrapping.
    for (size_t i = series[k].band.size(); i-- > 0;) {
      const BandPoint& b = series[k].band[i];
      if (Drawable(b.x) && Drawable(b.hi) && Drawable(b.lo))
        outline.push_back({f.px(b.x), f.py(b.lo)});
    }
    // Fewer than two usable band points enclose no area.
    if (outline.size() < 4) continue;
    c.BeginGroup("random-band", series[k].name + ": random predictions, 5th to 95th percentile");
    c.Polygon(outline, kColours[k % std::size(kColours)], 0.18);
    c.EndGroup();
  }
  for (size_t k = 0; k < series.size(); ++k) {
    std::vector<Point> pts = Points(series[k], f);
    const Pen pen{kColours[k % std::size(kColours)], 2, Dash(k)};
    c.BeginGroup("series", series[k].name);
    c.Polyline(pts, pen);
    // Markers on every point of a short curve, else on a dozen spread along
    // it, shifted per series so that curves lying close keep them apart.
    const size_t n = pts.size(), marks = 12;
    std::vector<bool> mark(n, n <= marks + 2);
    // For 121 points the step is 10: series 0 is marked at 0, 10, 20 and so on, while series 1
    // starts at 2.5 and is marked at 3, 13 and so on. The shift repeats after four series.
    // Rounding can give n itself, hence the clamp to the last point.
    if (n > marks + 2) {
      const double step = static_cast<double>(n - 1) / marks;
      for (double at = step * static_cast<double>(k % 4) / 4; at < static_cast<double>(n);
           at += step)
        mark[std::min(n - 1, static_cast<size_t>(std::lround(at)))] = true;
    }
    for (size_t i = 0; i < n; ++i)
      if (mark[i]) c.Marker(MarkerShape(k), pts[i].x, pts[i].y, 3.6, pen.colour);
    c.EndGroup();
  }
  c.BeginGroup("legend");
  for (size_t k = 0; k < series.size(); ++k) {
    // The legend fills row by row: the remainder gives the column, the quotient the row.
    double x = f.left + f.column_w * static_cast<double>(k % f.columns);
    double y = f.legend_top + f.legend_row * static_cast<double>(k / f.columns);
    const Pen pen{kColours[k % std::size(kColours)], 2, Dash(k)};
    c.Line(x, y, x + 36, y, pen);
    c.Marker(MarkerShape(k), x + 18, y, 3.6, pen.colour);
    c.Text(x + 46, y + 4.5, series[k].name, {});
  }
  // Takes the row below the last series, found with the same rounding up as in Frame, which added
  // a row to the height for it. The sample is grey because it stands for the bands of all series.
  if (f.band) {
    const double y = f.legend_top + f.legend_row * static_cast<double>(
                                                       (series.size() + f.columns - 1) / f.columns);
    c.Polygon({{f.left, y - 6}, {f.left + 36, y - 6}, {f.left + 36, y + 6}, {f.left, y + 6}},
              "#555555", 0.18);
    c.Text(f.left + 46, y + 4.5,
           "shaded: random predictions of the same complex sizes, 5th to 95th percentile", {});
  }
  c.EndGroup();
}

}  // namespace

// Gives callers the colour series k has in the curve figure, so the histogram of a prediction can
// match its curve.
std::string_view SeriesColour(size_t k) { return kColours[k % std::size(kColours)]; }

std::string DefaultTitle(Method method, bool other_ratio) {
  switch (method) {
    case Method::kGo:
      return other_ratio ? "GO: mean semantic similarity of member pairs"
                         : "GO: semantic similarity within complexes";
    case Method::kIgo:
      return "iGO: members covered by one GO term";
    case Method::kHuhLoc:
      return "Huh-loc: members sharing one location";
    case Method::kUnknown:
      break;
  }
  // Reached for kUnknown. The switch has no default, so a compiler can warn about a new Method
  // without a title.
  return "Coherence of predicted complexes";
}

const char* XTitle() { return "Fraction of complexes scored"; }

const char* YTitle(Method method, bool other) {
  switch (method) {
    case Method::kGo:
      return other ? "Mean pair similarity" : "Members-weighted mean similarity";
    case Method::kIgo:
      return other ? "Members covered by the best term / all members"
                   : "Members covered by the best term / annotated members";
    case Method::kHuhLoc:
      return other ? "Members sharing the best location / all members"
                   : "Members sharing the best location / localized members";
    case Method::kUnknown:
      break;
  }
  return other ? "Overlap / all members" : "Overlap / usable members";
}

std::string RenderSvg(const std::vector<Series>& series, const PlotOptions& options) {
  CurveFrame f = Frame(series, options);
  SvgCanvas c(f.width, f.height, f.title);
  DrawCurves(c, series, options, f);
  return c.Finish();
}

std::string RenderInlineSvg(const std::vector<Series>& series, const PlotOptions& options,
                            std::string_view cls) {
  CurveFrame f = Frame(series, options);
  SvgCanvas c(f.width, f.height, f.title, cls, true);
  DrawCurves(c, series, options, f);
  return c.Finish();
}

bool RenderImage(const std::vector<Series>& series, const PlotOptions& options, Format format,
                 std::string& out, std::string& error) {
  CurveFrame f = Frame(series, options);
  // The lambda holds references to locals, which is fine because DrawWithCairo calls it before
  // returning.
  return DrawWithCairo(
      f.width, f.height, f.title, format, [&](Canvas& c) { DrawCurves(c, series, options, f); },
      out, error);
}

std::string RenderDistributionSvg(const std::vector<double>& scores, const SummaryMarks& marks,
                                  std::string_view title, std::string_view x_title,
                                  size_t colour_index) {
  const double left = 52, top = 40, w = 260, h = 130, width = left + w + 16, height = top + h + 62;
  double lo = 0, hi = 1;
  // The range starts as [0, 1] and only grows, so histograms of ordinary ratios share the same x
  // axis. The marks are included below so that their lines fit too.
  for (double x : scores)
    if (Drawable(x)) lo = std::min(lo, x), hi = std::max(hi, x);
  for (double x :
       {marks.observed, marks.random_mean - marks.random_sd, marks.random_mean + marks.random_sd})
    if (Drawable(x)) lo = std::min(lo, x), hi = std::max(hi, x);
  const Axis ax = MakeAxis(lo, hi, 5);
  constexpr int kBins = 20;
  std::vector<double> share(kBins, 0);
  double n = 0;
  for (double x : scores) {
    if (!Drawable(x)) continue;
    // On an axis from 0 to 1 a score of 0.37 gives 7.4 and goes into bin 7. A score at the upper
    // end gives 20, which the clamp puts into the last bin.
    int b = static_cast<int>((x - ax.lo) / (ax.hi - ax.lo) * kBins);
    share[static_cast<size_t>(std::clamp(b, 0, kBins - 1))] += 1, n += 1;
  }
  double top_share = 0;
  // Turns counts into shares of the drawable scores. With none of them the shares stay 0 instead
  // of becoming 0 / 0.
  for (double& x : share) x = n > 0 ? x / n : 0, top_share = std::max(top_share, x);
  // The random complexes' bins, each whole in the bin of its middle.
  std::vector<double> random(kBins, 0);
  const size_t fine = marks.random_shares.size();
  for (size_t i = 0; i < fine; ++i) {
    // The random shares are taken as equal bins over [0, 1]. Of 100 such bins, number 37 has its
    // middle at 0.375 and goes into bin 7 of an axis from 0 to 1.
    const double mid = (static_cast<double>(i) + 0.5) / static_cast<double>(fine);
    int b = static_cast<int>((mid - ax.lo) / (ax.hi - ax.lo) * kBins);
    random[static_cast<size_t>(std::clamp(b, 0, kBins - 1))] += marks.random_shares[i];
  }
  // The axis holds both: a random bin is never cut, so no share is written
  // over the plot.
  for (double x : random) top_share = std::max(top_share, x);
  // The floor of 0.05 gives the axis a height even when every share is 0.
  const Axis ay = MakeAxis(0, top_share, 4, 0.05);
  auto px = [&](double x) { return left + (x - ax.lo) / (ax.hi - ax.lo) * w; };
  auto py = [&](double y) { return top + (ay.hi - y) / (ay.hi - ay.lo) * h; };

  SvgCanvas c(width, height, title, "dist", true);
  c.Text(left, 16, title, {12, true, Anchor::kStart, false, "title"});
  DrawAxes(c, ax, ay, left, top, w, h, px, py, 10);
  const double bin_w = (ax.hi - ax.lo) / kBins;
  const std::string colour(SeriesColour(colour_index));
  c.BeginGroup("observed", "complexes of the prediction");
  for (int b = 0; b < kBins; ++b) {
    double v = share[static_cast<size_t>(b)];
    // Each bin is 260 / 20 = 13 units wide and its bar 12, leaving half a unit free on either
    // side. As y grows downwards, the bar starts at py(v) and reaches down to py(0).
    if (v > 0)
      c.Rect(px(ax.lo + b * bin_w) + 0.5, py(v), w / kBins - 1, py(0) - py(v), colour, nullptr);
  }
  c.EndGroup();
  if (fine) {
    std::vector<Point> step;
    c.BeginGroup("random-scores", "complexes of the random predictions");
    for (int b = 0; b < kBins; ++b) {
      const double v = random[static_cast<size_t>(b)];
      // MakeAxis tolerates a tiny excess when it rounds the upper end, so a share may exceed it by
      // a hair.
      const double y = py(std::min(v, ay.hi));
      // Two points per bin make its flat top. The next bin starts at the same x, so the line
      // between them is vertical and the whole reads as a staircase.
      step.push_back({px(ax.lo + b * bin_w), y});
      step.push_back({px(ax.lo + (b + 1) * bin_w), y});
    }
    c.Polyline(step, {"#222222", 1.2, {}});
    c.EndGroup();
  }
  char text[160];
  if (Drawable(marks.random_mean)) {
    // Without a usable deviation the band shrinks to the mean, and the minimum width of 1 below
    // keeps it visible.
    const double sd = Drawable(marks.random_sd) ? marks.random_sd : 0;
    std::snprintf(text, sizeof text, "random: %.3f \xC2\xB1 %.3f", marks.random_mean, sd);
    c.BeginGroup("random", text);
    c.Rect(px(marks.random_mean - sd), top,
           std::max(1.0, px(marks.random_mean + sd) - px(marks.random_mean - sd)), h, "#d9d9d9",
           nullptr);
    c.Line(px(marks.random_mean), top, px(marks.random_mean), top + h, {"#333333", 1.5, "4 2"});
    c.EndGroup();
  }
  if (Drawable(marks.observed)) {
    std::snprintf(text, sizeof text, "prediction: %.3f", marks.observed);
    c.BeginGroup("summary", text);
    // Drawn after the bars and the random band so that it stays on top, and begun 4 units above
    // the plot to stand out.
    c.Line(px(marks.observed), top - 4, px(marks.observed), top + h, {"#000000", 2, {}});
    c.EndGroup();
  }
  // Which line is which, in words.
  std::string key;
  if (Drawable(marks.observed)) {
    std::snprintf(text, sizeof text, "\xE2\x80\x94 prediction %.3f", marks.observed);
    key += text;
  }
  if (Drawable(marks.random_mean)) {
    // The blanks separate this part from the prediction's and are left out when it stands alone.
    std::snprintf(text, sizeof text, "%s- - random %.3f \xC2\xB1 %.3f", key.empty() ? "" : "   ",
                  marks.random_mean, Drawable(marks.random_sd) ? marks.random_sd : 0);
    key += text;
  }
  if (!key.empty()) c.Text(left, 32, key, {10, false, Anchor::kStart, false, "key"});
  c.Text(left + w / 2, top + h + 30, x_title, {11, false, Anchor::kMiddle, false, "xlabel"});
  c.Text(14, top + h / 2, "Share of complexes", {11, false, Anchor::kMiddle, true, "ylabel"});
  return c.Finish();
}

}  // namespace cxeval::plot

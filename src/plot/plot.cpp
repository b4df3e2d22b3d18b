#include "plot/plot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace cxeval::plot {

namespace {

// A field that parses entirely as a number (as strtod reads it: "-nan" is the
// text a row holds for a quotient of zero totals).
bool ParseReal(std::string_view s, double& v) {
  if (s.empty()) return false;
  std::string z(s);
  char* end = nullptr;
  v = std::strtod(z.c_str(), &end);
  return end == z.c_str() + z.size();
}

bool ParseCount(std::string_view s, double& v) {
  size_t i = (!s.empty() && s[0] == '-') ? 1 : 0;
  if (i == s.size() || s.size() - i > 18) return false;
  for (size_t k = i; k < s.size(); ++k)
    if (s[k] < '0' || s[k] > '9') return false;
  return ParseReal(s, v);
}

// Which fields (0-based) of a row are counts: the rest are ratios or sums.
bool IsCountField(Layout layout, size_t i) {
  if (layout == Layout::kSimilarity) return i == 1 || i == 2 || i == 5;
  return i >= 1 && i <= 4;
}

std::vector<std::string_view> SplitFields(std::string_view line) {
  std::vector<std::string_view> f;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    size_t s = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
    if (i > s) f.push_back(line.substr(s, i - s));
  }
  return f;
}

std::string Malformed(size_t line, const std::string& file) {
  return "Error: malformed line " + std::to_string(line) + " in file " + file;
}

// A quotient of zero totals is a not-a-number, and only a row in which nothing
// was scored (field 2 is 0) holds one; an infinity, or a not-a-number in any
// other row, is nothing cxeval writes.
bool FiniteWhereDue(const Row& row) {
  const bool none_scored = row.fields[1] == 0;
  for (double v : row.fields)
    if (std::isinf(v) || (std::isnan(v) && !none_scored)) return false;
  return true;
}

// Text for an SVG document: markup characters escaped, control characters and
// bytes that are not UTF-8 replaced, so that any file name gives valid XML.
std::string XmlText(std::string_view s) {
  std::string out;
  size_t i = 0;
  while (i < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      switch (c) {
        case '&':
          out += "&amp;";
          break;
        case '<':
          out += "&lt;";
          break;
        case '>':
          out += "&gt;";
          break;
        case '"':
          out += "&quot;";
          break;
        case '\'':
          out += "&apos;";
          break;
        default:
          out += (c < 0x20 || c == 0x7f) ? '?' : static_cast<char>(c);
      }
      ++i;
      continue;
    }
    size_t len = c >= 0xF0 && c <= 0xF4   ? 4
                 : c >= 0xE0 && c <= 0xEF ? 3
                 : c >= 0xC2 && c <= 0xDF ? 2
                                          : 0;
    bool ok = len > 0 && i + len <= s.size();
    for (size_t k = 1; ok && k < len; ++k)
      ok = (static_cast<unsigned char>(s[i + k]) & 0xC0) == 0x80;
    if (ok && len == 3) {  // no overlong forms, no surrogates, no U+FFFE or U+FFFF
      unsigned char d = static_cast<unsigned char>(s[i + 1]);
      unsigned char e = static_cast<unsigned char>(s[i + 2]);
      ok = !(c == 0xE0 && d < 0xA0) && !(c == 0xED && d >= 0xA0) &&
           !(c == 0xEF && d == 0xBF && e >= 0xBE);
    } else if (ok && len == 4) {
      unsigned char d = static_cast<unsigned char>(s[i + 1]);
      ok = !(c == 0xF0 && d < 0x90) && !(c == 0xF4 && d >= 0x90);
    }
    if (ok) {
      out.append(s.substr(i, len));
      i += len;
    } else {
      out += "\xEF\xBF\xBD";  // U+FFFD
      ++i;
    }
  }
  return out;
}

std::string Num(double v) {
  char b[64];
  std::snprintf(b, sizeof b, "%.2f", v);
  return b;
}

// An axis from lo to hi in steps of 1, 2, 2.5 or 5 times a power of ten,
// about ten of them, always spanning [0, 1].
struct Axis {
  double lo = 0, hi = 1, step = 0.1;
  int decimals = 1;
  std::string Label(double v) const {
    char b[64];
    std::snprintf(b, sizeof b, "%.*f", decimals, std::fabs(v) < step * 1e-9 ? 0.0 : v);
    return b;
  }
};

Axis MakeAxis(double data_lo, double data_hi) {
  Axis a;
  double lo = std::min(0.0, data_lo);
  double hi = std::max(1.0, data_hi);
  double raw = (hi - lo) / 10;
  double p = std::pow(10.0, std::floor(std::log10(raw)));
  double step = 10 * p;
  for (double m : {1.0, 2.0, 2.5, 5.0}) {
    if (m * p >= raw * (1 - 1e-12)) {
      step = m * p;
      break;
    }
  }
  a.step = step;
  a.lo = std::floor(lo / step + 1e-9) * step;
  a.hi = std::ceil(hi / step - 1e-9) * step;
  a.decimals = 0;  // as many as the step needs: 0.1 takes 1, 0.25 takes 2
  while (a.decimals < 12) {
    double scaled = step * std::pow(10.0, a.decimals);
    if (std::fabs(scaled - std::round(scaled)) < 1e-6 * scaled) break;
    ++a.decimals;
  }
  return a;
}

// Okabe-Ito colours: told apart by most colour-blind readers too.
constexpr const char* kColours[] = {"#0072B2", "#D55E00", "#009E73", "#CC79A7",
                                    "#E69F00", "#56B4E9", "#000000", "#999933"};
constexpr const char* kDashes[] = {"", "6 3", "2 3", "8 3 2 3"};

const char* AxisLabel(Layout layout, bool other) {
  if (layout == Layout::kSimilarity)
    return other ? "mean pair similarity (field 8)"
                 : "mean complex similarity, member-weighted (field 5)";
  return other ? "overlap / all members (field 7)" : "overlap / usable members (field 6)";
}

}  // namespace

bool ParseSummary(const std::string& text, const std::string& file, Series& out,
                  std::string& error) {
  out.rows.clear();
  if (!text.empty() && text.back() != '\n') {
    error = "Error: incomplete last line in file " + file;
    return false;
  }
  std::string_view rest(text);
  size_t line_no = 0;
  int fields = -1;
  while (!rest.empty()) {
    size_t nl = rest.find('\n');
    std::string_view line = rest.substr(0, nl);
    rest = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);
    ++line_no;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line_no == 1) {
      constexpr std::string_view kHeader = "#Total complexes: ";
      double total;
      if (line.substr(0, kHeader.size()) != kHeader ||
          !ParseCount(line.substr(kHeader.size()), total) || total < 0) {
        error = "Error: no \"#Total complexes\" line at the start of file " + file;
        return false;
      }
      out.total = static_cast<long long>(total);
      continue;
    }
    std::vector<std::string_view> f = SplitFields(line);
    if (f.size() != 8 && f.size() != 7) {
      error = Malformed(line_no, file);
      return false;
    }
    if (fields < 0) {
      fields = static_cast<int>(f.size());
      out.layout = fields == 8 ? Layout::kSimilarity : Layout::kCoherence;
    } else if (static_cast<int>(f.size()) != fields) {
      error = Malformed(line_no, file);
      return false;
    }
    Row row;
    row.fields.resize(f.size());
    for (size_t i = 0; i < f.size(); ++i) {
      bool ok = IsCountField(out.layout, i) ? ParseCount(f[i], row.fields[i])
                                            : ParseReal(f[i], row.fields[i]);
      if (!ok) {
        error = Malformed(line_no, file);
        return false;
      }
    }
    if (!FiniteWhereDue(row)) {
      error = "Error: non-finite value in line " + std::to_string(line_no) + " in file " + file;
      return false;
    }
    out.rows.push_back(std::move(row));
  }
  if (line_no == 0) {
    error = "Error: empty file " + file;
    return false;
  }
  if (out.rows.empty()) {
    error = "Error: no rows in file " + file;
    return false;
  }
  return true;
}

int RatioField(Layout layout, bool other_ratio) {
  if (layout == Layout::kSimilarity) return other_ratio ? 8 : 5;
  return other_ratio ? 7 : 6;
}

std::string RenderSvg(const std::vector<Series>& series, const PlotOptions& options) {
  const Layout layout = series.empty() ? Layout::kSimilarity : series[0].layout;
  const size_t yf = static_cast<size_t>(RatioField(layout, options.other_ratio)) - 1;

  double xmin = 0, xmax = 1, ymin = 0, ymax = 1;
  size_t longest = 0;
  for (const Series& s : series) {
    longest = std::max(longest, s.name.size());
    for (const Row& r : s.rows) {
      double x = r.fields[0], y = r.fields[yf];
      if (!std::isfinite(x) || !std::isfinite(y)) continue;
      xmin = std::min(xmin, x);
      xmax = std::max(xmax, x);
      ymin = std::min(ymin, y);
      ymax = std::max(ymax, y);
    }
  }
  const Axis ax = MakeAxis(xmin, xmax);
  const Axis ay = MakeAxis(ymin, ymax);

  // Geometry, in user units (pixels at 100 %).
  const double left = 84, top = 56, plot_w = 640, plot_h = 400;
  const double legend_top = top + plot_h + 62, legend_row = 22;
  const double width = std::max(left + plot_w + 36, left + 44 + 7.4 * static_cast<double>(longest));
  const double height = legend_top + legend_row * static_cast<double>(series.size()) + 12;
  auto px = [&](double x) { return left + (x - ax.lo) / (ax.hi - ax.lo) * plot_w; };
  auto py = [&](double y) { return top + (ay.hi - y) / (ay.hi - ay.lo) * plot_h; };

  std::string title = options.title;
  if (title.empty()) {
    title = layout == Layout::kSimilarity ? "GO similarity of predicted complexes"
                                          : "Coherence of predicted complexes";
  }

  std::string o;
  o += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  o += "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"" + Num(width) +
       "\" height=\"" + Num(height) + "\" viewBox=\"0 0 " + Num(width) + " " + Num(height) +
       "\" font-family=\"DejaVu Sans, Helvetica, Arial, sans-serif\" font-size=\"13\">\n";
  o += "<title>" + XmlText(title) + "</title>\n";
  o += "<rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>\n";
  o += "<text class=\"title\" x=\"" + Num(left + plot_w / 2) +
       "\" y=\"30\" text-anchor=\"middle\" font-size=\"17\" font-weight=\"bold\">" +
       XmlText(title) + "</text>\n";

  // Grid, ticks and tick labels.
  o += "<g class=\"grid\" stroke=\"#e3e3e3\" stroke-width=\"1\">\n";
  int nx = static_cast<int>(std::lround((ax.hi - ax.lo) / ax.step));
  int ny = static_cast<int>(std::lround((ay.hi - ay.lo) / ay.step));
  for (int i = 0; i <= nx; ++i) {
    double x = px(ax.lo + i * ax.step);
    o += "<line x1=\"" + Num(x) + "\" y1=\"" + Num(top) + "\" x2=\"" + Num(x) + "\" y2=\"" +
         Num(top + plot_h) + "\"/>\n";
  }
  for (int i = 0; i <= ny; ++i) {
    double y = py(ay.lo + i * ay.step);
    o += "<line x1=\"" + Num(left) + "\" y1=\"" + Num(y) + "\" x2=\"" + Num(left + plot_w) +
         "\" y2=\"" + Num(y) + "\"/>\n";
  }
  o += "</g>\n";
  o += "<g class=\"axes\" stroke=\"#000000\" stroke-width=\"1\">\n";
  o += "<line x1=\"" + Num(left) + "\" y1=\"" + Num(top + plot_h) + "\" x2=\"" +
       Num(left + plot_w) + "\" y2=\"" + Num(top + plot_h) + "\"/>\n";
  o += "<line x1=\"" + Num(left) + "\" y1=\"" + Num(top) + "\" x2=\"" + Num(left) + "\" y2=\"" +
       Num(top + plot_h) + "\"/>\n";
  for (int i = 0; i <= nx; ++i) {
    double x = px(ax.lo + i * ax.step);
    o += "<line x1=\"" + Num(x) + "\" y1=\"" + Num(top + plot_h) + "\" x2=\"" + Num(x) +
         "\" y2=\"" + Num(top + plot_h + 5) + "\"/>\n";
  }
  for (int i = 0; i <= ny; ++i) {
    double y = py(ay.lo + i * ay.step);
    o += "<line x1=\"" + Num(left - 5) + "\" y1=\"" + Num(y) + "\" x2=\"" + Num(left) + "\" y2=\"" +
         Num(y) + "\"/>\n";
  }
  o += "</g>\n";
  o += "<g class=\"xticks\" text-anchor=\"middle\" fill=\"#000000\">\n";
  for (int i = 0; i <= nx; ++i) {
    double v = ax.lo + i * ax.step;
    o += "<text x=\"" + Num(px(v)) + "\" y=\"" + Num(top + plot_h + 20) + "\">" + ax.Label(v) +
         "</text>\n";
  }
  o += "</g>\n";
  o += "<g class=\"yticks\" text-anchor=\"end\" fill=\"#000000\">\n";
  for (int i = 0; i <= ny; ++i) {
    double v = ay.lo + i * ay.step;
    o += "<text x=\"" + Num(left - 9) + "\" y=\"" + Num(py(v) + 4.5) + "\">" + ay.Label(v) +
         "</text>\n";
  }
  o += "</g>\n";
  o += "<text class=\"xlabel\" x=\"" + Num(left + plot_w / 2) + "\" y=\"" + Num(top + plot_h + 42) +
       "\" text-anchor=\"middle\">fraction of complexes scored (field 1)</text>\n";
  o += "<text class=\"ylabel\" x=\"0\" y=\"0\" text-anchor=\"middle\" transform=\"translate(" +
       Num(22) + " " + Num(top + plot_h / 2) + ") rotate(-90)\">" +
       XmlText(AxisLabel(layout, options.other_ratio)) + "</text>\n";

  // Curves, then the legend.
  for (size_t k = 0; k < series.size(); ++k) {
    const Series& s = series[k];
    const char* colour = kColours[k % std::size(kColours)];
    const char* dash = kDashes[(k / std::size(kColours)) % std::size(kDashes)];
    std::string points;
    size_t n = 0;
    for (const Row& r : s.rows) {
      double x = r.fields[0], y = r.fields[yf];
      if (!std::isfinite(x) || !std::isfinite(y)) continue;  // a quotient of zero totals
      if (n++) points += ' ';
      points += Num(px(x)) + "," + Num(py(y));
    }
    o += "<g class=\"series\" stroke=\"" + std::string(colour) + "\" fill=\"" + colour + "\">\n";
    o += "<title>" + XmlText(s.name) + "</title>\n";
    o += "<polyline fill=\"none\" stroke-width=\"2\" stroke-linejoin=\"round\"";
    if (*dash) o += std::string(" stroke-dasharray=\"") + dash + "\"";
    o += " points=\"" + points + "\"/>\n";
    if (n <= 400) {
      size_t start = 0;
      while (start < points.size()) {
        size_t end = points.find(' ', start);
        if (end == std::string::npos) end = points.size();
        std::string pt = points.substr(start, end - start);
        size_t comma = pt.find(',');
        o += "<circle cx=\"" + pt.substr(0, comma) + "\" cy=\"" + pt.substr(comma + 1) +
             "\" r=\"3\" stroke=\"none\"/>\n";
        start = end + 1;
      }
    }
    o += "</g>\n";
  }
  o += "<g class=\"legend\">\n";
  for (size_t k = 0; k < series.size(); ++k) {
    const char* colour = kColours[k % std::size(kColours)];
    const char* dash = kDashes[(k / std::size(kColours)) % std::size(kDashes)];
    double y = legend_top + legend_row * static_cast<double>(k);
    o += "<line x1=\"" + Num(left) + "\" y1=\"" + Num(y) + "\" x2=\"" + Num(left + 28) +
         "\" y2=\"" + Num(y) + "\" stroke=\"" + colour + "\" stroke-width=\"2\"";
    if (*dash) o += std::string(" stroke-dasharray=\"") + dash + "\"";
    o += "/>\n";
    o += "<circle cx=\"" + Num(left + 14) + "\" cy=\"" + Num(y) + "\" r=\"3\" fill=\"" + colour +
         "\"/>\n";
    o += "<text x=\"" + Num(left + 38) + "\" y=\"" + Num(y + 4.5) + "\">" +
         XmlText(series[k].name) + "</text>\n";
  }
  o += "</g>\n";
  o += "</svg>\n";
  return o;
}

}  // namespace cxeval::plot

/*
 * Builds an SVG document as text and supplies the marker outlines that the cairo canvas uses too.
 * The constructor opens the root element, each drawing call appends to one string, and Finish
 * closes the root and hands the string over. Calls therefore have to come in that order, with each
 * group closed before Finish. Elements stay in call order, so later shapes cover earlier ones.
 * Titles, classes and texts go through MarkupText, while colours and dash arrays are written as
 * given.
 */
#include "plot/canvas.h"

#include <cmath>
#include <cstdio>
#include <numbers>

#include "plot/text.h"

namespace cxeval::plot {

std::string Num(double v) {
  char b[64];
  std::snprintf(b, sizeof b, "%.2f", v);
  return b;
}

std::vector<Point> MarkerOutline(Shape shape, double x, double y, double r) {
  std::vector<Point> p;
  auto add = [&](double dx, double dy) { p.push_back({x + dx * r, y + dy * r}); };
  switch (shape) {
    case Shape::kSquare:
      for (auto [dx, dy] : {std::pair{-0.85, -0.85}, {0.85, -0.85}, {0.85, 0.85}, {-0.85, 0.85}})
        add(dx, dy);
      break;
    case Shape::kTriangle:
      add(0, -1.15), add(1.05, 0.8), add(-1.05, 0.8);
      break;
    case Shape::kTriangleDown:
      add(0, 1.15), add(1.05, -0.8), add(-1.05, -0.8);
      break;
    case Shape::kDiamond:
      add(0, -1.2), add(1.0, 0), add(0, 1.2), add(-1.0, 0);
      break;
    case Shape::kPlus:
    case Shape::kCross: {
      // A plus of arms 0.4r wide; the cross is the plus turned an eighth.
      const double a = 0.3, b = 1.2;
      // The twelve corners go round the shape in order, inner corners included, so the outline
      // never crosses itself. Each arm is 2a = 0.6r wide and ends b = 1.2r from the centre.
      const Point arms[] = {{-a, -b}, {a, -b}, {a, -a}, {b, -a}, {b, a},   {a, a},
                            {a, b},   {-a, b}, {-a, a}, {-b, a}, {-b, -a}, {-a, -a}};
      // For the cross the corner (-0.3, -1.2) turns to about (0.64, -1.06). An angle of 0 leaves
      // the plus as listed.
      const double turn = shape == Shape::kCross ? std::numbers::pi / 4 : 0;
      for (const Point& q : arms)
        add(q.x * std::cos(turn) - q.y * std::sin(turn),
            q.x * std::sin(turn) + q.y * std::cos(turn));
      break;
    }
    // No points: callers have to draw the circle themselves before they index the result.
    case Shape::kCircle:
      break;
  }
  return p;
}

namespace {

// Appends to a tag that is still open, hence the leading blank. Without a dash the attribute is
// left out, which means a solid line.
void PenAttributes(std::string& o, const Pen& pen) {
  o += " stroke=\"" + std::string(pen.colour) + "\" stroke-width=\"" + Num(pen.width) + "\"";
  if (!pen.dash.empty()) o += " stroke-dasharray=\"" + std::string(pen.dash) + "\"";
}

}  // namespace

SvgCanvas::SvgCanvas(double width, double height, std::string_view title, std::string_view cls,
                     bool inline_svg) {
  // XML allows the declaration only at the very start of a document, so a drawing inside a page
  // must not have one.
  if (!inline_svg) out_ += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  out_ += "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\"";
  if (!cls.empty()) out_ += " class=\"" + MarkupText(cls) + "\"";
  // The size and the viewBox are equal, so one user unit is one SVG pixel. Text leaves out its
  // font size when it is the 13 set here, so the two must change together.
  out_ += " width=\"" + Num(width) + "\" height=\"" + Num(height) + "\" viewBox=\"0 0 " +
          Num(width) + " " + Num(height) +
          "\" font-family=\"DejaVu Sans, Helvetica, Arial, sans-serif\" font-size=\"13\">\n";
  out_ += "<title>" + MarkupText(title) + "</title>\n";
  out_ += "<rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>\n";
}

void SvgCanvas::BeginGroup(std::string_view cls, std::string_view tooltip) {
  out_ += "<g class=\"" + MarkupText(cls) + "\">\n";
  // A title that comes first in its group is what browsers show as the tooltip.
  if (!tooltip.empty()) out_ += "<title>" + MarkupText(tooltip) + "</title>\n";
}

void SvgCanvas::EndGroup() { out_ += "</g>\n"; }

void SvgCanvas::Line(double x1, double y1, double x2, double y2, const Pen& pen) {
  out_ += "<line x1=\"" + Num(x1) + "\" y1=\"" + Num(y1) + "\" x2=\"" + Num(x2) + "\" y2=\"" +
          Num(y2) + "\"";
  PenAttributes(out_, pen);
  out_ += "/>\n";
}

void SvgCanvas::Polyline(const std::vector<Point>& points, const Pen& pen) {
  out_ += "<polyline fill=\"none\" stroke-linejoin=\"round\"";
  PenAttributes(out_, pen);
  out_ += " points=\"";
  for (size_t i = 0; i < points.size(); ++i) {
    if (i) out_ += ' ';
    out_ += Num(points[i].x) + "," + Num(points[i].y);
  }
  out_ += "\"/>\n";
}

void SvgCanvas::Rect(double x, double y, double w, double h, std::string_view fill,
                     const Pen* outline) {
  // SVG fills with black when no fill is given, so an empty one has to be written as "none".
  out_ += "<rect x=\"" + Num(x) + "\" y=\"" + Num(y) + "\" width=\"" + Num(w) + "\" height=\"" +
          Num(h) + "\" fill=\"" + std::string(fill.empty() ? "none" : fill) + "\"";
  if (outline) PenAttributes(out_, *outline);
  out_ += "/>\n";
}

void SvgCanvas::Marker(Shape shape, double x, double y, double r, std::string_view colour) {
  if (shape == Shape::kCircle) {
    out_ += "<circle cx=\"" + Num(x) + "\" cy=\"" + Num(y) + "\" r=\"" + Num(r) + "\" fill=\"" +
            std::string(colour) + "\"/>\n";
    return;
  }
  out_ += "<polygon fill=\"" + std::string(colour) + "\" points=\"";
  std::vector<Point> p = MarkerOutline(shape, x, y, r);
  for (size_t i = 0; i < p.size(); ++i) {
    if (i) out_ += ' ';
    out_ += Num(p[i].x) + "," + Num(p[i].y);
  }
  out_ += "\"/>\n";
}

void SvgCanvas::Polygon(const std::vector<Point>& points, std::string_view fill, double opacity) {
  if (points.empty()) return;
  out_ += "<polygon fill=\"" + std::string(fill) + "\" fill-opacity=\"" + Num(opacity) +
          "\" stroke=\"none\" points=\"";
  for (size_t i = 0; i < points.size(); ++i) {
    if (i) out_ += ' ';
    out_ += Num(points[i].x) + "," + Num(points[i].y);
  }
  out_ += "\"/>\n";
}

void SvgCanvas::Text(double x, double y, std::string_view text, const TextStyle& s) {
  out_ += "<text";
  if (!s.cls.empty()) out_ += " class=\"" + MarkupText(s.cls) + "\"";
  if (s.vertical) {
    // The rightmost transform acts first: the text is turned about the origin, then moved to (x,
    // y). With x and y as attributes it would swing around the origin instead.
    out_ += " x=\"0\" y=\"0\" transform=\"translate(" + Num(x) + " " + Num(y) + ") rotate(-90)\"";
  } else {
    out_ += " x=\"" + Num(x) + "\" y=\"" + Num(y) + "\"";
  }
  // Start, size 13, normal weight and black are what the element has anyway, so only deviations
  // are written.
  if (s.anchor != Anchor::kStart)
    out_ +=
        std::string(" text-anchor=\"") + (s.anchor == Anchor::kMiddle ? "middle" : "end") + "\"";
  if (s.size != 13) out_ += " font-size=\"" + Num(s.size) + "\"";
  if (s.bold) out_ += " font-weight=\"bold\"";
  if (s.colour != "#000000") out_ += " fill=\"" + std::string(s.colour) + "\"";
  out_ += '>';
  out_ += MarkupText(text);
  out_ += "</text>\n";
}

// Moves the document out, so it can be called once only and nothing may be drawn afterwards.
std::string SvgCanvas::Finish() {
  out_ += "</svg>\n";
  return std::move(out_);
}

}  // namespace cxeval::plot

// What the figures are drawn on: an SVG document, or a cairo surface (PNG,
// PDF). A figure draws once through this interface, so every format shows the
// same picture. Coordinates are user units, y growing downwards; texts are
// given as they come (any bytes) and each canvas makes them safe.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace cxeval::plot {

struct Point {
  double x = 0, y = 0;
};

struct Pen {
  std::string_view colour = "#000000";
  double width = 1;
  std::string_view dash;  // SVG dash array ("6 3"); empty: solid
};

enum class Anchor { kStart, kMiddle, kEnd };

struct TextStyle {
  double size = 13;
  bool bold = false;
  Anchor anchor = Anchor::kStart;
  bool vertical = false;  // rotated a quarter turn anticlockwise about (x, y)
  std::string_view cls;   // SVG class
  std::string_view colour = "#000000";
};

// Filled marker shapes, told apart also in grey print.
enum class Shape { kCircle, kSquare, kTriangle, kDiamond, kTriangleDown, kCross, kPlus };
constexpr int kShapes = 7;

// The outline of a marker shape other than the circle, centred on (x, y),
// about 2r across.
std::vector<Point> MarkerOutline(Shape shape, double x, double y, double r);

class Canvas {
 public:
  virtual ~Canvas() = default;
  // Groups only give the SVG its structure: a class and a tooltip.
  virtual void BeginGroup(std::string_view /*cls*/, std::string_view /*tooltip*/ = {}) {}
  virtual void EndGroup() {}
  virtual void Line(double x1, double y1, double x2, double y2, const Pen& pen) = 0;
  virtual void Polyline(const std::vector<Point>& points, const Pen& pen) = 0;
  // A rectangle filled with `fill` (none when empty), outlined when `outline`.
  virtual void Rect(double x, double y, double w, double h, std::string_view fill,
                    const Pen* outline = nullptr) = 0;
  virtual void Marker(Shape shape, double x, double y, double r, std::string_view colour) = 0;
  virtual void Text(double x, double y, std::string_view text, const TextStyle& style) = 0;
  // A closed shape filled with `fill` at `opacity` (0 to 1), not outlined.
  virtual void Polygon(const std::vector<Point>& points, std::string_view fill, double opacity) = 0;
};

// An SVG document. Inline (for an HTML page) it has no XML declaration.
class SvgCanvas : public Canvas {
 public:
  SvgCanvas(double width, double height, std::string_view title, std::string_view cls = {},
            bool inline_svg = false);
  void BeginGroup(std::string_view cls, std::string_view tooltip) override;
  void EndGroup() override;
  void Line(double x1, double y1, double x2, double y2, const Pen& pen) override;
  void Polyline(const std::vector<Point>& points, const Pen& pen) override;
  void Rect(double x, double y, double w, double h, std::string_view fill,
            const Pen* outline) override;
  void Marker(Shape shape, double x, double y, double r, std::string_view colour) override;
  void Text(double x, double y, std::string_view text, const TextStyle& style) override;
  void Polygon(const std::vector<Point>& points, std::string_view fill, double opacity) override;
  // The document; the canvas is done with then.
  std::string Finish();

 private:
  std::string out_;
};

enum class Format { kSvg, kPng, kPdf };

// Draws with `draw` on a cairo surface of width x height user units and
// returns the PNG (at 300 dpi for 96 units per inch) or PDF bytes. False, with
// `error` set, where the build has no cairo or cairo fails.
bool DrawWithCairo(double width, double height, std::string_view title, Format format,
                   const std::function<void(Canvas&)>& draw, std::string& out, std::string& error);

// Coordinates as the SVG writes them: two decimals.
std::string Num(double v);

}  // namespace cxeval::plot

// The cairo half of the canvas: PNG and PDF.
#include <cstdlib>
#include <numbers>

#include "plot/canvas.h"
#include "plot/text.h"

#ifdef CXEVAL_HAVE_CAIRO
#include <cairo-pdf.h>
#include <cairo.h>
#endif

namespace cxeval::plot {

#ifdef CXEVAL_HAVE_CAIRO

namespace {

// Expects "#rrggbb" and gives black for a string of any other length. "#D55E00" becomes 0xD55E00,
// so red is 213/255, green 94/255 and blue 0. The copy into a std::string gives strtoul the
// terminator a view lacks.
void SetColour(cairo_t* cr, std::string_view hex, double alpha = 1) {
  unsigned v =
      hex.size() == 7
          ? static_cast<unsigned>(std::strtoul(std::string(hex.substr(1)).c_str(), nullptr, 16))
          : 0;
  cairo_set_source_rgba(cr, ((v >> 16) & 255) / 255.0, ((v >> 8) & 255) / 255.0, (v & 255) / 255.0,
                        alpha);
}

// Draws straight onto a cairo context that DrawWithCairo creates and destroys. Each shape builds a
// path, then fills or strokes it, which empties the path for the next one. Groups keep the empty
// base methods, as an image has no use for classes or tooltips.
class CairoCanvas : public Canvas {
 public:
  explicit CairoCanvas(cairo_t* cr) : cr_(cr) {
    cairo_select_font_face(cr_, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_line_join(cr_, CAIRO_LINE_JOIN_ROUND);
  }
  void Line(double x1, double y1, double x2, double y2, const Pen& pen) override {
    cairo_move_to(cr_, x1, y1);
    cairo_line_to(cr_, x2, y2);
    Stroke(pen);
  }
  void Polyline(const std::vector<Point>& points, const Pen& pen) override {
    if (points.empty()) return;
    cairo_move_to(cr_, points[0].x, points[0].y);
    for (size_t i = 1; i < points.size(); ++i) cairo_line_to(cr_, points[i].x, points[i].y);
    Stroke(pen);
  }
  void Rect(double x, double y, double w, double h, std::string_view fill,
            const Pen* outline) override {
    cairo_rectangle(cr_, x, y, w, h);
    if (!fill.empty() && fill != "none") {
      SetColour(cr_, fill);
      if (outline) {
        // A plain cairo_fill would clear the path, and the stroke below would then have nothing to
        // outline.
        cairo_fill_preserve(cr_);
      } else {
        cairo_fill(cr_);
      }
    }
    if (outline) {
      Stroke(*outline);
    } else {
      // With neither fill nor outline the rectangle is still pending here, and the next shape's
      // stroke or fill would paint it too.
      cairo_new_path(cr_);
    }
  }
  void Polygon(const std::vector<Point>& points, std::string_view fill, double opacity) override {
    if (points.empty()) return;
    cairo_move_to(cr_, points[0].x, points[0].y);
    for (size_t i = 1; i < points.size(); ++i) cairo_line_to(cr_, points[i].x, points[i].y);
    cairo_close_path(cr_);
    SetColour(cr_, fill, opacity);
    cairo_fill(cr_);
  }
  void Marker(Shape shape, double x, double y, double r, std::string_view colour) override {
    if (shape == Shape::kCircle) {
      // cairo_arc draws a line from the current point to the start of the arc. A new sub-path
      // drops that point, such as the one cairo_show_text leaves behind.
      cairo_new_sub_path(cr_);
      cairo_arc(cr_, x, y, r, 0, 2 * std::numbers::pi);
    } else {
      // Every shape but the circle yields points, so p[0] exists. A new Shape needs its case in
      // MarkerOutline first.
      std::vector<Point> p = MarkerOutline(shape, x, y, r);
      cairo_move_to(cr_, p[0].x, p[0].y);
      for (size_t i = 1; i < p.size(); ++i) cairo_line_to(cr_, p[i].x, p[i].y);
      cairo_close_path(cr_);
    }
    SetColour(cr_, colour);
    cairo_fill(cr_);
  }
  void Text(double x, double y, std::string_view text, const TextStyle& s) override {
    // Invalid UTF-8 would put the context in an error state, and the whole drawing would then
    // fail.
    std::string clean = CleanText(text);
    cairo_select_font_face(cr_, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL,
                           s.bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr_, s.size);
    cairo_text_extents_t e;
    cairo_text_extents(cr_, clean.c_str(), &e);
    // cairo has no anchors, so the text is moved back by its measured advance: for an advance of
    // 40 by 0, 20 or 40. The shift is applied after the rotation, so it runs along vertical text
    // as well.
    double shift = s.anchor == Anchor::kStart    ? 0
                   : s.anchor == Anchor::kMiddle ? e.x_advance / 2
                                                 : e.x_advance;
    cairo_save(cr_);
    cairo_translate(cr_, x, y);
    if (s.vertical) cairo_rotate(cr_, -std::numbers::pi / 2);
    cairo_move_to(cr_, -shift, 0);
    SetColour(cr_, s.colour);
    cairo_show_text(cr_, clean.c_str());
    cairo_restore(cr_);
  }

 private:
  // Strokes the current path and empties it. The dash string is read number by number: "7 3" gives
  // 7, then " 3" gives 3, as strtod skips the blank.
  void Stroke(const Pen& pen) {
    SetColour(cr_, pen.colour);
    cairo_set_line_width(cr_, pen.width);
    std::vector<double> dashes;
    for (size_t i = 0; i < pen.dash.size();) {
      char* end = nullptr;
      std::string rest(pen.dash.substr(i));
      double v = std::strtod(rest.c_str(), &end);
      // No number was read, so i would not advance and the loop would never end.
      if (end == rest.c_str()) break;
      dashes.push_back(v);
      i += static_cast<size_t>(end - rest.c_str());
    }
    // An empty list sets solid lines, which also clears the dashes of the previous pen.
    cairo_set_dash(cr_, dashes.data(), static_cast<int>(dashes.size()), 0);
    cairo_stroke(cr_);
  }

  cairo_t* cr_;
};

// Receives the bytes of both formats. The closure is the caller's output string, which must
// outlive the surface.
cairo_status_t Append(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

}  // namespace

bool DrawWithCairo(double width, double height, std::string_view title, Format format,
                   const std::function<void(Canvas&)>& draw, std::string& out, std::string& error) {
  out.clear();
  // PNG: 300 dots per inch for a figure of 96 user units per inch; PDF: the
  // same inches, in points.
  const double scale = format == Format::kPng ? 300.0 / 96 : 72.0 / 96;
  cairo_surface_t* surface;
  if (format == Format::kPng) {
    // Adding 0.5 rounds to whole pixels: a width of 760 units becomes 2375.
    surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, static_cast<int>(width * scale + 0.5),
                                         static_cast<int>(height * scale + 0.5));
  } else {
    // Any format but kPng is written as PDF. Its bytes can reach `out` at any time up to
    // cairo_surface_finish.
    surface = cairo_pdf_surface_create_for_stream(Append, &out, width * scale, height * scale);
    std::string clean = CleanText(title);
    cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_TITLE, clean.c_str());
    cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_CREATOR, "cxeval-plot");
  }
  cairo_t* cr = cairo_create(surface);
  cairo_scale(cr, scale, scale);
  // A new RGB24 image is black, so the page is painted white before the figure.
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  {
    CairoCanvas canvas(cr);
    draw(canvas);
  }
  // A cairo error sticks to the context, so one check after drawing covers all calls in `draw`. It
  // has to be read before the context is destroyed.
  cairo_status_t status = cairo_status(cr);
  cairo_destroy(cr);
  if (status == CAIRO_STATUS_SUCCESS && format == Format::kPng)
    status = cairo_surface_write_to_png_stream(surface, Append, &out);
  // Finishing writes out the rest of a PDF, so the surface status counts only after it. The PNG is
  // written before, while the pixels can still be read.
  cairo_surface_finish(surface);
  if (status == CAIRO_STATUS_SUCCESS) status = cairo_surface_status(surface);
  cairo_surface_destroy(surface);
  // `out` may already hold part of the bytes here, so it is to be used only on true.
  if (status != CAIRO_STATUS_SUCCESS) {
    error = std::string("cairo: ") + cairo_status_to_string(status);
    return false;
  }
  return true;
}

#else

bool DrawWithCairo(double, double, std::string_view, Format, const std::function<void(Canvas&)>&,
                   std::string& out, std::string& error) {
  out.clear();
  error = "this build of cxeval-plot writes SVG only (built without cairo)";
  return false;
}

#endif

}  // namespace cxeval::plot

// The metafile renderer's player: the device-context state the records
// change, the object table, the path being recorded, and the handlers of
// the record groups (state and clipping in emf_player.cpp, shapes in
// emf_shapes.cpp, bitmaps and pattern brushes in emf_bitmaps.cpp, text in
// emf_text.cpp).
//
// Coordinates: records speak logical units; the world transform and the
// page mapping (window, viewport, mapping mode) take them to the reference
// device's pixels ("device units"), where paths and clipping are kept; the
// base transform takes device units into the cairo context's user space.
#pragma once
#include <cairo.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "picture_tools/emf_records.h"
#include "picture_tools/metafile.h"

namespace pqzimg::emf {

namespace emr = pqz::emr;

// A colour as RGB bytes of a COLORREF (0x00BBGGRR).
struct Color {
  double r = 0, g = 0, b = 0;
  static Color Of(std::uint32_t colorref) {
    return Color{(colorref & 0xFF) / 255.0, ((colorref >> 8) & 0xFF) / 255.0, ((colorref >> 16) & 0xFF) / 255.0};
  }
};

// Owning handles of cairo objects.
struct SurfaceFree {
  void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
using Surface = std::unique_ptr<cairo_surface_t, SurfaceFree>;
using SharedSurface = std::shared_ptr<cairo_surface_t>;
inline SharedSurface Share(Surface s) { return SharedSurface(s.release(), cairo_surface_destroy); }

struct Pen {
  std::uint32_t style = 0;      // PS_ style, end cap, join and type bits
  double width = 0;             // logical units; 0 for cosmetic pens
  bool cosmetic = true;
  std::uint32_t color = 0;
  std::vector<double> dashes;   // PS_USERSTYLE entries
};

struct Brush {
  std::uint32_t style = 0;      // BS_ style
  std::uint32_t color = 0xFFFFFF;
  std::uint32_t hatch = 0;
  SharedSurface pattern;        // pattern brushes: ARGB32 pixels
  bool mono = false;            // 1-bit pattern drawn in the text and background colours
  std::vector<std::uint8_t> mono_bits;  // 0/1 a pixel for mono patterns
  int mono_w = 0, mono_h = 0;
};

struct Font {
  std::int32_t height = 0, width = 0, escapement = 0, weight = 400;
  bool italic = false, underline = false, strike = false;
  std::uint8_t charset = 0;
  std::string face;             // UTF-8
};

struct Palette {
  std::vector<std::uint32_t> entries;  // COLORREFs
};

struct Object {
  std::shared_ptr<const Pen> pen;
  std::shared_ptr<const Brush> brush;
  std::shared_ptr<const Font> font;
  std::shared_ptr<const Palette> palette;
  bool other = false;           // colour spaces: kept, not drawn
  bool empty() const { return !pen && !brush && !font && !palette && !other; }
};

// A clipping region in device units: rectangles, none = no clipping.
struct RegionFree {
  void operator()(cairo_region_t* r) const { cairo_region_destroy(r); }
};
using Region = std::shared_ptr<cairo_region_t>;

struct DcState {
  std::uint32_t map_mode = emr::kMmText;
  double wox = 0, woy = 0, wex = 1, wey = 1, vox = 0, voy = 0, vex = 1, vey = 1;
  cairo_matrix_t world{1, 0, 0, 1, 0, 0};
  std::uint32_t graphics_mode = 1;
  std::shared_ptr<const Pen> pen;
  std::shared_ptr<const Brush> brush;
  std::shared_ptr<const Font> font;
  std::uint32_t text_color = 0, bk_color = 0xFFFFFF, bk_mode = 2, fill_mode = 1, rop2 = 13, stretch_mode = 1;
  std::uint32_t text_align = 0, arc_direction = 1;
  double miter = 10;
  double cur_x = 0, cur_y = 0;  // logical
  double brush_x = 0, brush_y = 0;
  Region clip;                  // null: no clipping
};

// A path in device units. Arcs keep their ellipse: the unit circle through
// the matrix, from angle a0 to a1.
struct PathOp {
  enum Kind { kMove, kLine, kCurve, kClose, kArc } kind = kMove;
  double x[3] = {0, 0, 0}, y[3] = {0, 0, 0};
  cairo_matrix_t arc{1, 0, 0, 1, 0, 0};
  double a0 = 0, a1 = 0;
  bool negative = false;
  bool new_figure = false;
};
using Path = std::vector<PathOp>;

// Puts the path into the context's current path, every point moved by
// offset device units in x and y.
void EmitPath(cairo_t* cr, const Path& p, double offset);

class Player {
 public:
  Player(const pqz::Metafile& metafile, cairo_t* cr, double x, double y, double w, double h);
  ~Player();
  void Play();

 private:
  void Record(const pqz::MetaRecord& r);

  // emf_player.cpp: transforms, state, objects, clipping
  cairo_matrix_t Page() const;
  cairo_matrix_t ToDevice() const;  // world, then page
  void Point(double x, double y, double* dx, double* dy) const;
  double PenWidth(const Pen& pen) const;
  void SelectObject(std::uint32_t index);
  void Combine(Region region, int mode);
  Region RectRegion(double l, double t, double r, double b) const;
  Region PathRegion(const Path& path, int fill_rule) const;
  Region RegionFromData(const emr::View& v, std::size_t at, std::uint32_t cb) const;
  void ApplyClip() const;
  bool StateRecord(const pqz::MetaRecord& r);

  // emf_shapes.cpp: figures, filling and stroking
  bool ShapeRecord(const pqz::MetaRecord& r);
  // A figure in device units: appended to the path being recorded, or
  // filled (closed figures) and outlined.
  void Figure(const Path& geometry, bool closed, bool box_shape);
  // Points from logical to device units, appended as one figure or, for
  // the "to" forms, from the current position.
  void FillPath(const Path& p, double offset, std::uint32_t fill_rule) const;
  void StrokePath(const Path& p) const;
  bool SetBrushSource(const Brush& b) const;
  // The mix mode: the operator, and the colour where the mode sets one;
  // false when nothing is to be drawn.
  bool SetRop2(const Color& c) const;
  void PolyPoints(const emr::View& v, std::size_t count_at, std::size_t first, bool small, Path* out, bool to,
                  bool bezier, std::uint32_t n_override = 0);
  bool BoxMatrix(const pqz::RectL& box, cairo_matrix_t* unit_to_device) const;
  bool PenVisible() const;
  void RegionRecord(const pqz::MetaRecord& r);

  // emf_bitmaps.cpp: blits, device-independent bitmaps, pattern brushes
  bool BitmapRecord(const pqz::MetaRecord& r);
  Surface Dib(const emr::View& v, std::uint32_t off_bmi, std::uint32_t cb_bmi, std::uint32_t off_bits,
              std::uint32_t cb_bits, int* w, int* h, bool* mono, std::vector<std::uint8_t>* mono_bits,
              std::int32_t scans = -1) const;
  // Draws the image's part (sx, sy, sw, sh) through image_to_device; with
  // a mask, only where the mask is set (mask pixels from the image's
  // (mask_x, mask_y) on).
  void DrawImage(cairo_surface_t* img, const cairo_matrix_t& image_to_device, double sx, double sy, double sw,
                 double sh, std::uint32_t rop, cairo_surface_t* mask, double mask_dx, double mask_dy) const;
  void PatternBlit(const cairo_matrix_t& unit_to_device, std::uint32_t rop) const;
  Surface MaskOf(const emr::View& v, std::size_t at) const;
  std::shared_ptr<Brush> PatternBrush(const pqz::MetaRecord& r, bool mono) const;

  // emf_text.cpp: fonts and text
  bool TextRecord(const pqz::MetaRecord& r);
  void Text(const emr::View& v, std::size_t at, bool wide, std::uint32_t graphics_mode, double ex_scale,
            double ey_scale);
  cairo_font_face_t* Face(const std::string& family, bool bold, bool italic, char32_t need);

  const pqz::Metafile& mf_;
  cairo_t* cr_;
  cairo_matrix_t base_;
  DcState dc_;
  std::vector<DcState> saved_;
  std::vector<Object> objects_;
  Path path_;
  bool in_path_ = false;
  bool path_done_ = false;
  bool path_widened_ = false;
  bool figure_open_ = false;
  std::map<std::string, cairo_font_face_t*> faces_;
};

}  // namespace pqzimg::emf

// Lines, curves, polygons, shapes, arcs and paths; filling with brushes
// and outlining with pens.
//
// Pixel rules at one device unit a pixel: outlines run through pixel
// centres (points moved by half a unit), fills cover what lies inside the
// points. Box shapes (rectangles, ellipses, arcs) are built on the box
// without its right and bottom edges, as the drawing layer does; with no
// pen, their fill is that box.
#include <algorithm>
#include <cmath>

#include "emf_player.h"

namespace pqzimg::emf {
namespace {

using namespace pqz::emr;

constexpr double kPi = 3.14159265358979323846;

PathOp Move(double x, double y) {
  PathOp o;
  o.kind = PathOp::kMove;
  o.x[0] = x, o.y[0] = y;
  return o;
}
PathOp Line(double x, double y) {
  PathOp o;
  o.kind = PathOp::kLine;
  o.x[0] = x, o.y[0] = y;
  return o;
}
PathOp Close() {
  PathOp o;
  o.kind = PathOp::kClose;
  return o;
}
// The matrix takes the unit circle at the origin to device units, and the angles are measured on
// that circle, before it is stretched. With new_figure false, EmitPath lets cairo join the arc to
// the point before it by a straight line.
PathOp Arc(const cairo_matrix_t& unit, double a0, double a1, bool negative, bool new_figure) {
  PathOp o;
  o.kind = PathOp::kArc;
  o.arc = unit;
  o.a0 = a0, o.a1 = a1;
  o.negative = negative;
  o.new_figure = new_figure;
  return o;
}

// unit * translate(cx, cy) * scale(rx, ry): the circle of radius 1 at the
// origin onto an ellipse inside the unit box.
cairo_matrix_t Ellipse(const cairo_matrix_t& unit, double cx, double cy, double rx, double ry) {
  // cairo_matrix_multiply applies its first operand first, so the circle is placed in the unit box
  // and then the box on the device. With all four values 0.5, the circle's point (1, 0) goes to
  // (1, 0.5), the middle of the box's right side.
  cairo_matrix_t e;
  cairo_matrix_init(&e, rx, 0, 0, ry, cx, cy);
  cairo_matrix_t out;
  cairo_matrix_multiply(&out, &e, &unit);
  return out;
}

void UnitPoint(const cairo_matrix_t& unit, double ux, double uy, double* x, double* y) {
  cairo_matrix_transform_point(&unit, &ux, &uy);
  *x = ux, *y = uy;
}

}  // namespace

// Replaces whatever path the context held. The caller sets clip, source, operator and fill rule;
// only geometry is made here.
void EmitPath(cairo_t* cr, const Path& p, double off) {
  cairo_new_path(cr);
  for (const PathOp& o : p) {
    switch (o.kind) {
      case PathOp::kMove: cairo_move_to(cr, o.x[0] + off, o.y[0] + off); break;
      case PathOp::kLine: cairo_line_to(cr, o.x[0] + off, o.y[0] + off); break;
      case PathOp::kCurve:
        cairo_curve_to(cr, o.x[0] + off, o.y[0] + off, o.x[1] + off, o.y[1] + off, o.x[2] + off, o.y[2] + off);
        break;
      case PathOp::kClose: cairo_close_path(cr); break;
      case PathOp::kArc: {
        // A degenerate ellipse has no path: its box's corners stand in.
        const double det = o.arc.xx * o.arc.yy - o.arc.xy * o.arc.yx;
        // The negated comparison also turns away a NaN determinant. A matrix without an inverse
        // given to cairo_transform would put the context into an error state that stops all later
        // drawing.
        if (!(std::abs(det) > 1e-12)) break;
        // Without a new sub-path cairo draws a line from the current point to the arc's start.
        // Rounded rectangles get their straight sides from that line, so they pass new_figure as
        // false.
        if (o.new_figure) cairo_new_sub_path(cr);
        cairo_save(cr);
        // The shift comes before the ellipse's matrix so that it counts in device units, not in
        // radii. The restore below undoes both but keeps the path, so a later stroke has an even
        // width and not one stretched with the ellipse.
        cairo_translate(cr, off, off);
        cairo_transform(cr, &o.arc);
        if (o.negative) cairo_arc_negative(cr, 0, 0, 1, o.a0, o.a1);
        else cairo_arc(cr, 0, 0, 1, o.a0, o.a1);
        cairo_restore(cr);
        break;
      }
    }
  }
}

// The low four bits of the style hold the line kind, and 5 is the null pen; rop2 11 leaves the
// destination as it is. Figure uses the same answer to decide where a box shape's fill lies.
bool Player::PenVisible() const { return dc_.pen && (dc_.pen->style & 0xF) != 5 && dc_.rop2 != 11; }

// Finds the matrix that takes the unit square to the box on the device; rectangles, ellipses and
// arcs are then built in unit coordinates. False means that there is nothing to draw.
bool Player::BoxMatrix(const pqz::RectL& box, cairo_matrix_t* unit) const {
  const cairo_matrix_t m = ToDevice();
  if (m.xy == 0 && m.yx == 0) {
    // Without rotation or shear the corners are rounded to whole units and sorted, so a mirrored
    // mapping still gives scales that are not negative. Under an identity mapping the box 10, 10,
    // 20, 15 becomes origin (10, 10) with scale 9 by 4.
    double x0 = box.left, y0 = box.top, x1 = box.right, y1 = box.bottom;
    cairo_matrix_transform_point(&m, &x0, &y0);
    cairo_matrix_transform_point(&m, &x1, &y1);
    if (!std::isfinite(x0) || !std::isfinite(x1) || !std::isfinite(y0) || !std::isfinite(y1)) return false;
    double l = std::round(std::min(x0, x1)), r = std::round(std::max(x0, x1));
    double t = std::round(std::min(y0, y1)), b = std::round(std::max(y0, y1));
    // A box that rounds to less than one unit is dropped. One of exactly one unit passes with a
    // scale of 0 on that side, so users of the matrix must allow for it having no inverse.
    if (r - l < 1 || b - t < 1) return false;
    cairo_matrix_init(unit, r - 1 - l, 0, 0, b - 1 - t, l, t);
    return true;
  }
  // A rotated or sheared box is neither rounded nor shortened by a unit, and its determinant may
  // be negative. The sides are subtracted as doubles because the difference of two 32-bit
  // coordinates may not fit in 32 bits.
  cairo_matrix_t local;
  cairo_matrix_init(&local, static_cast<double>(box.right) - box.left, 0, 0, static_cast<double>(box.bottom) - box.top,
                    box.left, box.top);
  cairo_matrix_multiply(unit, &local, &m);
  return true;
}

// Call it after the source is set: modes 1, 4, 6 and 16 put their own plain colour in place of the
// source, while the others keep it and change at most the operator. Modes not listed draw as a
// plain copy.
bool Player::SetRop2(const Color& c) const {
  cairo_set_operator(cr_, CAIRO_OPERATOR_OVER);
  switch (dc_.rop2) {
    case 11: return false;                                                 // R2_NOP
    case 1: cairo_set_source_rgb(cr_, 0, 0, 0); return true;               // R2_BLACK
    case 16: cairo_set_source_rgb(cr_, 1, 1, 1); return true;              // R2_WHITE
    case 6:                                                                // R2_NOT
      // The difference from white inverts each channel: a destination of 0.2 becomes 1 - 0.2 =
      // 0.8.
      cairo_set_source_rgb(cr_, 1, 1, 1);
      cairo_set_operator(cr_, CAIRO_OPERATOR_DIFFERENCE);
      return true;
    case 4: cairo_set_source_rgb(cr_, 1 - c.r, 1 - c.g, 1 - c.b); return true;  // R2_NOTCOPYPEN
    // The absolute difference equals an exclusive or where the channels are 0 or 1, and drawing
    // the same colour twice brings such pixels back.
    case 7: cairo_set_operator(cr_, CAIRO_OPERATOR_DIFFERENCE); return true;     // R2_XORPEN
    case 9: cairo_set_operator(cr_, CAIRO_OPERATOR_MULTIPLY); return true;       // R2_MASKPEN
    case 15: cairo_set_operator(cr_, CAIRO_OPERATOR_LIGHTEN); return true;       // R2_MERGEPEN
    default: return true;
  }
}

// Makes the brush the context's source. False means that nothing is to be filled, as for the null
// brush (style 1) or a pattern without an image, and the caller must then skip the fill.
bool Player::SetBrushSource(const Brush& b) const {
  switch (b.style) {
    case 1: return false;
    case 2: {  // hatched: 8 x 8 device pixels
      Surface s(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 8, 8));
      cairo_surface_flush(s.get());
      unsigned char* px = cairo_image_surface_get_data(s.get());
      const int stride = cairo_image_surface_get_stride(s.get());
      // A COLORREF has red in its low byte and cairo's ARGB32 has blue there, so the two change
      // places: 0x00332211 becomes 0xFF112233.
      auto argb = [](std::uint32_t c) {
        return 0xFF000000u | (c & 0xFF) << 16 | (c & 0xFF00) | ((c >> 16) & 0xFF);
      };
      // Only background mode 2 (opaque) paints between the hatch lines. Otherwise those pixels are
      // 0, fully transparent, and what was drawn before shows through.
      const std::uint32_t ink = argb(b.color), back = dc_.bk_mode == 2 ? argb(dc_.bk_color) : 0;
      for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
          bool on = false;
          switch (b.hatch) {
            // The tile repeats, so each line has to meet itself at the edges: the diagonal x == y
            // leaves at (7, 7) and goes on at (0, 0) of the next tile.
            case 0: on = y == 3; break;
            case 1: on = x == 3; break;
            case 2: on = x == y; break;
            case 3: on = x + y == 7; break;
            case 4: on = x == 3 || y == 3; break;
            default: on = x == y || x + y == 7; break;
          }
          reinterpret_cast<std::uint32_t*>(px + y * stride)[x] = on ? ink : back;
        }
      cairo_surface_mark_dirty(s.get());
      cairo_pattern_t* pat = cairo_pattern_create_for_surface(s.get());
      cairo_pattern_set_extend(pat, CAIRO_EXTEND_REPEAT);
      // Nearest sampling keeps the hatch pixels hard; a smoothing filter would blend ink and
      // background.
      cairo_pattern_set_filter(pat, CAIRO_FILTER_NEAREST);
      cairo_matrix_t m;
      // A pattern matrix goes from user space to the pattern, hence the minus signs: with brush_x
      // at 3, the point x = 3 reads the tile's column 0.
      cairo_matrix_init_translate(&m, -dc_.brush_x, -dc_.brush_y);
      cairo_pattern_set_matrix(pat, &m);
      cairo_set_source(cr_, pat);
      // The context holds its own reference to the pattern, and the pattern one to the surface, so
      // both local handles may go before the fill takes place.
      cairo_pattern_destroy(pat);
      return true;
    }
    case 3: case 5: case 6: {
      Surface made;
      cairo_surface_t* img = b.pattern.get();
      // A mono tile is coloured anew at each use, since the text and background colours can change
      // after the brush was made. The mono_bits array must hold mono_w * mono_h entries, row after
      // row without padding.
      if (b.mono) {
        // 0 bits in the text colour, 1 bits in the background colour.
        made.reset(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, b.mono_w, b.mono_h));
        cairo_surface_flush(made.get());
        unsigned char* px = cairo_image_surface_get_data(made.get());
        const int stride = cairo_image_surface_get_stride(made.get());
        auto argb = [](std::uint32_t c) {
          return 0xFF000000u | (c & 0xFF) << 16 | (c & 0xFF00) | ((c >> 16) & 0xFF);
        };
        for (int y = 0; y < b.mono_h; ++y)
          for (int x = 0; x < b.mono_w; ++x)
            reinterpret_cast<std::uint32_t*>(px + y * stride)[x] =
                b.mono_bits[static_cast<std::size_t>(y * b.mono_w + x)] ? argb(dc_.bk_color) : argb(dc_.text_color);
        // Cairo must be told of pixels written behind its back, or it may go on using a cached
        // copy of the surface.
        cairo_surface_mark_dirty(made.get());
        img = made.get();
      }
      if (!img) return false;
      cairo_pattern_t* pat = cairo_pattern_create_for_surface(img);
      cairo_pattern_set_extend(pat, CAIRO_EXTEND_REPEAT);
      cairo_pattern_set_filter(pat, CAIRO_FILTER_NEAREST);
      cairo_matrix_t m;
      cairo_matrix_init_translate(&m, -dc_.brush_x, -dc_.brush_y);
      cairo_pattern_set_matrix(pat, &m);
      cairo_set_source(cr_, pat);
      cairo_pattern_destroy(pat);
      return true;
    }
    // Styles not handled above are filled as solid with the brush's colour.
    default: {
      const Color c = Color::Of(b.color);
      cairo_set_source_rgb(cr_, c.r, c.g, c.b);
      return true;
    }
  }
}

// The save and restore pair keeps clip, source, operator and fill rule from reaching the next
// record. The brush goes before the mix mode, which may replace the source.
void Player::FillPath(const Path& p, double offset, std::uint32_t fill_rule) const {
  if (!dc_.brush || p.empty()) return;
  cairo_save(cr_);
  ApplyClip();
  if (SetBrushSource(*dc_.brush) && SetRop2(Color::Of(dc_.brush->color))) {
    EmitPath(cr_, p, offset);
    // Mode 2 is winding. For two nested squares drawn in the same direction, winding fills the
    // inner one too, while even-odd leaves it as a hole.
    cairo_set_fill_rule(cr_, fill_rule == 2 ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD);
    cairo_fill(cr_);
  }
  cairo_restore(cr_);
}

// Outlines a path in device units with the current pen; a null pen or an empty path draws nothing.
// Recorded paths and direct figures both end here.
void Player::StrokePath(const Path& p) const {
  if (!PenVisible() || p.empty()) return;
  const Pen& pen = *dc_.pen;
  const double w = PenWidth(pen);
  cairo_save(cr_);
  ApplyClip();
  // The half unit puts a thin line on pixel centres: one at y = 10 runs along 10.5, and a width of
  // 1 covers just row 10 instead of half of two rows.
  EmitPath(cr_, p, 0.5);
  cairo_set_line_width(cr_, w);
  cairo_set_miter_limit(cr_, dc_.miter);
  // Thin lines ignore the pen's cap and join bits. The square cap reaches half a width past each
  // end, so a one-unit line from 10 to 20 covers 10 up to 21, with both end pixels whole.
  if (pen.cosmetic || w <= 1) {
    cairo_set_line_cap(cr_, CAIRO_LINE_CAP_SQUARE);
    cairo_set_line_join(cr_, CAIRO_LINE_JOIN_MITER);
  } else {
    // Zero in either bit field means round, which is also what unknown values get.
    const std::uint32_t cap = pen.style & 0xF00, join = pen.style & 0xF000;
    cairo_set_line_cap(cr_, cap == 0x100 ? CAIRO_LINE_CAP_SQUARE : cap == 0x200 ? CAIRO_LINE_CAP_BUTT : CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr_, join == 0x1000 ? CAIRO_LINE_JOIN_BEVEL : join == 0x2000 ? CAIRO_LINE_JOIN_MITER : CAIRO_LINE_JOIN_ROUND);
  }
  std::vector<double> dashes;
  // Dash lengths grow with a geometric pen's width but are plain device units for a cosmetic one.
  // At width 3, style 2 becomes 9 on and 9 off.
  const double unit = pen.cosmetic ? 1 : w;
  switch (pen.style & 0xF) {
    case 1: dashes = {18 * unit, 6 * unit}; break;
    case 2: dashes = {3 * unit, 3 * unit}; break;
    case 3: dashes = {9 * unit, 6 * unit, 3 * unit, 6 * unit}; break;
    case 4: dashes = {9 * unit, 3 * unit, 3 * unit, 3 * unit, 3 * unit, 3 * unit}; break;
    case 7:
      // A negative length would put the context into an error state, so it is raised to 0.
      for (double d : pen.dashes) dashes.push_back(std::max(d, 0.0) * unit);
      // An odd list gets its last entry once more so that dashes and gaps pair up: 5, 3, 2 becomes
      // 5, 3, 2, 2. An odd size also ensures that back() has an element to return.
      if (dashes.size() % 2) dashes.push_back(dashes.back());
      break;
    case 8: dashes = {1, 1}; break;
    default: break;
  }
  double total = 0;
  for (double d : dashes) total += d;
  // Cairo treats a list of nothing but zeros as an error, so such a pen is drawn as a solid line.
  if (!dashes.empty() && total > 0) {
    if (dc_.bk_mode == 2) {  // gaps in the background colour
      const Color bk = Color::Of(dc_.bk_color);
      cairo_set_source_rgb(cr_, bk.r, bk.g, bk.b);
      // The whole line is stroked solid in the background colour first, and the dashes then go
      // over it. The path has to be preserved for that second stroke. SetRop2 comes later, so the
      // mix mode does not touch this underlay.
      cairo_stroke_preserve(cr_);
    }
    cairo_set_dash(cr_, dashes.data(), static_cast<int>(dashes.size()), 0);
  }
  const Color c = Color::Of(pen.color);
  cairo_set_source_rgb(cr_, c.r, c.g, c.b);
  // Mode 11 was already turned away by PenVisible, so here the call matters for the operator and
  // colour it sets.
  if (SetRop2(c)) cairo_stroke(cr_);
  cairo_restore(cr_);
}

// The common end for whole figures. While a path is being recorded nothing is drawn: the geometry
// is kept until a fill or stroke record uses it.
void Player::Figure(const Path& geometry, bool closed, bool box_shape) {
  if (geometry.empty()) return;
  if (in_path_) {
    path_.insert(path_.end(), geometry.begin(), geometry.end());
    // The added figure stands by itself, so a following line must begin with its own move from the
    // current position.
    figure_open_ = false;
    return;
  }
  // The fill goes first so that the outline lies over its edge. A box shape with a visible pen has
  // its fill moved by the same half unit as the outline, so the two edges coincide; without a pen
  // it stays on whole units.
  if (closed) FillPath(geometry, box_shape && PenVisible() ? 0.5 : 0, dc_.fill_mode);
  StrokePath(geometry);
}

// Reads points that follow one another in the record and appends them as one figure in device
// units. A nonzero n_override takes the place of the count stored at count_at. When the points do
// not fit in the record, out is left unchanged.
void Player::PolyPoints(const emr::View& v, std::size_t count_at, std::size_t first, bool small, Path* out, bool to,
                        bool bezier, std::uint32_t n_override) {
  std::uint32_t n = n_override;
  if (!n_override && !v.U32(count_at, &n)) return;
  const std::size_t size = small ? 4 : 8;
  // This one check covers the reads in the lambda below, whose results are not tested. The product
  // is taken in 64 bits because a large count times 8 would wrap in 32.
  if (!v.Has(first, std::uint64_t{n} * size)) return;
  const cairo_matrix_t m = ToDevice();
  auto point = [&](std::uint32_t i, double* x, double* y) {
    std::int32_t a = 0, b = 0;
    if (small) {
      v.I16(first + std::size_t{i} * 4, &a);
      v.I16(first + std::size_t{i} * 4 + 2, &b);
    } else {
      v.I32(first + std::size_t{i} * 8, &a);
      v.I32(first + std::size_t{i} * 8 + 4, &b);
    }
    double px = a, py = b;
    cairo_matrix_transform_point(&m, &px, &py);
    *x = px, *y = py;
  };
  std::uint32_t i = 0;
  if (to) {
    double x, y;
    Point(dc_.cur_x, dc_.cur_y, &x, &y);
    // The "to" forms start at the current position. When the recorded figure is still open, the
    // path already goes on from its last point, and another move would split the figure.
    if (!(in_path_ && figure_open_)) out->push_back(Move(x, y));
  } else {
    if (n == 0) return;
    double x, y;
    point(0, &x, &y);
    out->push_back(Move(x, y));
    i = 1;
  }
  if (bezier) {
    // Only whole groups of three points make a curve. With a separate start point, 7 points give
    // two curves; 6 give one, and the last two points are left out. The 64-bit sum keeps a huge
    // count from wrapping the test.
    for (; std::uint64_t{i} + 2 < n; i += 3) {
      PathOp c;
      c.kind = PathOp::kCurve;
      for (int k = 0; k < 3; ++k) point(i + static_cast<std::uint32_t>(k), &c.x[k], &c.y[k]);
      out->push_back(c);
    }
  } else {
    for (; i < n; ++i) {
      double x, y;
      point(i, &x, &y);
      out->push_back(Line(x, y));
    }
  }
}

// Turns the record's list of rectangles into one path and paints it at once, even while a path is
// being recorded. The pen plays no part, frames included.
void Player::RegionRecord(const pqz::MetaRecord& r) {
  const emr::View v(r);
  std::uint32_t cb = 0, brush = 0;
  if (!v.U32(16, &cb)) return;
  std::size_t data_at = 20;
  std::shared_ptr<const Brush> use = dc_.brush;
  // Fill and frame records name their own brush and the others use the current one. The extra
  // fields push the region data back: it starts at 20 by default, at 24 after a brush index, and
  // at 32 after a brush index and the frame's width and height.
  if (r.type == kFillRgn || r.type == kFrameRgn) {
    if (!v.U32(20, &brush) || brush == 0 || brush >= objects_.size() || !objects_[brush].brush) return;
    use = objects_[brush].brush;
    data_at = r.type == kFrameRgn ? 32 : 24;
  }
  std::uint32_t header = 0, count = 0;
  // The header's own size says where the rectangles begin, and its third field how many there are,
  // at 16 bytes each. All of it is checked here because the loop does not test its reads.
  if (cb < 32 || !v.Has(data_at, cb) || !v.U32(data_at, &header) || !v.U32(data_at + 8, &count) || header < 32 ||
      !v.Has(data_at + header, std::uint64_t{count} * 16))
    return;
  std::int32_t fw = 1, fh = 1;
  if (r.type == kFrameRgn) v.I32(24, &fw), v.I32(28, &fh);
  const cairo_matrix_t m = ToDevice();
  Path p;
  for (std::uint32_t i = 0; i < count; ++i) {
    pqz::RectL rc;
    v.Rect(data_at + header + std::size_t{i} * 16, &rc);
    // All four corners are transformed, not just two, so that a rotated mapping gives a tilted
    // rectangle.
    double xs[4] = {double(rc.left), double(rc.right), double(rc.right), double(rc.left)};
    double ys[4] = {double(rc.top), double(rc.top), double(rc.bottom), double(rc.bottom)};
    for (int k = 0; k < 4; ++k) {
      cairo_matrix_transform_point(&m, &xs[k], &ys[k]);
      p.push_back(k == 0 ? Move(xs[k], ys[k]) : Line(xs[k], ys[k]));
    }
    p.push_back(Close());
    if (r.type == kFrameRgn) {  // the frame: the rectangle less its inside
      const double il = rc.left + fw, it = rc.top + fh, ir = rc.right - fw, ib = rc.bottom - fh;
      // A 10 by 10 rectangle with a frame of 2 gets a hole from 2 to 8. When the frame takes up
      // the whole side, as 2 does on a width of 4, there is no hole and the rectangle is painted
      // in full.
      if (ir > il && ib > it) {
        double ix[4] = {il, il, ir, ir}, iy[4] = {it, ib, ib, it};
        for (int k = 0; k < 4; ++k) {
          cairo_matrix_transform_point(&m, &ix[k], &iy[k]);
          p.push_back(k == 0 ? Move(ix[k], iy[k]) : Line(ix[k], iy[k]));
        }
        p.push_back(Close());
      }
    }
  }
  cairo_save(cr_);
  ApplyClip();
  EmitPath(cr_, p, 0);
  // Under even-odd the inner rectangle counts as outside, which is what cuts the hole into a
  // frame.
  cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_EVEN_ODD);
  // Inverting uses neither the brush nor the mix mode: the difference from white turns each
  // channel v into 1 - v.
  if (r.type == kInvertRgn) {
    cairo_set_source_rgb(cr_, 1, 1, 1);
    cairo_set_operator(cr_, CAIRO_OPERATOR_DIFFERENCE);
    cairo_fill(cr_);
  } else if (use && SetBrushSource(*use) && SetRop2(Color::Of(use->color))) {
    cairo_fill(cr_);
  }
  cairo_restore(cr_);
}

// True means that the record belongs to this group, even if it was too short or had nothing to
// draw; false leaves it to another handler. Offsets count from the start of the view, and many of
// these records have their bounds in the first 16 bytes.
bool Player::ShapeRecord(const pqz::MetaRecord& r) {
  const emr::View v(r);
  Path p;
  switch (r.type) {
    case kPolygon: case kPolygon16:
      PolyPoints(v, 16, 20, r.type == kPolygon16, &p, false, false);
      // A failed read leaves the path empty, and it must stay so: a lone close would get past the
      // empty test in Figure.
      if (!p.empty()) p.push_back(Close());
      Figure(p, true, false);
      return true;
    case kPolyline: case kPolyline16:
      PolyPoints(v, 16, 20, r.type == kPolyline16, &p, false, false);
      Figure(p, false, false);
      return true;
    case kPolyBezier: case kPolyBezier16:
      PolyPoints(v, 16, 20, r.type == kPolyBezier16, &p, false, true);
      Figure(p, false, false);
      return true;
    case kPolylineTo: case kPolylineTo16: case kPolyBezierTo: case kPolyBezierTo16: {
      const bool small = r.type == kPolylineTo16 || r.type == kPolyBezierTo16;
      const bool bezier = r.type == kPolyBezierTo || r.type == kPolyBezierTo16;
      std::uint32_t n = 0;
      if (!v.U32(16, &n) || n == 0) return true;
      // This has to run before the current position is changed below, since the figure starts from
      // the old one.
      PolyPoints(v, 16, 20, small, &p, true, bezier);
      const std::size_t last = 20 + std::size_t{n - 1} * (small ? 4 : 8);
      std::int32_t x = 0, y = 0;
      // The position moves to the record's last point only if both coordinates could be read. For
      // three 16-bit points that is offset 20 + 2 * 4 = 28.
      if (small ? (v.I16(last, &x) && v.I16(last + 2, &y)) : (v.I32(last, &x) && v.I32(last + 4, &y)))
        dc_.cur_x = x, dc_.cur_y = y;
      if (in_path_) {
        path_.insert(path_.end(), p.begin(), p.end());
        figure_open_ = true;
      } else {
        StrokePath(p);
      }
      return true;
    }
    case kLineTo: {
      std::int32_t x, y;
      if (!v.I32(0, &x) || !v.I32(4, &y)) return true;
      double x0, y0, x1, y1;
      // Both ends are taken to device units before the current position is overwritten.
      Point(dc_.cur_x, dc_.cur_y, &x0, &y0);
      Point(x, y, &x1, &y1);
      dc_.cur_x = x, dc_.cur_y = y;
      if (in_path_) {
        if (!figure_open_) path_.push_back(Move(x0, y0));
        path_.push_back(Line(x1, y1));
        figure_open_ = true;
      } else {
        StrokePath({Move(x0, y0), Line(x1, y1)});
      }
      return true;
    }
    case kMoveToEx:
      return false;  // state
    case kPolyPolygon: case kPolyPolygon16: case kPolyPolyline: case kPolyPolyline16: {
      const bool small = r.type == kPolyPolygon16 || r.type == kPolyPolyline16;
      const bool closed = r.type == kPolyPolygon || r.type == kPolyPolygon16;
      std::uint32_t polys = 0, total = 0;
      if (!v.U32(16, &polys) || !v.U32(20, &total) || !v.Has(24, std::uint64_t{polys} * 4)) return true;
      std::size_t first = 24 + std::size_t{polys} * 4;
      std::uint64_t used = 0;
      for (std::uint32_t i = 0; i < polys; ++i) {
        std::uint32_t c = 0;
        v.U32(24 + std::size_t{i} * 4, &c);
        // Stops at the first polygon that would go past the stated total and keeps those before
        // it: with a total of 7 and counts of 4 and 5, only the first is drawn. The 64-bit sum
        // cannot wrap.
        if (used + c > total) break;
        Path one;
        PolyPoints(v, 0, first, small, &one, false, false, c);
        if (closed && !one.empty()) one.push_back(Close());
        p.insert(p.end(), one.begin(), one.end());
        first += std::size_t{c} * (small ? 4 : 8);
        used += c;
      }
      // All polygons go out as one figure, so the fill mode works across them and one may cut a
      // hole into another. Filling them one by one would lose that.
      Figure(p, closed, false);
      return true;
    }
    case kPolyDraw: case kPolyDraw16: {
      const bool small = r.type == kPolyDraw16;
      std::uint32_t n = 0;
      // Each point has one type byte, and these bytes come after all the points, hence the + 1.
      // The check also covers the direct read of the type array below.
      if (!v.U32(16, &n) || !v.Has(20, std::uint64_t{n} * ((small ? 4 : 8) + 1))) return true;
      const cairo_matrix_t m = ToDevice();
      const std::size_t types = 20 + std::size_t{n} * (small ? 4 : 8);
      double sx, sy;
      Point(dc_.cur_x, dc_.cur_y, &sx, &sy);
      if (!(in_path_ && figure_open_)) p.push_back(Move(sx, sy));
      for (std::uint32_t i = 0; i < n; ++i) {
        std::int32_t a = 0, b = 0;
        if (small) v.I16(20 + std::size_t{i} * 4, &a), v.I16(22 + std::size_t{i} * 4, &b);
        else v.I32(20 + std::size_t{i} * 8, &a), v.I32(24 + std::size_t{i} * 8, &b);
        double x = a, y = b;
        cairo_matrix_transform_point(&m, &x, &y);
        // The lowest bit closes the figure and the next two give the kind, so type 3 is a line
        // followed by a close.
        const std::uint8_t t = v.data()[types + i];
        if ((t & 6) == 6) p.push_back(Move(x, y));          // PT_MOVETO
        else if ((t & 6) == 2) p.push_back(Line(x, y));     // PT_LINETO
        else if ((t & 6) == 4 && i + 2 < n) {               // PT_BEZIERTO: three points
          PathOp c;
          c.kind = PathOp::kCurve;
          c.x[0] = x, c.y[0] = y;
          for (int k = 1; k < 3; ++k) {
            std::int32_t ka = 0, kb = 0;
            const std::uint32_t j = i + static_cast<std::uint32_t>(k);
            if (small) v.I16(20 + std::size_t{j} * 4, &ka), v.I16(22 + std::size_t{j} * 4, &kb);
            else v.I32(20 + std::size_t{j} * 8, &ka), v.I32(24 + std::size_t{j} * 8, &kb);
            c.x[k] = ka, c.y[k] = kb;
            cairo_matrix_transform_point(&m, &c.x[k], &c.y[k]);
          }
          p.push_back(c);
          // The loop's own step adds the third point of the curve.
          i += 2;
        }
        if (t & 1) p.push_back(Close());  // PT_CLOSEFIGURE
        dc_.cur_x = a, dc_.cur_y = b;
      }
      if (in_path_) {
        path_.insert(path_.end(), p.begin(), p.end());
        figure_open_ = true;
      } else {
        StrokePath(p);
      }
      return true;
    }
    case kRectangle: case kEllipse: case kRoundRect: {
      pqz::RectL box;
      cairo_matrix_t unit;
      if (!v.Rect(0, &box) || !BoxMatrix(box, &unit)) return true;
      if (r.type == kRectangle) {
        double x, y;
        const double corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        for (int k = 0; k < 4; ++k) {
          UnitPoint(unit, corners[k][0], corners[k][1], &x, &y);
          p.push_back(k == 0 ? Move(x, y) : Line(x, y));
        }
        p.push_back(Close());
      } else if (r.type == kEllipse) {
        // Starting a new figure keeps cairo from joining the ellipse to a point left over from an
        // earlier recorded figure.
        p.push_back(Arc(Ellipse(unit, 0.5, 0.5, 0.5, 0.5), 0, 2 * kPi, false, true));
        p.push_back(Close());
      } else {
        std::int32_t cw = 0, ch = 0;
        v.I32(16, &cw), v.I32(20, &ch);
        const double bw = std::abs(static_cast<double>(box.right) - box.left), bh = std::abs(static_cast<double>(box.bottom) - box.top);
        // Corner radii are fractions of the box: a corner ellipse 20 wide on a box 100 wide gives
        // 20 / 2 / 100 = 0.1. The limit of 0.5 keeps two corners from overlapping.
        const double rx = bw > 0 ? std::min(0.5, std::abs(cw) / 2.0 / bw) : 0;
        const double ry = bh > 0 ? std::min(0.5, std::abs(ch) / 2.0 / bh) : 0;
        double x, y;
        UnitPoint(unit, rx, 0, &x, &y);
        p.push_back(Move(x, y));
        // The quarter arcs go round from the top right, and the first starts at -90 degrees, which
        // is up since y grows downwards. Cairo's joining lines between them form the sides, so
        // this order matters.
        const double centres[4][2] = {{1 - rx, ry}, {1 - rx, 1 - ry}, {rx, 1 - ry}, {rx, ry}};
        for (int k = 0; k < 4; ++k) {
          const double a0 = -kPi / 2 + k * kPi / 2;
          p.push_back(Arc(Ellipse(unit, centres[k][0], centres[k][1], rx, ry), a0, a0 + kPi / 2, false, false));
        }
        p.push_back(Close());
      }
      Figure(p, true, true);
      return true;
    }
    case kArc: case kChord: case kPie: case kArcTo: {
      pqz::RectL box;
      std::int32_t xs, ys, xe, ye;
      cairo_matrix_t unit;
      if (!v.Rect(0, &box) || !v.I32(16, &xs) || !v.I32(20, &ys) || !v.I32(24, &xe) || !v.I32(28, &ye)) return true;
      if (!BoxMatrix(box, &unit)) return true;
      cairo_matrix_t inv = unit;
      // A box one unit wide or high has a scale of 0 and no inverse, so the record ends here
      // without drawing or moving the position.
      if (cairo_matrix_invert(&inv) != CAIRO_STATUS_SUCCESS) return true;
      double dsx, dsy, dex, dey;
      Point(xs, ys, &dsx, &dsy);
      Point(xe, ye, &dex, &dey);
      // In unit coordinates the ellipse is a circle about (0.5, 0.5), so the angle of the ray
      // towards each given point is also the angle where that ray meets the curve. The points need
      // not lie on the ellipse.
      cairo_matrix_transform_point(&inv, &dsx, &dsy);
      cairo_matrix_transform_point(&inv, &dex, &dey);
      const double a0 = std::atan2(dsy - 0.5, dsx - 0.5);
      double a1 = std::atan2(dey - 0.5, dex - 0.5);
      const double det = unit.xx * unit.yy - unit.xy * unit.yx;
      // Counter-clockwise on the device is the decreasing angle there.
      const bool negative = (dc_.arc_direction != 2) != (det < 0);
      // Equal start and end angles mean the whole ellipse; without the full turn added here cairo
      // would draw an arc of no length.
      if (std::abs(a1 - a0) < 1e-9) a1 = negative ? a0 - 2 * kPi : a0 + 2 * kPi;
      const cairo_matrix_t circle = Ellipse(unit, 0.5, 0.5, 0.5, 0.5);
      if (r.type == kArcTo) {
        double sx, sy;
        Point(dc_.cur_x, dc_.cur_y, &sx, &sy);
        if (!(in_path_ && figure_open_)) p.push_back(Move(sx, sy));
      }
      // An arc-to does not start a new figure, so cairo draws the line from the current position
      // to the arc's start.
      p.push_back(Arc(circle, a0, a1, negative, r.type != kArcTo));
      // The line to the centre is one radius of the pie and the close draws the other; a chord has
      // just the close.
      if (r.type == kPie) {
        double cx, cy;
        UnitPoint(unit, 0.5, 0.5, &cx, &cy);
        p.push_back(Line(cx, cy));
      }
      if (r.type == kPie || r.type == kChord) p.push_back(Close());
      if (r.type == kArcTo) {
        double ex = std::cos(a1), ey = std::sin(a1);
        cairo_matrix_transform_point(&circle, &ex, &ey);
        // The arc's end is known only on the device, while the current position is kept in logical
        // units, so it goes back through the inverse. If that fails, the old position stays.
        cairo_matrix_t back = ToDevice();
        if (cairo_matrix_invert(&back) == CAIRO_STATUS_SUCCESS) {
          cairo_matrix_transform_point(&back, &ex, &ey);
          if (std::isfinite(ex) && std::isfinite(ey)) dc_.cur_x = ex, dc_.cur_y = ey;
        }
        if (in_path_) {
          path_.insert(path_.end(), p.begin(), p.end());
          figure_open_ = true;
        } else {
          StrokePath(p);
        }
        return true;
      }
      // A plain arc is an open figure: it is outlined but not filled.
      Figure(p, r.type != kArc, true);
      return true;
    }
    case kAngleArc: {
      std::int32_t cx, cy;
      std::uint32_t radius;
      float start, sweep;
      if (!v.I32(0, &cx) || !v.I32(4, &cy) || !v.U32(8, &radius) || !v.F32(12, &start) || !v.F32(16, &sweep)) return true;
      // The limit of 36000 degrees, a hundred turns either way, bounds the work that one record
      // can ask for.
      if (!std::isfinite(start) || !std::isfinite(sweep) || std::abs(sweep) > 36000) return true;
      cairo_matrix_t local;
      // The negative y scale makes positive angles rise against the logical y axis: a start of 90
      // degrees lies at cy - radius. The radius is unsigned, so it is converted before it is
      // negated.
      cairo_matrix_init(&local, radius, 0, 0, -static_cast<double>(radius), cx, cy);
      cairo_matrix_t m = ToDevice(), circle;
      cairo_matrix_multiply(&circle, &local, &m);
      const double a0 = start * kPi / 180, a1 = (start + sweep) * kPi / 180;
      double sx, sy;
      Point(dc_.cur_x, dc_.cur_y, &sx, &sy);
      if (!(in_path_ && figure_open_)) p.push_back(Move(sx, sy));
      p.push_back(Arc(circle, a0, a1, sweep < 0, false));
      // The same negative sense of y has to be used here, or the next line would not start where
      // the arc ended.
      dc_.cur_x = cx + radius * std::cos(a1);
      dc_.cur_y = cy - radius * std::sin(a1);
      if (in_path_) {
        path_.insert(path_.end(), p.begin(), p.end());
        figure_open_ = true;
      } else {
        StrokePath(p);
      }
      return true;
    }
    case kSetPixelV: {
      std::int32_t x, y;
      std::uint32_t c;
      if (!v.I32(0, &x) || !v.I32(4, &y) || !v.U32(8, &c)) return true;
      double dx, dy;
      Point(x, y, &dx, &dy);
      cairo_save(cr_);
      ApplyClip();
      const Color col = Color::Of(c);
      cairo_set_source_rgb(cr_, col.r, col.g, col.b);
      // Fills the one whole device pixel that holds the point, so (3.7, 5.2) paints the square
      // from (3, 5) to (4, 6). Pen, brush and mix mode are not used, and the pixel is not added to
      // a recorded path.
      cairo_rectangle(cr_, std::floor(dx), std::floor(dy), 1, 1);
      cairo_fill(cr_);
      cairo_restore(cr_);
      return true;
    }
    // A path goes from recording to done and is then used up by one fill or stroke. Beginning a
    // new one drops whatever was recorded before.
    case kBeginPath:
      path_.clear();
      in_path_ = true;
      path_done_ = path_widened_ = figure_open_ = false;
      return true;
    case kEndPath:
      if (in_path_) in_path_ = false, path_done_ = true;
      return true;
    case kAbortPath:
      path_.clear();
      in_path_ = path_done_ = path_widened_ = figure_open_ = false;
      return true;
    case kCloseFigure:
      if (in_path_) {
        path_.push_back(Close());
        // The next line then starts a new figure with a move from the current position.
        figure_open_ = false;
      }
      return true;
    // Curves and arcs stay as they are, since cairo flattens them itself when it draws.
    case kFlattenPath:
      return true;
    case kWidenPath:
      // Widening only sets a flag. The outline is not computed here, so the pen that counts is the
      // one selected when the path is filled.
      if (path_done_) path_widened_ = true;
      return true;
    case kFillPath: case kStrokePath: case kStrokeAndFillPath: {
      // A path still being recorded, or one already used, draws nothing.
      if (!path_done_) return true;
      if (path_widened_ && r.type == kFillPath && dc_.brush && PenVisible()) {
        // The widened path is the pen's outline: filling it paints the
        // pen's stroke with the brush.
        cairo_save(cr_);
        ApplyClip();
        EmitPath(cr_, path_, 0.5);
        cairo_set_line_width(cr_, PenWidth(*dc_.pen));
        if (SetBrushSource(*dc_.brush)) cairo_stroke(cr_);
        cairo_restore(cr_);
      } else {
        // Filling comes first so that the outline stays on top when the record asks for both.
        if (r.type != kStrokePath) FillPath(path_, 0, dc_.fill_mode);
        if (r.type != kFillPath) StrokePath(path_);
      }
      // The path is used up by drawing, so a second fill or stroke record needs a new one.
      path_.clear();
      path_done_ = path_widened_ = figure_open_ = false;
      return true;
    }
    case kFillRgn: case kFrameRgn: case kInvertRgn: case kPaintRgn:
      RegionRecord(r);
      return true;
    case kExtFloodFill:
      return true;  // needs the pixels drawn so far; not drawn
    default:
      return false;
  }
}

}  // namespace pqzimg::emf

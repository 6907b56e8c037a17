// The player's frame: the base transform, the record loop, the page
// mapping, the device-context state, the object table and clipping.
#include "emf_player.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "metafile_render.h"
#include "plat/text.h"

namespace pqzimg::emf {
namespace {

using namespace pqz::emr;

// Further saves are ignored once this many states are held, which bounds the memory a metafile can
// claim.
constexpr std::size_t kMaxSavedStates = 4096;
// Limits clip coordinates to 2^28 either way, so that a width of twice that, 2^29, still fits an
// int.
constexpr int kEverything = 1 << 28;
// A path becomes a clipping region through a mask of at most this many pixels.
constexpr double kMaxPathMaskPixels = 16.0 * 1024 * 1024;

// Takes over the caller's reference: the region is destroyed when the last Region sharing it goes.
Region Wrap(cairo_region_t* r) { return Region(r, cairo_region_destroy); }

// Stands for having no clip where a region operation needs a real region to start from.
Region Everything() {
  const cairo_rectangle_int_t all{-kEverything, -kEverything, 2 * kEverything, 2 * kEverything};
  return Wrap(cairo_region_create_rectangle(&all));
}

// Rounds halves away from zero and holds the result within the clip range, so 1e9 becomes
// 268435456.
int ToInt(double v) { return static_cast<int>(std::clamp(std::lround(v), -static_cast<long>(kEverything), static_cast<long>(kEverything))); }

bool Finite(const cairo_matrix_t& m) {
  return std::isfinite(m.xx) && std::isfinite(m.yx) && std::isfinite(m.xy) && std::isfinite(m.yy) &&
         std::isfinite(m.x0) && std::isfinite(m.y0);
}

// Style 5 is the pen that draws nothing.
std::shared_ptr<const Pen> StockPen(std::uint32_t color, bool null) {
  auto p = std::make_shared<Pen>();
  p->color = color;
  p->style = null ? 5 : 0;
  return p;
}

// Style 1 is the brush that paints nothing.
std::shared_ptr<const Brush> StockBrush(std::uint32_t color, bool null) {
  auto b = std::make_shared<Brush>();
  b->color = color;
  b->style = null ? 1 : 0;
  return b;
}

}  // namespace

// Builds base_, which maps the recording device's units onto the target rectangle, and the
// starting state of black pen, white brush and default font. The divisions need device and
// micrometers sizes above zero, which DrawMetafile checks before it makes a player.
Player::Player(const pqz::Metafile& metafile, cairo_t* cr, double x, double y, double w, double h)
    : mf_(metafile), cr_(cr) {
  // The frame (0.01 mm) in device units, mapped onto the rectangle.
  const double per_x = metafile.device.cx / (metafile.micrometers.cx / 10.0);
  // Micrometers over 10 are frame units, so a device of 1000 pixels across 250000 micrometers has
  // 1000 / 25000 = 0.04 pixels to a frame unit.
  const double per_y = metafile.device.cy / (metafile.micrometers.cy / 10.0);
  // The frame is kept to 0.01 mm; edges that fall within that of a whole
  // device unit are taken to be on it, so a picture recorded at one unit
  // a pixel plays back one unit a pixel.
  auto snap = [](double v, double per) {
    const double r = std::round(v);
    // With 0.04 pixels a unit the tolerance is 0.024: an edge at 99.98 moves to 100, one at 99.95
    // stays.
    return std::abs(v - r) <= 0.6 * per ? r : v;
  };
  const double fx = snap(metafile.frame.left * per_x, per_x), fy = snap(metafile.frame.top * per_y, per_y);
  double fw = snap(metafile.frame.right * per_x, per_x) - fx;
  double fh = snap(metafile.frame.bottom * per_y, per_y) - fy;
  // An empty frame, or one that gives a NaN, counts as one unit, since the scale divides by it.
  if (!(std::abs(fw) > 1e-9)) fw = 1;
  if (!(std::abs(fh) > 1e-9)) fh = 1;
  // Read from the last step back: the frame's corner goes to zero, the size is scaled to w by h,
  // and the result moves to (x, y).
  cairo_matrix_init_translate(&base_, x, y);
  cairo_matrix_scale(&base_, w / fw, h / fh);
  cairo_matrix_translate(&base_, -fx, -fy);
  // A matrix that is not finite would put the cairo context into an error state, and then nothing
  // would be drawn.
  if (!Finite(base_)) cairo_matrix_init_identity(&base_);
  // The table has a fixed size from the header. Slot 0 is not used by records, and indexes at or
  // past the end are refused by the handlers.
  objects_.resize(metafile.handles);
  dc_.pen = StockPen(0, false);
  dc_.brush = StockBrush(0xFFFFFF, false);
  dc_.font = std::make_shared<Font>();
}

Player::~Player() {
  // faces_ holds a reference to each font face, given back here.
  for (auto& [key, face] : faces_) cairo_font_face_destroy(face);
}

// Records run in their stored order, since each may depend on state left by earlier ones. The save
// and restore give the caller's context back its own matrix and clip.
void Player::Play() {
  cairo_save(cr_);
  cairo_set_matrix(cr_, &base_);
  for (const pqz::MetaRecord& r : mf_.records) {
    // Cairo ignores drawing once it is in an error state, so the remaining records would be wasted
    // work.
    if (cairo_status(cr_) != CAIRO_STATUS_SUCCESS) break;
    Record(r);
  }
  cairo_restore(cr_);
}

// Each handler returns true for the types it owns, which ends the search. The text handler comes
// last and its answer is not used, so unknown records pass without effect.
void Player::Record(const pqz::MetaRecord& r) {
  if (StateRecord(r)) return;
  if (ShapeRecord(r)) return;
  if (BitmapRecord(r)) return;
  TextRecord(r);
}

// ---- transforms ----------------------------------------------------------------

cairo_matrix_t Player::Page() const {
  double sx = 1, sy = 1;
  // Micrometers over 1000 are millimetres, the unit that the fixed map modes build on.
  const double px_per_mm_x = mf_.device.cx / (mf_.micrometers.cx / 1000.0);
  const double px_per_mm_y = mf_.device.cy / (mf_.micrometers.cy / 1000.0);
  // In the fixed modes y grows upwards, hence the negative scale. At 4 pixels a millimetre a
  // low-metric unit of 0.1 mm is 0.4 pixels, so 254 units cover 101.6. The English units are 0.01
  // and 0.001 inch, and a twip is 1/1440 inch.
  switch (dc_.map_mode) {
    case kMmLoMetric: sx = 0.1 * px_per_mm_x, sy = -0.1 * px_per_mm_y; break;
    case kMmHiMetric: sx = 0.01 * px_per_mm_x, sy = -0.01 * px_per_mm_y; break;
    case kMmLoEnglish: sx = 0.254 * px_per_mm_x, sy = -0.254 * px_per_mm_y; break;
    case kMmHiEnglish: sx = 0.0254 * px_per_mm_x, sy = -0.0254 * px_per_mm_y; break;
    case kMmTwips: sx = 25.4 / 1440 * px_per_mm_x, sy = -25.4 / 1440 * px_per_mm_y; break;
    case kMmIsotropic:
    case kMmAnisotropic: {
      // The scale is viewport over window extent: 200 over 1000 gives 0.2. A zero window extent
      // falls back to 1.
      sx = dc_.wex != 0 ? dc_.vex / dc_.wex : 1;
      sy = dc_.wey != 0 ? dc_.vey / dc_.wey : 1;
      if (dc_.map_mode == kMmIsotropic) {
        // Equal scales on both axes: the smaller size wins and each axis keeps its direction, so
        // 0.2 and -0.5 become 0.2 and -0.2.
        const double s = std::min(std::abs(sx), std::abs(sy));
        sx = std::copysign(s, sx), sy = std::copysign(s, sy);
      }
      break;
    }
    default: break;
  }
  cairo_matrix_t m;
  // The window origin lands on the viewport origin. With wox = 100, sx = 0.2 and vox = 50 the
  // shift is 30, and x = 100 gives 20 + 30 = 50.
  cairo_matrix_init(&m, sx, 0, 0, sy, dc_.vox - dc_.wox * sx, dc_.voy - dc_.woy * sy);
  return m;
}

// The world transform is applied first, then the page mapping. The result is in the recording
// device's units; base_ is not included, because cr_ already carries it.
cairo_matrix_t Player::ToDevice() const {
  const cairo_matrix_t page = Page();
  cairo_matrix_t m;
  cairo_matrix_multiply(&m, &dc_.world, &page);
  return m;
}

void Player::Point(double x, double y, double* dx, double* dy) const {
  const cairo_matrix_t m = ToDevice();
  cairo_matrix_transform_point(&m, &x, &y);
  *dx = x, *dy = y;
}

// Gives the width in the recording device's units, at least 1. One scale serves both directions,
// the root of the area scale: 2 across and 8 down give 4, so a width of 3 becomes 12.
double Player::PenWidth(const Pen& pen) const {
  if (pen.cosmetic || pen.width <= 1) return 1;
  const cairo_matrix_t m = ToDevice();
  const double scale = std::sqrt(std::abs(m.xx * m.yy - m.xy * m.yx));
  return std::max(1.0, std::min(pen.width * scale, 1e6));
}

// ---- objects ---------------------------------------------------------------------

void Player::SelectObject(std::uint32_t index) {
  // With the stock bit set the index names a built-in object and not a table slot. Stock numbers
  // not listed leave the selection as it is.
  if (index & kStockBit) {
    switch (index & ~kStockBit) {
      case kWhiteBrush: case kDcBrush: dc_.brush = StockBrush(0xFFFFFF, false); break;
      case kLtGrayBrush: dc_.brush = StockBrush(0xC0C0C0, false); break;
      case kGrayBrush: dc_.brush = StockBrush(0x808080, false); break;
      case kDkGrayBrush: dc_.brush = StockBrush(0x404040, false); break;
      case kBlackBrush: dc_.brush = StockBrush(0, false); break;
      case kNullBrush: dc_.brush = StockBrush(0, true); break;
      case kWhitePen: dc_.pen = StockPen(0xFFFFFF, false); break;
      case kBlackPen: case kDcPen: dc_.pen = StockPen(0, false); break;
      case kNullPen: dc_.pen = StockPen(0, true); break;
      case kOemFixedFont: case kAnsiFixedFont: case kSystemFixedFont: {
        auto f = std::make_shared<Font>();
        f->face = "monospace";
        dc_.font = f;
        break;
      }
      case kAnsiVarFont: case kSystemFont: case kDeviceDefaultFont: case kDefaultGuiFont:
        dc_.font = std::make_shared<Font>();
        break;
      default: break;
    }
    return;
  }
  if (index == 0 || index >= objects_.size()) return;
  // The state shares ownership of what it selects, so deleting or replacing the slot later does
  // not take away a pen, brush or font in use. An empty slot, or one holding a palette, changes
  // nothing.
  const Object& o = objects_[index];
  if (o.pen) dc_.pen = o.pen;
  if (o.brush) dc_.brush = o.brush;
  if (o.font) dc_.font = o.font;
}

// ---- clipping ----------------------------------------------------------------------

Region Player::RectRegion(double l, double t, double r, double b) const {
  // Transforms the four corners and takes the box around them, so under a rotation the region is
  // larger than the rectangle itself.
  const cairo_matrix_t m = ToDevice();
  double xs[4] = {l, r, r, l}, ys[4] = {t, t, b, b};
  double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
  for (int i = 0; i < 4; ++i) {
    cairo_matrix_transform_point(&m, &xs[i], &ys[i]);
    x0 = std::min(x0, xs[i]), x1 = std::max(x1, xs[i]);
    y0 = std::min(y0, ys[i]), y1 = std::max(y1, ys[i]);
  }
  // Null tells Combine to leave the clip alone, whereas an empty region would hide everything.
  if (!std::isfinite(x0) || !std::isfinite(x1) || !std::isfinite(y0) || !std::isfinite(y1)) return nullptr;
  const int ix0 = ToInt(x0), iy0 = ToInt(y0), ix1 = ToInt(x1), iy1 = ToInt(y1);
  // Edges are rounded before the size is taken, so neighbouring rectangles meet without a gap:
  // 10.4 to 20.6 becomes 10 to 21, 11 units wide.
  const cairo_rectangle_int_t rect{ix0, iy0, std::max(0, ix1 - ix0), std::max(0, iy1 - iy0)};
  return Wrap(cairo_region_create_rectangle(&rect));
}

Region Player::RegionFromData(const emr::View& v, std::size_t at, std::uint32_t cb) const {
  std::uint32_t header = 0, count = 0;
  // The rectangles must be present in full before room is reserved, so a false count cannot claim
  // memory. The product is formed in 64 bits because count * 16 may not fit in 32.
  if (cb < 32 || !v.U32(at, &header) || !v.U32(at + 8, &count) || header < 32 || !v.Has(at + header, std::uint64_t{count} * 16))
    return nullptr;
  std::vector<cairo_rectangle_int_t> rects;
  rects.reserve(count);
  for (std::uint32_t i = 0; i < count; ++i) {
    pqz::RectL r;
    v.Rect(at + header + std::size_t{i} * 16, &r);
    // The rectangles are used as device units, without the page mapping. Clamping keeps the widths
    // below within an int.
    const int l = std::clamp(r.left, -kEverything, kEverything), t = std::clamp(r.top, -kEverything, kEverything);
    const int rr = std::clamp(r.right, -kEverything, kEverything), b = std::clamp(r.bottom, -kEverything, kEverything);
    // Empty and reversed rectangles are dropped. If none are left the region is empty, which clips
    // everything away, unlike null.
    if (rr > l && b > t) rects.push_back(cairo_rectangle_int_t{l, t, rr - l, b - t});
  }
  return Wrap(cairo_region_create_rectangles(rects.data(), static_cast<int>(rects.size())));
}

// Draws the path into a mask and turns each run of covered pixels into a rectangle one row high.
// An empty or unmeasurable path gives an empty region, not null, so it still takes part in
// Combine.
Region Player::PathRegion(const Path& path, int fill_rule) const {
  if (path.empty()) return Wrap(cairo_region_create());
  // The path's extents in device units, through a throw-away context.
  Surface probe(cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1));
  // One pixel is enough, because the extents come from the path and not from the size of the
  // surface.
  cairo_t* pc = cairo_create(probe.get());
  EmitPath(pc, path, 0);
  double x0, y0, x1, y1;
  cairo_path_extents(pc, &x0, &y0, &x1, &y1);
  cairo_destroy(pc);
  if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1)) return Wrap(cairo_region_create());
  // Rounded outwards, so that pixels the path touches in part lie inside the box.
  const int ix0 = ToInt(std::floor(x0)), iy0 = ToInt(std::floor(y0)), ix1 = ToInt(std::ceil(x1)), iy1 = ToInt(std::ceil(y1));
  // Computed as double: two sides of up to 2^29 would overflow an int.
  const double area = (static_cast<double>(ix1) - ix0) * (static_cast<double>(iy1) - iy0);
  if (ix1 <= ix0 || iy1 <= iy0) return Wrap(cairo_region_create());
  if (area > kMaxPathMaskPixels) {
    // Too large to trace pixel by pixel: its box stands for it.
    const cairo_rectangle_int_t box{ix0, iy0, ix1 - ix0, iy1 - iy0};
    return Wrap(cairo_region_create_rectangle(&box));
  }
  Surface mask(cairo_image_surface_create(CAIRO_FORMAT_A8, ix1 - ix0, iy1 - iy0));
  cairo_t* mc = cairo_create(mask.get());
  // Moves the box's corner to pixel (0, 0), so the mask needs to be no larger than the path.
  cairo_translate(mc, -ix0, -iy0);
  EmitPath(mc, path, 0);
  // Mode 2 is the winding rule; other values count as alternate, which is even-odd.
  cairo_set_fill_rule(mc, fill_rule == 2 ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD);
  // A region has no partial pixels, so the mask is drawn without soft edges and the test against
  // 128 separates in from out.
  cairo_set_antialias(mc, CAIRO_ANTIALIAS_NONE);
  cairo_fill(mc);
  cairo_destroy(mc);
  cairo_surface_flush(mask.get());
  const unsigned char* px = cairo_image_surface_get_data(mask.get());
  const int stride = cairo_image_surface_get_stride(mask.get());
  std::vector<cairo_rectangle_int_t> runs;
  for (int y = 0; y < iy1 - iy0; ++y) {
    const unsigned char* row = px + static_cast<std::ptrdiff_t>(y) * stride;
    for (int x = 0; x < ix1 - ix0;) {
      if (row[x] < 128) {
        ++x;
        continue;
      }
      const int start = x;
      while (x < ix1 - ix0 && row[x] >= 128) ++x;
      // Back to device units: with ix0 = 10, covered pixels 3 to 7 of row 5 become x = 13, y = iy0
      // + 5, width 5.
      runs.push_back(cairo_rectangle_int_t{ix0 + start, iy0 + y, x - start, 1});
    }
  }
  return Wrap(cairo_region_create_rectangles(runs.data(), static_cast<int>(runs.size())));
}

// Joins a region with the current clip by the usual mode numbers: 1 and, 2 or, 3 xor, 4
// difference, 5 copy. Unknown modes, and a null region in modes other than 5, leave the clip
// unchanged.
void Player::Combine(Region region, int mode) {
  if (mode == 5) {  // RGN_COPY
    dc_.clip = region;
    return;
  }
  if (!region) return;
  // Saved states may share the current region, so a copy is changed and put in its place. With no
  // clip set, the work starts from Everything: excluding a rectangle then leaves the rest of the
  // plane visible.
  Region out = Wrap(dc_.clip ? cairo_region_copy(dc_.clip.get()) : cairo_region_copy(Everything().get()));
  switch (mode) {
    case 1: cairo_region_intersect(out.get(), region.get()); break;
    case 2: cairo_region_union(out.get(), region.get()); break;
    case 3: cairo_region_xor(out.get(), region.get()); break;
    case 4: cairo_region_subtract(out.get(), region.get()); break;
    default: return;
  }
  dc_.clip = out;
}

// Has to run while the matrix is base_ and before the caller builds its path, since it clears the
// current path. It narrows whatever clip cr_ already has, so callers wrap it in a save and
// restore. An empty region hides everything; a null one sets no clip.
void Player::ApplyClip() const {
  if (!dc_.clip) return;
  cairo_new_path(cr_);
  const int n = cairo_region_num_rectangles(dc_.clip.get());
  for (int i = 0; i < n; ++i) {
    cairo_rectangle_int_t r;
    cairo_region_get_rectangle(dc_.clip.get(), i, &r);
    cairo_rectangle(cr_, r.x, r.y, r.width, r.height);
  }
  cairo_clip(cr_);
}

// ---- state records -------------------------------------------------------------------

bool Player::StateRecord(const pqz::MetaRecord& r) {
  // Fields are read at offsets after the record's type and size. A record that is too short
  // changes nothing but still counts as handled, so no other handler sees it.
  const emr::View v(r);
  std::int32_t a = 0, b = 0;
  std::uint32_t u = 0;
  auto two = [&] { return v.I32(0, &a) && v.I32(4, &b); };
  // Index 0 is not a usable slot, and the table does not grow.
  auto valid = [&](std::uint32_t i) { return i != 0 && i < objects_.size(); };
  switch (r.type) {
    case kSetMapMode: if (v.U32(0, &u) && u >= 1 && u <= 8) dc_.map_mode = u; return true;
    case kSetWindowOrgEx: if (two()) dc_.wox = a, dc_.woy = b; return true;
    case kSetViewportOrgEx: if (two()) dc_.vox = a, dc_.voy = b; return true;
    case kSetWindowExtEx:
      // Extents count in the isotropic and anisotropic modes alone, as the others have fixed
      // scales. Zero is refused, so the page mapping cannot collapse.
      if (two() && a != 0 && b != 0 && (dc_.map_mode == kMmIsotropic || dc_.map_mode == kMmAnisotropic)) dc_.wex = a, dc_.wey = b;
      return true;
    case kSetViewportExtEx:
      if (two() && a != 0 && b != 0 && (dc_.map_mode == kMmIsotropic || dc_.map_mode == kMmAnisotropic)) dc_.vex = a, dc_.vey = b;
      return true;
    case kScaleViewportExtEx: case kScaleWindowExtEx: {
      std::int32_t xn, xd, yn, yd;
      if (!v.I32(0, &xn) || !v.I32(4, &xd) || !v.I32(8, &yn) || !v.I32(12, &yd) || xd == 0 || yd == 0 || xn == 0 || yn == 0)
        return true;
      if (dc_.map_mode != kMmIsotropic && dc_.map_mode != kMmAnisotropic) return true;
      // References pick the window or the viewport extents, so the same arithmetic serves both
      // records.
      double& ex = r.type == kScaleWindowExtEx ? dc_.wex : dc_.vex;
      double& ey = r.type == kScaleWindowExtEx ? dc_.wey : dc_.vey;
      // Extents stay whole numbers, cut towards zero: 100 * 1 / 3 gives 33. One that would reach
      // zero becomes 1, which keeps the page mapping usable.
      ex = std::trunc(ex * xn / xd), ey = std::trunc(ey * yn / yd);
      if (ex == 0) ex = 1;
      if (ey == 0) ey = 1;
      return true;
    }
    case kSetWorldTransform: case kModifyWorldTransform: {
      float f[6];
      for (int i = 0; i < 6; ++i)
        if (!v.F32(4 * static_cast<std::size_t>(i), &f[i])) return true;
      cairo_matrix_t x;
      // The six floats stand in the order cairo wants: xx, yx, xy, yy, then the shift.
      cairo_matrix_init(&x, f[0], f[1], f[2], f[3], f[4], f[5]);
      if (!Finite(x)) return true;
      // Setting the transform outright is treated as modifying it with mode 4, replace.
      std::uint32_t mode = 4;
      if (r.type == kModifyWorldTransform && !v.U32(24, &mode)) return true;
      cairo_matrix_t out = dc_.world;
      switch (mode) {
        case 1: cairo_matrix_init_identity(&out); break;
        // Mode 2 applies the new transform before the current one, mode 3 after it. The order
        // matters as soon as a scale meets a shift.
        case 2: cairo_matrix_multiply(&out, &x, &dc_.world); break;
        case 3: cairo_matrix_multiply(&out, &dc_.world, &x); break;
        case 4: out = x; break;
        default: return true;
      }
      // A product may overflow even when both factors are finite; the old transform is then kept.
      if (Finite(out)) dc_.world = out;
      return true;
    }
    case kSaveDc:
      if (saved_.size() < kMaxSavedStates) saved_.push_back(dc_);
      return true;
    case kRestoreDc: {
      if (!v.I32(0, &a)) return true;
      // Negative numbers count back from the newest state, positive ones up from the oldest. With
      // 3 saved, -1 gives index 2 and 1 gives index 0.
      const std::int64_t level = a < 0 ? static_cast<std::int64_t>(saved_.size()) + a : std::int64_t{a} - 1;
      if (a == 0 || level < 0 || level >= static_cast<std::int64_t>(saved_.size())) return true;
      dc_ = saved_[static_cast<std::size_t>(level)];
      // The restored state and those saved after it are dropped, so they cannot be restored again.
      saved_.resize(static_cast<std::size_t>(level));
      return true;
    }
    case kSetTextColor: if (v.U32(0, &u)) dc_.text_color = u; return true;
    case kSetBkColor: if (v.U32(0, &u)) dc_.bk_color = u; return true;
    case kSetBkMode: if (v.U32(0, &u)) dc_.bk_mode = u; return true;
    case kSetPolyFillMode: if (v.U32(0, &u)) dc_.fill_mode = u; return true;
    case kSetRop2: if (v.U32(0, &u)) dc_.rop2 = u; return true;
    case kSetStretchBltMode: if (v.U32(0, &u)) dc_.stretch_mode = u; return true;
    case kSetTextAlign: if (v.U32(0, &u)) dc_.text_align = u; return true;
    case kSetArcDirection: if (v.U32(0, &u)) dc_.arc_direction = u; return true;
    case kSetMiterLimit: {
      float f = 0;
      // Limits below 1, from 1000 up or not finite are ignored, and the previous one stays.
      if (v.F32(0, &f) && std::isfinite(f) && f >= 1 && f < 1000) dc_.miter = f;
      return true;
    }
    case kSetBrushOrgEx: if (two()) dc_.brush_x = a, dc_.brush_y = b; return true;
    case kMoveToEx:
      if (two()) dc_.cur_x = a, dc_.cur_y = b;
      figure_open_ = false;  // a path's next figure starts here
      return true;
    case kSelectObject: if (v.U32(0, &u)) SelectObject(u); return true;
    case kDeleteObject: if (v.U32(0, &u) && valid(u)) objects_[u] = Object{}; return true;
    case kCreatePen: {
      std::uint32_t style = 0, color = 0;
      std::int32_t width = 0;
      if (!v.U32(0, &u) || !valid(u) || !v.U32(4, &style) || !v.I32(8, &width) || !v.U32(16, &color)) return true;
      auto p = std::make_shared<Pen>();
      p->style = style;
      p->color = color;
      p->width = std::abs(width);
      // Width 0 asks for a line one device unit wide whatever the scale; PenWidth returns 1 for
      // it.
      p->cosmetic = width == 0;
      // Dashed and dotted pens wider than a pixel are drawn solid.
      if (p->width > 1 && (style & 0xF) >= 1 && (style & 0xF) <= 4) p->style = style & ~0xFu;
      // The slot is emptied first, so it holds one kind of object and SelectObject cannot pick up
      // a leftover of another kind.
      objects_[u] = Object{};
      objects_[u].pen = p;
      return true;
    }
    case kExtCreatePen: {
      std::uint32_t style = 0, width = 0, brush_style = 0, color = 0, n = 0;
      if (!v.U32(0, &u) || !valid(u) || !v.U32(20, &style) || !v.U32(24, &width) || !v.U32(28, &brush_style) ||
          !v.U32(32, &color) || !v.U32(40, &n))
        return true;
      auto p = std::make_shared<Pen>();
      // A pen with a null brush draws nothing, so the low four bits of its style become 5: 0x10200
      // turns into 0x10205.
      p->style = brush_style == 1 ? (style & ~0xFu) | 5 : style;
      p->color = color;
      p->cosmetic = (style & kPsCosmeticMask) != kPsGeometric;
      p->width = p->cosmetic ? 0 : width;
      // Style 7 brings its own dash lengths. The count comes from the record, so at most 64 are
      // read, each is capped at 100000, and those beyond the end of the record are skipped.
      if ((style & 0xF) == 7)
        for (std::uint32_t i = 0; i < n && i < 64; ++i) {
          std::uint32_t e = 0;
          if (v.U32(44 + std::size_t{i} * 4, &e)) p->dashes.push_back(std::min<std::uint32_t>(e, 100000));
        }
      objects_[u] = Object{};
      objects_[u].pen = p;
      return true;
    }
    case kCreateBrushIndirect: {
      std::uint32_t style = 0, color = 0, hatch = 0;
      if (!v.U32(0, &u) || !valid(u) || !v.U32(4, &style) || !v.U32(8, &color) || !v.U32(12, &hatch)) return true;
      auto br = std::make_shared<Brush>();
      // The null and hatched styles are kept; others are painted solid in the given colour.
      br->style = style == 1 || style == 2 ? style : 0;
      br->color = color;
      br->hatch = hatch;
      objects_[u] = Object{};
      objects_[u].brush = br;
      return true;
    }
    case kExtCreateFontIndirectW: {
      // This check has to come before the direct reads through data() below, which do not test the
      // length themselves.
      if (!v.U32(0, &u) || !valid(u) || !v.Has(4, kLogFontW)) return true;
      auto f = std::make_shared<Font>();
      v.I32(4, &f->height);
      v.I32(8, &f->width);
      v.I32(12, &f->escapement);
      v.I32(20, &f->weight);
      f->italic = v.data()[24] != 0;
      f->underline = v.data()[25] != 0;
      f->strike = v.data()[26] != 0;
      f->charset = v.data()[27];
      std::u16string face;
      // The name ends at a zero or after 32 units, so a name that fills the field needs no
      // terminator.
      for (std::size_t i = 0; i < 32; ++i) {
        std::uint32_t c = 0;
        v.U16(32 + 2 * i, &c);
        if (!c) break;
        face.push_back(static_cast<char16_t>(c));
      }
      f->face = plat::Utf16ToUtf8Lossy(face);
      objects_[u] = Object{};
      objects_[u].font = f;
      return true;
    }
    case kCreatePalette: {
      std::uint32_t n = 0;
      if (!v.U32(0, &u) || !valid(u) || !v.U16(6, &n) || !v.Has(8, std::uint64_t{n} * 4)) return true;
      auto p = std::make_shared<Palette>();
      for (std::uint32_t i = 0; i < n; ++i) {
        std::uint32_t e = 0;
        v.U32(8 + std::size_t{i} * 4, &e);
        // The top byte of an entry holds flags, not colour.
        p->entries.push_back(e & 0xFFFFFF);
      }
      objects_[u] = Object{};
      objects_[u].palette = p;
      return true;
    }
    case kSetPaletteEntries: {
      std::uint32_t start = 0, n = 0;
      if (!v.U32(0, &u) || !valid(u) || !objects_[u].palette || !v.U32(4, &start) || !v.U32(8, &n) ||
          !v.Has(12, std::uint64_t{n} * 4))
        return true;
      // Changed on a copy that then replaces the slot's palette, so anyone else holding the old
      // one sees no change.
      auto p = std::make_shared<Palette>(*objects_[u].palette);
      // The sum is formed in 64 bits, so a start near 2^32 cannot wrap round to the first entries.
      // Entries past the palette's end are ignored.
      for (std::uint32_t i = 0; i < n && std::uint64_t{start} + i < p->entries.size(); ++i) {
        std::uint32_t e = 0;
        v.U32(12 + std::size_t{i} * 4, &e);
        p->entries[start + i] = e & 0xFFFFFF;
      }
      objects_[u].palette = p;
      return true;
    }
    case kResizePalette: {
      std::uint32_t n = 0;
      if (!v.U32(0, &u) || !valid(u) || !objects_[u].palette || !v.U32(4, &n) || n > 1024) return true;
      auto p = std::make_shared<Palette>(*objects_[u].palette);
      // Growing adds black entries; shrinking drops those at the end.
      p->entries.resize(n, 0);
      objects_[u].palette = p;
      return true;
    }
    case kCreateColorSpace: case 122:
      // Marks the slot as taken without keeping the contents. Selecting it changes nothing, and
      // deleting a colour space clears slots with this mark alone.
      if (v.U32(0, &u) && valid(u)) objects_[u] = Object{}, objects_[u].other = true;
      return true;
    case kDeleteColorSpace:
      if (v.U32(0, &u) && valid(u) && objects_[u].other) objects_[u] = Object{};
      return true;
    case kSelectPalette: case kRealizePalette: case kSetColorSpace: case kSetIcmMode: case kSetMapperFlags:
    case kSetColorAdjustment: case kGdiComment: case kSetMetaRgn: case kPixelFormat:
      // Recognised but without effect on the drawing; true keeps them from the other handlers.
      return true;
    case kIntersectClipRect: case kExcludeClipRect: {
      pqz::RectL rc;
      if (v.Rect(0, &rc)) Combine(RectRegion(rc.left, rc.top, rc.right, rc.bottom), r.type == kIntersectClipRect ? 1 : 4);
      return true;
    }
    case kOffsetClipRgn: {
      if (!two() || !dc_.clip) return true;
      const cairo_matrix_t m = ToDevice();
      // The offset is a distance, so the matrix's shift is left out: at a scale of 0.2, 50 logical
      // units move the clip by 10.
      const int dx = ToInt(m.xx * a + m.xy * b), dy = ToInt(m.yx * a + m.yy * b);
      Region out = Wrap(cairo_region_copy(dc_.clip.get()));
      cairo_region_translate(out.get(), dx, dy);
      dc_.clip = out;
      return true;
    }
    case kExtSelectClipRgn: {
      std::uint32_t cb = 0, mode = 0;
      if (!v.U32(0, &cb) || !v.U32(4, &mode)) return true;
      if (cb == 0) {
        // No region data with mode 5 removes the clip; with another mode the record does nothing.
        if (mode == 5) dc_.clip = nullptr;
        return true;
      }
      Combine(RegionFromData(v, 8, cb), static_cast<int>(mode));
      return true;
    }
    case kSelectClipPath: {
      if (!v.U32(0, &u)) return true;
      // The path counts only once it has been finished. It is used up either way, so a second
      // record without a new path changes nothing.
      if (path_done_) Combine(PathRegion(path_, static_cast<int>(dc_.fill_mode)), static_cast<int>(u));
      path_.clear();
      in_path_ = path_done_ = false;
      return true;
    }
    default:
      return false;
  }
}

}  // namespace pqzimg::emf

namespace pqzimg {

void DrawMetafile(const pqz::Metafile& metafile, cairo_t* cr, double x, double y, double w, double h) {
  // The player divides by these four sizes, so a metafile lacking one of them draws nothing.
  if (metafile.device.cx <= 0 || metafile.device.cy <= 0 || metafile.micrometers.cx <= 0 || metafile.micrometers.cy <= 0)
    return;
  emf::Player player(metafile, cr, x, y, w, h);
  player.Play();
}

plat::Result<pqz::Bitmap> RenderMetafile(const pqz::Metafile& metafile, int width, int height) {
  // Checked before memory is claimed. The product is formed in 64 bits, so large sides cannot wrap
  // to a small area.
  if (width < 1 || height < 1 || width > kMaxMetafileDrawSide || height > kMaxMetafileDrawSide ||
      static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) > kMaxMetafileDrawPixels)
    return plat::MakeError(ERROR_INVALID_DATA, "a metafile of " + std::to_string(width) + " x " +
                                                   std::to_string(height) + " pixels is larger than one is drawn");
  emf::Surface s(cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height));
  if (cairo_surface_status(s.get()) != CAIRO_STATUS_SUCCESS)
    return plat::MakeError(ERROR_NOT_ENOUGH_MEMORY, "no drawing surface of " + std::to_string(width) + " x " +
                                                        std::to_string(height) + " pixels");
  cairo_t* cr = cairo_create(s.get());
  // The page starts out white, and parts that the metafile leaves alone stay so.
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  DrawMetafile(metafile, cr, 0, 0, width, height);
  cairo_destroy(cr);
  // Makes cairo finish pending drawing before the pixels are read directly.
  cairo_surface_flush(s.get());
  pqz::Bitmap out;
  PLAT_TRY(out.Create(width, height, pqz::PixelFormat::Rgb24));
  const unsigned char* px = cairo_image_surface_get_data(s.get());
  const int stride = cairo_image_surface_get_stride(s.get());
  for (int y = 0; y < height; ++y) {
    // A pixel is one word in the machine's byte order, so it is taken apart by shifts and not by
    // bytes: 0x00123456 gives 12, 34, 56. The stride counts bytes, hence the cast after the row is
    // found.
    const std::uint32_t* in = reinterpret_cast<const std::uint32_t*>(px + static_cast<std::ptrdiff_t>(y) * stride);
    std::uint8_t* o = out.Row(y);
    for (int x = 0; x < width; ++x, o += 3) {
      o[0] = static_cast<std::uint8_t>(in[x] >> 16);
      o[1] = static_cast<std::uint8_t>(in[x] >> 8);
      o[2] = static_cast<std::uint8_t>(in[x]);
    }
  }
  return out;
}

}  // namespace pqzimg

// Bitmap records: device-independent bitmaps decoded by the raster core's
// BMP reader, drawn stretched, masked or onto a parallelogram; blits of the
// brush alone; pattern brushes.
#include <algorithm>
#include <cmath>

#include "emf_player.h"
#include "picture_tools/codecs.h"

namespace pqzimg::emf {
namespace {

using namespace pqz::emr;

// Compressed bitmaps say their size without the bytes to back it.
constexpr std::uint64_t kMaxCompressedDibPixels = std::uint64_t{1} << 24;

// Raster operation codes without their top byte; callers mask that byte off before comparing.
constexpr std::uint32_t kPatCopy = 0x00F00021, kPatInvert = 0x005A0049, kDstInvert = 0x00550009;
constexpr std::uint32_t kBlackness = 0x00000042, kWhiteness = 0x00FF0062, kNop = 0x00AA0029;
constexpr std::uint32_t kSrcPaint = 0x00EE0086, kSrcAnd = 0x008800C6, kSrcInvert = 0x00660046, kNotSrcCopy = 0x00330008;

// image -> logical for the part (sx, sy, sw, sh) onto (dx, dy, dw, dh).
cairo_matrix_t PartOnto(double sx, double sy, double sw, double sh, double dx, double dy, double dw, double dh) {
  cairo_matrix_t m;
  // Cairo applies the step added last first: a point loses the source corner, is scaled, then
  // moves to the destination. With sx = 10, sw = 20, dx = 100 and dw = 40, x = 15 becomes 5, then
  // 10, then 110.
  cairo_matrix_init_translate(&m, dx, dy);
  cairo_matrix_scale(&m, sw != 0 ? dw / sw : 1, sh != 0 ? dh / sh : 1);
  cairo_matrix_translate(&m, -sx, -sy);
  return m;
}

}  // namespace

// Puts a BMP file together in memory from the record's header and bits, decodes it and copies it
// to an opaque surface. Failure gives null, and the out values mean something only when a surface
// comes back. A scans value of 0 or more says how many rows the record really carries; -1 leaves
// the header's height alone.
Surface Player::Dib(const emr::View& v, std::uint32_t off_bmi, std::uint32_t cb_bmi, std::uint32_t off_bits,
                    std::uint32_t cb_bits, int* w, int* h, bool* mono, std::vector<std::uint8_t>* mono_bits,
                    std::int32_t scans) const {
  // Offsets count from the start of the record, while the view begins after the 8 bytes of type
  // and size. The tests against 8 come first so that the subtraction cannot wrap.
  if (cb_bmi < 12 || off_bmi < 8 || off_bits < 8 || !v.Has(off_bmi - 8u, cb_bmi) || !v.Has(off_bits - 8u, cb_bits))
    return nullptr;
  std::vector<std::uint8_t> file = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0};
  // The bits follow the 14-byte file header and the cb_bmi bytes of bitmap header and colours, so
  // a 40-byte header puts them at 54. The file size at byte 2 stays zero until the bits are in.
  Put32(file, 14 + cb_bmi);
  file.insert(file.end(), v.data() + off_bmi - 8, v.data() + off_bmi - 8 + cb_bmi);
  const emr::View head(file.data() + 14, cb_bmi);
  std::uint32_t hs = 0, bpp = 0, compression = 0;
  std::int32_t width = 0, height = 0;
  head.U32(0, &hs);
  if (hs == 12) {
    std::uint32_t uw = 0;
    head.U16(4, &uw);
    head.I16(6, &height);
    head.U16(10, &bpp);
    width = static_cast<std::int32_t>(uw);
  } else if (hs >= 40 && hs <= cb_bmi) {
    head.I32(4, &width);
    head.I32(8, &height);
    head.U16(14, &bpp);
    head.U32(16, &compression);
  } else {
    return nullptr;
  }
  // The height in the copied header is cut to the rows present and keeps its sign: -200 with 50
  // scans becomes -50. Otherwise the size test below would ask for rows that the record does not
  // hold.
  if (scans >= 0 && hs >= 40 && height != 0 && scans < std::abs(height)) {
    height = height < 0 ? -scans : scans;
    Set32(file, 14 + 8, static_cast<std::uint32_t>(height));
  }
  if (width < 1 || height == 0 || width > pqz::kMaxSide || std::abs(height) > pqz::kMaxSide) return nullptr;
  const std::uint64_t area = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(std::abs(height));
  if (compression == 1 || compression == 2) {
    if (area > kMaxCompressedDibPixels) return nullptr;
  } else if (compression == 0 || compression == 3 || compression == 6) {
    // Uncompressed rows must be there in full. A width of 5 at 24 bits gives (120 + 31) / 32 * 4 =
    // 16 bytes a row, so 10 rows need cb_bits of at least 160.
    const std::uint64_t stride = (static_cast<std::uint64_t>(width) * bpp + 31) / 32 * 4;
    if (bpp == 0 || stride * static_cast<std::uint64_t>(std::abs(height)) > cb_bits) return nullptr;
  } else {
    return nullptr;  // JPEG and PNG inside metafiles are for printers
  }
  file.insert(file.end(), v.data() + off_bits - 8, v.data() + off_bits - 8 + cb_bits);
  Set32(file, 2, static_cast<std::uint32_t>(file.size()));
  auto decoded = pqz::DecodeBmp(file.data(), file.size());
  if (!decoded) return nullptr;
  const pqz::Bitmap& bm = decoded->bitmap;
  *w = bm.width(), *h = bm.height();
  if (mono) *mono = bm.format() == pqz::PixelFormat::Index1;
  // One byte a pixel, 0 or 1, taken from the colour index and not from the colour, so the bitmap's
  // own palette has no say in masks and mono brushes.
  if (mono_bits && bm.format() == pqz::PixelFormat::Index1) {
    mono_bits->resize(static_cast<std::size_t>(bm.width()) * bm.height());
    for (int y = 0; y < bm.height(); ++y)
      for (int x = 0; x < bm.width(); ++x)
        (*mono_bits)[static_cast<std::size_t>(y) * bm.width() + x] = static_cast<std::uint8_t>(bm.IndexAt(x, y) != 0);
  }
  auto rgb = pqz::Converted(bm, pqz::PixelFormat::Rgb24);
  if (!rgb) return nullptr;
  Surface s(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, bm.width(), bm.height()));
  if (cairo_surface_status(s.get()) != CAIRO_STATUS_SUCCESS) return nullptr;
  // Cairo wants a flush before its pixels are touched directly and mark_dirty afterwards; without
  // them it may work from stale data.
  cairo_surface_flush(s.get());
  unsigned char* px = cairo_image_surface_get_data(s.get());
  const int stride = cairo_image_surface_get_stride(s.get());
  for (int y = 0; y < bm.height(); ++y) {
    const std::uint8_t* in = rgb->Row(y);
    std::uint32_t* out = reinterpret_cast<std::uint32_t*>(px + static_cast<std::ptrdiff_t>(y) * stride);
    // ARGB32 is one 32-bit word in the machine's byte order, so bytes 12 34 56 become 0xFF123456.
    // With full alpha the premultiplied colour equals the plain one.
    for (int x = 0; x < bm.width(); ++x, in += 3) out[x] = 0xFF000000u | std::uint32_t{in[0]} << 16 | std::uint32_t{in[1]} << 8 | in[2];
  }
  cairo_surface_mark_dirty(s.get());
  return s;
}

// Reads the four offsets and sizes of the mask bitmap, starting at the given position. A missing,
// unreadable or coloured mask gives null, and DrawImage then draws the picture unmasked.
Surface Player::MaskOf(const emr::View& v, std::size_t at) const {
  std::uint32_t off_bmi = 0, cb_bmi = 0, off_bits = 0, cb_bits = 0;
  if (!v.U32(at, &off_bmi) || !v.U32(at + 4, &cb_bmi) || !v.U32(at + 8, &off_bits) || !v.U32(at + 12, &cb_bits) || cb_bmi == 0)
    return nullptr;
  int w = 0, h = 0;
  bool mono = false;
  std::vector<std::uint8_t> bits;
  Surface img = Dib(v, off_bmi, cb_bmi, off_bits, cb_bits, &w, &h, &mono, &bits);
  if (!img || !mono) return nullptr;
  // Set mask bits draw; clear ones leave the destination.
  Surface mask(cairo_image_surface_create(CAIRO_FORMAT_A8, w, h));
  cairo_surface_flush(mask.get());
  unsigned char* px = cairo_image_surface_get_data(mask.get());
  const int stride = cairo_image_surface_get_stride(mask.get());
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) px[y * stride + x] = bits[static_cast<std::size_t>(y) * w + x] ? 255 : 0;
  cairo_surface_mark_dirty(mask.get());
  return mask;
}

// The source rectangle and the mask's place are in image pixels; image_to_device carries them to
// the recording device's units, and base_, already set on cr_, carries those to the target. A null
// mask draws the whole rectangle.
void Player::DrawImage(cairo_surface_t* img, const cairo_matrix_t& image_to_device, double sx, double sy, double sw,
                       double sh, std::uint32_t rop, cairo_surface_t* mask, double mask_dx, double mask_dy) const {
  if (rop == kNop || sw == 0 || sh == 0) return;
  const double det = image_to_device.xx * image_to_device.yy - image_to_device.xy * image_to_device.yx;
  // The negated comparison also catches a NaN. A matrix that cannot be inverted would put cr_ into
  // an error state, and Play stops at the next record once that happens.
  if (!(std::abs(det) > 1e-12) || !std::isfinite(det)) return;
  Surface inverted;
  // The inverse is made on a copy, so the caller's image stays as it was. The difference from
  // white is 1 - c: 0.25 becomes 0.75.
  if (rop == kNotSrcCopy) {
    const int w = cairo_image_surface_get_width(img), h = cairo_image_surface_get_height(img);
    inverted.reset(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h));
    cairo_t* c = cairo_create(inverted.get());
    cairo_set_source_surface(c, img, 0, 0);
    cairo_paint(c);
    cairo_set_source_rgb(c, 1, 1, 1);
    cairo_set_operator(c, CAIRO_OPERATOR_DIFFERENCE);
    cairo_paint(c);
    cairo_destroy(c);
    img = inverted.get();
  }
  cairo_save(cr_);
  // The clip is kept in device units and has to be set while the matrix is still base_; after the
  // transform below it would be scaled and moved like the image.
  ApplyClip();
  cairo_transform(cr_, &image_to_device);
  cairo_set_source_surface(cr_, img, 0, 0);
  cairo_pattern_t* pat = cairo_get_source(cr_);
  // Repeats the edge pixels outwards, so that filtering at the border does not mix in
  // transparency.
  cairo_pattern_set_extend(pat, CAIRO_EXTEND_PAD);
  // Shrinking in the halftone mode averages; the other modes take pixels.
  const double scale = std::sqrt(std::abs(det));
  // Mode 4 filters at any scale. In the other modes a scale of 1 or more takes the nearest pixel,
  // while shrinking, say to 0.5, is filtered too. base_ is not part of this scale.
  cairo_pattern_set_filter(pat, dc_.stretch_mode == 4 ? CAIRO_FILTER_GOOD
                                : std::abs(scale - 1) < 1e-6 ? CAIRO_FILTER_NEAREST
                                : scale > 1 ? CAIRO_FILTER_NEAREST
                                            : CAIRO_FILTER_GOOD);
  // Cairo has no bitwise operations, so the nearest blend stands in for OR, AND and XOR. They
  // agree on channels that are fully off or on: a white source multiplied in leaves the
  // destination alone. Codes not listed are drawn as a plain copy.
  switch (rop) {
    case kSrcPaint: cairo_set_operator(cr_, CAIRO_OPERATOR_LIGHTEN); break;
    case kSrcAnd: cairo_set_operator(cr_, CAIRO_OPERATOR_MULTIPLY); break;
    case kSrcInvert: cairo_set_operator(cr_, CAIRO_OPERATOR_DIFFERENCE); break;
    default: break;
  }
  cairo_rectangle(cr_, sx, sy, sw, sh);
  // A mask is painted without bounds of its own, so the source rectangle becomes a clip first.
  if (mask) {
    cairo_clip(cr_);
    cairo_mask_surface(cr_, mask, mask_dx, mask_dy);
  } else {
    cairo_fill(cr_);
  }
  cairo_restore(cr_);
}

void Player::PatternBlit(const cairo_matrix_t& unit_to_device, std::uint32_t rop) const {
  if (rop == kNop) return;
  cairo_save(cr_);
  ApplyClip();
  cairo_transform(cr_, &unit_to_device);
  // Cairo stores path points as already transformed. The unit square therefore keeps its place
  // when the matrix goes back to base_, and the brush chosen afterwards is not stretched along
  // with the square.
  cairo_rectangle(cr_, 0, 0, 1, 1);
  cairo_identity_matrix(cr_);
  cairo_set_matrix(cr_, &base_);
  bool draw = true;
  switch (rop) {
    case kBlackness: cairo_set_source_rgb(cr_, 0, 0, 0); break;
    case kWhiteness: cairo_set_source_rgb(cr_, 1, 1, 1); break;
    case kDstInvert:
      cairo_set_source_rgb(cr_, 1, 1, 1);
      cairo_set_operator(cr_, CAIRO_OPERATOR_DIFFERENCE);
      break;
    case kPatInvert:
      // Nothing is painted when no brush is selected or its source cannot be set.
      draw = dc_.brush && SetBrushSource(*dc_.brush);
      cairo_set_operator(cr_, CAIRO_OPERATOR_DIFFERENCE);
      break;
    default:  // PATCOPY and the rest: the brush
      draw = dc_.brush && SetBrushSource(*dc_.brush);
      break;
  }
  if (draw) cairo_fill(cr_);
  cairo_restore(cr_);
}

// A one-colour bitmap in a mono brush is kept as bits, without fixing colours for them. A mono
// brush record whose bitmap has more colours falls back to an ordinary picture pattern.
std::shared_ptr<Brush> Player::PatternBrush(const pqz::MetaRecord& r, bool mono_brush) const {
  const emr::View v(r);
  std::uint32_t off_bmi = 0, cb_bmi = 0, off_bits = 0, cb_bits = 0;
  if (!v.U32(8, &off_bmi) || !v.U32(12, &cb_bmi) || !v.U32(16, &off_bits) || !v.U32(20, &cb_bits)) return nullptr;
  auto b = std::make_shared<Brush>();
  bool is_mono = false;
  int w = 0, h = 0;
  Surface img = Dib(v, off_bmi, cb_bmi, off_bits, cb_bits, &w, &h, &is_mono, mono_brush ? &b->mono_bits : nullptr);
  if (!img) return nullptr;
  b->style = 3;
  if (mono_brush && is_mono) {
    b->mono = true;
    b->mono_w = w, b->mono_h = h;
  } else {
    b->pattern = Share(std::move(img));
  }
  return b;
}

// True means that the record type is handled here, even when the record is too short or its bitmap
// unreadable; it then draws nothing, and the other handlers are not asked.
bool Player::BitmapRecord(const pqz::MetaRecord& r) {
  const emr::View v(r);
  switch (r.type) {
    case kBitBlt: case kStretchBlt: case kMaskBlt: {
      std::int32_t dx, dy, dw, dh, sx, sy, sw, sh;
      std::uint32_t rop, off_bmi, cb_bmi, off_bits, cb_bits;
      if (!v.I32(16, &dx) || !v.I32(20, &dy) || !v.I32(24, &dw) || !v.I32(28, &dh) || !v.U32(32, &rop) ||
          !v.I32(36, &sx) || !v.I32(40, &sy) || !v.U32(76, &off_bmi) || !v.U32(80, &cb_bmi) || !v.U32(84, &off_bits) ||
          !v.U32(88, &cb_bits))
        return true;
      // BitBlt and MaskBlt state one size for both sides; StretchBlt replaces it with a source
      // size of its own.
      sw = dw, sh = dh;
      if (r.type == kStretchBlt && (!v.I32(92, &sw) || !v.I32(96, &sh))) return true;
      const cairo_matrix_t to_device = ToDevice();
      if (cb_bmi == 0) {
        cairo_matrix_t unit;
        // Maps the unit square onto the destination: (0, 0) goes to (dx, dy) and (1, 1) to (dx +
        // dw, dy + dh).
        cairo_matrix_init(&unit, dw, 0, 0, dh, dx, dy);
        cairo_matrix_t m;
        cairo_matrix_multiply(&m, &unit, &to_device);
        PatternBlit(m, rop & 0x00FFFFFF);
        return true;
      }
      int w = 0, h = 0;
      Surface img = Dib(v, off_bmi, cb_bmi, off_bits, cb_bits, &w, &h, nullptr, nullptr);
      if (!img) return true;
      Surface mask;
      std::int32_t mx = 0, my = 0;
      if (r.type == kMaskBlt && v.I32(92, &mx) && v.I32(96, &my)) mask = MaskOf(v, 104);
      const cairo_matrix_t part = PartOnto(sx, sy, sw, sh, dx, dy, dw, dh);
      cairo_matrix_t m;
      // The first factor is applied first: image to logical, then logical to device.
      cairo_matrix_multiply(&m, &part, &to_device);
      // The mask is shifted so that its pixel (mx, my) lies on source pixel (sx, sy). With sx = 10
      // and mx = 2 it starts at 8, and its pixel 2 falls on 10.
      DrawImage(img.get(), m, sx, sy, sw, sh, rop & 0x00FFFFFF, mask.get(), sx - mx, sy - my);
      return true;
    }
    case kPlgBlt: {
      std::int32_t p[6], sx, sy, sw, sh, mx = 0, my = 0;
      std::uint32_t off_bmi, cb_bmi, off_bits, cb_bits;
      for (int k = 0; k < 6; ++k)
        if (!v.I32(16 + 4 * static_cast<std::size_t>(k), &p[k])) return true;
      // A zero source size is refused here because the matrix below divides by it.
      if (!v.I32(40, &sx) || !v.I32(44, &sy) || !v.I32(48, &sw) || !v.I32(52, &sh) || !v.U32(88, &off_bmi) ||
          !v.U32(92, &cb_bmi) || !v.U32(96, &off_bits) || !v.U32(100, &cb_bits) || sw == 0 || sh == 0)
        return true;
      int w = 0, h = 0;
      Surface img = Dib(v, off_bmi, cb_bmi, off_bits, cb_bits, &w, &h, nullptr, nullptr);
      if (!img) return true;
      Surface mask;
      if (v.I32(104, &mx) && v.I32(108, &my)) mask = MaskOf(v, 116);
      // (sx, sy) -> P0, (sx + sw, sy) -> P1, (sx, sy + sh) -> P2.
      cairo_matrix_t plg;
      // The columns are the steps for one source pixel to the right and one down. With P0 at (0,
      // 0), P1 at (40, 10) and sw = 20, a step right moves by (2, 0.5).
      cairo_matrix_init(&plg, (p[2] - p[0]) / double(sw), (p[3] - p[1]) / double(sw), (p[4] - p[0]) / double(sh),
                        (p[5] - p[1]) / double(sh), p[0], p[1]);
      cairo_matrix_translate(&plg, -sx, -sy);
      const cairo_matrix_t to_device = ToDevice();
      cairo_matrix_t m;
      cairo_matrix_multiply(&m, &plg, &to_device);
      DrawImage(img.get(), m, sx, sy, sw, sh, 0x00CC0020, mask.get(), sx - mx, sy - my);
      return true;
    }
    case kStretchDiBits: case kSetDiBitsToDevice: {
      const bool stretch = r.type == kStretchDiBits;
      std::int32_t dx, dy, sx, sy, sw, sh, dw = 0, dh = 0, start = 0, scans = -1;
      std::uint32_t off_bmi, cb_bmi, off_bits, cb_bits, rop = 0x00CC0020;
      if (!v.I32(16, &dx) || !v.I32(20, &dy) || !v.I32(24, &sx) || !v.I32(28, &sy) || !v.I32(32, &sw) ||
          !v.I32(36, &sh) || !v.U32(40, &off_bmi) || !v.U32(44, &cb_bmi) || !v.U32(48, &off_bits) ||
          !v.U32(52, &cb_bits))
        return true;
      // The two records share their fields up to byte 56. From 60 on, one holds the operation and
      // the destination size, the other the first scan and the number of scans.
      if (stretch && (!v.U32(60, &rop) || !v.I32(64, &dw) || !v.I32(68, &dh))) return true;
      if (!stretch && (!v.I32(60, &start) || !v.I32(64, &scans) || scans < 0 || start < 0)) return true;
      if (cb_bmi == 0) return true;
      // The header's own height says whether rows run bottom-up.
      std::int32_t full_h = 0;
      std::uint32_t hs = 0;
      if (off_bmi < 8 || !v.U32(off_bmi - 8u, &hs)) return true;
      if (hs == 12) v.I16(off_bmi - 8u + 6, &full_h);
      else v.I32(off_bmi - 8u + 8, &full_h);
      int w = 0, h = 0;
      Surface img = Dib(v, off_bmi, cb_bmi, off_bits, cb_bits, &w, &h, nullptr, nullptr, stretch ? -1 : scans);
      if (!img) return true;
      // Source rows: bottom-up bitmaps count the source y from the bottom.
      double top = full_h > 0 ? static_cast<double>(full_h) - sy - sh : sy;
      if (!stretch) {
        // Only the scans from start are here.
        top -= full_h > 0 ? static_cast<double>(full_h) - start - h : start;
      }
      const cairo_matrix_t to_device = ToDevice();
      cairo_matrix_t m;
      if (stretch) {
        const cairo_matrix_t part = PartOnto(sx, top, sw, sh, dx, dy, dw, dh);
        cairo_matrix_multiply(&m, &part, &to_device);
      } else {
        // Device pixels one for one, from the destination point.
        double px = dx, py = dy;
        // Just the destination point goes through the page mapping; the pixels keep their size.
        // Rounding puts them on whole device units, so they are not blurred between two.
        cairo_matrix_transform_point(&to_device, &px, &py);
        cairo_matrix_init_translate(&m, std::round(px) - sx, std::round(py) - top);
      }
      DrawImage(img.get(), m, sx, top, sw, sh, rop & 0x00FFFFFF, nullptr, 0, 0);
      return true;
    }
    case kCreateMonoBrush: case kCreateDibPatternBrushPt: {
      std::uint32_t i = 0;
      if (!v.U32(0, &i) || i == 0 || i >= objects_.size()) return true;
      // Emptied before the brush is read, so the object that held this slot is gone whether or not
      // the new one works out.
      objects_[i] = Object{};
      auto b = PatternBrush(r, r.type == kCreateMonoBrush);
      if (!b) {  // a pattern that cannot be read paints nothing
        b = std::make_shared<Brush>();
        b->style = 1;
      }
      objects_[i].brush = b;
      return true;
    }
    default:
      return false;
  }
}

}  // namespace pqzimg::emf

// Text records: the logical font resolved to a font file by the drawing
// layer (characters the face lacks from a fallback face, as the drawing
// layer does), glyphs laid out along the baseline in logical units (the
// record's spacing array or the font's advances), alignment, background
// and the clipping rectangle, underline and strike-out.
//
// The compatible graphics mode keeps text upright whatever the mapping
// does to the axes; the advanced mode lets the world transform turn,
// slant or mirror it.
#include <cairo-ft.h>
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>

#include "emf_player.h"
#include "plat/gdi_surface.h"

namespace pqzimg::emf {
namespace {

using namespace pqz::emr;

constexpr double kPi = 3.14159265358979323846;
constexpr std::uint32_t kMaxChars = 65536;

struct Run {
  cairo_font_face_t* face;
  std::vector<cairo_glyph_t> glyphs;
};

}  // namespace

cairo_font_face_t* Player::Face(const std::string& family, bool bold, bool italic, char32_t need) {
  const plat::gdi::FontFile f = plat::gdi::ResolveFontFile(family, bold, italic, need);
  if (f.path.empty()) return nullptr;
  const std::string key = f.path + "#" + std::to_string(f.index) + (f.embolden ? "b" : "") + (f.oblique ? "i" : "");
  auto it = faces_.find(key);
  if (it != faces_.end()) return it->second;
  FcPattern* pat = FcPatternCreate();
  FcPatternAddString(pat, FC_FILE, reinterpret_cast<const FcChar8*>(f.path.c_str()));
  FcPatternAddInteger(pat, FC_INDEX, f.index);
  cairo_font_face_t* face = cairo_ft_font_face_create_for_pattern(pat);
  FcPatternDestroy(pat);
  if (!face || cairo_font_face_status(face) != CAIRO_STATUS_SUCCESS) {
    if (face) cairo_font_face_destroy(face);
    return nullptr;
  }
  unsigned int synth = 0;
  if (f.embolden) synth |= CAIRO_FT_SYNTHESIZE_BOLD;
  if (f.oblique) synth |= CAIRO_FT_SYNTHESIZE_OBLIQUE;
  if (synth) cairo_ft_font_face_set_synthesize(face, synth);
  faces_[key] = face;
  return face;
}

void Player::Text(const emr::View& v, std::size_t at, bool wide, std::uint32_t graphics_mode, double, double) {
  std::int32_t rx = 0, ry = 0;
  std::uint32_t n = 0, off = 0, options = 0, off_dx = 0;
  pqz::RectL rect;
  if (!v.I32(at, &rx) || !v.I32(at + 4, &ry) || !v.U32(at + 8, &n) || !v.U32(at + 12, &off) ||
      !v.U32(at + 16, &options) || !v.Rect(at + 20, &rect) || !v.U32(at + 36, &off_dx))
    return;
  if (n > kMaxChars) return;
  const std::size_t char_size = wide ? 2 : 1;
  if (n > 0 && (off < 8 || !v.Has(off - 8u, std::uint64_t{n} * char_size))) return;
  const bool pdy = (options & kEtoPdy) != 0;
  const bool have_dx = off_dx >= 8 && v.Has(off_dx - 8u, std::uint64_t{n} * (pdy ? 8 : 4));
  std::vector<char32_t> chars;
  std::vector<std::uint32_t> units_of_char;  // first code unit of each character
  for (std::uint32_t i = 0; i < n; ++i) {
    std::uint32_t c = 0;
    if (wide) v.U16(off - 8u + std::size_t{i} * 2, &c);
    else c = v.data()[off - 8u + i];
    units_of_char.push_back(i);
    if (wide && !(options & kEtoGlyphIndex) && c >= 0xD800 && c < 0xDC00 && i + 1 < n) {
      std::uint32_t lo = 0;
      v.U16(off - 8u + std::size_t{i + 1} * 2, &lo);
      if (lo >= 0xDC00 && lo < 0xE000) {
        c = 0x10000 + ((c - 0xD800) << 10) + (lo - 0xDC00);
        ++i;
      }
    }
    chars.push_back(static_cast<char32_t>(c));
  }
  const Font& font = *dc_.font;
  const bool bold = font.weight >= 600, italic = font.italic;
  cairo_font_face_t* primary = Face(font.face, bold, italic, 0);
  if (!primary) return;

  // The text's own space: origin at the reference point, x along the
  // baseline and y down, in logical units.
  const cairo_matrix_t to_device = ToDevice();
  cairo_matrix_t lin = to_device;
  lin.x0 = lin.y0 = 0;
  if (graphics_mode != 2) {
    const double sx = std::hypot(lin.xx, lin.yx), sy = std::hypot(lin.xy, lin.yy);
    cairo_matrix_init(&lin, sx, 0, 0, sy, 0, 0);
  }
  double ox = rx, oy = ry;
  if (dc_.text_align & 1) ox = dc_.cur_x, oy = dc_.cur_y;  // TA_UPDATECP
  cairo_matrix_transform_point(&to_device, &ox, &oy);
  cairo_matrix_t space;
  cairo_matrix_init_rotate(&space, -font.escapement * kPi / 1800.0);
  cairo_matrix_t tmp;
  cairo_matrix_multiply(&tmp, &space, &lin);
  space = tmp;
  space.x0 = ox, space.y0 = oy;
  if (!std::isfinite(space.xx) || !std::isfinite(space.yy) || !std::isfinite(space.x0) || !std::isfinite(space.y0)) return;
  if (!(std::abs(space.xx * space.yy - space.xy * space.yx) > 1e-12)) return;

  cairo_save(cr_);
  cairo_transform(cr_, &space);
  // The em size: a negative height is the em, a positive one the cell
  // (the face's ascent and descent as the platform measures them), 0 the
  // default. A width is the average character width, which sets the
  // horizontal size. Metrics are the design's, not hinted to pixels.
  cairo_font_options_t* opts = cairo_font_options_create();
  cairo_font_options_set_hint_metrics(opts, CAIRO_HINT_METRICS_OFF);
  cairo_set_font_options(cr_, opts);
  cairo_font_options_destroy(opts);
  cairo_set_font_face(cr_, primary);
  cairo_set_font_size(cr_, 1);
  double cell = 0, average = 0;
  {
    cairo_scaled_font_t* sf = cairo_get_scaled_font(cr_);
    if (FT_Face ft = cairo_ft_scaled_font_lock_face(sf)) {
      const double upem = ft->units_per_EM > 0 ? ft->units_per_EM : 1000;
      const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(ft, FT_SFNT_OS2));
      if (os2 && os2->usWinAscent + os2->usWinDescent > 0) cell = (os2->usWinAscent + os2->usWinDescent) / upem;
      else if (ft->ascender - ft->descender > 0) cell = (ft->ascender - ft->descender) / upem;
      if (os2 && os2->xAvgCharWidth > 0) average = os2->xAvgCharWidth / upem;
      cairo_ft_scaled_font_unlock_face(sf);
    }
  }
  double em = 12;
  if (font.height < 0) em = -static_cast<double>(font.height);
  else if (font.height > 0 && cell > 0) em = font.height / cell;
  em = std::min(em, 1e5);
  double em_x = em;
  if (font.width > 0) {
    if (average <= 0) {
      cairo_text_extents_t x;
      cairo_text_extents(cr_, "x", &x);
      average = x.x_advance;
    }
    if (average > 0) em_x = std::min(font.width / average, 1e5);
  }
  cairo_matrix_t fm;
  cairo_matrix_init_scale(&fm, em_x, em);
  cairo_set_font_matrix(cr_, &fm);
  cairo_font_extents_t fe;
  cairo_font_extents(cr_, &fe);

  // Glyphs along the baseline, in runs of one face.
  std::vector<Run> runs;
  double pen_x = 0, pen_y = 0;
  for (std::size_t k = 0; k < chars.size(); ++k) {
    cairo_font_face_t* face = primary;
    unsigned long index = chars[k];
    if (!(options & kEtoGlyphIndex)) {
      cairo_set_font_face(cr_, primary);
      cairo_scaled_font_t* sf = cairo_get_scaled_font(cr_);
      FT_Face ft = cairo_ft_scaled_font_lock_face(sf);
      index = ft ? FT_Get_Char_Index(ft, chars[k]) : 0;
      cairo_ft_scaled_font_unlock_face(sf);
      if (index == 0 && chars[k] > 0x20) {
        if (cairo_font_face_t* fb = Face(font.face, bold, italic, chars[k])) {
          cairo_set_font_face(cr_, fb);
          cairo_scaled_font_t* fsf = cairo_get_scaled_font(cr_);
          FT_Face fft = cairo_ft_scaled_font_lock_face(fsf);
          const unsigned long fi = fft ? FT_Get_Char_Index(fft, chars[k]) : 0;
          cairo_ft_scaled_font_unlock_face(fsf);
          if (fi) face = fb, index = fi;
        }
      }
    }
    if (runs.empty() || runs.back().face != face) runs.push_back(Run{face, {}});
    runs.back().glyphs.push_back(cairo_glyph_t{index, pen_x, pen_y});
    double adv_x = 0, adv_y = 0;
    const std::uint32_t unit_at = units_of_char[k];
    if (have_dx) {
      std::int32_t d = 0;
      v.I32(off_dx - 8u + std::size_t{unit_at} * (pdy ? 8 : 4), &d);
      adv_x = d;
      if (pdy) {
        std::int32_t e = 0;
        v.I32(off_dx - 8u + std::size_t{unit_at} * 8 + 4, &e);
        adv_y = -e;
      }
      if (k + 1 < chars.size() && units_of_char[k + 1] > unit_at + 1) {  // a surrogate pair's second unit
        std::int32_t d2 = 0;
        v.I32(off_dx - 8u + std::size_t{unit_at + 1} * (pdy ? 8 : 4), &d2);
        adv_x += d2;
      }
    } else {
      cairo_set_font_face(cr_, face);
      cairo_text_extents_t ext;
      cairo_glyph_t g{index, 0, 0};
      cairo_glyph_extents(cr_, &g, 1, &ext);
      adv_x = ext.x_advance;
    }
    pen_x += adv_x, pen_y += adv_y;
  }
  const double total = pen_x;
  double shift_x = 0, shift_y = 0;
  switch (dc_.text_align & 6) {
    case 2: shift_x = -total; break;     // TA_RIGHT
    case 6: shift_x = -total / 2; break; // TA_CENTER
    default: break;
  }
  switch (dc_.text_align & 24) {
    case 24: break;                      // TA_BASELINE
    case 8: shift_y = -fe.descent; break;  // TA_BOTTOM
    default: shift_y = fe.ascent; break;   // TA_TOP
  }
  if (dc_.text_align & 1) {
    // The current position moves along by the text's advance.
    double ax = total, ay = 0;
    cairo_matrix_t back = to_device;
    if (cairo_matrix_invert(&back) == CAIRO_STATUS_SUCCESS) {
      cairo_matrix_t dist = space;
      cairo_matrix_transform_distance(&dist, &ax, &ay);
      cairo_matrix_transform_distance(&back, &ax, &ay);
      if (std::isfinite(ax) && std::isfinite(ay)) dc_.cur_x += ax, dc_.cur_y += ay;
    }
  }

  // Background: the record's rectangle when asked, the text's cells in the
  // opaque background mode. Clipping: the device's, and the rectangle when
  // asked. Both rectangles are logical, in the device's space.
  cairo_save(cr_);
  cairo_set_matrix(cr_, &base_);
  ApplyClip();
  cairo_matrix_t rect_m = to_device;
  const bool has_rect = rect.right != rect.left && rect.bottom != rect.top;
  auto rect_path = [&] {
    cairo_new_path(cr_);
    cairo_save(cr_);
    cairo_transform(cr_, &rect_m);
    cairo_rectangle(cr_, rect.left, rect.top, static_cast<double>(rect.right) - rect.left,
                    static_cast<double>(rect.bottom) - rect.top);
    cairo_restore(cr_);
  };
  const Color bk = Color::Of(dc_.bk_color);
  if ((options & kEtoOpaque) && has_rect) {
    rect_path();
    cairo_set_source_rgb(cr_, bk.r, bk.g, bk.b);
    cairo_fill(cr_);
  }
  if ((options & kEtoClipped) && has_rect) {
    rect_path();
    cairo_clip(cr_);
  }
  cairo_transform(cr_, &space);
  cairo_set_font_matrix(cr_, &fm);
  if (dc_.bk_mode == 2 && total != 0) {
    cairo_rectangle(cr_, shift_x, shift_y - fe.ascent, total, fe.ascent + fe.descent);
    cairo_set_source_rgb(cr_, bk.r, bk.g, bk.b);
    cairo_fill(cr_);
  }
  const Color tc = Color::Of(dc_.text_color);
  cairo_set_source_rgb(cr_, tc.r, tc.g, tc.b);
  for (Run& run : runs) {
    for (cairo_glyph_t& g : run.glyphs) g.x += shift_x, g.y += shift_y;
    cairo_set_font_face(cr_, run.face);
    cairo_show_glyphs(cr_, run.glyphs.data(), static_cast<int>(run.glyphs.size()));
  }
  const double line = std::max(em / 14, 1.0 / std::max(1e-9, std::hypot(space.xy, space.yy)));
  if (font.underline) {
    cairo_rectangle(cr_, shift_x, shift_y + fe.descent / 3, total, line);
    cairo_fill(cr_);
  }
  if (font.strike) {
    cairo_rectangle(cr_, shift_x, shift_y - fe.ascent / 3, total, line);
    cairo_fill(cr_);
  }
  cairo_restore(cr_);
  cairo_restore(cr_);
}

bool Player::TextRecord(const pqz::MetaRecord& r) {
  const emr::View v(r);
  switch (r.type) {
    case kExtTextOutW: {
      std::uint32_t mode = 1;
      float xs = 1, ys = 1;
      if (!v.U32(16, &mode) || !v.F32(20, &xs) || !v.F32(24, &ys)) return true;
      if (in_path_) return true;  // text outlines in paths are not kept
      Text(v, 28, true, mode, xs, ys);
      return true;
    }
    case kPolyTextOutW: {
      std::uint32_t mode = 1, count = 0;
      float xs = 1, ys = 1;
      if (!v.U32(16, &mode) || !v.F32(20, &xs) || !v.F32(24, &ys) || !v.U32(28, &count)) return true;
      if (in_path_) return true;
      for (std::uint32_t i = 0; i < count && v.Has(32 + std::size_t{i} * kEmrText, kEmrText); ++i)
        Text(v, 32 + std::size_t{i} * kEmrText, true, mode, xs, ys);
      return true;
    }
    default:
      return false;
  }
}

}  // namespace pqzimg::emf

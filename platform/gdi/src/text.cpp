// Fonts and text: faces found by name through fontconfig, glyphs rendered
// with FreeType (anti-aliased, blended in the text colour), measuring,
// TextOut and DrawText.
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SYNTHESIS_H
#include <algorithm>
#include <cmath>
#include <map>
#include <unordered_map>
#include <unordered_set>
#include "gdi_internal.h"
#include "plat/gdi_surface.h"
#include "plat/debug.h"

namespace plat::gdi {

namespace {

// Finds font files by name, turns glyphs into coverage maps, and measures, wraps and blends text
// on a DC's bitmap. A LOGFONT becomes a FontImpl with one primary face and a growing list of
// fallbacks, each caching its glyphs. The public calls find the DC, lock its font, decode UTF-8
// and pass code points to Measure and Render, which ask FaceFor about each character. The
// process-wide mutex here covers font matching and face creation and release; where both locks are
// needed, the font's is taken first.
struct FreeType {
  std::mutex mu;  // guards lib and face creation/destruction
  FT_Library lib = nullptr;
  bool fc_ok = false;
};

// Built on first use, once even with several threads, and never deleted, so a face destroyed while
// the process exits still finds the mutex and the library.
FreeType& ft() {
  static FreeType* f = [] {
    auto* x = new FreeType;
    if (FT_Init_FreeType(&x->lib) != 0) {
      // A null lib makes every later Open fail instead of calling into FreeType.
      x->lib = nullptr;
      Log(LogLevel::Error, "gdi", "FreeType could not be initialised; text will not be drawn");
    }
    x->fc_ok = FcInit() == FcTrue;
    if (!x->fc_ok) Log(LogLevel::Error, "gdi", "fontconfig could not be initialised; default faces only");
    return x;
  }();
  return *f;
}

// An empty path means that no font was found. The two flags ask SizedFace to imitate a style the
// file does not have.
struct FaceFile {
  std::string path;
  int index = 0;
  bool embolden = false;  // asked for bold, the file is not
  bool oblique = false;   // asked for italic, the file is not
};

// Resolves a family name (with weight and slant) to a font file; with a
// character, to a face that holds it.
FaceFile ResolveFace(const std::string& family, bool bold, bool italic, const char* lang, char32_t need = 0) {
  FaceFile out;
  FreeType& f = ft();
  if (!f.fc_ok) return out;
  std::lock_guard<std::mutex> lock(f.mu);
  FcPattern* pat = FcPatternCreate();
  if (!family.empty()) FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  // Families are tried in the order they are added, so sans-serif counts only after the requested
  // name.
  FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>("sans-serif"));
  FcPatternAddInteger(pat, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pat, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  if (lang) FcPatternAddString(pat, FC_LANG, reinterpret_cast<const FcChar8*>(lang));
  // The character steers the match but does not force it; the best match may still lack it, which
  // is why FaceFor asks Has again.
  if (need) {
    FcCharSet* cs = FcCharSetCreate();
    FcCharSetAddChar(cs, static_cast<FcChar32>(need));
    FcPatternAddCharSet(pat, FC_CHARSET, cs);
    // The pattern holds its own reference to the set.
    FcCharSetDestroy(cs);
  }
  FcConfigSubstitute(nullptr, pat, FcMatchPattern);
  FcDefaultSubstitute(pat);
  FcResult res;
  FcPattern* match = FcFontMatch(nullptr, pat, &res);
  if (match) {
    FcChar8* file = nullptr;
    int idx = 0, weight = FC_WEIGHT_REGULAR, slant = FC_SLANT_ROMAN;
    // The string belongs to match, so it is copied before match is destroyed.
    if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) out.path = reinterpret_cast<char*>(file);
    FcPatternGetInteger(match, FC_INDEX, 0, &idx);
    FcPatternGetInteger(match, FC_WEIGHT, 0, &weight);
    FcPatternGetInteger(match, FC_SLANT, 0, &slant);
    out.index = idx;
    // Weight and slant keep their regular defaults when the match does not report them, so a
    // requested style is then imitated.
    out.embolden = bold && weight < FC_WEIGHT_DEMIBOLD;
    out.oblique = italic && slant == FC_SLANT_ROMAN;
    FcPatternDestroy(match);
  }
  FcPatternDestroy(pat);
  return out;
}

// top counts pixels up from the baseline to the first row, and left from the pen to the first
// column. coverage holds width * rows bytes without padding, 0 for empty and 255 for full.
struct Glyph {
  int width = 0, rows = 0, left = 0, top = 0, advance = 0;
  std::vector<std::uint8_t> coverage;
};

// One FreeType face at one pixel size with its glyph cache. Not shared
// between threads without its lock.
class SizedFace {
 public:
  ~SizedFace() {
    if (face_) {
      std::lock_guard<std::mutex> lock(ft().mu);
      FT_Done_Face(face_);
    }
  }
  // A positive cell_px is the wanted ascent plus descent and replaces em_px. On failure face_
  // stays null, and Has and Get can still be called.
  bool Open(const FaceFile& file, int em_px, int cell_px) {
    FreeType& f = ft();
    if (!f.lib || file.path.empty()) return false;
    {
      std::lock_guard<std::mutex> lock(f.mu);
      if (FT_New_Face(f.lib, file.path.c_str(), file.index, &face_) != 0) {
        face_ = nullptr;
        return false;
      }
    }
    file_ = file;
    if (cell_px > 0 && face_->units_per_EM > 0 && face_->ascender - face_->descender > 0) {
      // With 2048 units per em, an ascender of 1900, a descender of -500 and a cell of 16, the em
      // is 16 * 2048 / 2400 = 13.65, rounded to 14 pixels.
      em_px = std::max(1, static_cast<int>(std::lround(static_cast<double>(cell_px) * face_->units_per_EM /
                                                       (face_->ascender - face_->descender))));
    }
    FT_Set_Pixel_Sizes(face_, 0, static_cast<FT_UInt>(std::max(1, em_px)));
    // Metrics come in 64ths of a pixel and are rounded up so that no row is cut: 897 gives 15. The
    // descender is negative below the baseline, hence the sign change in the next line.
    ascent_ = static_cast<int>((face_->size->metrics.ascender + 63) / 64);
    descent_ = static_cast<int>((-face_->size->metrics.descender + 63) / 64);
    return true;
  }
  // Index 0 is FreeType's answer for a character the face does not map.
  bool Has(char32_t c) const { return face_ && FT_Get_Char_Index(face_, c) != 0; }
  // The returned pointer stays valid while the cache grows, because unordered_map does not move
  // its elements and nothing is erased. A character that fails to load is cached as an empty glyph
  // with no advance, so it is not tried again.
  const Glyph* Get(char32_t c) {
    auto it = cache_.find(c);
    if (it != cache_.end()) return &it->second;
    Glyph g;
    if (face_ && FT_Load_Char(face_, c, FT_LOAD_DEFAULT | FT_LOAD_TARGET_NORMAL) == 0) {
      FT_GlyphSlot slot = face_->glyph;
      if (file_.oblique) {
        FT_GlyphSlot_Oblique(slot);
      }
      // Slanting and emboldening change the outline, so both must come before the glyph is
      // rendered.
      if (file_.embolden) FT_GlyphSlot_Embolden(slot);
      if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) == 0) {
        const FT_Bitmap& b = slot->bitmap;
        g.width = static_cast<int>(b.width);
        g.rows = static_cast<int>(b.rows);
        g.left = slot->bitmap_left;
        g.top = slot->bitmap_top;
        g.coverage.resize(static_cast<std::size_t>(g.width) * g.rows);
        // Copied row by row, since FreeType's rows can be longer than the glyph is wide.
        for (int y = 0; y < g.rows; ++y)
          std::memcpy(g.coverage.data() + static_cast<std::size_t>(y) * g.width, b.buffer + y * b.pitch, g.width);
      }
      // Read after emboldening, which widens the advance. 64ths are rounded to the nearest pixel:
      // 600 gives 632 / 64 = 9.
      g.advance = static_cast<int>((slot->advance.x + 32) / 64);
    }
    return &cache_.emplace(c, std::move(g)).first->second;
  }
  int ascent() const { return ascent_; }
  int descent() const { return descent_; }
  // The index is part of the comparison because one font file can hold several faces.
  bool SameFile(const FaceFile& f) const { return file_.path == f.path && file_.index == f.index; }

 private:
  FT_Face face_ = nullptr;
  FaceFile file_;
  int ascent_ = 0, descent_ = 0;
  std::unordered_map<char32_t, Glyph> cache_;
};

}  // namespace

// Everything needed to draw one font. The sizes and style here also apply to the fallbacks, so
// that substituted characters match the primary face. cell_px 0 means that em_px sets the size,
// and ascent and descent keep these defaults if no primary face opens.
struct FontImpl {
  std::mutex mu;  // guards the faces' caches
  std::unique_ptr<SizedFace> primary;
  // Faces for characters the primary face lacks: the Korean default face
  // (Korean in a Latin face), the plain default face (accented Latin in a
  // Korean face), then faces found for single characters.
  std::vector<std::unique_ptr<SizedFace>> fallbacks;
  bool defaults_tried = false;
  std::unordered_set<char32_t> missing;  // characters no installed face holds
  int em_px = 12;
  int cell_px = 0;
  bool bold = false, italic = false;
  bool underline = false, strike = false;
  int ascent = 10, descent = 3;

  // The face that draws c. Called with mu held.
  SizedFace* FaceFor(char32_t c) {
    if (primary && primary->Has(c)) return primary.get();
    // The default faces are opened only when a character is first missing from the primary. The
    // flag is set before the attempts, so a failure is not repeated for each character.
    if (!defaults_tried) {
      defaults_tried = true;
      AddFallback(ResolveFace("", bold, italic, "ko"));
      AddFallback(ResolveFace("", bold, italic, nullptr));
    }
    for (auto& f : fallbacks)
      if (f->Has(c)) return f.get();
    // Blanks and control characters never start a search. Others that fail go into missing, so the
    // slow font match runs at most once for each.
    if (c > 0x20 && !missing.count(c)) {
      SizedFace* found = nullptr;
      // The limit counts the default faces as well. A new face stays in the list even if it lacks
      // c, since it may serve other characters.
      if (fallbacks.size() < kMaxFallbacks) found = AddFallback(ResolveFace("", bold, italic, nullptr, c));
      if (found && found->Has(c)) return found;
      missing.insert(c);
    }
    // The primary then draws its own shape for a missing glyph; the result is null if no primary
    // face was opened.
    return primary.get();
  }

 private:
  static constexpr std::size_t kMaxFallbacks = 8;
  // Opens a face unless it is the primary one or already open; the new face, or null.
  SizedFace* AddFallback(const FaceFile& file) {
    if (file.path.empty() || (primary && primary->SameFile(file))) return nullptr;
    for (auto& f : fallbacks)
      if (f->SameFile(file)) return nullptr;
    auto face = std::make_unique<SizedFace>();
    if (!face->Open(file, em_px, cell_px)) return nullptr;
    fallbacks.push_back(std::move(face));
    // The list owns its faces through pointers, so this one stays valid when the vector grows.
    return fallbacks.back().get();
  }
};

namespace {

std::shared_ptr<FontImpl> MakeImpl(const LOGFONT& lf) {
  auto impl = std::make_shared<FontImpl>();
  // Weights are reduced to two: 600 and above is bold, anything below is regular.
  impl->bold = lf.lfWeight >= 600;
  impl->italic = lf.lfItalic != 0;
  impl->underline = lf.lfUnderline != 0;
  impl->strike = lf.lfStrikeOut != 0;
  // A negative height gives the em size, a positive one the cell height including ascent and
  // descent, and zero means 12 pixels.
  if (lf.lfHeight < 0) {
    impl->em_px = -lf.lfHeight;
  } else if (lf.lfHeight > 0) {
    impl->cell_px = lf.lfHeight;
  } else {
    impl->em_px = 12;
  }
  // strnlen stops at the array's end in case the name fills it without a terminator.
  std::string family(lf.lfFaceName, strnlen(lf.lfFaceName, LF_FACESIZE));
  FaceFile file = ResolveFace(family, impl->bold, impl->italic, nullptr);
  auto face = std::make_unique<SizedFace>();
  if (face->Open(file, impl->em_px, impl->cell_px)) {
    impl->ascent = face->ascent();
    impl->descent = face->descent();
    impl->primary = std::move(face);
  } else {
    Log(LogLevel::Warn, "gdi", "no font file found for face '" + family + "'; text will not be drawn");
  }
  return impl;
}

std::shared_ptr<FontObj> NewFont(const LOGFONT& lf) {
  auto f = std::make_shared<FontObj>();
  f->lf = lf;
  f->impl = MakeImpl(lf);
  return f;
}

// A character that had an '&' prefix carries this bit (see StripPrefixes).
constexpr char32_t kMnemonicBit = 0x40000000;

// UTF-8 to code points; bad bytes become U+FFFD.
std::u32string Decode(std::string_view s) {
  std::u32string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    // The top bits of the lead byte give the length: 0xEC >> 4 is 14, so three bytes. A stray
    // continuation byte gets 0.
    int n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    // A sequence cut off by the end of the text yields one U+FFFD for each byte left.
    if (n == 0 || i + n > s.size()) {
      out.push_back(0xFFFD);
      ++i;
      continue;
    }
    char32_t v = n == 1 ? c : n == 2 ? (c & 0x1F) : n == 3 ? (c & 0x0F) : (c & 0x07);
    bool ok = true;
    for (int k = 1; k < n; ++k) {
      unsigned char cc = static_cast<unsigned char>(s[i + k]);
      if ((cc >> 6) != 2) ok = false;
      // Each continuation byte adds six bits: EC 95 88 becomes 0xC, then 0x315, then 0xC548.
      v = (v << 6) | (cc & 0x3F);
    }
    out.push_back(ok ? v : 0xFFFD);
    // After a bad sequence only one byte is skipped, so a valid character that starts inside it is
    // still found.
    i += ok ? n : 1;
  }
  return out;
}

// Width of text in pixels. Called with the font's lock held.
int Measure(FontImpl& f, std::u32string_view text) {
  int w = 0;
  // Adds up the same rounded advances by which Render moves its pen, so measured and drawn widths
  // agree. A tab counts as one blank, and a character without a face adds nothing.
  for (char32_t c : text) {
    c &= ~kMnemonicBit;
    if (c == '\t') c = ' ';
    SizedFace* face = f.FaceFor(c);
    if (face) w += face->Get(c)->advance;
  }
  return w;
}

struct TextTarget {
  DcObj* dc;
  RectList clip;  // device coordinates
};

// Blends the glyphs of text with the pen origin at device (x, baseline).
void Render(TextTarget& t, FontImpl& f, std::u32string_view text, int x, int baseline) {
  BitmapObj& bm = *t.dc->st.bitmap;
  COLORREF tc = t.dc->st.text_color;
  std::uint32_t cr = GetRValue(tc), cg = GetGValue(tc), cb = GetBValue(tc);
  bool mono = bm.bpp == 1;
  int pen = x;
  std::vector<std::pair<int, int>> marks;  // underlined mnemonic characters: x, width
  for (char32_t c : text) {
    bool mark = c & kMnemonicBit;
    c &= ~kMnemonicBit;
    if (c == '\t') c = ' ';
    SizedFace* face = f.FaceFor(c);
    if (!face) continue;
    const Glyph* g = face->Get(c);
    if (mark) marks.emplace_back(pen, g->advance);
    // With pen 100, baseline 50, left 1, top 9, width 7 and 9 rows, the box is (101, 41, 108, 50).
    RECT gb{pen + g->left, baseline - g->top, pen + g->left + g->width, baseline - g->top + g->rows};
    // The clip rectangles must not overlap, or shared pixels would be blended twice.
    for (const RECT& cl : t.clip) {
      RECT r;
      if (!IntersectRect(&r, &gb, &cl)) continue;
      for (int y = r.top; y < r.bottom; ++y) {
        const std::uint8_t* cov = g->coverage.data() + static_cast<std::size_t>(y - gb.top) * g->width;
        for (int xx = r.left; xx < r.right; ++xx) {
          std::uint32_t a = cov[xx - gb.left];
          if (!a) continue;
          Px d;
          ReadSpan(bm, xx, y, 1, &d);
          Px out;
          if (mono) {
            // One bit cannot hold a blend, so coverage of 128 or more sets the pixel. It turns
            // white when the three channels of the text colour average at least 128, otherwise
            // black.
            if (a < 128) continue;
            out = (cr + cg + cb) >= 384 ? kRgbMask : 0;
          } else {
            std::uint32_t ia = 255 - a;
            // Adding 127 rounds to the nearest value: black text at coverage 128 over 255 gives
            // (255 * 127 + 127) / 255 = 127.
            std::uint32_t r8 = (cr * a + ((d >> 16) & 0xFF) * ia + 127) / 255;
            std::uint32_t g8 = (cg * a + ((d >> 8) & 0xFF) * ia + 127) / 255;
            std::uint32_t b8 = (cb * a + (d & 0xFF) * ia + 127) / 255;
            out = (r8 << 16) | (g8 << 8) | b8;
          }
          WriteSpan(bm, xx, y, 1, &out);
        }
      }
    }
    pen += g->advance;
  }
  int width = pen - x;
  // Draws a line one pixel high, so any clipped part has r.top equal to y and a single row is
  // enough.
  auto line = [&](int lx, int lw, int y) {
    RECT lr{lx, y, lx + lw, y + 1};
    Px c = mono ? ((cr + cg + cb) >= 384 ? kRgbMask : 0) : PxFromColor(tc);
    for (const RECT& cl : t.clip) {
      RECT r;
      if (!IntersectRect(&r, &lr, &cl)) continue;
      for (int xx = r.left; xx < r.right; ++xx) WriteSpan(bm, xx, r.top, 1, &c);
    }
  };
  if (f.underline) line(x, width, baseline + 1);
  if (f.strike) line(x, width, baseline - f.ascent / 3);
  // A full underline already covers the mnemonic marks, which sit on the same row.
  if (!f.underline)
    for (auto [mx, mw] : marks) line(mx, mw, baseline + 1);
}

void FillBackground(TextTarget& t, const RECT& r) {
  BrushObj bg;
  bg.style = BS_SOLID;
  bg.color = t.dc->st.bk_color;
  // The brush serves this call alone and gets no handle. Only the parts of r inside the clip are
  // painted.
  for (const RECT& cl : t.clip) {
    RECT x;
    if (IntersectRect(&x, &r, &cl)) PaintRect(*t.dc, x, bg, 0xF0);
  }
}

FontImpl& ImplOf(DcObj& dc) { return *dc.st.font->impl; }

}  // namespace

std::shared_ptr<FontObj> DefaultFont() {
  LOGFONT lf;
  // Negative, so 12 pixels is the em size; SystemFont's positive 16 is a cell height instead.
  lf.lfHeight = -12;
  lf.lfWeight = FW_NORMAL;
  std::strcpy(lf.lfFaceName, "DejaVu Sans");
  return NewFont(lf);
}

std::shared_ptr<FontObj> SystemFont() {
  LOGFONT lf;
  lf.lfHeight = 16;
  lf.lfWeight = FW_BOLD;
  std::strcpy(lf.lfFaceName, "DejaVu Sans");
  return NewFont(lf);
}

// An empty path in the result means that nothing was found. A need of 0 asks for no particular
// character.
FontFile ResolveFontFile(std::string_view family, bool bold, bool italic, char32_t need) {
  const FaceFile f = ResolveFace(std::string(family), bold, italic, nullptr, need);
  return FontFile{f.path, f.index, f.embolden, f.oblique};
}

}  // namespace plat::gdi

namespace plat {
using namespace plat::gdi;

HFONT CreateFontIndirect(const LOGFONT* lf) {
  if (!lf) return nullptr;
  auto f = NewFont(*lf);
  // The handle is taken first, because the next line moves the pointer away.
  HFONT h = f.get();
  Register(std::move(f), h);
  return h;
}

HFONT CreateFont(int height, int width, int escapement, int orientation, int weight, DWORD italic, DWORD underline,
                 DWORD strike_out, DWORD charset, DWORD out_precision, DWORD clip_precision, DWORD quality,
                 DWORD pitch_and_family, const char* face) {
  LOGFONT lf;
  lf.lfHeight = height;
  lf.lfWidth = width;
  lf.lfEscapement = escapement;
  lf.lfOrientation = orientation;
  lf.lfWeight = weight;
  lf.lfItalic = static_cast<BYTE>(italic);
  lf.lfUnderline = static_cast<BYTE>(underline);
  lf.lfStrikeOut = static_cast<BYTE>(strike_out);
  lf.lfCharSet = static_cast<BYTE>(charset);
  lf.lfOutPrecision = static_cast<BYTE>(out_precision);
  lf.lfClipPrecision = static_cast<BYTE>(clip_precision);
  lf.lfQuality = static_cast<BYTE>(quality);
  lf.lfPitchAndFamily = static_cast<BYTE>(pitch_and_family);
  if (face) {
    // strncpy writes no terminator when the name fills the count, so the last byte is set by hand.
    std::strncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
    lf.lfFaceName[LF_FACESIZE - 1] = 0;
  }
  return CreateFontIndirect(&lf);
}

// Always reckons with 96 pixels per inch, whatever the device. A height of 90, nine points,
// becomes 90 * 96 / 720 = 12 and is stored as -12, an em size.
HFONT CreatePointFontIndirect(const LOGFONT* lf, HDC) {
  if (!lf) return nullptr;
  LOGFONT copy = *lf;
  // lfHeight holds tenths of a point; 96 pixels per inch, 72 points per inch.
  copy.lfHeight = -std::abs(MulDiv(lf->lfHeight, 96, 720));
  return CreateFontIndirect(&copy);
}

HFONT CreatePointFont(int point_size_tenths, const char* face, HDC dc) {
  LOGFONT lf;
  lf.lfHeight = point_size_tenths;
  lf.lfCharSet = DEFAULT_CHARSET;
  if (face) {
    std::strncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
    lf.lfFaceName[LF_FACESIZE - 1] = 0;
  }
  return CreatePointFontIndirect(&lf, dc);
}

BOOL GetTextMetrics(HDC h, TEXTMETRIC* tm) {
  DcObj* dc = FindDc(h);
  if (!dc || !tm) return FALSE;
  FontImpl& f = ImplOf(*dc);
  std::lock_guard<std::mutex> lock(f.mu);
  *tm = TEXTMETRIC{};
  tm->tmAscent = f.ascent;
  tm->tmDescent = f.descent;
  tm->tmHeight = f.ascent + f.descent;
  // The rows that the line height adds to the requested size, not below zero.
  tm->tmInternalLeading = std::max(0, tm->tmHeight - (f.cell_px ? f.cell_px : f.em_px));
  static const std::u32string kSample = U"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
  // Averages the 52 letters; adding 26 rounds to the nearest pixel. The minimum of 1 lets callers
  // divide by the result.
  tm->tmAveCharWidth = std::max(1, (Measure(f, kSample) + 26) / 52);
  tm->tmMaxCharWidth = std::max<LONG>(tm->tmAveCharWidth, Measure(f, U"W"));
  tm->tmWeight = f.bold ? FW_BOLD : FW_NORMAL;
  tm->tmItalic = f.italic;
  tm->tmUnderlined = f.underline;
  tm->tmStruckOut = f.strike;
  return TRUE;
}

BOOL GetTextExtentPoint32(HDC h, const char* text, int len, SIZE* size) {
  DcObj* dc = FindDc(h);
  // Null text is accepted with a length of zero or less and counts as empty; the height is still
  // that of one line.
  if (!dc || !size || (!text && len > 0)) return FALSE;
  FontImpl& f = ImplOf(*dc);
  std::lock_guard<std::mutex> lock(f.mu);
  std::string_view sv = text ? std::string_view(text, len < 0 ? std::strlen(text) : static_cast<std::size_t>(len))
                             : std::string_view();
  size->cx = Measure(f, Decode(sv));
  size->cy = f.ascent + f.descent;
  return TRUE;
}

BOOL TextOut(HDC h, int x, int y, const char* text, int len) {
  DcObj* dc = FindDc(h);
  if (!dc || (!text && len > 0)) return FALSE;
  std::string_view sv = text ? std::string_view(text, len < 0 ? std::strlen(text) : static_cast<std::size_t>(len))
                             : std::string_view();
  FontImpl& f = ImplOf(*dc);
  std::lock_guard<std::mutex> lock(f.mu);
  std::u32string u = Decode(sv);
  int dx = x + dc->ox(), dy = y + dc->oy();
  TextTarget t{dc, {}};
  // Bounds the clip query: glyphs further than 4096 pixels to the left of the start or 65536 to
  // the right are not drawn.
  RECT all{dx - 4096, dy - 4096, dx + 65536, dy + 4096};
  ClipRects(*dc, all, &t.clip);
  // The background must come first, or it would cover the glyphs. Its box is one line high and as
  // wide as the text.
  if (dc->st.bk_mode == OPAQUE) FillBackground(t, RECT{dx, dy, dx + Measure(f, u), dy + f.ascent + f.descent});
  // y names the top of the line, while Render wants the baseline, which lies one ascent lower.
  Render(t, f, u, dx, dy + f.ascent);
  return TRUE;
}

namespace {

// Removes '&' prefixes: "&&" gives '&', "&x" gives 'x' marked as a mnemonic.
std::u32string StripPrefixes(const std::u32string& s) {
  std::u32string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    // "R&&D &File" becomes "R&D File" with F marked. A single '&' at the very end has nothing to
    // mark and is dropped.
    if (s[i] == '&' && i + 1 < s.size()) {
      ++i;
      out.push_back(s[i] == '&' ? s[i] : (s[i] | kMnemonicBit));
    } else if (s[i] != '&') {
      out.push_back(s[i]);
    }
  }
  return out;
}

// Width of each character of text. Called with the font's lock held.
std::vector<int> Advances(FontImpl& f, std::u32string_view text) {
  std::vector<int> adv(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) adv[i] = Measure(f, text.substr(i, 1));
  return adv;
}

// Cuts a line so that it and "..." fit max_w. At word ends first when
// words is set.
std::u32string Ellipsize(FontImpl& f, const std::u32string& line, int max_w, bool words) {
  static const std::u32string kDots = U"...";
  std::vector<int> adv = Advances(f, line);
  std::vector<int> upto(line.size() + 1, 0);  // width of the first n characters
  for (std::size_t i = 0; i < line.size(); ++i) upto[i + 1] = upto[i] + adv[i];
  // Callers pass no negative max_w, so an empty line returns here; further down line.size() - 1
  // would wrap around for it.
  if (upto.back() <= max_w) return line;
  int dots = Measure(f, kDots);
  if (words) {
    for (std::size_t cut = line.size() - 1; cut > 0; --cut) {
      // Cuts only at the first blank after a word, so no blank stands before the dots.
      bool word_end = line[cut] == ' ' && line[cut - 1] != ' ';
      if (word_end && upto[cut] + dots <= max_w) return line.substr(0, cut) + kDots;
    }
  }
  // Without a fitting word end the cut falls between characters. If even the dots are too wide,
  // they are returned alone and exceed max_w.
  std::size_t n = line.size();
  while (n > 0 && upto[n] + dots > max_w) --n;
  return line.substr(0, n) + kDots;
}

// Breaks a paragraph into lines of at most max_w at blanks; a word wider
// than max_w stays whole on its own line.
void WrapParagraph(FontImpl& f, const std::u32string& para, int max_w, std::vector<std::u32string>* out) {
  std::vector<std::u32string> words;
  std::size_t start = 0;
  // Splits at every single blank, so two blanks in a row give an empty word and reappear when the
  // line is joined. There is at least one word, so an empty paragraph still gives one empty line.
  while (true) {
    std::size_t sp = para.find(U' ', start);
    words.push_back(para.substr(start, sp == std::u32string::npos ? std::u32string::npos : sp - start));
    if (sp == std::u32string::npos) break;
    start = sp + 1;
  }
  const int space = Measure(f, U" ");
  std::u32string line = words[0];
  int line_w = Measure(f, line);
  for (std::size_t i = 1; i < words.size(); ++i) {
    int word_w = Measure(f, words[i]);
    // With word widths 30, 25 and 40, a blank of 4 and max_w 60, the first two fit at 59 and the
    // third starts a new line. The blank at the break is dropped.
    if (line_w + space + word_w <= max_w) {
      line += U' ';
      line += words[i];
      line_w += space + word_w;
    } else {
      out->push_back(std::move(line));
      line = words[i];
      line_w = word_w;
    }
  }
  out->push_back(std::move(line));
}

}  // namespace

int DrawText(HDC h, const char* text, int len, RECT* r, UINT fmt) {
  if (!text || !r) return 0;
  // A negative length means that the text ends at its terminator.
  std::string_view sv(text, len < 0 ? std::strlen(text) : static_cast<std::size_t>(len));
  return DrawText(h, sv, r, fmt);
}

int DrawText(HDC h, std::string_view text, RECT* rect, UINT fmt) {
  DcObj* dc = FindDc(h);
  if (!dc || !rect) return 0;
  FontImpl& f = ImplOf(*dc);
  // Held to the end. The mutex is not recursive, so nothing below may call a public function that
  // locks the same font, such as GetTextExtentPoint32.
  std::lock_guard<std::mutex> lock(f.mu);
  std::u32string u = Decode(text);
  if (!(fmt & DT_NOPREFIX)) {
    u = StripPrefixes(u);
    if (fmt & DT_HIDEPREFIX)
      for (char32_t& c : u) c &= ~kMnemonicBit;
  }
  const int line_h = f.ascent + f.descent;
  const int width = rect->right - rect->left;
  bool single = fmt & DT_SINGLELINE;

  std::vector<std::u32string> lines;
  // A single line ignores DT_WORDBREAK, and its line breaks become blanks.
  if (single) {
    for (char32_t& c : u)
      if (c == '\n' || c == '\r') c = ' ';
    lines.push_back(u);
  } else {
    std::size_t start = 0;
    // The <= lets a trailing newline produce a last empty line: "a\n" gives "a" and "". Empty text
    // gives one empty line.
    while (start <= u.size()) {
      std::size_t nl = u.find(U'\n', start);
      std::size_t end = nl == std::u32string::npos ? u.size() : nl;
      std::u32string para = u.substr(start, end - start);
      if (!para.empty() && para.back() == '\r') para.pop_back();
      if (fmt & DT_WORDBREAK) {
        WrapParagraph(f, para, std::max(width, 0), &lines);
      } else {
        lines.push_back(para);
      }
      if (nl == std::u32string::npos) break;
      start = nl + 1;
    }
  }
  // Skipped while measuring, so DT_CALCRECT reports the uncut width.
  if (!(fmt & DT_CALCRECT) && (fmt & (DT_END_ELLIPSIS | DT_WORD_ELLIPSIS))) {
    for (auto& l : lines) l = Ellipsize(f, l, std::max(width, 0), (fmt & DT_WORD_ELLIPSIS) != 0);
  }
  int max_w = 0;
  for (auto& l : lines) max_w = std::max(max_w, Measure(f, l));
  int total_h = static_cast<int>(lines.size()) * line_h;

  // Only right and bottom change and nothing is drawn. With DT_WORDBREAK the rectangle's old width
  // has already decided the line breaks.
  if (fmt & DT_CALCRECT) {
    rect->right = rect->left + max_w;
    rect->bottom = rect->top + total_h;
    return total_h;
  }

  int top = rect->top;
  if (single && (fmt & DT_VCENTER)) top = rect->top + (rect->bottom - rect->top - total_h) / 2;
  // Comes second, so DT_BOTTOM wins over DT_VCENTER when both are set.
  if (single && (fmt & DT_BOTTOM)) top = rect->bottom - total_h;

  TextTarget t{dc, {}};
  RECT dev{rect->left + dc->ox(), rect->top + dc->oy(), rect->right + dc->ox(), rect->bottom + dc->oy()};
  if (fmt & DT_NOCLIP) dev = RECT{dev.left - 65536, dev.top - 65536, dev.right + 65536, dev.bottom + 65536};
  ClipRects(*dc, dev, &t.clip);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    int w = Measure(f, lines[i]);
    int x = rect->left;
    // A line wider than the rectangle gives a negative offset and sticks out evenly on both sides.
    // DT_RIGHT wins if both flags are set.
    if (fmt & DT_CENTER) x = rect->left + (width - w) / 2;
    if (fmt & DT_RIGHT) x = rect->right - w;
    int y = top + static_cast<int>(i) * line_h;
    int dx = x + dc->ox(), dy = y + dc->oy();
    if (dc->st.bk_mode == OPAQUE) FillBackground(t, RECT{dx, dy, dx + w, dy + line_h});
    Render(t, f, lines[i], dx, dy + f.ascent);
  }
  // Measures from the rectangle's top to the bottom of the text: a 16-pixel line centred in 30
  // starts at 7 and returns 23.
  if (single && (fmt & (DT_VCENTER | DT_BOTTOM))) return top - rect->top + total_h;
  return total_h;
}

}  // namespace plat

// fontconfig keeps a few blocks of its configuration unreachable until the
// process ends, and cairo (which draws text with these font files for the
// picture tool's metafiles) a few scaled fonts, one per font file, however
// often they are used; the leak checker of sanitizer builds is told to
// ignore them.
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions() {
  // LeakSanitizer looks this function up by its exact name, hence the C linkage, and reads one
  // suppression from each line.
  return "leak:libfontconfig.so\nleak:libcairo.so\n";
}

// The litehtml container: fonts and text through the drawing layer (FreeType
// with fontconfig's fallback faces, so Korean shows in any face), colours,
// borders, backgrounds and pictures, and what litehtml asks of the page.
#include <algorithm>
#include <cmath>
#include <cstring>
#include "html_internal.h"
#include "plat/gdi_surface.h"
#include "plat/resource.h"
#include "plat/text.h"
#include "plat/winsys.h"

namespace plat::html {
namespace {

// Alpha is dropped here, so callers deal with it first: FillColor blends see-through colours
// itself, and draw_text skips a colour whose alpha is 0.
COLORREF ColorOf(const litehtml::web_color& c) { return RGB(c.red, c.green, c.blue); }

// Quotes count as blanks as well as spaces, tabs and line ends, so a quoted CSS family such as "
// 'Gulim' " comes out as Gulim.
std::string Trim(std::string s) {
  auto sp = [](char c) { return c == ' ' || c == '\t' || c == '\'' || c == '"' || c == '\n' || c == '\r'; };
  while (!s.empty() && sp(s.front())) s.erase(s.begin());
  while (!s.empty() && sp(s.back())) s.pop_back();
  return s;
}

// litehtml holds a font as an opaque integer; it is the FontHandle pointer create_font returned,
// and 0 gives null, which the callers test for.
FontHandle* FontOf(litehtml::uint_ptr f) { return reinterpret_cast<FontHandle*>(f); }

// A filled disc (or ring) inside r, drawn with spans.
void Disc(HDC dc, const RECT& r, HBRUSH brush, bool ring) {
  int w = r.right - r.left, h = r.bottom - r.top;
  if (w <= 0 || h <= 0) return;
  double cx = r.left + w / 2.0, cy = r.top + h / 2.0, rad = std::min(w, h) / 2.0;
  for (int y = r.top; y < r.bottom; ++y) {
    // Rows are sampled at their pixel centre. In a 6 by 6 box at the origin the radius is 3, and
    // row 0 has dy = -2.5, so half is about 1.66 and the span runs from x = 1 to 5.
    double dy = y + 0.5 - cy;
    if (std::fabs(dy) > rad) continue;
    double half = std::sqrt(rad * rad - dy * dy);
    RECT span{static_cast<LONG>(std::lround(cx - half)), y, static_cast<LONG>(std::lround(cx + half)), y + 1};
    // Rows near the top and bottom of a ring stay solid and form its caps. The others are split
    // around a hole whose radius is 1.2 pixels smaller: in the 6 by 6 box, row 1 fills 0 to 2 and
    // 4 to 6.
    if (ring && std::fabs(dy) < rad - 1.2) {
      // The max keeps the square root's argument from falling below zero.
      double inner = std::sqrt(std::max(0.0, (rad - 1.2) * (rad - 1.2) - dy * dy));
      RECT a{span.left, y, static_cast<LONG>(std::lround(cx - inner)), y + 1};
      RECT b{static_cast<LONG>(std::lround(cx + inner)), y, span.right, y + 1};
      FillRect(dc, &a, brush);
      FillRect(dc, &b, brush);
    } else {
      FillRect(dc, &span, brush);
    }
  }
}

// The face for a CSS font-family list: its first named family, or the
// default face for generic and empty lists.
std::string FaceFor(const char* family, const std::string& default_face) {
  std::string list = family ? family : "";
  std::size_t start = 0;
  // An empty entry is skipped, so ", Arial" gives Arial. The search ends at the first entry that
  // is not empty: a named family is returned without checking that it is installed, and later
  // names are not tried.
  while (start <= list.size()) {
    std::size_t comma = list.find(',', start);
    std::string f = Trim(list.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    std::string lower = ToLowerAscii(f);
    if (lower == "monospace") return "DejaVu Sans Mono";
    if (lower == "serif") return "DejaVu Serif";
    if (!f.empty() && lower != "sans-serif" && lower != "inherit" && lower != "cursive" && lower != "fantasy")
      return f;
    // Reached with sans-serif, inherit, cursive or fantasy: these end the search and take the
    // default face, even when a named family follows.
    if (!f.empty()) break;
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return default_face;
}

}  // namespace

// The container serves one Page: it looks up and requests pictures and style sheets there, and
// reads the client size from it. The memory DC made here is for measuring text only; drawing goes
// to the DC litehtml passes to each draw call.
Container::Container(Page* page) : page_(page) {
  measure_dc_ = CreateCompatibleDC(nullptr);
  std::string face;
  // The language library's face (string 1240), through the resource chain.
  if (HINSTANCE lib = FindResourceHandle(MAKEINTRESOURCE(1240), RT_STRING)) LoadString(lib, 1240, &face);
  // This face also answers generic families in FaceFor, so it must never be empty.
  default_face_ = face.empty() ? "DejaVu Sans" : face;
}

Container::~Container() { DeleteDC(measure_dc_); }

// The pointer is into default_face_, so it holds only while the container lives and that string is
// unchanged.
const char* Container::get_default_font_name() const { return default_face_.c_str(); }

// Turns a CSS font description into a drawing-layer font and measures it once. The FontHandle is
// allocated here and handed to litehtml as an integer; delete_font frees both it and the font
// inside.
litehtml::uint_ptr Container::create_font(const char* face, int size, int weight, litehtml::font_style italic,
                                          unsigned int decoration, litehtml::font_metrics* fm) {
  std::string name = FaceFor(face, default_face_);
  LOGFONT lf;
  // A negative height asks for the character height, which is what a CSS font size means, rather
  // than the cell height. The floor of 1 matters because a height of 0 would select a default
  // size.
  lf.lfHeight = -std::max(1, size);
  lf.lfWeight = weight;
  lf.lfItalic = italic == litehtml::fontStyleItalic ? 1 : 0;
  lf.lfUnderline = (decoration & litehtml::font_decoration_underline) ? 1 : 0;
  lf.lfStrikeOut = (decoration & litehtml::font_decoration_linethrough) ? 1 : 0;
  lf.lfCharSet = DEFAULT_CHARSET;
  std::strncpy(lf.lfFaceName, name.c_str(), LF_FACESIZE - 1);
  auto* h = new FontHandle;
  h->font = CreateFontIndirect(&lf);
  // LOGFONT has no overline, so the flag is kept in the handle and draw_text draws the line
  // itself.
  h->overline = (decoration & litehtml::font_decoration_overline) != 0;
  HGDIOBJ old = SelectObject(measure_dc_, h->font);
  TEXTMETRIC tm;
  GetTextMetrics(measure_dc_, &tm);
  // The font must not stay selected in the measuring DC, since delete_font will delete it later.
  SelectObject(measure_dc_, old);
  h->ascent = tm.tmAscent;
  h->descent = tm.tmDescent;
  h->height = tm.tmHeight;
  // The x-height is estimated as 52 percent of the ascent, in whole pixels: an ascent of 15 gives
  // 780 / 100 = 7.
  h->x_height = tm.tmAscent * 52 / 100;
  if (fm) {
    fm->ascent = h->ascent;
    fm->descent = h->descent;
    fm->height = h->height;
    fm->x_height = h->x_height;
    // Decorated text needs its blanks drawn too, or the line would break between words.
    fm->draw_spaces = lf.lfUnderline || lf.lfStrikeOut || h->overline;
  }
  return reinterpret_cast<litehtml::uint_ptr>(h);
}

void Container::delete_font(litehtml::uint_ptr font) {
  FontHandle* h = FontOf(font);
  if (!h) return;
  DeleteObject(h->font);
  delete h;
}

int Container::text_width(const char* text, litehtml::uint_ptr font) {
  FontHandle* h = FontOf(font);
  if (!h || !text) return 0;
  HGDIOBJ old = SelectObject(measure_dc_, h->font);
  SIZE sz;
  // The length is in bytes, as strlen counts them, not in characters. draw_text passes the same
  // count to TextOut, so measuring and drawing cover the same bytes.
  GetTextExtentPoint32(measure_dc_, text, static_cast<int>(std::strlen(text)), &sz);
  SelectObject(measure_dc_, old);
  return sz.cx;
}

// Runs f with the DC limited to the overlap of every rectangle on the clip stack that set_clip and
// del_clip keep. RestoreDC then undoes the clipping along with other DC state f changed; with an
// empty stack f runs directly and nothing is restored.
template <typename F>
void Container::Clipped(HDC dc, F&& f) {
  if (clips_.empty()) {
    f();
    return;
  }
  int saved = SaveDC(dc);
  for (const RECT& r : clips_) IntersectClipRect(dc, r.left, r.top, r.right, r.bottom);
  f();
  RestoreDC(dc, saved);
}

void Container::FillColor(HDC dc, const RECT& r, const litehtml::web_color& c) {
  // Empty or inverted rectangles are dropped here, so callers may pass computed edges without
  // checking them.
  if (c.alpha == 0 || r.right <= r.left || r.bottom <= r.top) return;
  if (c.alpha == 255) {
    HBRUSH b = CreateSolidBrush(ColorOf(c));
    FillRect(dc, &r, b);
    DeleteObject(b);
    return;
  }
  // A see-through colour: one premultiplied pixel blended over the area.
  HDC mem = CreateCompatibleDC(nullptr);
  HBITMAP px = CreateBitmap(1, 1, 1, 32, nullptr);
  gdi::PixelView v;
  gdi::GetPixels(px, &v);
  // AlphaBlend with AC_SRC_ALPHA expects colours already multiplied by their alpha, stored as
  // blue, green, red, alpha. A red of 200 at alpha 128 is stored as 25600 / 255 = 100.
  v.top[0] = static_cast<std::uint8_t>(c.blue * c.alpha / 255);
  v.top[1] = static_cast<std::uint8_t>(c.green * c.alpha / 255);
  v.top[2] = static_cast<std::uint8_t>(c.red * c.alpha / 255);
  v.top[3] = c.alpha;
  HGDIOBJ old = SelectObject(mem, px);
  BLENDFUNCTION bf{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
  AlphaBlend(dc, r.left, r.top, r.right - r.left, r.bottom - r.top, mem, 0, 0, 1, 1, bf);
  // The bitmap has to leave the DC before it is deleted.
  SelectObject(mem, old);
  DeleteObject(px);
  DeleteDC(mem);
}

void Container::draw_text(litehtml::uint_ptr hdc, const char* text, litehtml::uint_ptr font,
                          litehtml::web_color color, const litehtml::position& pos) {
  HDC dc = reinterpret_cast<HDC>(hdc);
  FontHandle* h = FontOf(font);
  if (!dc || !h || !text || color.alpha == 0) return;
  Clipped(dc, [&] {
    HGDIOBJ old = SelectObject(dc, h->font);
    // Without this the text would paint a box in the background colour over what the page drew
    // beneath it.
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, ColorOf(color));
    TextOut(dc, pos.x, pos.y, text, static_cast<int>(std::strlen(text)));
    SelectObject(dc, old);
    if (h->overline) {
      RECT line{pos.x, pos.y, pos.x + pos.width, pos.y + 1};
      FillColor(dc, line, color);
    }
  });
}

void Container::draw_list_marker(litehtml::uint_ptr hdc, const litehtml::list_marker& m) {
  HDC dc = reinterpret_cast<HDC>(hdc);
  if (!dc) return;
  Clipped(dc, [&] {
    // An image marker is drawn at the picture's own size from the marker's corner. While its
    // picture is not available nothing is drawn, and there is no fallback to a disc.
    if (!m.image.empty()) {
      if (auto pic = PictureOf(m.image, m.baseurl ? m.baseurl : ""))
        pic->Draw(dc, m.pos.x, m.pos.y, pic->width(), pic->height());
      return;
    }
    RECT r{m.pos.x, m.pos.y, m.pos.x + m.pos.width, m.pos.y + m.pos.height};
    HBRUSH b = CreateSolidBrush(ColorOf(m.color));
    switch (m.marker_type) {
      case litehtml::list_style_type_circle: Disc(dc, r, b, true); break;
      case litehtml::list_style_type_disc: Disc(dc, r, b, false); break;
      case litehtml::list_style_type_square: FillRect(dc, &r, b); break;
      default: break;
    }
    DeleteObject(b);
  });
}

// Gives the picture only once its resource is done, and null before that or when the page has no
// such resource. Drawing and sizing both go through here, so a picture still loading is simply
// left out.
std::shared_ptr<const gdi::Picture> Container::PictureOf(const std::string& src, const std::string& baseurl) const {
  if (src.empty()) return nullptr;
  Resource* r = page_->Find(page_->Resolve(src, baseurl));
  return r && r->done ? r->picture : nullptr;
}

// Only registers the request. The Find beforehand means an address used many times on a page is
// asked for once; the second argument of Want is false for pictures and true for style sheets, as
// in import_css.
void Container::load_image(const char* src, const char* baseurl, bool) {
  if (!src || !*src) return;
  std::string url = page_->Resolve(src, baseurl ? baseurl : "");
  if (!page_->Find(url)) page_->Want(url, false);
}

void Container::get_image_size(const char* src, const char* baseurl, litehtml::size& sz) {
  // A picture that is not in yet measures 0 by 0, so a layout made before it arrives reserves no
  // natural size for it.
  sz.width = sz.height = 0;
  if (auto pic = PictureOf(src ? src : "", baseurl ? baseurl : "")) {
    sz.width = pic->width();
    sz.height = pic->height();
  }
}

void Container::draw_background(litehtml::uint_ptr hdc, const litehtml::background_paint& bg) {
  HDC dc = reinterpret_cast<HDC>(hdc);
  if (!dc) return;
  Clipped(dc, [&] {
    RECT clip{bg.clip_box.left(), bg.clip_box.top(), bg.clip_box.right(), bg.clip_box.bottom()};
    // The colour goes down first so that it shows through transparent parts of the picture and
    // around it.
    FillColor(dc, clip, bg.color);
    if (bg.image.empty()) return;
    auto pic = PictureOf(bg.image, bg.baseurl);
    if (!pic) return;
    int w = bg.image_size.width > 0 ? bg.image_size.width : pic->width();
    int h = bg.image_size.height > 0 ? bg.image_size.height : pic->height();
    // A zero size would divide by zero in the tiling sums below and keep the loops from advancing.
    if (w <= 0 || h <= 0) return;
    int saved = SaveDC(dc);
    // Tiles are drawn whole and may overhang the box, so they are cut to it here, on top of the
    // clips Clipped has already applied.
    IntersectClipRect(dc, clip.left, clip.top, clip.right, clip.bottom);
    int x0 = bg.position_x, y0 = bg.position_y;
    bool rx = bg.repeat == litehtml::background_repeat_repeat || bg.repeat == litehtml::background_repeat_repeat_x;
    bool ry = bg.repeat == litehtml::background_repeat_repeat || bg.repeat == litehtml::background_repeat_repeat_y;
    // Moves the first tile by whole widths until it starts at or just before the clip's left edge,
    // keeping the pattern in phase. With left = 10 and w = 4, a start of 17 moves back two tiles
    // to 9; a start of 3 gives -7 / 4 = -1 and moves forward to 7. The next line does the same
    // vertically.
    if (rx) x0 -= ((x0 - clip.left) / w + ((x0 - clip.left) % w > 0 ? 1 : 0)) * w;
    if (ry) y0 -= ((y0 - clip.top) / h + ((y0 - clip.top) % h > 0 ? 1 : 0)) * h;
    for (int y = y0; y < clip.bottom; y += h) {
      for (int x = x0; x < clip.right; x += w) {
        pic->DrawPart(dc, x, y, w, h, 0, 0, pic->width(), pic->height());
        // An axis that does not repeat gets one tile, at the given position.
        if (!rx) break;
      }
      if (!ry) break;
    }
    RestoreDC(dc, saved);
  });
}

void Container::draw_borders(litehtml::uint_ptr hdc, const litehtml::borders& b, const litehtml::position& p,
                             bool) {
  HDC dc = reinterpret_cast<HDC>(hdc);
  if (!dc) return;
  enum Side { kTop, kRight, kBottom, kLeft };
  // Derives the two tones of the three-dimensional styles from one colour: dark is two thirds of
  // each channel, light goes halfway to 255. A channel of 90 becomes 60 or 90 + 82 = 172; alpha is
  // kept.
  auto shade = [](litehtml::web_color c, bool dark) {
    auto f = [&](litehtml::byte v) {
      return static_cast<litehtml::byte>(dark ? v * 2 / 3 : std::min(255, v + (255 - v) / 2));
    };
    return litehtml::web_color(f(c.red), f(c.green), f(c.blue), c.alpha);
  };
  auto side = [&](const litehtml::border& bd, Side s) {
    if (bd.width <= 0 || bd.style == litehtml::border_style_none || bd.style == litehtml::border_style_hidden)
      return;
    RECT r;
    switch (s) {
      case kTop: r = {p.left(), p.top(), p.right(), p.top() + bd.width}; break;
      case kBottom: r = {p.left(), p.bottom() - bd.width, p.right(), p.bottom()}; break;
      case kLeft: r = {p.left(), p.top(), p.left() + bd.width, p.bottom()}; break;
      case kRight: r = {p.right() - bd.width, p.top(), p.right(), p.bottom()}; break;
    }
    litehtml::web_color c = bd.color;
    // Light is taken to fall from the top left: inset and groove darken the top and left sides and
    // lighten the others, while outset and ridge do the reverse.
    bool top_left = s == kTop || s == kLeft;
    switch (bd.style) {
      case litehtml::border_style_inset:
      case litehtml::border_style_groove: c = shade(c, top_left); break;
      case litehtml::border_style_outset:
      case litehtml::border_style_ridge: c = shade(c, !top_left); break;
      default: break;
    }
    if (bd.style == litehtml::border_style_dotted || bd.style == litehtml::border_style_dashed) {
      bool horizontal = s == kTop || s == kBottom;
      // Dots are as long as the border is wide and dashes three times that, with gaps of equal
      // length. A dashed side 2 pixels wide and 20 long is painted at 0 to 6 and 12 to 18; a last
      // piece that would overrun is cut at the side's end.
      int dash = bd.style == litehtml::border_style_dotted ? bd.width : bd.width * 3;
      int len = horizontal ? r.right - r.left : r.bottom - r.top;
      for (int at = 0; at < len; at += 2 * dash) {
        RECT d = r;
        if (horizontal) {
          d.left = r.left + at;
          d.right = std::min<LONG>(r.right, d.left + dash);
        } else {
          d.top = r.top + at;
          d.bottom = std::min<LONG>(r.bottom, d.top + dash);
        }
        FillColor(dc, d, c);
      }
      return;
    }
    // Two lines of a third of the width each, rounded down, lie on the outer and inner edges, and
    // the gap takes the rest: a width of 5 gives 1, 3 and 1. Below 3 pixels there is no room for a
    // gap, so the side is painted solid.
    if (bd.style == litehtml::border_style_double && bd.width >= 3) {
      int third = bd.width / 3;
      RECT outer = r, inner = r;
      switch (s) {
        case kTop: outer.bottom = outer.top + third; inner.top = inner.bottom - third; break;
        case kBottom: outer.top = outer.bottom - third; inner.bottom = inner.top + third; break;
        case kLeft: outer.right = outer.left + third; inner.left = inner.right - third; break;
        case kRight: outer.left = outer.right - third; inner.right = inner.left + third; break;
      }
      FillColor(dc, outer, c);
      FillColor(dc, inner, c);
      return;
    }
    FillColor(dc, r, c);
  };
  // Each side spans the full length of the box, so the sides overlap at the corners, where left
  // and right are painted last.
  Clipped(dc, [&] {
    side(b.top, kTop);
    side(b.bottom, kBottom);
    side(b.left, kLeft);
    side(b.right, kRight);
  });
}

void Container::set_caption(const char* caption) {
  // The first caption that yields text wins; later ones are ignored once the page has a title.
  if (caption && page_->title().empty()) {
    std::string t = caption;
    // Blanks run together, as a title bar shows them.
    std::string out;
    bool space = false;
    for (char c : t) {
      bool s = c == ' ' || c == '\t' || c == '\n' || c == '\r';
      if (s) {
        // A blank is only remembered here and written when another character follows. This drops
        // leading and trailing blanks: "  A \n B " becomes "A B".
        space = !out.empty();
      } else {
        if (space) out.push_back(' ');
        space = false;
        out.push_back(c);
      }
    }
    page_->set_title(out);
  }
}

void Container::set_base_url(const char* base_url) {
  if (base_url && *base_url) page_->set_base_url(base_url);
}

void Container::on_anchor_click(const char* url, const litehtml::element::ptr& el) {
  if (page_->view()) page_->view()->AnchorClicked(url ? url : "", el);
}

void Container::set_cursor(const char* cursor) { cursor_ = cursor ? cursor : "auto"; }

void Container::transform_text(litehtml::tstring& text, litehtml::text_transform tt) {
  switch (tt) {
    case litehtml::text_transform_uppercase: text = ToUpper(text); break;
    case litehtml::text_transform_lowercase: text = ToLower(text); break;
    case litehtml::text_transform_capitalize:
      if (!text.empty()) {
        // The first letter: one UTF-8 sequence.
        std::size_t n = 1;
        while (n < text.size() && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) ++n;
        text = ToUpper(text.substr(0, n)) + text.substr(n);
      }
      break;
    default: break;
  }
}

// Called for a sheet that may not be loaded. The first call asks the page for it and leaves text
// as it was; the sheet is supplied only on a call made after it has arrived. A failed sheet is not
// requested again while the page still holds its entry.
void Container::import_css(litehtml::tstring& text, const litehtml::tstring& url, litehtml::tstring& baseurl) {
  std::string abs = page_->Resolve(url, baseurl);
  Resource* r = page_->Find(abs);
  if (!r) {
    page_->Want(abs, true);
    return;
  }
  if (r->done && !r->failed) {
    text = r->text;
    // Relative addresses inside the sheet are relative to the sheet, not to the page.
    baseurl = abs;
  }
}

// Pushes one rectangle for each call, even when neither axis is limited, so that each del_clip
// removes the entry of its own set_clip. An axis marked not valid gets bounds of a million pixels
// either way, which in practice leaves it unclipped.
void Container::set_clip(const litehtml::position& pos, const litehtml::border_radiuses&, bool valid_x,
                         bool valid_y) {
  RECT r{pos.left(), pos.top(), pos.right(), pos.bottom()};
  if (!valid_x) {
    r.left = -1000000;
    r.right = 1000000;
  }
  if (!valid_y) {
    r.top = -1000000;
    r.bottom = 1000000;
  }
  clips_.push_back(r);
}

void Container::del_clip() {
  if (!clips_.empty()) clips_.pop_back();
}

void Container::get_client_rect(litehtml::position& client) const {
  client = litehtml::position(0, 0, page_->client_width(), page_->client_height());
}

// Form fields and scripts get element classes of our own; null tells litehtml to make its standard
// element for the tag.
std::shared_ptr<litehtml::element> Container::create_element(const char* tag,
                                                             const litehtml::string_map& attributes,
                                                             const std::shared_ptr<litehtml::document>& doc) {
  std::string t = tag ? tag : "";
  if (t == "input" || t == "select" || t == "textarea" || t == "button")
    return std::make_shared<FormElement>(doc, t, attributes);
  if (t == "script") return std::make_shared<ScriptElement>(doc);
  return nullptr;
}

void Container::get_media_features(litehtml::media_features& media) const {
  media.type = litehtml::media_type_screen;
  // Width and height follow the view's client area, so media queries react to the window, while
  // the device sizes are those of the screen.
  media.width = page_->client_width();
  media.height = page_->client_height();
  media.device_width = GetSystemMetrics(SM_CXSCREEN);
  media.device_height = GetSystemMetrics(SM_CYSCREEN);
  media.color = 8;
  media.monochrome = 0;
  media.color_index = 256;
  media.resolution = 96;
}

void Container::get_language(litehtml::tstring& language, litehtml::tstring& culture) const {
  language = "en";
  culture.clear();
}

}  // namespace plat::html

// Draws the bitmaps of a resource library from their description.
//
//   qmz_resgen <bitmaps.txt> <output folder>
//
// The description (one command a line, '#' comments):
//   color <name> <#RRGGBB>                 a named colour for later lines
//   bitmap <id> <w> <h>                    one picture ...
//   strip <id> <cell w> <cell h> <cells> <h|v>   ... or a strip of state cells
//   icon <id> <w> <h>                      an icon picture
//   cursor <id> <w> <h> <hot x> <hot y>    a cursor picture and its hot spot
//     fill <c>
//     rect <x> <y> <w> <h> <c>             filled rectangle
//     frame <x> <y> <w> <h> <c>            one-pixel outline
//     vgrad|hgrad <x> <y> <w> <h> <c1> <c2>  gradient top to bottom / left to right
//     round <x> <y> <w> <h> <r> <c>        filled rectangle with rounded corners
//     line <x0> <y0> <x1> <y1> <c>         line including both end points
//     arrow <x> <y> <w> <h> <up|down|left|right> <c>   filled triangle
//     check <x> <y> <w> <h> <c>            check mark
//     cross <x> <y> <w> <h> <c>            diagonal cross
//     text <x> <y> <w> <h> <c> <px> <normal|bold> "<face>" "<text>"
//                                          text centred in the box, <px> high
//   end
// A colour is #RRGGBB, a name, or per-state choices "a|b|c|d|e": in a
// strip, cell k takes choice k (the last one when there are fewer); in a
// plain picture the first. The choice "none" leaves that cell out of the
// command (the shape is drawn only in the other cells). Coordinates in a strip are within the cell.
// Each picture is written as <output>/<id>.bmp (icons as icon_<id>.bmp,
// cursors as cursor_<id>_<hot x>_<hot y>.bmp, magenta transparent).
//
//   qmz_resgen --icon-png <bitmaps.txt> <icon id> <size> <out.png>
// writes one icon as a PNG of size x size pixels with an alpha channel
// (magenta transparent), scaled by averaging (for the desktop's launchers).
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <map>
#include <string>
#include <vector>
#include "plat/file.h"
#include "plat/gdi.h"
#include "plat/gdi_surface.h"
#include "plat/path.h"
#include "../loader/resource_parse.h"

namespace {

struct Picture {
  std::string file;
  int cell_w = 0, cell_h = 0, cells = 1;
  bool horizontal = true;
  std::vector<std::pair<int, std::vector<std::string>>> commands;  // line number, words
};

std::map<std::string, std::string> g_names;  // name -> colour text (may hold per-state choices)

bool ParseColor(const std::string& word, int state, COLORREF* out) {
  std::vector<std::string> choices;
  std::size_t start = 0;
  while (true) {
    std::size_t bar = word.find('|', start);
    choices.push_back(word.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
    if (bar == std::string::npos) break;
    start = bar + 1;
  }
  const std::string& c = choices[std::min<std::size_t>(state, choices.size() - 1)];
  if (c.size() == 7 && c[0] == '#') {
    unsigned v;
    if (std::sscanf(c.c_str() + 1, "%6x", &v) != 1) return false;
    *out = RGB((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
    return true;
  }
  auto it = g_names.find(c);
  if (it == g_names.end() || it->second.find_first_not_of("#0123456789abcdefABCDEF|") != std::string::npos) return false;
  return ParseColor(it->second, state, out);
}

void Fill(HDC dc, int x, int y, int w, int h, COLORREF c) {
  HBRUSH b = CreateSolidBrush(c);
  RECT r{x, y, x + w, y + h};
  FillRect(dc, &r, b);
  DeleteObject(b);
}

void Line(HDC dc, int x0, int y0, int x1, int y1, COLORREF c) {
  HPEN p = CreatePen(PS_SOLID, 1, c);
  HGDIOBJ old = SelectObject(dc, p);
  MoveToEx(dc, x0, y0, nullptr);
  LineTo(dc, x1, y1);
  SetPixel(dc, x1, y1, c);
  SelectObject(dc, old);
  DeleteObject(p);
}

// Whether a word of the command picks "none" for the cell.
bool LeftOut(const std::vector<std::string>& w, int state) {
  for (std::size_t i = 1; i < w.size(); ++i) {
    std::vector<std::string> choices;
    std::size_t start = 0;
    while (true) {
      std::size_t bar = w[i].find('|', start);
      choices.push_back(w[i].substr(start, bar == std::string::npos ? std::string::npos : bar - start));
      if (bar == std::string::npos) break;
      start = bar + 1;
    }
    if (choices[std::min<std::size_t>(state, choices.size() - 1)] == "none") return true;
  }
  return false;
}

bool Run(HDC dc, int ox, int oy, int state, const std::vector<std::string>& w, std::string* why) {
  if (LeftOut(w, state)) return true;
  auto num = [&](std::size_t i, int* v) {
    long long x;
    if (i >= w.size() || !plat::res::ParseNumber(w[i], &x)) return false;
    *v = static_cast<int>(x);
    return true;
  };
  auto col = [&](std::size_t i, COLORREF* c) { return i < w.size() && ParseColor(w[i], state, c); };
  const std::string& k = w[0];
  int x = 0, y = 0, cw = 0, ch = 0, r = 0;
  COLORREF c, c2;
  if (k == "fill" && w.size() == 2 && col(1, &c)) {
    Fill(dc, ox, oy, 100000, 100000, c);
    return true;
  }
  bool box = num(1, &x) && num(2, &y) && num(3, &cw) && num(4, &ch);
  x += ox;
  y += oy;
  if (k == "rect" && box && w.size() == 6 && col(5, &c)) {
    Fill(dc, x, y, cw, ch, c);
  } else if (k == "frame" && box && w.size() == 6 && col(5, &c)) {
    HBRUSH b = CreateSolidBrush(c);
    RECT rc{x, y, x + cw, y + ch};
    FrameRect(dc, &rc, b);
    DeleteObject(b);
  } else if ((k == "vgrad" || k == "hgrad") && box && w.size() == 7 && col(5, &c) && col(6, &c2)) {
    int n = k == "vgrad" ? ch : cw;
    for (int i = 0; i < n; ++i) {
      double t = n > 1 ? static_cast<double>(i) / (n - 1) : 0;
      auto mix = [&](BYTE a, BYTE b) { return static_cast<BYTE>(std::lround(a + (b - a) * t)); };
      COLORREF m = RGB(mix(GetRValue(c), GetRValue(c2)), mix(GetGValue(c), GetGValue(c2)), mix(GetBValue(c), GetBValue(c2)));
      if (k == "vgrad") Fill(dc, x, y + i, cw, 1, m);
      else Fill(dc, x + i, y, 1, ch, m);
    }
  } else if (k == "round" && box && num(5, &r) && w.size() == 7 && col(6, &c)) {
    for (int yy = 0; yy < ch; ++yy)
      for (int xx = 0; xx < cw; ++xx) {
        int dx = xx < r ? r - xx : xx >= cw - r ? xx - (cw - r - 1) : 0;
        int dy = yy < r ? r - yy : yy >= ch - r ? yy - (ch - r - 1) : 0;
        if (dx && dy && dx * dx + dy * dy > r * r) continue;
        SetPixel(dc, x + xx, y + yy, c);
      }
  } else if (k == "line" && box && w.size() == 6 && col(5, &c)) {
    Line(dc, x, y, cw + ox, ch + oy, c);
  } else if (k == "arrow" && box && w.size() == 7 && col(6, &c)) {
    const std::string& dir = w[5];
    for (int yy = 0; yy < ch; ++yy)
      for (int xx = 0; xx < cw; ++xx) {
        double fx = (xx + 0.5) / cw, fy = (yy + 0.5) / ch;
        bool in = dir == "up"     ? std::fabs(fx - 0.5) <= fy / 2
                  : dir == "down" ? std::fabs(fx - 0.5) <= (1 - fy) / 2
                  : dir == "left" ? std::fabs(fy - 0.5) <= fx / 2
                                  : std::fabs(fy - 0.5) <= (1 - fx) / 2;
        if (in) SetPixel(dc, x + xx, y + yy, c);
      }
  } else if (k == "check" && box && w.size() == 6 && col(5, &c)) {
    Line(dc, x, y + ch / 2, x + cw / 3, y + ch - 1, c);
    Line(dc, x + 1, y + ch / 2, x + cw / 3 + 1, y + ch - 1, c);
    Line(dc, x + cw / 3, y + ch - 1, x + cw - 1, y, c);
    Line(dc, x + cw / 3 + 1, y + ch - 1, x + cw - 1, y + 1, c);
  } else if (k == "cross" && box && w.size() == 6 && col(5, &c)) {
    Line(dc, x, y, x + cw - 1, y + ch - 1, c);
    Line(dc, x + cw - 1, y, x, y + ch - 1, c);
    Line(dc, x + 1, y, x + cw - 1, y + ch - 2, c);
    Line(dc, x + cw - 2, y, x, y + ch - 2, c);
  } else if (k == "text" && box && w.size() == 10 && col(5, &c) && num(6, &r) && (w[7] == "normal" || w[7] == "bold")) {
    LOGFONT lf{};
    lf.lfHeight = -r;
    lf.lfWeight = w[7] == "bold" ? FW_BOLD : FW_NORMAL;
    w[8].copy(lf.lfFaceName, sizeof lf.lfFaceName - 1);
    HFONT font = CreateFontIndirect(&lf);
    HGDIOBJ old = SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, c);
    RECT rc{x, y, x + cw, y + ch};
    DrawText(dc, w[9].c_str(), -1, &rc, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    SelectObject(dc, old);
    DeleteObject(font);
  } else {
    *why = "cannot read '" + k + "' (wrong number of values, or an unknown colour or command)";
    return false;
  }
  return true;
}

// Draws a picture into a new 32-bit bitmap on magenta; null on failure.
HBITMAP Render(const Picture& p, std::string* why);

bool Draw(const Picture& p, const std::string& out, std::string* why) {
  HBITMAP bm = Render(p, why);
  if (!bm) return false;
  auto st = plat::gdi::SaveBitmapBmp(bm, plat::Join(out, p.file));
  DeleteObject(bm);
  if (!st) *why = st.error().message;
  return st.ok();
}

// The picture scaled to size x size by averaging its opaque pixels, as a
// PNG with alpha (magenta transparent).
bool SaveIconPng(const Picture& p, int size, const std::string& out, std::string* why) {
  HBITMAP bm = Render(p, why);
  if (!bm) return false;
  HDC src = CreateCompatibleDC(nullptr);
  HGDIOBJ old_src = SelectObject(src, bm);
  std::vector<unsigned char> rgba(static_cast<std::size_t>(size) * size * 4, 0);
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      const int x0 = x * p.cell_w / size, x1 = std::max(x0 + 1, (x + 1) * p.cell_w / size);
      const int y0 = y * p.cell_h / size, y1 = std::max(y0 + 1, (y + 1) * p.cell_h / size);
      long r = 0, g = 0, b = 0, n = 0, all = 0;
      for (int sy = y0; sy < y1; ++sy)
        for (int sx = x0; sx < x1; ++sx) {
          ++all;
          const COLORREF c = GetPixel(src, sx, sy);
          if (c == RGB(255, 0, 255)) continue;
          r += GetRValue(c);
          g += GetGValue(c);
          b += GetBValue(c);
          ++n;
        }
      unsigned char* px = &rgba[(static_cast<std::size_t>(y) * size + x) * 4];
      if (n) {
        px[0] = static_cast<unsigned char>(r / n);
        px[1] = static_cast<unsigned char>(g / n);
        px[2] = static_cast<unsigned char>(b / n);
        px[3] = static_cast<unsigned char>(255 * n / all);
      }
    }
  SelectObject(src, old_src);
  DeleteDC(src);
  DeleteObject(bm);
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  img.width = static_cast<png_uint_32>(size);
  img.height = static_cast<png_uint_32>(size);
  img.format = PNG_FORMAT_RGBA;
  if (!png_image_write_to_file(&img, out.c_str(), 0, rgba.data(), 0, nullptr)) {
    *why = "cannot write " + out;
    return false;
  }
  return true;
}

HBITMAP Render(const Picture& p, std::string* why) {
  int w = p.horizontal ? p.cell_w * p.cells : p.cell_w;
  int h = p.horizontal ? p.cell_h : p.cell_h * p.cells;
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bm = CreateBitmap(w, h, 1, 32, nullptr);
  HGDIOBJ old = SelectObject(dc, bm);
  Fill(dc, 0, 0, w, h, RGB(255, 0, 255));
  bool ok = true;
  for (int cell = 0; cell < p.cells && ok; ++cell) {
    int ox = p.horizontal ? cell * p.cell_w : 0, oy = p.horizontal ? 0 : cell * p.cell_h;
    HRGN clip = CreateRectRgn(ox, oy, ox + p.cell_w, oy + p.cell_h);
    SelectClipRgn(dc, clip);
    DeleteObject(clip);
    for (auto& [line, words] : p.commands) {
      if (!Run(dc, ox, oy, cell, words, why)) {
        *why = "line " + std::to_string(line) + ": " + *why;
        ok = false;
        break;
      }
    }
  }
  SelectClipRgn(dc, nullptr);
  SelectObject(dc, old);
  DeleteDC(dc);
  if (!ok) {
    DeleteObject(bm);
    return nullptr;
  }
  return bm;
}

}  // namespace

int main(int argc, char** argv) {
  const bool icon_png = argc == 6 && std::string(argv[1]) == "--icon-png";
  if (argc != 3 && !icon_png) {
    std::fprintf(stderr, "usage: qmz_resgen <bitmaps.txt> <output folder>\n"
                         "       qmz_resgen --icon-png <bitmaps.txt> <icon id> <size> <out.png>\n");
    return 2;
  }
  std::string desc = argv[icon_png ? 2 : 1], out = argv[icon_png ? 5 : 2];
  auto text = plat::ReadFile(desc);
  if (!text) {
    std::fprintf(stderr, "qmz_resgen: %s\n", text.error().message.c_str());
    return 1;
  }
  if (auto st = plat::CreateFolders(icon_png ? plat::Parent(out) : out); !st) {
    std::fprintf(stderr, "qmz_resgen: %s\n", st.error().message.c_str());
    return 1;
  }
  std::vector<Picture> pics;
  Picture* cur = nullptr;
  int n = 0;
  std::size_t pos = 0;
  auto fail = [&](const std::string& msg) {
    std::fprintf(stderr, "%s:%d: %s\n", desc.c_str(), n, msg.c_str());
    return 1;
  };
  while (pos <= text->size()) {
    std::size_t nl = text->find('\n', pos);
    std::string line = text->substr(pos, nl == std::string::npos ? std::string::npos : nl - pos);
    pos = nl == std::string::npos ? text->size() + 1 : nl + 1;
    ++n;
    std::size_t first = line.find_first_not_of(" \t\r");
    if (first == std::string::npos || line[first] == '#') continue;
    std::vector<std::string> w;
    std::string why;
    if (!plat::res::Tokenize(line, &w, &why)) return fail(why);
    if (w.back() == "\r") w.pop_back();
    long long v[5];
    auto nums = [&](std::size_t from, std::size_t count) {
      for (std::size_t i = 0; i < count; ++i)
        if (from + i >= w.size() || !plat::res::ParseNumber(w[from + i], &v[i]) || v[i] <= 0 ||
            v[i] > (from + i == 1 ? 65535 : 4096))
          return false;
      return true;
    };
    if (w[0] == "color") {
      COLORREF c;
      if (w.size() != 3 || w[2].find_first_not_of("#0123456789abcdefABCDEF|") != std::string::npos ||
          !ParseColor(w[2], 0, &c))
        return fail("expected 'color <name> <#RRGGBB>' or '<#RRGGBB|#RRGGBB|...>'");
      g_names[w[1]] = w[2];
    } else if (w[0] == "bitmap" || w[0] == "icon") {
      if (cur || w.size() != 4 || !nums(1, 3)) return fail("expected '" + w[0] + " <id> <w> <h>'");
      pics.push_back(Picture{});
      cur = &pics.back();
      cur->file = (w[0] == "icon" ? "icon_" : "") + std::to_string(v[0]) + ".bmp";
      cur->cell_w = static_cast<int>(v[1]);
      cur->cell_h = static_cast<int>(v[2]);
    } else if (w[0] == "cursor") {
      long long hot[2];
      if (cur || w.size() != 6 || !nums(1, 3) || !plat::res::ParseNumber(w[4], &hot[0]) ||
          !plat::res::ParseNumber(w[5], &hot[1]) || hot[0] < 0 || hot[1] < 0 || hot[0] >= v[1] || hot[1] >= v[2])
        return fail("expected 'cursor <id> <w> <h> <hot x> <hot y>' with the hot spot inside the picture");
      pics.push_back(Picture{});
      cur = &pics.back();
      cur->file = "cursor_" + std::to_string(v[0]) + "_" + std::to_string(hot[0]) + "_" + std::to_string(hot[1]) + ".bmp";
      cur->cell_w = static_cast<int>(v[1]);
      cur->cell_h = static_cast<int>(v[2]);
    } else if (w[0] == "strip") {
      if (cur || w.size() != 6 || !nums(1, 4) || (w[5] != "h" && w[5] != "v"))
        return fail("expected 'strip <id> <cell w> <cell h> <cells> <h|v>'");
      pics.push_back(Picture{});
      cur = &pics.back();
      cur->file = std::to_string(v[0]) + ".bmp";
      cur->cell_w = static_cast<int>(v[1]);
      cur->cell_h = static_cast<int>(v[2]);
      cur->cells = static_cast<int>(v[3]);
      cur->horizontal = w[5] == "h";
    } else if (w[0] == "end") {
      if (!cur) return fail("'end' without a picture");
      cur = nullptr;
    } else {
      if (!cur) return fail("drawing command '" + w[0] + "' outside a picture");
      cur->commands.emplace_back(n, w);
    }
  }
  if (cur) return fail("the last picture has no 'end'");
  if (icon_png) {
    const std::string file = "icon_" + std::string(argv[3]) + ".bmp";
    const int size = std::atoi(argv[4]);
    for (const Picture& p : pics) {
      if (p.file != file) continue;
      std::string why;
      if (size <= 0 || size > 1024 || !SaveIconPng(p, size, out, &why)) {
        std::fprintf(stderr, "%s: icon %s: %s\n", desc.c_str(), argv[3], why.empty() ? "bad size" : why.c_str());
        return 1;
      }
      return 0;
    }
    std::fprintf(stderr, "%s: no icon %s\n", desc.c_str(), argv[3]);
    return 1;
  }
  for (const Picture& p : pics) {
    std::string why;
    if (!Draw(p, out, &why)) {
      std::fprintf(stderr, "%s: %s: %s\n", desc.c_str(), p.file.c_str(), why.c_str());
      return 1;
    }
  }
  return 0;
}

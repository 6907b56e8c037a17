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
//   end
// A colour is #RRGGBB, a name, or per-state choices "a|b|c|d|e": in a
// strip, cell k takes choice k (the last one when there are fewer); in a
// plain picture the first. The choice "none" leaves that cell out of the
// command (the shape is drawn only in the other cells). Coordinates in a strip are within the cell.
// Each picture is written as <output>/<id>.bmp (icons as icon_<id>.bmp,
// cursors as cursor_<id>_<hot x>_<hot y>.bmp, magenta transparent).
#include <cmath>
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
  } else {
    *why = "cannot read '" + k + "' (wrong number of values, or an unknown colour or command)";
    return false;
  }
  return true;
}

bool Draw(const Picture& p, const std::string& out, std::string* why) {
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
  if (ok) {
    auto st = plat::gdi::SaveBitmapBmp(bm, plat::Join(out, p.file));
    if (!st) {
      *why = st.error().message;
      ok = false;
    }
  }
  DeleteObject(bm);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: qmz_resgen <bitmaps.txt> <output folder>\n");
    return 2;
  }
  std::string desc = argv[1], out = argv[2];
  auto text = plat::ReadFile(desc);
  if (!text) {
    std::fprintf(stderr, "qmz_resgen: %s\n", text.error().message.c_str());
    return 1;
  }
  if (auto st = plat::CreateFolders(out); !st) {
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
  for (const Picture& p : pics) {
    std::string why;
    if (!Draw(p, out, &why)) {
      std::fprintf(stderr, "%s: %s: %s\n", desc.c_str(), p.file.c_str(), why.c_str());
      return 1;
    }
  }
  return 0;
}

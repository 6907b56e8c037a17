// Handle table, stock objects, device contexts and their state.
#include <algorithm>
#include <unordered_map>
#include "gdi_internal.h"

namespace plat::gdi {
namespace {

// Maps GDI handles to reference-counted objects and to device contexts, and implements the calls
// that create, select, query, clip and delete them. A handle is the object's own address, used as
// the key in one table under one mutex. The table and each DC that has an object selected hold
// separate references, so deleting a handle doesn't pull the object from under a DC. Stock objects
// are built on first use and registered through the same table, which is why stock() must run
// before the mutex is taken. Drawing code gets its visible area from ClipRects.
struct Table {
  std::mutex mu;
  // guarded by mu
  std::unordered_map<HGDIOBJ, std::shared_ptr<ObjBase>> objects;
  std::unordered_map<HDC, std::unique_ptr<DcObj>> dcs;
};

Table& table() {
  static Table* t = new Table;  // never destroyed: handles may be freed during exit
  return *t;
}

struct Stock {
  HGDIOBJ objects[20] = {};
  // Registered like the others but given no slot in objects, so SelectObject can take its handle
  // back while GetStockObject can't return it.
  std::shared_ptr<BitmapObj> default_bitmap;  // 1x1 monochrome of fresh memory DCs
  std::shared_ptr<FontObj> default_font;
  std::shared_ptr<FontObj> system_font;
};

// Only builds the object; the caller has to register it. The stock flag is what makes DeleteObject
// leave it in the table.
std::shared_ptr<BrushObj> MakeStockBrush(COLORREF c, UINT style) {
  auto b = std::make_shared<BrushObj>();
  b->style = style;
  b->color = c;
  b->stock = true;
  return b;
}
std::shared_ptr<PenObj> MakeStockPen(COLORREF c, int style) {
  auto p = std::make_shared<PenObj>();
  p->style = style;
  p->color = c;
  p->stock = true;
  return p;
}

// Built once, by the first caller, and kept for the life of the process. Register locks the table,
// so stock() must not be entered with that mutex held. Nothing called from the initialiser may
// reach stock() or Find either, because re-entering a static's initialisation is undefined.
Stock& stock() {
  static Stock* s = [] {
    auto* st = new Stock;
    auto add = [&](int i, std::shared_ptr<ObjBase> o, HGDIOBJ h) { st->objects[i] = Register(std::move(o), h); };
    auto brush = [&](int i, COLORREF c, UINT style) {
      auto b = MakeStockBrush(c, style);
      // The cast fixes the address that serves as the table key. SelectObject and GetCurrentObject
      // apply the same cast, so the handles they return can be found again.
      HGDIOBJ h = static_cast<HBRUSH>(b.get());
      add(i, b, h);
    };
    brush(WHITE_BRUSH, RGB(255, 255, 255), BS_SOLID);
    brush(LTGRAY_BRUSH, RGB(192, 192, 192), BS_SOLID);
    brush(GRAY_BRUSH, RGB(128, 128, 128), BS_SOLID);
    brush(DKGRAY_BRUSH, RGB(64, 64, 64), BS_SOLID);
    brush(BLACK_BRUSH, RGB(0, 0, 0), BS_SOLID);
    brush(NULL_BRUSH, 0, BS_NULL);
    auto pen = [&](int i, COLORREF c, int style) {
      auto p = MakeStockPen(c, style);
      HGDIOBJ h = static_cast<HPEN>(p.get());
      add(i, p, h);
    };
    pen(WHITE_PEN, RGB(255, 255, 255), PS_SOLID);
    pen(BLACK_PEN, 0, PS_SOLID);
    pen(NULL_PEN, 0, PS_NULL);
    st->default_bitmap = NewBitmap(1, 1, 1, false, false);
    // Flagged before it is registered, so there is no moment when DeleteObject could remove it.
    st->default_bitmap->stock = true;
    Register(st->default_bitmap, static_cast<HBITMAP>(st->default_bitmap.get()));
    st->default_font = DefaultFont();
    st->default_font->stock = true;
    add(DEFAULT_GUI_FONT, st->default_font, static_cast<HFONT>(st->default_font.get()));
    st->system_font = SystemFont();
    st->system_font->stock = true;
    add(SYSTEM_FONT, st->system_font, static_cast<HFONT>(st->system_font.get()));
    return st;
  }();
  return *s;
}

// The screen's own surface.
std::mutex g_screen_mu;
int g_screen_w = 1920;  // guarded by g_screen_mu
int g_screen_h = 1080;  // guarded by g_screen_mu

// Resets a DC to its defaults: white brush, black pen, default font and no selected bitmap other
// than the one chosen below. It looks objects up through the table, so the caller must not hold
// the table mutex.
void InitState(DcState& st, bool screen) {
  Stock& s = stock();
  st = DcState{};
  st.brush = FindBrush(s.objects[WHITE_BRUSH]);
  st.pen = FindPen(s.objects[BLACK_PEN]);
  st.font = s.default_font;
  if (screen) {
    // Headless, the screen has no pixels of its own: one 32-bit pixel stands
    // in, so that compatible bitmaps are colour ones; the size is reported
    // by GetDeviceCaps.
    st.bitmap = NewBitmap(1, 1, 32, false, false);
  } else {
    // Fresh memory DCs share this one bitmap, so until another is selected GetDeviceCaps reports
    // 1x1 at 1 bit per pixel.
    st.bitmap = s.default_bitmap;
  }
}

HDC NewDc(bool screen) {
  auto dc = std::make_unique<DcObj>();
  dc->screen = screen;
  // Has to happen before the lock below, because InitState takes the same non-recursive mutex.
  InitState(dc->st, screen);
  // The handle is read out before the move leaves dc null.
  HDC h = dc.get();
  Table& t = table();
  std::lock_guard<std::mutex> lock(t.mu);
  t.dcs.emplace(h, std::move(dc));
  return h;
}

}  // namespace

// The table takes one reference to the object. Registering a handle that is already present
// replaces the earlier entry.
HGDIOBJ Register(std::shared_ptr<ObjBase> obj, HGDIOBJ handle) {
  Table& t = table();
  std::lock_guard<std::mutex> lock(t.mu);
  t.objects[handle] = std::move(obj);
  return handle;
}

std::shared_ptr<ObjBase> Find(HGDIOBJ h) {
  if (!h) return nullptr;
  // Makes sure stock handles are in the table before the search. It comes before the lock because
  // building them locks the same mutex.
  stock();
  Table& t = table();
  std::lock_guard<std::mutex> lock(t.mu);
  auto it = t.objects.find(h);
  // The reference is copied while the lock is held, so the result stays valid even if another
  // thread deletes the handle right afterwards.
  return it == t.objects.end() ? nullptr : it->second;
}

// Unlike Find, this returns a plain pointer that is good only until DeleteDC. The mutex covers the
// lookup and not the DC's state, so callers must not use one DC from several threads without their
// own locking.
DcObj* FindDc(HDC h) {
  if (!h) return nullptr;
  Table& t = table();
  std::lock_guard<std::mutex> lock(t.mu);
  auto it = t.dcs.find(h);
  return it == t.dcs.end() ? nullptr : it->second.get();
}

HBITMAP AddBitmap(std::shared_ptr<BitmapObj> bm) {
  if (!bm) return nullptr;
  HBITMAP h = bm.get();
  Register(std::move(bm), h);
  return h;
}

HRGN AddRegion(RectList rects) {
  auto r = std::make_shared<RegionObj>();
  r->rects = std::move(rects);
  HRGN h = r.get();
  Register(std::move(r), h);
  return h;
}

void SetScreenSize(int width, int height) {
  // A size that isn't positive is ignored and the previous one stays.
  if (width <= 0 || height <= 0) return;
  std::lock_guard<std::mutex> lock(g_screen_mu);
  g_screen_w = width;
  g_screen_h = height;
}

}  // namespace plat::gdi

namespace plat {
using namespace plat::gdi;

// ---- rectangles -------------------------------------------------------------

BOOL SetRect(RECT* r, int left, int top, int right, int bottom) {
  if (!r) return FALSE;
  *r = RECT{left, top, right, bottom};
  return TRUE;
}
BOOL SetRectEmpty(RECT* r) { return SetRect(r, 0, 0, 0, 0); }
BOOL CopyRect(RECT* dst, const RECT* src) {
  if (!dst || !src) return FALSE;
  *dst = *src;
  return TRUE;
}
// A null pointer counts as empty, and so does a rectangle whose edges are reversed.
BOOL IsRectEmpty(const RECT* r) { return !r || r->right <= r->left || r->bottom <= r->top; }
BOOL EqualRect(const RECT* a, const RECT* b) {
  return a && b && a->left == b->left && a->top == b->top && a->right == b->right && a->bottom == b->bottom;
}
BOOL OffsetRect(RECT* r, int dx, int dy) {
  if (!r) return FALSE;
  r->left += dx;
  r->right += dx;
  r->top += dy;
  r->bottom += dy;
  return TRUE;
}
BOOL InflateRect(RECT* r, int dx, int dy) {
  if (!r) return FALSE;
  r->left -= dx;
  r->right += dx;
  r->top -= dy;
  r->bottom += dy;
  return TRUE;
}
BOOL IntersectRect(RECT* dst, const RECT* a, const RECT* b) {
  if (!dst || !a || !b) return FALSE;
  // Worked out in a local first, so dst may be the same rectangle as a or b. {0,0,10,10} and
  // {10,0,20,10} only touch: left and right both become 10, which is empty, so dst is zeroed and
  // FALSE returned.
  RECT r{std::max(a->left, b->left), std::max(a->top, b->top), std::min(a->right, b->right),
         std::min(a->bottom, b->bottom)};
  if (IsRectEmpty(&r)) {
    *dst = RECT{};
    return FALSE;
  }
  *dst = r;
  return TRUE;
}
BOOL UnionRect(RECT* dst, const RECT* a, const RECT* b) {
  if (!dst || !a || !b) return FALSE;
  // An empty operand is left out instead of stretching the result. {0,0,0,0} with {10,10,20,20}
  // gives {10,10,20,20}, not {0,0,20,20}.
  if (IsRectEmpty(a)) {
    *dst = IsRectEmpty(b) ? RECT{} : *b;
  } else if (IsRectEmpty(b)) {
    *dst = *a;
  } else {
    *dst = RECT{std::min(a->left, b->left), std::min(a->top, b->top), std::max(a->right, b->right),
                std::max(a->bottom, b->bottom)};
  }
  return !IsRectEmpty(dst);
}
BOOL PtInRect(const RECT* r, POINT p) {
  // Left and top edges are inside, right and bottom edges outside, so adjoining rectangles never
  // share a point.
  return r && p.x >= r->left && p.x < r->right && p.y >= r->top && p.y < r->bottom;
}

int MulDiv(int a, int b, int c) {
  if (c == 0) return -1;
  // The product is formed in 64 bits, so only the final quotient can be out of range. That case
  // returns -1, as a zero divisor does, and -1 can also be a genuine result.
  long long n = static_cast<long long>(a) * b;
  long long an = n < 0 ? -n : n;
  long long ac = c < 0 ? -static_cast<long long>(c) : c;
  // Works on magnitudes and puts the sign back afterwards. MulDiv(7, 1, 2) is (7 + 1) / 2 = 4 and
  // MulDiv(-7, 1, 2) is -4.
  long long q = (an + ac / 2) / ac;  // rounds half away from zero
  if ((n < 0) != (c < 0)) q = -q;
  if (q > INT32_MAX || q < INT32_MIN) return -1;
  return static_cast<int>(q);
}

// ---- device contexts ----------------------------------------------------------

HDC CreateCompatibleDC(HDC dc) {
  // A null dc is accepted, but any other value must be a live DC. Nothing is copied from it: the
  // new DC starts with the default state.
  if (dc && !FindDc(dc)) return nullptr;
  return NewDc(false);
}

HDC CreateScreenDC() { return NewDc(true); }

BOOL DeleteDC(HDC dc) {
  Table& t = table();
  // Declared outside the locked block so that the DC, and whatever objects it was the last to
  // hold, are destroyed after the mutex is released.
  std::unique_ptr<DcObj> gone;
  {
    std::lock_guard<std::mutex> lock(t.mu);
    auto it = t.dcs.find(dc);
    if (it == t.dcs.end()) return FALSE;
    gone = std::move(it->second);
    t.dcs.erase(it);
  }
  return TRUE;  // the selected objects are released with the DC
}

int SaveDC(HDC h) {
  DcObj* dc = FindDc(h);
  if (!dc) return 0;
  // The copy holds its own references to the selected objects, so they survive DeleteObject while
  // the saved state exists. The returned level counts from 1.
  dc->saved.push_back(dc->st);
  return static_cast<int>(dc->saved.size());
}

BOOL RestoreDC(HDC h, int saved) {
  DcObj* dc = FindDc(h);
  if (!dc) return FALSE;
  int n = static_cast<int>(dc->saved.size());
  // Negative values count back from the newest save: with n = 3, -1 gives level 3 and -3 gives
  // level 1. Zero falls through as level 0 and is refused.
  int level = saved < 0 ? n + saved + 1 : saved;
  if (level < 1 || level > n) return FALSE;
  dc->st = dc->saved[level - 1];
  // Drops the restored level as well as those above it. Restoring level 2 of 3 leaves only level
  // 1.
  dc->saved.resize(level - 1);
  return TRUE;
}

HGDIOBJ SelectObject(HDC h, HGDIOBJ obj) {
  DcObj* dc = FindDc(h);
  auto o = Find(obj);
  if (!dc || !o) return nullptr;
  switch (o->type) {
    case OBJ_BITMAP: {
      auto bm = std::static_pointer_cast<BitmapObj>(o);
      if (dc->screen) return nullptr;
      HGDIOBJ old = static_cast<HBITMAP>(dc->st.bitmap.get());
      if (dc->st.bitmap == stock().default_bitmap) old = static_cast<HBITMAP>(stock().default_bitmap.get());
      dc->st.bitmap = bm;
      return old;
    }
    case OBJ_BRUSH: {
      HGDIOBJ old = static_cast<HBRUSH>(dc->st.brush.get());
      dc->st.brush = std::static_pointer_cast<BrushObj>(o);
      return old;
    }
    case OBJ_PEN: {
      HGDIOBJ old = static_cast<HPEN>(dc->st.pen.get());
      dc->st.pen = std::static_pointer_cast<PenObj>(o);
      return old;
    }
    case OBJ_FONT: {
      HGDIOBJ old = static_cast<HFONT>(dc->st.font.get());
      dc->st.font = std::static_pointer_cast<FontObj>(o);
      return old;
    }
    case OBJ_REGION: {
      // The region's rectangles are copied into the clip, so the DC doesn't hold the region. The
      // result is the region kind cast to a handle, not a previous object.
      int r = SelectClipRgn(h, static_cast<HRGN>(obj));
      return reinterpret_cast<HGDIOBJ>(static_cast<intptr_t>(r));
    }
  }
  return nullptr;
}

HGDIOBJ GetCurrentObject(HDC h, UINT type) {
  DcObj* dc = FindDc(h);
  if (!dc) return nullptr;
  switch (type) {
    case OBJ_BITMAP: return static_cast<HBITMAP>(dc->st.bitmap.get());
    case OBJ_BRUSH: return static_cast<HBRUSH>(dc->st.brush.get());
    case OBJ_PEN: return static_cast<HPEN>(dc->st.pen.get());
    case OBJ_FONT: return static_cast<HFONT>(dc->st.font.get());
  }
  return nullptr;
}

BOOL DeleteObject(HGDIOBJ obj) {
  if (!obj) return FALSE;
  stock();
  Table& t = table();
  std::shared_ptr<ObjBase> gone;
  {
    std::lock_guard<std::mutex> lock(t.mu);
    auto it = t.objects.find(obj);
    if (it == t.objects.end()) return FALSE;
    // Deleting a stock object reports success but changes nothing.
    if (it->second->stock) return TRUE;
    // Moved out so that the table's reference is dropped after the lock ends. The handle stops
    // resolving at once, even if a DC still has the object selected.
    gone = std::move(it->second);
    t.objects.erase(it);
  }
  return TRUE;  // freed when the last DC using it lets go
}

HGDIOBJ GetStockObject(int index) {
  if (index < 0 || index >= 20) return nullptr;
  // Indexes below 20 that stock() never filled give null.
  return stock().objects[index];
}

DWORD GetObjectType(HGDIOBJ obj) {
  auto o = Find(obj);
  return o ? o->type : 0;
}

int GetObject(HGDIOBJ obj, int size, void* out) {
  auto o = Find(obj);
  if (!o) return 0;
  switch (o->type) {
    case OBJ_BITMAP: {
      auto& bm = static_cast<BitmapObj&>(*o);
      BITMAP b;
      b.bmWidth = bm.width;
      b.bmHeight = bm.height;
      b.bmPlanes = 1;
      b.bmBitsPixel = static_cast<WORD>(bm.bpp);
      // Monochrome rows round up to 16 bits and other depths to 32. A width of 17 gives 4 bytes at
      // 1 bit per pixel, and a width of 5 gives 16 bytes at 24.
      b.bmWidthBytes = bm.bpp == 1 ? ((bm.width + 15) / 16) * 2 : ((bm.width * bm.bpp + 31) / 32) * 4;
      // Points at the start of the pixel memory. In a bottom-up DIB that is the last row of the
      // image; a bitmap that isn't a DIB exposes no pointer.
      b.bmBits = bm.dib ? (bm.bottom_up ? bm.row(bm.height - 1) : bm.base) : nullptr;
      // With no buffer the call only reports the size needed.
      if (!out) return bm.dib ? sizeof(DIBSECTION) : sizeof(BITMAP);
      // A DIB asked for with a buffer too small for a DIBSECTION still gets the plain BITMAP
      // below, if that fits.
      if (bm.dib && size >= static_cast<int>(sizeof(DIBSECTION))) {
        DIBSECTION ds;
        ds.dsBm = b;
        ds.dsBmih.biWidth = bm.width;
        // A negative height marks rows stored from the top down.
        ds.dsBmih.biHeight = bm.bottom_up ? bm.height : -bm.height;
        ds.dsBmih.biBitCount = static_cast<WORD>(bm.bpp);
        ds.dsBmih.biSizeImage = static_cast<DWORD>(b.bmWidthBytes * bm.height);
        std::memcpy(out, &ds, sizeof ds);
        return sizeof(DIBSECTION);
      }
      if (size < static_cast<int>(sizeof(BITMAP))) return 0;
      std::memcpy(out, &b, sizeof b);
      return sizeof(BITMAP);
    }
    case OBJ_BRUSH: {
      auto& br = static_cast<BrushObj&>(*o);
      if (!out) return sizeof(LOGBRUSH);
      if (size < static_cast<int>(sizeof(LOGBRUSH))) return 0;
      LOGBRUSH lb{br.style, br.color, 0};
      std::memcpy(out, &lb, sizeof lb);
      return sizeof lb;
    }
    case OBJ_PEN: {
      auto& p = static_cast<PenObj&>(*o);
      if (!out) return sizeof(LOGPEN);
      if (size < static_cast<int>(sizeof(LOGPEN))) return 0;
      LOGPEN lp{static_cast<UINT>(p.style), POINT{p.width, 0}, p.color};
      std::memcpy(out, &lp, sizeof lp);
      return sizeof lp;
    }
    case OBJ_FONT: {
      auto& f = static_cast<FontObj&>(*o);
      if (!out) return sizeof(LOGFONT);
      if (size < static_cast<int>(sizeof(LOGFONT))) return 0;
      std::memcpy(out, &f.lf, sizeof f.lf);
      return sizeof(LOGFONT);
    }
  }
  return 0;
}

// There is nothing to reset, so this only tells whether the handle is known.
BOOL UnrealizeObject(HGDIOBJ obj) { return Find(obj) ? TRUE : FALSE; }

int GetDeviceCaps(HDC h, int index) {
  DcObj* dc = FindDc(h);
  if (!dc) return 0;
  switch (index) {
    case HORZRES:
    case VERTRES: {
      // A memory DC reports the size of its selected bitmap, not of the screen.
      if (!dc->screen) return index == HORZRES ? dc->st.bitmap->width : dc->st.bitmap->height;
      std::lock_guard<std::mutex> lock(g_screen_mu);
      return index == HORZRES ? g_screen_w : g_screen_h;
    }
    case BITSPIXEL: return dc->screen ? 32 : dc->st.bitmap->bpp;
    case PLANES: return 1;
    case LOGPIXELSX:
    case LOGPIXELSY: return 96;
  }
  return 0;
}

// Defines a setter that returns the previous value and a getter for one DcState field. Both return
// bad for an unknown DC; colours use CLR_INVALID because 0 is a real colour, black.
#define PLAT_DC_FIELD(Set, Get, Type, field, bad)   \
  Type Set(HDC h, Type v) {                         \
    DcObj* dc = FindDc(h);                          \
    if (!dc) return bad;                            \
    Type old = dc->st.field;                        \
    dc->st.field = v;                               \
    return old;                                     \
  }                                                 \
  Type Get(HDC h) {                                 \
    DcObj* dc = FindDc(h);                          \
    return dc ? dc->st.field : bad;                 \
  }

PLAT_DC_FIELD(SetBkColor, GetBkColor, COLORREF, bk_color, CLR_INVALID)
PLAT_DC_FIELD(SetTextColor, GetTextColor, COLORREF, text_color, CLR_INVALID)
PLAT_DC_FIELD(SetBkMode, GetBkMode, int, bk_mode, 0)
PLAT_DC_FIELD(SetROP2, GetROP2, int, rop2, 0)
PLAT_DC_FIELD(SetStretchBltMode, GetStretchBltMode, int, stretch_mode, 0)
#undef PLAT_DC_FIELD

namespace {
// The member pointer picks which origin to change, so one body serves brush, viewport and window
// origins. The previous point is stored first and only if old is given.
BOOL SetPoint(HDC h, POINT DcState::*field, int x, int y, POINT* old) {
  DcObj* dc = FindDc(h);
  if (!dc) return FALSE;
  if (old) *old = dc->st.*field;
  dc->st.*field = POINT{x, y};
  return TRUE;
}
BOOL GetPoint(HDC h, POINT DcState::*field, POINT* out) {
  DcObj* dc = FindDc(h);
  if (!dc || !out) return FALSE;
  *out = dc->st.*field;
  return TRUE;
}
}  // namespace

BOOL SetBrushOrgEx(HDC dc, int x, int y, POINT* old) { return SetPoint(dc, &DcState::brush_org, x, y, old); }
BOOL GetBrushOrgEx(HDC dc, POINT* org) { return GetPoint(dc, &DcState::brush_org, org); }
BOOL SetViewportOrgEx(HDC dc, int x, int y, POINT* old) { return SetPoint(dc, &DcState::viewport_org, x, y, old); }
BOOL GetViewportOrgEx(HDC dc, POINT* org) { return GetPoint(dc, &DcState::viewport_org, org); }
BOOL OffsetViewportOrgEx(HDC h, int dx, int dy, POINT* old) {
  DcObj* dc = FindDc(h);
  if (!dc) return FALSE;
  if (old) *old = dc->st.viewport_org;
  dc->st.viewport_org.x += dx;
  dc->st.viewport_org.y += dy;
  return TRUE;
}
BOOL SetWindowOrgEx(HDC dc, int x, int y, POINT* old) { return SetPoint(dc, &DcState::window_org, x, y, old); }
BOOL GetWindowOrgEx(HDC dc, POINT* org) { return GetPoint(dc, &DcState::window_org, org); }

// ---- clipping -------------------------------------------------------------------

namespace {
// No clip and an empty clip are different: has_clip false leaves the whole surface open, while an
// empty list with has_clip true lets nothing be drawn.
int ClipKind(const DcObj& dc) {
  if (!dc.st.has_clip) return SIMPLEREGION;
  if (dc.st.clip.empty()) return NULLREGION;
  return dc.st.clip.size() == 1 ? SIMPLEREGION : COMPLEXREGION;
}
RectList SurfaceRects(const DcObj& dc) {
  return RectList{RECT{0, 0, dc.st.bitmap->width, dc.st.bitmap->height}};
}
}  // namespace

int SelectClipRgn(HDC h, HRGN rgn) { return ExtSelectClipRgn(h, rgn, RGN_COPY); }

int ExtSelectClipRgn(HDC h, HRGN rgn, int mode) {
  DcObj* dc = FindDc(h);
  if (!dc) return ERROR;
  if (!rgn) {
    // A null region removes the clip, which only makes sense for RGN_COPY; the other modes need a
    // region to combine with.
    if (mode != RGN_COPY) return ERROR;
    dc->st.has_clip = false;
    dc->st.clip.clear();
    return SIMPLEREGION;
  }
  auto r = FindRegion(rgn);
  if (!r) return ERROR;
  if (mode == RGN_COPY) {
    dc->st.clip = r->rects;
  } else {
    // With no clip set, combining starts from the whole surface, so RGN_DIFF cuts a hole in it
    // instead of working on an empty list.
    RectList cur = dc->st.has_clip ? dc->st.clip : SurfaceRects(*dc);
    dc->st.clip = CombineRects(cur, r->rects, mode);
  }
  dc->st.has_clip = true;
  return ClipKind(*dc);
}

int IntersectClipRect(HDC h, int left, int top, int right, int bottom) {
  DcObj* dc = FindDc(h);
  if (!dc) return ERROR;
  // The arguments are shifted by ox() and oy() into the coordinates the clip is stored in.
  // ExtSelectClipRgn applies no such shift, so its regions must already be in them.
  RECT r{left + dc->ox(), top + dc->oy(), right + dc->ox(), bottom + dc->oy()};
  RectList cur = dc->st.has_clip ? dc->st.clip : SurfaceRects(*dc);
  dc->st.clip = CombineRects(cur, NormalizeRects(RectList{r}), RGN_AND);
  dc->st.has_clip = true;
  return ClipKind(*dc);
}

int ExcludeClipRect(HDC h, int left, int top, int right, int bottom) {
  DcObj* dc = FindDc(h);
  if (!dc) return ERROR;
  RECT r{left + dc->ox(), top + dc->oy(), right + dc->ox(), bottom + dc->oy()};
  RectList cur = dc->st.has_clip ? dc->st.clip : SurfaceRects(*dc);
  dc->st.clip = CombineRects(cur, NormalizeRects(RectList{r}), RGN_DIFF);
  dc->st.has_clip = true;
  return ClipKind(*dc);
}

int GetClipBox(HDC h, RECT* out) {
  DcObj* dc = FindDc(h);
  if (!dc || !out) return ERROR;
  RECT box = dc->st.has_clip ? BoundsOf(dc->st.clip) : RECT{0, 0, dc->st.bitmap->width, dc->st.bitmap->height};
  // Undoes the shift made by IntersectClipRect and ExcludeClipRect, so the box comes back in the
  // caller's coordinates.
  OffsetRect(&box, -dc->ox(), -dc->oy());
  *out = box;
  return ClipKind(*dc);
}

int GetClipRgn(HDC h, HRGN rgn) {
  DcObj* dc = FindDc(h);
  auto r = FindRegion(rgn);
  if (!dc || !r) return -1;
  // Returns 0 and leaves the region untouched when no clip is set; 1 means the clip was copied
  // into it and -1 that a handle was bad.
  if (!dc->st.has_clip) return 0;
  r->rects = dc->st.clip;
  return 1;
}

}  // namespace plat

namespace plat::gdi {

// Fills out with the parts of r that may be drawn, in surface coordinates. The list is cleared
// first, so an empty one means there is nothing to draw.
void ClipRects(const DcObj& dc, const RECT& r, RectList* out) {
  out->clear();
  RECT surface{0, 0, dc.st.bitmap->width, dc.st.bitmap->height};
  RECT a;
  if (!IntersectRect(&a, &r, &surface)) return;
  if (!dc.st.has_clip) {
    out->push_back(a);
    return;
  }
  for (const RECT& c : dc.st.clip) {
    // The early stop needs the clip sorted by top edge: once a rectangle starts at or below
    // a.bottom, no later one can overlap.
    if (c.top >= a.bottom) break;
    RECT b;
    if (IntersectRect(&b, &a, &c)) out->push_back(b);
  }
}

}  // namespace plat::gdi

// The static control: text, a bitmap, filled or framed rectangles, etched
// lines, or an owner-drawn area. It lets the mouse through to what is under
// it unless it has SS_NOTIFY.
#include "controls.h"
#include "drawing.h"

namespace plat::win {
namespace {

// Keeps a font and an image handle for each static control and paints the control from them and
// its style bits. StaticProc creates the data at WM_NCCREATE and frees it at WM_NCDESTROY; the
// messages between change it and invalidate the window. WM_PAINT and WM_PRINTCLIENT both end in
// Paint, which draws shapes itself and leaves the rest to PaintBitmap or PaintText. The handles
// belong to the caller: setting a new image returns the previous one.
struct StaticData {
  HFONT font = nullptr;
  HANDLE image = nullptr;
  UINT image_type = IMAGE_BITMAP;
};

void PaintText(HWND h, HDC dc, const RECT& rc, DWORD style, StaticData* d) {
  std::string text = GetWindowTextString(h);
  HGDIOBJ old = SelectObject(dc, FontOr(d->font));
  SetBkMode(dc, TRANSPARENT);
  UINT fmt = DT_EXPANDTABS;
  DWORD type = style & SS_TYPEMASK;
  if (type == SS_CENTER) fmt |= DT_CENTER;
  if (type == SS_RIGHT) fmt |= DT_RIGHT;
  // SS_SIMPLE and SS_LEFTNOWORDWRAP stay on one line; the other types that get here wrap at word
  // breaks.
  if (type == SS_SIMPLE || type == SS_LEFTNOWORDWRAP) fmt |= DT_SINGLELINE;
  else fmt |= DT_WORDBREAK;
  // DT_VCENTER works only together with DT_SINGLELINE, so centring the text vertically also gives
  // up wrapping.
  if (style & SS_CENTERIMAGE) fmt = (fmt & ~DT_WORDBREAK) | DT_SINGLELINE | DT_VCENTER;
  if (style & SS_NOPREFIX) fmt |= DT_NOPREFIX;
  if ((style & SS_ELLIPSISMASK) == SS_ENDELLIPSIS || (style & SS_ELLIPSISMASK) == SS_PATHELLIPSIS)
    fmt |= DT_END_ELLIPSIS;
  else if ((style & SS_ELLIPSISMASK) == SS_WORDELLIPSIS)
    fmt |= DT_WORD_ELLIPSIS;
  RECT r = rc;
  if (style & WS_DISABLED)
    DrawDisabledText(dc, text, r, fmt);
  else
    DrawText(dc, text, &r, fmt);
  SelectObject(dc, old);
}

void PaintBitmap(HDC dc, const RECT& rc, DWORD style, StaticData* d) {
  if (!d->image || d->image_type != IMAGE_BITMAP) return;
  HBITMAP bm = static_cast<HBITMAP>(d->image);
  BITMAP info{};
  // GetObject returns 0 for a handle that is not a bitmap, and then there is no size to copy with.
  if (!GetObject(bm, sizeof info, &info)) return;
  int x = 0, y = 0;
  if (style & SS_CENTERIMAGE) {
    // A 40 pixel bitmap in a 100 pixel client starts at 30; one of 140 starts at -20 and is
    // cropped equally on both sides.
    x = (rc.right - info.bmWidth) / 2;
    y = (rc.bottom - info.bmHeight) / 2;
  }
  HDC mem = CreateCompatibleDC(dc);
  HGDIOBJ old = SelectObject(mem, bm);
  BitBlt(dc, x, y, info.bmWidth, info.bmHeight, mem, 0, 0, SRCCOPY);
  // The bitmap must leave the memory DC before that is deleted, since a bitmap can be selected
  // into only one DC at a time.
  SelectObject(mem, old);
  DeleteDC(mem);
}

void Paint(HWND h, HDC dc, StaticData* d) {
  RECT rc;
  GetClientRect(h, &rc);
  DWORD style = StyleOf(h);
  DWORD type = style & SS_TYPEMASK;
  // The parent paints an owner-drawn control completely: this returns before the background and
  // the sunken edge are drawn.
  if (type == SS_OWNERDRAW) {
    DRAWITEMSTRUCT dis{ODT_STATIC, static_cast<UINT>(ControlId(h)), 0, ODA_DRAWENTIRE,
                       (style & WS_DISABLED) ? ODS_DISABLED : 0u, h, dc, rc, 0};
    SendMessage(GetParent(h), WM_DRAWITEM, static_cast<WPARAM>(ControlId(h)), reinterpret_cast<LPARAM>(&dis));
    return;
  }
  // The shape types return from inside the switch; text, bitmap and icon types fall out of it to
  // the background fill below.
  switch (type) {
    case SS_BLACKRECT: FillSolid(dc, rc, GetSysColor(COLOR_3DDKSHADOW)); return;
    case SS_GRAYRECT: FillSolid(dc, rc, GetSysColor(COLOR_3DSHADOW)); return;
    case SS_WHITERECT: FillSolid(dc, rc, GetSysColor(COLOR_3DHIGHLIGHT)); return;
    case SS_BLACKFRAME: FrameSolid(dc, rc, GetSysColor(COLOR_3DDKSHADOW)); return;
    case SS_GRAYFRAME: FrameSolid(dc, rc, GetSysColor(COLOR_3DSHADOW)); return;
    case SS_WHITEFRAME: FrameSolid(dc, rc, GetSysColor(COLOR_3DHIGHLIGHT)); return;
    case SS_ETCHEDHORZ: {
      RECT r{rc.left, rc.top, rc.right, rc.top + 2};
      DrawEdge(dc, &r, EDGE_ETCHED, BF_TOP | BF_BOTTOM);
      return;
    }
    case SS_ETCHEDVERT: {
      RECT r{rc.left, rc.top, rc.left + 2, rc.bottom};
      DrawEdge(dc, &r, EDGE_ETCHED, BF_LEFT | BF_RIGHT);
      return;
    }
    case SS_ETCHEDFRAME: {
      RECT r = rc;
      DrawEdge(dc, &r, EDGE_ETCHED, BF_RECT);
      return;
    }
  }
  // This comes before the text because PaintText sets no text colour and draws enabled text in
  // whatever colour the DC then holds.
  HBRUSH bg = ControlColor(h, dc, WM_CTLCOLORSTATIC);
  FillRect(dc, &rc, bg);
  if (type == SS_BITMAP || type == SS_ICON)
    PaintBitmap(dc, rc, style, d);
  else
    PaintText(h, dc, rc, style, d);
  // The edge goes on last, or the background and content would cover it.
  if (style & SS_SUNKEN) {
    RECT r = rc;
    DrawEdge(dc, &r, BDR_SUNKENOUTER, BF_RECT);
  }
}

}  // namespace

LRESULT StaticProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  StaticData* d = DataOf<StaticData>(h);
  switch (msg) {
    case WM_NCCREATE:
      MakeData<StaticData>(h);
      return DefWindowProc(h, msg, wp, lp);
    case WM_NCDESTROY:
      FreeData<StaticData>(h);
      return DefWindowProc(h, msg, wp, lp);
    case WM_NCHITTEST:
      return (StyleOf(h) & SS_NOTIFY) ? HTCLIENT : HTTRANSPARENT;
    case WM_ERASEBKGND:
      // Paint fills the background for text and images itself, so a separate erase would only add
      // flicker.
      return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(h, &ps);
      // BeginPaint and EndPaint run even without data, because an update region left invalid would
      // bring WM_PAINT back again and again.
      if (dc && d) Paint(h, dc, d);
      EndPaint(h, &ps);
      return 0;
    }
    case WM_PRINTCLIENT:
      if (d) Paint(h, reinterpret_cast<HDC>(wp), d);
      return 0;
    case WM_SETTEXT: {
      // The new text has to be stored first, since painting reads it back from the window.
      LRESULT r = DefWindowProc(h, msg, wp, lp);
      InvalidateRect(h, nullptr, TRUE);
      return r;
    }
    case WM_SETFONT:
      if (d) d->font = reinterpret_cast<HFONT>(wp);
      if (LOWORD(lp)) InvalidateRect(h, nullptr, TRUE);
      return 0;
    case WM_GETFONT:
      return d ? reinterpret_cast<LRESULT>(d->font) : 0;
    case WM_ENABLE:
      InvalidateRect(h, nullptr, TRUE);
      if (StyleOf(h) & SS_NOTIFY) NotifyParent(h, wp ? STN_ENABLE : STN_DISABLE);
      return 0;
    case WM_LBUTTONDOWN:
      if (StyleOf(h) & SS_NOTIFY) NotifyParent(h, STN_CLICKED);
      return 0;
    case WM_LBUTTONDBLCLK:
      if (StyleOf(h) & SS_NOTIFY) NotifyParent(h, STN_DBLCLK);
      return 0;
    case WM_GETDLGCODE:
      return DLGC_STATIC;
    case STM_SETIMAGE:
    case STM_SETICON: {
      if (!d) return 0;
      HANDLE old = d->image;
      // STM_SETICON carries the handle in wParam; STM_SETIMAGE carries the type there and the
      // handle in lParam.
      d->image = reinterpret_cast<HANDLE>(msg == STM_SETICON ? wp : lp);
      d->image_type = msg == STM_SETICON ? IMAGE_ICON : static_cast<UINT>(wp);
      DWORD style = StyleOf(h);
      // The control takes the bitmap's size unless a style asks to keep its own. A null image only
      // clears the picture and leaves the size alone.
      if (d->image && d->image_type == IMAGE_BITMAP && !(style & (SS_CENTERIMAGE | SS_REALSIZECONTROL))) {
        BITMAP bm{};
        if (GetObject(static_cast<HBITMAP>(d->image), sizeof bm, &bm))
          SetWindowPos(h, nullptr, 0, 0, bm.bmWidth, bm.bmHeight, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
      }
      InvalidateRect(h, nullptr, TRUE);
      return reinterpret_cast<LRESULT>(old);
    }
    case STM_GETIMAGE:
    case STM_GETICON:
      return d ? reinterpret_cast<LRESULT>(d->image) : 0;
  }
  return DefWindowProc(h, msg, wp, lp);
}

}  // namespace plat::win

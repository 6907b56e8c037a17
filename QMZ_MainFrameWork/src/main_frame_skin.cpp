// The main window's skin: the frame drawn from bitmaps into a cached
// background, the two shapes, the pane layout, the sizing limits, and
// moving and resizing with the mouse.
#include "QMZ_MainFrame.h"
#include "QMZ_MainFrame_ContentsWnd.h"
#include "QMZ_Skin/QMZ_SkinLoader.h"
#include "plat/gdi.h"

namespace QMZ::Main {
namespace {

constexpr COLORREF kKey = RGB(255, 0, 255);
// The order matters: DrawFrame and RebuildShapes address m_Frame by position. 0 to 2, 3 to 5, 6 to
// 8 and 11 to 13 are rows of left, middle and right piece; 9 and 10 are the fillers.
constexpr UINT kFrameIds[14] = {20203, 20202, 20210, 20103, 20104, 20105, 20106,
                                20107, 20108, 20109, 20110, 20111, 20112, 20113};

// The pixels of area (in dc) that are not magenta (within 0x10 a channel),
// as a region placed at `at`.
HRGN OpaqueRegion(HDC dc, const CRect& area, POINT at) {
  HRGN all = CreateRectRgn(0, 0, 0, 0);
  auto magenta = [](COLORREF c) {
    return GetRValue(c) >= 0xEF && GetGValue(c) <= 0x10 && GetBValue(c) >= 0xEF;
  };
  for (int y = area.top; y < area.bottom; ++y) {
    int x = area.left;
    while (x < area.right) {
      while (x < area.right && magenta(GetPixel(dc, x, y))) ++x;
      const int start = x;
      while (x < area.right && !magenta(GetPixel(dc, x, y))) ++x;
      if (x > start) {
        HRGN run = CreateRectRgn(start - area.left + at.x, y - area.top + at.y, x - area.left + at.x,
                                 y - area.top + at.y + 1);
        CombineRgn(all, all, run, RGN_OR);
        DeleteObject(run);
      }
    }
  }
  return all;
}

void AddRect(HRGN to, int l, int t, int r, int b) {
  HRGN part = CreateRectRgn(l, t, r, b);
  CombineRgn(to, to, part, RGN_OR);
  DeleteObject(part);
}

// Works on a shifted copy, because the stored corner pieces are used again from their original
// place at each resize.
void AddRgn(HRGN to, HRGN part, int dx, int dy) {
  HRGN moved = CreateRectRgn(0, 0, 0, 0);
  CombineRgn(moved, part, nullptr, RGN_COPY);
  OffsetRgn(moved, dx, dy);
  CombineRgn(to, to, moved, RGN_OR);
  DeleteObject(moved);
}

}  // namespace

// Stops at the first bitmap that fails.
bool QMZ_MainFrame::LoadFrameBitmaps() {
  QMZ::Skin::QMZ_SkinLoader loader;
  for (std::size_t i = 0; i < m_Frame.size(); ++i) {
    HBITMAP bm = nullptr;
    if (loader.GetBitmap(kFrameIds[i], bm) != S_OK || !m_Frame[i].Create_DLL(bm)) return false;
  }
  return true;
}

// Draws the frame for a window of w by h. The rows at the top overlap, so their order decides what
// is seen: row 3 is drawn over row 0, and row 6 starts directly below the height of piece 3.
// RebuildShapes leaves the fillers out.
void QMZ_MainFrame::DrawFrame(HDC dc, int w, int h, bool fillers) {
  auto row = [&](std::size_t first, int top) {
    auto& l = m_Frame[first];
    auto& m = m_Frame[first + 1];
    auto& r = m_Frame[first + 2];
    l.DrawTrans(dc, 0, top, l.GetWidth(), l.GetHeight(), kKey);
    // The middle piece is stretched over what the side pieces leave free. With w = 1000 and sides
    // of 100 and 150 it covers 750 pixels; when nothing is left it is skipped.
    const int mid = w - l.GetWidth() - r.GetWidth();
    if (mid > 0)
      m.DrawTrans(dc, l.GetWidth(), top, mid, m.GetHeight(), 0, 0, m.GetWidth(), m.GetHeight(), kKey);
    r.DrawTrans(dc, w - r.GetWidth(), top, r.GetWidth(), r.GetHeight(), kKey);
  };
  row(0, 0);
  row(3, 0);
  row(6, m_Frame[3].GetHeight());
  if (fillers) {
    m_Frame[9].Draw(dc, 0, 100, w, m_Frame[9].GetHeight(), SRCCOPY, COLORONCOLOR);
    m_Frame[10].Draw(dc, 0, h - m_Frame[10].GetHeight() - 18, w, m_Frame[10].GetHeight(), SRCCOPY, COLORONCOLOR);
  }
  row(11, h - m_Frame[11].GetHeight());
}

// Call this only while m_hBackground is null, as OnPaint does, since the handle is overwritten
// without being deleted. The plain white and black areas come first and remain as the look of the
// window if the frame bitmaps did not load.
void QMZ_MainFrame::BuildBackground() {
  const int w = m_rcClient.Width(), h = m_rcClient.Height();
  CClientDC screen(this);
  m_hBackground = CreateCompatibleBitmap(screen.GetSafeHdc(), w, h);
  HDC dc = CreateCompatibleDC(screen.GetSafeHdc());
  HGDIOBJ old = SelectObject(dc, m_hBackground);
  RECT all{0, 0, w, h};
  FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  RECT top{0, 0, w, 32}, bottom{0, h - 7, w, h};
  FillRect(dc, &top, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  FillRect(dc, &bottom, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  if (m_bFrameLoaded) DrawFrame(dc, w, h, true);
  if (m_pPlayerWnd && m_pPlayerWnd->m_hWnd) {
    // The player bar's skin at its place, so its key colour shows the frame.
    CRect bar;
    m_pPlayerWnd->GetWindowRect(&bar);
    ScreenToClient(&bar);
    // DrawSkin is given a rectangle starting at 0,0, so the work is done in a bitmap of the bar's
    // size: the frame under the bar is copied in, the skin is drawn over it, and the result is
    // copied back.
    HDC at = CreateCompatibleDC(dc);
    HBITMAP piece = CreateCompatibleBitmap(dc, bar.Width(), bar.Height());
    HGDIOBJ was = SelectObject(at, piece);
    BitBlt(at, 0, 0, bar.Width(), bar.Height(), dc, bar.left, bar.top, SRCCOPY);
    m_pPlayerWnd->DrawSkin(at, RECT{0, 0, bar.Width(), bar.Height()}, true);
    BitBlt(dc, bar.left, bar.top, bar.Width(), bar.Height(), at, 0, 0, SRCCOPY);
    SelectObject(at, was);
    DeleteObject(piece);
    DeleteDC(at);
  }
  HPEN grey = CreatePen(PS_SOLID, 1, RGB(190, 190, 190));
  HGDIOBJ old_pen = SelectObject(dc, grey);
  MoveToEx(dc, 0, 32, nullptr);
  LineTo(dc, 0, h - 7);
  MoveToEx(dc, w - 1, 32, nullptr);
  LineTo(dc, w - 1, h - 7);
  SelectObject(dc, old_pen);
  DeleteObject(grey);
  // The bitmap must leave this DC before OnPaint can use it, as a bitmap can be selected into only
  // one DC at a time.
  SelectObject(dc, old);
  DeleteDC(dc);
}

// The window picture is built on the first paint after OnSize has dropped the old one; other
// paints just copy the clipped part from it.
void QMZ_MainFrame::OnPaint() {
  CPaintDC dc(this);
  if (m_rcClient.IsRectEmpty()) return;
  if (!m_hBackground) BuildBackground();
  CRect clip;
  dc.GetClipBox(&clip);
  HDC mem = CreateCompatibleDC(dc.GetSafeHdc());
  HGDIOBJ old = SelectObject(mem, m_hBackground);
  BitBlt(dc.GetSafeHdc(), clip.left, clip.top, clip.Width(), clip.Height(), mem, clip.left, clip.top, SRCCOPY);
  SelectObject(mem, old);
  DeleteDC(mem);
}

// OnPaint covers the whole invalid area from the cached bitmap, so erasing first would only cause
// flicker.
BOOL QMZ_MainFrame::OnEraseBkgnd(CDC*) { return TRUE; }

// Both regions are needed: if either fails to load, both are released, and m_bShapes then keeps
// RebuildShapes and ApplyShape from doing anything.
void QMZ_MainFrame::LoadShapes() {
  QMZ::Skin::QMZ_SkinLoader loader;
  m_bShapes = loader.GetRGN(30001, m_Shape[0]) == S_OK && loader.GetRGN(30002, m_Shape[1]) == S_OK;
  if (!m_bShapes) {
    m_Shape[0].DeleteObject();
    m_Shape[1].DeleteObject();
  }
}

// Composes both window shapes for the current client size from plain rectangles and the corner
// pieces cut out on the first call. Later calls only move those pieces, which spares a drawing and
// a pixel scan at each resize. A maximised window has no shape, so nothing is done for it.
void QMZ_MainFrame::RebuildShapes() {
  if (!m_bFrameLoaded || !m_bShapes || m_bMaximized) return;
  const int w = m_rcClient.Width(), h = m_rcClient.Height();
  if (w <= 0 || h <= 0) return;
  if (!m_bCorners) {
    // Once: the corner pieces of a full drawing of the frame on magenta,
    // and the side pieces of the two frame-top rows in a 31-pixel strip.
    CClientDC screen(this);
    HDC dc = CreateCompatibleDC(screen.GetSafeHdc());
    HBITMAP bm = CreateCompatibleBitmap(screen.GetSafeHdc(), w, h);
    HGDIOBJ old = SelectObject(dc, bm);
    HBRUSH key = CreateSolidBrush(kKey);
    RECT all{0, 0, w, h};
    FillRect(dc, &all, key);
    DrawFrame(dc, w, h, false);
    m_Corner[0].Attach(OpaqueRegion(dc, CRect(0, 0, 2, 8), POINT{0, 0}));
    m_Corner[1].Attach(OpaqueRegion(dc, CRect(w - 2, 0, w, 8), POINT{w - 2, 0}));
    m_Corner[2].Attach(OpaqueRegion(dc, CRect(0, h - 7, 7, h), POINT{0, h - 7}));
    m_Corner[3].Attach(OpaqueRegion(dc, CRect(w - 7, h - 7, w, h), POINT{w - 7, h - 7}));
    // The first drawing is wiped back to the key colour so that none of it ends up in the two
    // pieces cut out next.
    FillRect(dc, &all, key);
    auto& l = m_Frame[3];
    auto& r = m_Frame[5];
    l.DrawTrans(dc, 0, 0, l.GetWidth(), std::min(l.GetHeight(), 31), kKey);
    r.DrawTrans(dc, w - r.GetWidth(), 0, r.GetWidth(), std::min(r.GetHeight(), 31), kKey);
    // The second row fills what the first leaves of the 31 pixels: if piece 3 is 20 high, 11 lines
    // remain, and if it is 31 or higher, none do.
    m_Frame[6].DrawTrans(dc, 0, l.GetHeight(), m_Frame[6].GetWidth(), 31 - std::min(l.GetHeight(), 31), kKey);
    m_Frame[8].DrawTrans(dc, w - m_Frame[8].GetWidth(), l.GetHeight(), m_Frame[8].GetWidth(),
                         31 - std::min(l.GetHeight(), 31), kKey);
    m_Corner[4].Attach(OpaqueRegion(dc, CRect(0, 0, 7, 31), POINT{0, 0}));
    m_Corner[5].Attach(OpaqueRegion(dc, CRect(w - 7, 0, w, 31), POINT{w - 7, 0}));
    DeleteObject(key);
    SelectObject(dc, old);
    DeleteObject(bm);
    DeleteDC(dc);
    m_nCornerWidth = w;
    m_nCornerHeight = h;
    m_bCorners = true;
  }
  // The right-hand pieces follow the right edge, the bottom ones the bottom.
  const int shift = w - m_nCornerWidth;
  const int drop = h - m_nCornerHeight;
  for (int shape = 0; shape < 2; ++shape) {
    HRGN rgn = CreateRectRgn(0, 0, 0, 0);
    // The two shapes differ only at the top: between the corner pieces, shape 0 begins at y = 5
    // and shape 1 at y = 25. For a window of 1000 by 700, shape 0 has its strip at 2..998 by 5..8
    // and its body at 0..1000 by 8..693.
    if (shape == 0) {
      AddRect(rgn, 2, 5, w - 2, 8);
      AddRgn(rgn, m_Corner[0], 0, 0);
      AddRgn(rgn, m_Corner[1], shift, 0);
      AddRect(rgn, 0, 8, w, h - 7);
    } else {
      AddRect(rgn, 7, 25, w - 7, 31);
      AddRgn(rgn, m_Corner[4], 0, 0);
      AddRgn(rgn, m_Corner[5], shift, 0);
      AddRect(rgn, 0, 31, w, h - 7);
    }
    AddRgn(rgn, m_Corner[2], 0, drop);
    AddRect(rgn, 7, h - 7, w - 7, h);
    AddRgn(rgn, m_Corner[3], shift, drop);
    // The old region is deleted first, because Attach does not release what the object held.
    m_Shape[shape].DeleteObject();
    m_Shape[shape].Attach(rgn);
  }
  ApplyShape();
}

// Sets the shape chosen by m_nCompact, unless the window already has an equal region, which saves
// a needless repaint.
void QMZ_MainFrame::ApplyShape() {
  if (!m_bShapes || m_bMaximized) return;
  HRGN current = CreateRectRgn(0, 0, 0, 0);
  const bool same = ::GetWindowRgn(m_hWnd, current) != ERROR && EqualRgn(current, m_Shape[m_nCompact]);
  DeleteObject(current);
  if (same) return;
  // Windows owns a region once SetWindowRgn has taken it, so it gets a copy and m_Shape keeps its
  // own.
  HRGN copy = CreateRectRgn(0, 0, 0, 0);
  CombineRgn(copy, m_Shape[m_nCompact], nullptr, RGN_COPY);
  SetWindowRgn(copy, TRUE);
  Invalidate(FALSE);
}

void QMZ_MainFrame::LayoutPanes() {
  m_Layout = QMZ::Main::LayoutPanes(m_rcClient.Width(), m_rcClient.Height(), m_bDeviceShown, m_nSplitterDistance,
                                    m_bMaximized);
  // The distance is stored back because the layout may have limited it.
  m_nSplitterDistance = m_Layout.distance;
  if (m_Splitter.m_hWnd) {
    m_Splitter.EnableWindow(m_Layout.splitter_enabled);
    m_Splitter.MoveWindow(&m_Layout.splitter, FALSE);
  }
  if (m_pContents && m_pContents->m_hWnd) m_pContents->MoveWindow(&m_Layout.contents, TRUE);
}

// Brings everything that depends on the client size up to date. The order counts: delta is
// measured against the old m_rcClient before that is replaced, and the zones, panes and shapes are
// then made from the new size. Minimising is ignored, so the last real layout survives it.
void QMZ_MainFrame::OnSize(UINT type, int cx, int cy) {
  CWnd::OnSize(type, cx, cy);
  if (type == SIZE_MINIMIZED || (cx == 0 && cy == 0)) return;
  m_bMaximized = type == SIZE_MAXIMIZED;
  UpdateSizeButtons();
  const CSize delta(cx - m_rcClient.Width(), cy - m_rcClient.Height());
  m_szDelta = delta;
  if (delta.cx == 0 && delta.cy == 0 && !m_rcClient.IsRectEmpty()) return;
  m_rcClient = CRect(0, 0, cx, cy);
  m_Zones = MakeResizeZones(cx, cy);
  LayoutPanes();
  // Until m_bCreated is set, delta can be the whole window size rather than a change, so the bar
  // and the right-hand controls are not moved by it.
  if (m_bCreated && m_pPlayerWnd && m_pPlayerWnd->m_hWnd) {
    // The player bar stays centred.
    CRect r;
    m_pPlayerWnd->GetWindowRect(&r);
    ScreenToClient(&r);
    r.OffsetRect(delta.cx / 2, 0);
    m_pPlayerWnd->MoveWindow(&r, FALSE);
  }
  if (m_bCreated) MoveRightHandControls(delta.cx);
  if (m_bMaximized)
    SetWindowRgn(nullptr, FALSE);
  else
    RebuildShapes();
  // The cached picture fits only the old size; the next OnPaint builds a new one.
  if (m_hBackground) {
    DeleteObject(m_hBackground);
    m_hBackground = nullptr;
  }
  Invalidate(FALSE);
}

void QMZ_MainFrame::OnGetMinMaxInfo(MINMAXINFO* mmi) {
  mmi->ptMinTrackSize = POINT{kMinWidth, kMinHeight};
  MONITORINFO mi{};
  mi.cbSize = sizeof mi;
  HMONITOR mon = MonitorFromWindow(m_hWnd, MONITOR_DEFAULTTONEAREST);
  if (mon && GetMonitorInfo(mon, &mi)) {
    // The space that the work area leaves free at the right and bottom is taken off the proposed
    // size: with a monitor bottom of 1080 and a work area bottom of 1040, the height shrinks by
    // 40.
    mmi->ptMaxSize.x -= mi.rcMonitor.right - mi.rcWork.right;
    mmi->ptMaxSize.y -= mi.rcMonitor.bottom - mi.rcWork.bottom;
  } else {
    RECT work{};
    SystemParametersInfo(SPI_GETWORKAREA, 0, &work, 0);
    mmi->ptMaxSize = POINT{work.right - work.left, work.bottom - work.top};
  }
  // If either side is below the minimum, both are replaced by the minimum size.
  if (mmi->ptMaxSize.x < kMinWidth || mmi->ptMaxSize.y < kMinHeight) mmi->ptMaxSize = POINT{kMinWidth, kMinHeight};
}

// Starts a resize when the press falls in an edge or corner zone. Elsewhere, or when maximised,
// the press is passed on as one on the caption, so that Windows moves the window although it has
// no title bar of its own.
void QMZ_MainFrame::OnLButtonDown(UINT flags, CPoint p) {
  const int zone = m_bMaximized ? -1 : HitZone(m_Zones, p);
  if (zone < 0) {
    PostMessage(WM_NCLBUTTONDOWN, HTCAPTION, MAKELPARAM(p.x, p.y));
    CWnd::OnLButtonDown(flags, p);
    return;
  }
  m_nZone = zone;
  m_bDragging = true;
  ::SetCursor(::LoadCursor(nullptr, ZoneCursor(zone)));
  // Capture keeps the mouse messages coming when the pointer leaves the window during the drag.
  SetCapture();
  GetWindowRect(&m_rcDragStart);
  m_rcDrag = m_rcDragStart;
  m_ptDragFrom = p;
  // The start point is kept in screen coordinates, as are the window rectangle and the points
  // OnMouseMove passes to DragRect.
  ClientToScreen(&m_ptDragFrom);
  // The outline window is created at the first drag and then reused; ShowAt gives it its real
  // size.
  if (!m_Outline.m_hWnd)
    m_Outline.CreateEx(WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, nullptr, "", WS_POPUP, 0, 0, 1, 1,
                       nullptr, nullptr);
  m_Outline.ShowAt(m_rcDrag);
}

void QMZ_MainFrame::OnMouseMove(UINT flags, CPoint p) {
  // During a drag only the outline follows the mouse. The window itself is resized once, in
  // OnLButtonUp.
  if (m_bDragging) {
    CPoint screen = p;
    ClientToScreen(&screen);
    m_rcDrag = DragRect(m_nZone, m_rcDragStart, m_ptDragFrom, screen);
    m_Outline.ShowAt(m_rcDrag);
    return;
  }
  if (!m_bMaximized) {
    const int zone = HitZone(m_Zones, p);
    if (zone >= 0) ::SetCursor(::LoadCursor(nullptr, ZoneCursor(zone)));
  }
  CWnd::OnMouseMove(flags, p);
}

void QMZ_MainFrame::OnLButtonUp(UINT flags, CPoint p) {
  if (!m_bDragging) {
    CWnd::OnLButtonUp(flags, p);
    return;
  }
  m_Outline.HideOutline();
  ReleaseCapture();
  CRect now;
  GetWindowRect(&now);
  // Comparing sizes is enough, because DragRect keeps the opposite edge fixed: an unchanged size
  // means an unchanged place.
  if (m_rcDrag.Size() != now.Size()) {
    MoveWindow(&m_rcDrag, TRUE);
    Invalidate(FALSE);
  }
  m_bDragging = false;
  m_nZone = -1;
}

void QMZ_MainFrame::OnLButtonDblClk(UINT flags, CPoint p) {
  PostMessage(WM_NCLBUTTONDBLCLK, HTCAPTION, MAKELPARAM(p.x, p.y));
  CWnd::OnLButtonDblClk(flags, p);
}

void QMZ_MainFrame::OnSysCommand(UINT id, LPARAM lp) {
  // Windows uses the low four bits of the command itself, hence the mask. The shape is removed
  // before maximising because it would clip the larger window to its old outline.
  if ((id & 0xFFF0) == SC_MAXIMIZE) SetWindowRgn(nullptr, FALSE);
  CWnd::OnSysCommand(id, lp);
}

// ---- the outline ----

BEGIN_MESSAGE_MAP(QMZ_OutlineWnd, CWnd)
  ON_WM_PAINT()
  ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

void QMZ_OutlineWnd::ShowAt(const CRect& r) {
  if (!m_hWnd) return;
  SetWindowPos(nullptr, r.left, r.top, r.Width(), r.Height(), SWP_NOZORDER | SWP_NOACTIVATE);
  // The region is the full rectangle less an inner one set in by 2 pixels, so only a thin border
  // is visible and the rest shows what lies beneath. The system takes over outer, while inner must
  // be deleted here.
  HRGN outer = CreateRectRgn(0, 0, r.Width(), r.Height());
  HRGN inner = CreateRectRgn(2, 2, r.Width() - 2, r.Height() - 2);
  CombineRgn(outer, outer, inner, RGN_DIFF);
  DeleteObject(inner);
  SetWindowRgn(outer, TRUE);
  ShowWindow(SW_SHOWNOACTIVATE);
  Invalidate(FALSE);
}

void QMZ_OutlineWnd::HideOutline() {
  if (m_hWnd) ShowWindow(SW_HIDE);
}

void QMZ_OutlineWnd::OnPaint() {
  CPaintDC dc(this);
  CRect r;
  GetClientRect(&r);
  // A dotted black line, two pixels wide, over white.
  HDC h = dc.GetSafeHdc();
  FillRect(h, &r, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  // x / 2 makes pairs of pixels and the remainder picks every other pair: 0 and 1 are black, 2 and
  // 3 stay white, 4 and 5 are black.
  for (int x = 0; x < r.right; ++x)
    for (int y : {0, 1, r.bottom - 2, r.bottom - 1})
      if ((x / 2) % 2 == 0) SetPixel(h, x, y, RGB(0, 0, 0));
  for (int y = 0; y < r.bottom; ++y)
    for (int x : {0, 1, r.right - 2, r.right - 1})
      if ((y / 2) % 2 == 0) SetPixel(h, x, y, RGB(0, 0, 0));
}

BOOL QMZ_OutlineWnd::OnEraseBkgnd(CDC*) { return TRUE; }

}  // namespace QMZ::Main

// The stand-alone skinned scroll bar and its tree variant: geometry,
// range and position, images, drawing, and the mouse.
#include "QMZ_Controls/QMZ_Skin_ScrollBar.h"
#include <cstring>
#include "QMZ_Skin/QMZ_SkinLoader.h"
#include <cstdlib>
#include "plat/listview.h"

namespace QMZ::Controls {

namespace detail {

namespace {

// A null pointer and an empty string both count as no path, so the loaders refuse both before they
// touch an image.
bool Empty(const char* path) { return !path || !*path; }

// Compares the window class name exactly, so a list control registered under another name answers
// false. The buffer starts as zeros, so a failed GetClassName leaves an empty name and also
// answers false. DragTo uses the answer to pick between LVM_SCROLL and line steps.
bool IsListView(HWND h) {
  char name[64] = {};
  GetClassName(h, name, sizeof name);
  return std::strcmp(name, WC_LISTVIEW) == 0;
}

}  // namespace

// The virtual lookup goes to the static map of this instantiation, which is also what the message
// maps of the two classes at the end chain to.
template <bool kTree>
const AFX_MSGMAP* SkinScrollBarBase<kTree>::GetMessageMap() const {
  return GetThisMessageMap();
}

template <bool kTree>
const AFX_MSGMAP* SkinScrollBarBase<kTree>::GetThisMessageMap() {
  using ThisClass = SkinScrollBarBase<kTree>;
  // The ON_WM macros build their handler pointers from the name ThisClass, hence the alias above.
  // The row of zeros ends the search, so new entries must go before it.
  static const AFX_MSGMAP_ENTRY entries[] = {
      ON_WM_PAINT()
      ON_WM_LBUTTONDOWN()
      ON_WM_LBUTTONUP()
      ON_WM_MOUSEMOVE()
      ON_WM_DESTROY()
      ON_WM_TIMER()
      ON_WM_NCHITTEST()
      ON_WM_MOUSELEAVE()
      ON_WM_ERASEBKGND()
      {0, 0, 0, 0, nullptr, nullptr}};
  // A message without an entry above is looked up in the map of CStatic next.
  static const AFX_MSGMAP map = {&CStatic::GetThisMessageMap, entries};
  return &map;
}

template <bool kTree>
SkinScrollBarBase<kTree>::SkinScrollBarBase() {
  Init();
}

// Cleans up the images whatever their source, unlike Final. Images from files may already have
// been cleaned by Final, so Cleanup has to bear a second call.
template <bool kTree>
SkinScrollBarBase<kTree>::~SkinScrollBarBase() {
  for (auto& b : m_bmElement) b.Cleanup();
  for (auto& b : m_bmThumbPiece) b.Cleanup();
}

// Sets an empty range of 0 to 0, for which DrawHorz leaves the thumb out, and a hit index of
// sbciNone, for which a press starts nothing. Images and their from-file flags are not touched.
template <bool kTree>
void SkinScrollBarBase<kTree>::Init() {
  m_pMessageWnd = nullptr;
  m_nType = 0;
  m_rcSpan = m_rcBegin = m_rcEnd = m_rcThumb = m_rcWindow = CRect();
  for (auto& r : m_rcThumbPiece) r = CRect();
  for (int& s : m_nStatus) s = 0;
  m_ptLast = CPoint();
  m_nHitIndex = sbciNone;
  m_nRangeMin = m_nRangeMax = 0;
  m_nPageSize = 10;
  m_nPos = 0;
}

// Drops the images that came from file paths and clears their flags, so a second call does
// nothing. Images made from loader bitmaps have a false flag and stay until the next load or the
// destructor.
template <bool kTree>
void SkinScrollBarBase<kTree>::Final() {
  for (int i = 0; i < 4; ++i)
    if (m_bElementFromFile[i]) {
      m_bmElement[i].Cleanup();
      m_bElementFromFile[i] = false;
    }
  for (int i = 0; i < 3; ++i)
    if (m_bPieceFromFile[i]) {
      m_bmThumbPiece[i].Cleanup();
      m_bPieceFromFile[i] = false;
    }
}

// ---- creation and layout ----

template <bool kTree>
int SkinScrollBarBase<kTree>::CreateScrollBar(int nType, UINT nID, CWnd* pParent, CRect rcWnd, CRect rcSpan,
                                               CRect rcBegin, CRect rcEnd, CRect rcThumb) {
  // Type 0 is a horizontal bar and 1 a vertical one. Another value is refused before any state
  // changes.
  if (nType != 0 && nType != 1) return 0;
  m_nType = nType;
  // An existing window is kept, so a second call just stores a new type and new rectangles. It
  // does not move the window to rcWnd.
  if (!m_hWnd && !CStatic::Create("", 0x50020100, rcWnd, pParent, nID)) return 0;
  // The conversions need the window, because ParentToChild returns its input unchanged without
  // one. For a borderless bar at (100, 20) in its parent, a span starting at (116, 20) is stored
  // as starting at (16, 0). The thumb pieces are not placed yet, since their sizes come from
  // images loaded later.
  m_rcSpan = ParentToChild(rcSpan);
  m_rcBegin = ParentToChild(rcBegin);
  m_rcEnd = ParentToChild(rcEnd);
  m_rcThumb = ParentToChild(rcThumb);
  m_rcWindow = ParentToChild(rcWnd);
  CreateEntireImage();
  return 1;
}

template <bool kTree>
int SkinScrollBarBase<kTree>::CreateEntireImage() {
  return m_hWnd ? 1 : 0;
}

// The rectangles come in the parent's client coordinates and are stored in the bar's own. The
// thumb is taken as given and not worked out from m_nPos, so rcThumb has to match the current
// position.
template <bool kTree>
void SkinScrollBarBase<kTree>::MoveScrollBar(CRect rcWnd, CRect rcSpan, CRect rcBegin, CRect rcEnd, CRect rcThumb) {
  // The window must move first: the conversions below measure from where the bar stands now, and
  // would be off by the distance moved if they ran earlier.
  MoveWindow(&rcWnd, TRUE);
  m_rcSpan = ParentToChild(rcSpan);
  m_rcBegin = ParentToChild(rcBegin);
  m_rcEnd = ParentToChild(rcEnd);
  m_rcThumb = ParentToChild(rcThumb);
  m_rcWindow = ParentToChild(rcWnd);
  UpdateThumbsPos();
  Invalidate(FALSE);
}

// Lays the three pieces one after another from the start of m_rcThumb. Their lengths come from the
// images and not from the thumb rectangle, so this must run again after the thumb moves or a piece
// image changes.
template <bool kTree>
void SkinScrollBarBase<kTree>::UpdateThumbsPos() {
  if (m_nType == 0) {
    int x = m_rcThumb.left;
    for (int i = 0; i < 3; ++i) {
      // A piece image holds five state frames side by side, so one frame is a fifth of its width.
      // With images 20, 50 and 20 wide and the thumb at 30, the frames are 4, 10 and 4 wide and
      // the pieces cover 30 to 34, 35 to 45 and 46 to 50.
      int w = m_bmThumbPiece[i].GetWidth() / 5;
      m_rcThumbPiece[i] = CRect(x, m_rcThumb.top, x + w, m_rcThumb.bottom);
      x = m_rcThumbPiece[i].right + 1;
    }
  } else {
    int y = m_rcThumb.top;
    for (int i = 0; i < 3; ++i) {
      // The frames lie side by side in a vertical bar too, so the full image height is the length
      // of the piece.
      int h = m_bmThumbPiece[i].GetHeight();
      m_rcThumbPiece[i] = CRect(m_rcThumb.left, y, m_rcThumb.right, y + h);
      y = m_rcThumbPiece[i].bottom + 1;
    }
  }
}

// Goes through screen coordinates, the one system both windows share. Without a window or a parent
// there is nothing to measure against and the rectangle comes back unchanged.
template <bool kTree>
CRect SkinScrollBarBase<kTree>::ParentToChild(CRect rc) {
  CWnd* parent = m_hWnd ? GetParent() : nullptr;
  if (!parent) return rc;
  parent->ClientToScreen(&rc);
  ScreenToClient(&rc);
  return rc;
}

template <bool kTree>
CPoint SkinScrollBarBase<kTree>::ParentToChild(CPoint p) {
  CWnd* parent = m_hWnd ? GetParent() : nullptr;
  if (!parent) return p;
  parent->ClientToScreen(&p);
  ScreenToClient(&p);
  return p;
}

template <bool kTree>
CRect SkinScrollBarBase<kTree>::ChildToParent(CRect rc) {
  CWnd* parent = m_hWnd ? GetParent() : nullptr;
  if (!parent) return rc;
  ClientToScreen(&rc);
  parent->ScreenToClient(&rc);
  return rc;
}

template <bool kTree>
CPoint SkinScrollBarBase<kTree>::ChildToParent(CPoint p) {
  CWnd* parent = m_hWnd ? GetParent() : nullptr;
  if (!parent) return p;
  ClientToScreen(&p);
  parent->ScreenToClient(&p);
  return p;
}

// ---- images ----

template <bool kTree>
int SkinScrollBarBase<kTree>::LoadImageA(SCROLLBAR_CONTROL_INDEX index, const char* path) {
  // The index is used as an array subscript below, so sbciNone and anything outside the range of
  // parts must be turned away here.
  if (!m_hWnd || Empty(path) || index < sbciSpan || index >= sbciNone) return 0;
  QMZ_MemBm& b = m_bmElement[index];
  // The old image goes before the new one is tried, so a failed load does not bring it back.
  b.Cleanup();
  if (!b.Create(static_cast<HINSTANCE>(nullptr), path)) return 0;
  // Tells Final that this image is to be dropped when the window is destroyed.
  m_bElementFromFile[index] = true;
  return 1;
}

template <bool kTree>
int SkinScrollBarBase<kTree>::LoadThumbImages(const char* path1, const char* path2, const char* path3) {
  if (!m_hWnd) return 0;
  const char* paths[3] = {path1, path2, path3};
  for (int i = 0; i < 3; ++i) {
    // Stops at the first missing path or failed load. Pieces loaded before that keep their new
    // images, but the layout below is then not run.
    if (Empty(paths[i])) return 0;
    m_bmThumbPiece[i].Cleanup();
    if (!m_bmThumbPiece[i].Create(static_cast<HINSTANCE>(nullptr), paths[i])) return 0;
    m_bPieceFromFile[i] = true;
  }
  // The piece rectangles follow from the image sizes, so they are worked out again once the three
  // images are in.
  UpdateThumbsPos();
  return 1;
}

template <bool kTree>
int SkinScrollBarBase<kTree>::LoadImages(const char* span, const char* begin, const char* end, const char* piece1,
                                         const char* piece2, const char* piece3) {
  // The tests run from left to right and stop at the first failure, leaving the parts already
  // loaded in place. Nothing here asks for a repaint.
  if (!LoadImageA(sbciSpan, span) || !LoadImageA(sbciBegin, begin) || !LoadImageA(sbciEnd, end)) return 0;
  return LoadThumbImages(piece1, piece2, piece3);
}

template <bool kTree>
int SkinScrollBarBase<kTree>::LoadThumbImages_Dll(UINT id1, UINT id2, UINT id3) {
  if (!m_hWnd) return 0;
  QMZ::Skin::QMZ_SkinLoader loader;
  UINT ids[3] = {id1, id2, id3};
  for (int i = 0; i < 3; ++i) {
    HBITMAP bm = nullptr;
    if (loader.GetBitmap(ids[i], bm) < 0 || !bm) continue;  // not there: the piece keeps its image
    m_bmThumbPiece[i].Cleanup();
    // Clears the mark of an earlier file load, so that Final leaves this image alone.
    m_bPieceFromFile[i] = false;
    // A bitmap that Create_DLL refuses is still this method's to delete. After a success it must
    // not be deleted here.
    if (!m_bmThumbPiece[i].Create_DLL(bm)) {
      DeleteObject(bm);
      return 0;
    }
  }
  UpdateThumbsPos();
  return 1;
}

template <bool kTree>
int SkinScrollBarBase<kTree>::LoadImages_Dll(UINT span, UINT begin, UINT end, UINT piece1, UINT piece2,
                                             UINT piece3) {
  if (!m_hWnd) return 0;
  QMZ::Skin::QMZ_SkinLoader loader;
  // The order matters: the loop position is the subscript into m_bmElement, so the list has to
  // follow sbciSpan, sbciBegin, sbciEnd.
  UINT ids[3] = {span, begin, end};
  for (int i = 0; i < 3; ++i) {
    HBITMAP bm = nullptr;
    // A missing bitmap is a failure here, while LoadThumbImages_Dll skips it and goes on.
    if (loader.GetBitmap(ids[i], bm) < 0 || !bm) return 0;
    m_bmElement[i].Cleanup();
    m_bElementFromFile[i] = false;
    if (!m_bmElement[i].Create_DLL(bm)) {
      DeleteObject(bm);
      return 0;
    }
  }
  return LoadThumbImages_Dll(piece1, piece2, piece3);
}

// ---- drawing ----

template <bool kTree>
void SkinScrollBarBase<kTree>::Draw(CDC* dc) {
  // Paints into a bitmap the size of the client area and copies it over in one step, so the span
  // is not seen for a moment without the arrows and thumb on top.
  if (!dc || !m_hWnd) return;
  CRect client;
  GetClientRect(&client);
  CDC mem;
  mem.CreateCompatibleDC(dc);
  // The bitmap is made to match dc and not mem, because a new memory DC holds a monochrome bitmap
  // and would yield another one.
  HBITMAP bm = ::CreateCompatibleBitmap(dc->m_hDC, client.Width(), client.Height());
  HGDIOBJ old = mem.SelectObject(bm);
  DrawScrollBar(&mem);
  dc->BitBlt(0, 0, client.Width(), client.Height(), &mem, 0, 0, SRCCOPY);
  // The bitmap has to be out of the DC before it is deleted, as GDI does not delete a selected
  // bitmap.
  mem.SelectObject(old);
  ::DeleteObject(bm);
}

template <bool kTree>
void SkinScrollBarBase<kTree>::DrawScrollBar(CDC* dc) {
  if (m_nType == 0)
    DrawHorz(dc);
  else
    DrawVert(dc);
}

// Serves both directions, since the rectangles already carry the layout. Painting goes from back
// to front: span, arrows, then thumb pieces.
template <bool kTree>
void SkinScrollBarBase<kTree>::DrawHorz(CDC* dc) {
  bool disabled = (GetStyle() & WS_DISABLED) != 0;
  int st[4];
  // The status is used as a frame number: 0 at rest, 1 under the mouse, 2 pressed. A disabled
  // window shows frame 4 for its arrows and thumb whatever the stored status is.
  for (int i = 0; i < 4; ++i) st[i] = disabled ? 4 : m_nStatus[i];
  HDC h = dc->m_hDC;
  QMZ_MemBm& span = m_bmElement[sbciSpan];
  // The span image has no state frames. It is stretched as a whole over the span rectangle.
  span.StretchDraw(h, m_rcSpan.left, m_rcSpan.top, m_rcSpan.Width(), m_rcSpan.Height(), 0, 0, span.GetWidth(),
                   span.GetHeight(), SRCCOPY);
  const CRect* arrows[2] = {&m_rcBegin, &m_rcEnd};
  for (int i = 0; i < 2; ++i) {
    const CRect& r = *arrows[i];
    // The source is as large as the target, so an arrow rectangle has to be one frame wide. With
    // 17 pixel arrows, a pressed one is read from x = 34 and a disabled one from x = 68.
    m_bmElement[sbciBegin + i].StretchDraw(h, r.left, r.top, r.Width(), r.Height(), st[sbciBegin + i] * r.Width(), 0,
                                           r.Width(), r.Height(), SRCCOPY);
  }
  // With an empty range there is nowhere to scroll, so the thumb is left out.
  if (m_nRangeMin == m_nRangeMax) return;
  for (int i = 0; i < 3; ++i) {
    const CRect& r = m_rcThumbPiece[i];
    m_bmThumbPiece[i].StretchDraw(h, r.left, r.top, r.Width(), r.Height(), st[sbciThumb] * r.Width(), 0, r.Width(),
                                  r.Height(), SRCCOPY);
  }
}

template <bool kTree>
void SkinScrollBarBase<kTree>::DrawVert(CDC* dc) {
  DrawHorz(dc);
}

// Paints at once instead of waiting for WM_PAINT, which keeps the bar in step with the mouse
// during presses and drags. The flag picks a DC that starts at the window's corner or at its
// client area.
template <bool kTree>
void SkinScrollBarBase<kTree>::Repaint(bool window_dc) {
  if (!m_hWnd) return;
  if (window_dc) {
    CWindowDC dc(this);
    Draw(&dc);
  } else {
    CClientDC dc(this);
    Draw(&dc);
  }
}

template <bool kTree>
void SkinScrollBarBase<kTree>::OnPaint() {
  // CPaintDC also marks the area as painted. Without it WM_PAINT would keep coming back.
  CPaintDC dc(this);
  Draw(&dc);
}

// Draw covers the whole client area, so erasing first would just cause flicker.
template <bool kTree>
BOOL SkinScrollBarBase<kTree>::OnEraseBkgnd(CDC*) {
  return FALSE;
}

template <bool kTree>
void SkinScrollBarBase<kTree>::EnableService(bool enable) {
  if (!m_hWnd) return;
  // EnableWindow changes WS_DISABLED, which DrawHorz reads to choose the frames, so a repaint has
  // to follow.
  EnableWindow(enable ? TRUE : FALSE);
  Invalidate(FALSE);
}

// ---- geometry ----

template <bool kTree>
CRect SkinScrollBarBase<kTree>::GetMinThumbRect() {
  // The thumb's size comes from m_rcThumb and its place from the start of the span. For a span
  // from 16 to 116 and a thumb 20 wide this gives 16 to 36.
  int tw = m_rcThumb.Width(), th = m_rcThumb.Height();
  return CRect(m_rcSpan.left, m_rcSpan.top, m_rcSpan.left + tw, m_rcSpan.top + th);
}

template <bool kTree>
CRect SkinScrollBarBase<kTree>::GetMaxThumbRect() {
  // The far end of the thumb touches the far end of the span: for a span from 16 to 116 and a
  // thumb 20 wide, 96 to 116.
  int tw = m_rcThumb.Width(), th = m_rcThumb.Height();
  if (m_nType == 0) return CRect(m_rcSpan.right - tw, m_rcSpan.top, m_rcSpan.right, m_rcSpan.top + th);
  return CRect(m_rcSpan.left, m_rcSpan.bottom - th, m_rcSpan.left + tw, m_rcSpan.bottom);
}

// Maps the point along the line between the thumb's two extreme centres and clamps outside it.
// With centres 26 and 106 and a range of 0 to 100, x = 66 gives MulDiv(100, 40, 80) = 50. MulDiv
// rounds to the nearest value and uses a 64-bit product.
template <bool kTree>
int SkinScrollBarBase<kTree>::PointToPos(CPoint p) {
  CPoint minc = GetMinThumbRect().CenterPoint(), maxc = GetMaxThumbRect().CenterPoint();
  bool h = m_nType == 0;
  int at = h ? p.x : p.y, lo = h ? minc.x : minc.y, hi = h ? maxc.x : maxc.y;
  if (at > hi) return m_nRangeMax;
  // The lo == hi test keeps the division below from running when the thumb fills the span.
  if (at < lo || lo == hi) return m_nRangeMin;
  return m_nRangeMin + MulDiv(m_nRangeMax - m_nRangeMin, at - lo, hi - lo);
}

// The reverse of PointToPos. With centres 26 and 106 and a range of 0 to 100, position 25 lands at
// 26 + 20 = 46.
template <bool kTree>
CPoint SkinScrollBarBase<kTree>::PosToPoint(int pos) {
  CPoint minc = GetMinThumbRect().CenterPoint(), maxc = GetMaxThumbRect().CenterPoint();
  if (pos > m_nRangeMax) return maxc;
  if (pos < m_nRangeMin) return minc;
  bool h = m_nType == 0;
  // In an empty range a position that got past the tests above equals the minimum, so this return
  // also keeps the zero span out of MulDiv.
  if ((h ? minc.x == maxc.x : minc.y == maxc.y) || pos == m_nRangeMin) return minc;
  int span = m_nRangeMax - m_nRangeMin, at = pos - m_nRangeMin;
  return CPoint(minc.x + MulDiv(maxc.x - minc.x, at, span), minc.y + MulDiv(maxc.y - minc.y, at, span));
}

template <bool kTree>
CRect SkinScrollBarBase<kTree>::PosToThumbRect(int pos) {
  if (pos > m_nRangeMax) return GetMaxThumbRect();
  if (pos < m_nRangeMin) return GetMinThumbRect();
  int tw = m_rcThumb.Width(), th = m_rcThumb.Height();
  CPoint c = PosToPoint(pos);
  // Integer halving here matches the halving in CenterPoint, so odd sizes come back to the same
  // place: a thumb 21 wide at 16 has its centre at 26, and 26 - 10 is 16 again.
  int left = c.x - tw / 2, top = c.y - th / 2;
  return CRect(left, top, left + tw, top + th);
}

template <bool kTree>
int SkinScrollBarBase<kTree>::ThumbRectToPos(CRect rc) {
  return PointToPos(rc.CenterPoint());
}

// Answers -1 when the rectangle sticks out before the start of the span, 1 when it sticks out past
// the end, and 0 otherwise. Touching an end still counts as inside.
template <bool kTree>
int SkinScrollBarBase<kTree>::GetThumbRectStatus(CRect rc) {
  CRect lo = GetMinThumbRect(), hi = GetMaxThumbRect();
  if (m_nType == 0) {
    if (rc.left < lo.left) return -1;
    if (rc.right > hi.right) return 1;
  } else {
    if (rc.top < lo.top) return -1;
    if (rc.bottom > hi.bottom) return 1;
  }
  return 0;
}

// Takes a screen point. The thumb is tested before the span because it lies on top of it, and the
// other order would report the span for a press on the thumb.
template <bool kTree>
int SkinScrollBarBase<kTree>::HitTest(CPoint screen) {
  if (!m_hWnd) return sbciNone;
  ScreenToClient(&screen);
  if (m_rcThumb.PtInRect(screen)) return sbciThumb;
  if (m_rcBegin.PtInRect(screen)) return sbciBegin;
  if (m_rcEnd.PtInRect(screen)) return sbciEnd;
  if (m_rcSpan.PtInRect(screen)) return sbciSpan;
  return sbciNone;
}

// ---- range and position ----

template <bool kTree>
int SkinScrollBarBase<kTree>::SetRange(int min, int max, int bRedraw) {
  // Refuses an empty or reversed range and one that would leave the current position outside. With
  // the position at 0, a range of 10 to 20 is rejected and the old one stays.
  if (!(min < max) || m_nPos < min || m_nPos > max) return 0;
  m_nRangeMin = min;
  m_nRangeMax = max;
  if (bRedraw && m_hWnd) Invalidate(FALSE);
  return 1;
}

template <bool kTree>
int SkinScrollBarBase<kTree>::SetRangeMax(int max, int bRedraw) {
  // The new maximum may equal the minimum, which makes the range empty, but it may not fall below
  // the position. An unchanged maximum also answers 0.
  if (max < m_nRangeMin || max < m_nPos || m_nPos < m_nRangeMin || max == m_nRangeMax) return 0;
  m_nRangeMax = max;
  if (bRedraw) {
    // A new maximum changes where the same position belongs: 50 lies halfway along 0 to 100 but a
    // quarter of the way along 0 to 200.
    m_rcThumb = PosToThumbRect(m_nPos);
    UpdateThumbsPos();
    if (m_hWnd) Invalidate(FALSE);
  }
  return 1;
}

template <bool kTree>
int SkinScrollBarBase<kTree>::SetRangeMin(int min, int bRedraw) {
  // Unlike SetRange, this accepts a minimum equal to the maximum, as long as the position does not
  // fall below it.
  if (min > m_nRangeMax || m_nPos > m_nRangeMax || min > m_nPos) return 0;
  m_nRangeMin = min;
  if (bRedraw && m_hWnd) Invalidate(FALSE);
  return 1;
}

// Returns the previous size, or -1 for a size that is not positive. The thumb's length does not
// depend on it.
template <bool kTree>
int SkinScrollBarBase<kTree>::SetPageSize(int size) {
  if (size <= 0) return -1;
  int old = m_nPageSize;
  m_nPageSize = size;
  return old;
}

template <bool kTree>
void SkinScrollBarBase<kTree>::SetPos(int pos) {
  // While the thumb is held, DragTo owns the position. A call made in answer to its scroll
  // messages must not pull the thumb from under the mouse.
  if (m_nStatus[sbciThumb] == 2) return;
  if (pos > GetRangeMax()) pos = GetRangeMax();
  if (pos < GetRangeMin()) pos = GetRangeMin();
  // An unchanged position returns before the thumb is placed again or a repaint is asked for.
  if (pos == m_nPos) return;
  m_nPos = pos;
  m_rcThumb = PosToThumbRect(pos);
  UpdateThumbsPos();
  if (m_hWnd) Invalidate(FALSE);
}

template <bool kTree>
void SkinScrollBarBase<kTree>::GetRange(int& min, int& max) {
  min = m_nRangeMin;
  max = m_nRangeMax;
}

template <bool kTree>
int SkinScrollBarBase<kTree>::GetRangeMax() {
  return m_nRangeMax;
}

template <bool kTree>
int SkinScrollBarBase<kTree>::GetRangeMin() {
  return m_nRangeMin;
}

template <bool kTree>
int SkinScrollBarBase<kTree>::GetPageSize() {
  return m_nPageSize;
}

template <bool kTree>
int SkinScrollBarBase<kTree>::GetPos() {
  return m_nPos;
}

// ---- steps ----

template <bool kTree>
void SkinScrollBarBase<kTree>::MovePos(int delta) {
  // Without a message window the bar does not step at all, so it cannot run ahead of content that
  // nobody scrolls.
  if (delta == 0 || !HasMessageWnd()) return;
  int pos = m_nPos;
  // Codes 1 and 0 are the line forward and line back codes in both directions. One line message is
  // posted whatever the size of delta, and the owner handles it after the bar has already moved.
  m_pMessageWnd->PostMessage(m_nType == 0 ? WM_HSCROLL : WM_VSCROLL, delta > 0 ? 1 : 0, 0);
  SetPos(pos + delta);
}

template <bool kTree>
void SkinScrollBarBase<kTree>::MoveLinePrev() {
  // A vertical bar steps by 1 position and a horizontal one by 5.
  MovePos(m_nType == 1 ? -1 : -5);
}

template <bool kTree>
void SkinScrollBarBase<kTree>::MoveLineNext() {
  MovePos(m_nType == 1 ? 1 : 5);
}

template <bool kTree>
void SkinScrollBarBase<kTree>::MoveWheelPrev() {
  // The wheel moves a vertical bar by 2 positions and leaves a horizontal one alone.
  if (m_nType == 1) MovePos(-2);
}

template <bool kTree>
void SkinScrollBarBase<kTree>::MoveWheelNext() {
  if (m_nType == 1) MovePos(2);
}

template <bool kTree>
void SkinScrollBarBase<kTree>::MovePagePrev() {
  if (!HasMessageWnd()) return;
  if (m_nType == 1) {
    // Sent and not posted, because the next line reads the position that results. The owner
    // decides how far a page goes, and the bar copies the outcome.
    m_pMessageWnd->SendMessage(WM_VSCROLL, SB_PAGEUP, 0);
    SetPos(m_pMessageWnd->GetScrollPos(SB_VERT));
    RedrawVisibleItems();
  } else {
    m_pMessageWnd->SendMessage(WM_HSCROLL, SB_PAGELEFT, 0);
    SetPos(m_pMessageWnd->GetScrollPos(SB_HORZ));
  }
}

template <bool kTree>
void SkinScrollBarBase<kTree>::MovePageNext() {
  if (!HasMessageWnd()) return;
  if (m_nType == 1) {
    m_pMessageWnd->SendMessage(WM_VSCROLL, SB_PAGEDOWN, 0);
    SetPos(m_pMessageWnd->GetScrollPos(SB_VERT));
    RedrawVisibleItems();
  } else {
    m_pMessageWnd->SendMessage(WM_HSCROLL, SB_PAGERIGHT, 0);
    SetPos(m_pMessageWnd->GetScrollPos(SB_HORZ));
  }
}

template <bool kTree>
int SkinScrollBarBase<kTree>::IsValidMovingStatus(SCROLLBAR_TIMER_INDEX index) {
  CPoint cur;
  ::GetCursorPos(&cur);
  if (m_hWnd) ScreenToClient(&cur);
  int p = PointToPos(cur);
  if (index == sbtiPagePrev) return m_nPos >= p ? 1 : 0;
  if (index == sbtiPageNext) return p >= m_nPos ? 1 : 0;
  return 0;
}

// Posted, so the owner redraws its items after the current message is done.
template <bool kTree>
long SkinScrollBarBase<kTree>::RedrawVisibleItems() {
  if (!HasMessageWnd()) return E_FAIL;
  m_pMessageWnd->PostMessage(WM_QMZ_SCROLLBAR_REDRAWITEMS, 0, 0);
  return 0;
}

// ---- the mouse ----

template <bool kTree>
void SkinScrollBarBase<kTree>::SetStatus(int span, int begin, int end, int thumb) {
  // Sets the four parts together, so marking one as pressed also puts the others back to rest.
  m_nStatus[sbciSpan] = span;
  m_nStatus[sbciBegin] = begin;
  m_nStatus[sbciEnd] = end;
  m_nStatus[sbciThumb] = thumb;
}

// Windows sends this before a mouse message, so the press and move handlers find the current part
// in m_nHitIndex. It is not sent while the mouse is captured, so the index stays on the pressed
// part even when a drag strays off the bar.
template <bool kTree>
LRESULT SkinScrollBarBase<kTree>::OnNcHitTest(CPoint point) {
  m_nHitIndex = HitTest(point);
  return CStatic::OnNcHitTest(point);
}

template <bool kTree>
BOOL SkinScrollBarBase<kTree>::PreTranslateMessage(MSG* msg) {
  // The second click of a quick pair arrives as a double click. Turned into a press, it steps the
  // bar like the first.
  if (msg && msg->hwnd == m_hWnd && msg->message == WM_LBUTTONDBLCLK) msg->message = WM_LBUTTONDOWN;
  return CStatic::PreTranslateMessage(msg);
}

template <bool kTree>
void SkinScrollBarBase<kTree>::OnLButtonDown(UINT, CPoint point) {
  // Capture makes the moves and the release arrive even when the mouse has left the bar.
  SetCapture();
  switch (m_nHitIndex) {
    case sbciSpan: {
      m_ptLast = point;
      SetStatus(2, 0, 0, 0);
      int p = PointToPos(point);
      // The press pages toward the mouse. A point that maps to the current position starts neither
      // a page nor a timer.
      if (p < m_nPos) {
        MovePagePrev();
        SetTimer(sbtiPagePrev, s_sbElaspTime);
      } else if (p > m_nPos) {
        MovePageNext();
        SetTimer(sbtiPageNext, s_sbElaspTime);
      }
      break;
    }
    case sbciBegin:
      // Status 2 is what OnTimer checks before it repeats the step.
      SetStatus(0, 2, 0, 0);
      MoveLinePrev();
      SetTimer(sbtiLinePrev, s_sbElaspTime);
      break;
    case sbciEnd:
      SetStatus(0, 0, 2, 0);
      MoveLineNext();
      SetTimer(sbtiLineNext, s_sbElaspTime);
      break;
    case sbciThumb:
      SetStatus(0, 0, 0, 2);
      // The drag is measured from this point on.
      m_ptLast = point;
      break;
    default:
      break;
  }
  Repaint(true);
}

template <bool kTree>
void SkinScrollBarBase<kTree>::OnTimer(UINT_PTR id) {
  switch (id) {
    case sbtiLinePrev:
      // A tick steps while the part is still marked as pressed. Once the status is back to 0,
      // ticks do nothing until OnLButtonUp stops the timers.
      if (m_nStatus[sbciBegin] == 2) MoveLinePrev();
      break;
    case sbtiLineNext:
      if (m_nStatus[sbciEnd] == 2) MoveLineNext();
      break;
    case sbtiPagePrev:
      if (m_nStatus[sbciSpan] == 2) MovePagePrev();
      break;
    case sbtiPageNext:
      if (m_nStatus[sbciSpan] == 2) MovePageNext();
      break;
  }
  CStatic::OnTimer(id);
}

template <bool kTree>
void SkinScrollBarBase<kTree>::OnLButtonUp(UINT, CPoint) {
  ::ReleaseCapture();
  SetStatus(0, 0, 0, 0);
  // Relies on the four timer ids being consecutive. Killing a timer that is not running does no
  // harm.
  for (int id = sbtiLinePrev; id <= sbtiPageNext; ++id) KillTimer(id);
  Invalidate(FALSE);
  RedrawVisibleItems();
}

template <bool kTree>
void SkinScrollBarBase<kTree>::DragTo(CPoint point) {
  bool h = m_nType == 0;
  // The distance is taken from the last accepted point, and the part across the bar is ignored
  // when the thumb is shifted.
  CSize d = point - m_ptLast;
  CRect r = m_rcThumb;
  if (h)
    r.OffsetRect(d.cx, 0);
  else
    r.OffsetRect(0, d.cy);
  // Written directly, because SetPos returns at once while the thumb is held.
  m_nPos = ThumbRectToPos(r);
  int s = GetThumbRectStatus(r);
  if (s != 0) {
    // m_ptLast keeps the last point inside the track, so the thumb rests at the end until the
    // mouse comes back past that point.
    m_rcThumb = s < 0 ? GetMinThumbRect() : GetMaxThumbRect();
    UpdateThumbsPos();
    // SB_TOP and SB_BOTTOM have the same values as SB_LEFT and SB_RIGHT, so one pair serves both
    // directions.
    if (HasMessageWnd())
      m_pMessageWnd->SendMessage(h ? WM_HSCROLL : WM_VSCROLL, s < 0 ? SB_TOP : SB_BOTTOM, 0);
  } else {
    m_rcThumb = r;
    m_ptLast = point;
    UpdateThumbsPos();
    // An empty range has no position to go to: nothing is sent.
    if (HasMessageWnd() && m_nRangeMax != m_nRangeMin) {
      CPoint minc = GetMinThumbRect().CenterPoint();
      double channel = h ? m_rcSpan.Width() : m_rcSpan.Height();
      double thumb = h ? m_rcThumb.Width() : m_rcThumb.Height();
      // Pixels per position. A channel of 100, a thumb of 20 and a range of 0 to 100 give 0.8, so
      // a mouse 40 pixels past the first centre aims at position 50.
      double ratio = (channel - thumb) / (m_nRangeMax - m_nRangeMin);
      int target = m_nRangeMin;
      // The ratio is 0 when the thumb fills the channel. The target then stays at the minimum and
      // nothing is divided by zero.
      if (ratio != 0) target += static_cast<int>((h ? point.x - minc.x : point.y - minc.y) / ratio);
      HWND mw = m_pMessageWnd->m_hWnd;
      if constexpr (kTree) {
        if (h) {
          m_pMessageWnd->SendMessage(WM_HSCROLL, MAKEWPARAM(SB_THUMBPOSITION, static_cast<WORD>(target & 0xFFFF)), 0);
        } else {
          // The tree gets at most one line step per mouse move. Both tests use the position read
          // before the step, so the second cannot undo the first.
          int cur = ::GetScrollPos(mw, SB_VERT);
          if (target > cur) m_pMessageWnd->SendMessage(WM_VSCROLL, SB_LINEDOWN, 0);
          if (target < cur) m_pMessageWnd->SendMessage(WM_VSCROLL, SB_LINEUP, 0);
        }
      } else if (h) {
        // LVM_SCROLL takes a distance and not a place, so the current position is subtracted.
        m_pMessageWnd->SendMessage(LVM_SCROLL, static_cast<WPARAM>(target - ::GetScrollPos(mw, SB_HORZ)), 0);
      } else if (IsListView(mw)) {
        // LVM_GETITEMRECT reads the wanted kind of rectangle from the left field, which is why it
        // starts as LVIR_BOUNDS.
        RECT item{LVIR_BOUNDS, 0, 0, 0};
        ::SendMessage(mw, LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&item));
        int rows = target - ::GetScrollPos(mw, SB_VERT);
        // The vertical distance is in pixels, so rows are multiplied by the item height: from row
        // 9 to 12 with items 17 high is 51. In an empty list the rectangle stays zero and nothing
        // scrolls.
        m_pMessageWnd->SendMessage(LVM_SCROLL, 0, static_cast<LPARAM>(rows) * (item.bottom - item.top));
      } else {
        // Another kind of window: line steps until its position reaches the target.
        int cur = ::GetScrollPos(mw, SB_VERT);
        // The guard allows no more steps than there are positions to cross, which also ends the
        // loop if a step jumps over the target and back.
        for (int guard = std::abs(target - cur); guard > 0 && cur != target; --guard) {
          m_pMessageWnd->SendMessage(WM_VSCROLL, target > cur ? SB_LINEDOWN : SB_LINEUP, 0);
          int now = ::GetScrollPos(mw, SB_VERT);
          // The window did not move, so more steps would not help.
          if (now == cur) break;
          cur = now;
        }
      }
    }
  }
  if (d.cx != 0 || d.cy != 0) Repaint(false);
}

template <bool kTree>
void SkinScrollBarBase<kTree>::OnMouseMove(UINT flags, CPoint point) {
  bool down = (flags & MK_LBUTTON) != 0;
  if (m_nHitIndex == sbciThumb) {
    m_nStatus[sbciThumb] = down ? 2 : 0;
    if (down) DragTo(point);
  }
  if (!down) {
    // TrackMouseEvent gives one leave notice per request, so it is asked for again on moves
    // without the button.
    TRACKMOUSEEVENT t{sizeof t, TME_HOVER | TME_LEAVE, m_hWnd, 1};
    ::TrackMouseEvent(&t);
    if (m_nHitIndex == sbciBegin || m_nHitIndex == sbciEnd || m_nHitIndex == sbciThumb) {
      m_nStatus[m_nHitIndex] = 1;
    } else {
      m_nStatus[sbciBegin] = m_nStatus[sbciEnd] = m_nStatus[sbciThumb] = 0;
    }
    Repaint(false);
  }
  CStatic::OnMouseMove(flags, point);
}

template <bool kTree>
void SkinScrollBarBase<kTree>::OnMouseLeave() {
  // Clearing the status also idles the repeat timers, which look for 2 before they step.
  SetStatus(0, 0, 0, 0);
  Invalidate(TRUE);
}

template <bool kTree>
void SkinScrollBarBase<kTree>::OnDestroy() {
  CStatic::OnDestroy();
  // Images loaded from files go with the window and must be loaded again for a new one. Those from
  // the loader stay.
  Final();
}

// The template bodies live in this source file, so both forms have to be instantiated here for
// other sources to link against them.
template class SkinScrollBarBase<false>;
template class SkinScrollBarBase<true>;

}  // namespace detail

// The runtime class information names CStatic as the base, while the message map goes through the
// template, where the handlers are.
IMPLEMENT_DYNAMIC(QMZ_Skin_ScrollBar, CStatic)
BEGIN_MESSAGE_MAP(QMZ_Skin_ScrollBar, detail::SkinScrollBarBase<false>)
END_MESSAGE_MAP()

IMPLEMENT_DYNAMIC(QMZ_Skin_ScrollBarTree, CStatic)
BEGIN_MESSAGE_MAP(QMZ_Skin_ScrollBarTree, detail::SkinScrollBarBase<true>)
END_MESSAGE_MAP()

void QMZ_Skin_ScrollBarTree::MoveScrollBar(CRect rcWnd, CRect rcSpan, CRect rcBegin, CRect rcEnd) {
  // As in the base version, the window moves before the rectangles are converted.
  MoveWindow(&rcWnd, TRUE);
  m_rcSpan = ParentToChild(rcSpan);
  m_rcBegin = ParentToChild(rcBegin);
  m_rcEnd = ParentToChild(rcEnd);
  m_rcWindow = ParentToChild(rcWnd);
  // No thumb is passed in, so the pieces are laid out again from the thumb rectangle already
  // stored.
  UpdateThumbsPos();
  Invalidate(FALSE);
}

}  // namespace QMZ::Controls

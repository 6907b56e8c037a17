/*
 * Draws a slider from track, fill and thumb bitmaps and handles mouse and keyboard input itself
 * instead of leaving it to the common control. Input is turned into a position, stored with
 * TBM_SETPOS and reported to the parent as WM_HSCROLL; painting works back from the stored
 * position to the thumb's place. The bitmaps must be loaded before the window exists, since the
 * track gives its size and the thumb's width enters both conversions.
 */
#include <cmath>

#include "QMZ_Skin/QMZ_SkinLoader.h"
#include "QMZ_SkinSlider.h"

namespace QMZ::Main {

BEGIN_MESSAGE_MAP(QMZ_SkinSlider, CSliderCtrl)
  ON_WM_PAINT()
  ON_WM_ERASEBKGND()
  ON_WM_LBUTTONDOWN()
  ON_WM_MOUSEMOVE()
  ON_WM_LBUTTONUP()
  ON_WM_KEYDOWN()
  ON_WM_KEYUP()
  ON_WM_MOUSEWHEEL()
END_MESSAGE_MAP()

QMZ_SkinSlider::QMZ_SkinSlider() = default;
QMZ_SkinSlider::~QMZ_SkinSlider() = default;

bool QMZ_SkinSlider::CreateSkinSlider(int x, int y, CWnd* parent, UINT track_id, UINT fill_id, UINT thumb_id, UINT id) {
  QMZ::Skin::QMZ_SkinLoader loader;
  HBITMAP track = nullptr, fill = nullptr, thumb = nullptr;
  if (loader.GetBitmap(track_id, track) != S_OK || !m_Track.Create_DLL(track)) return false;
  if (loader.GetBitmap(fill_id, fill) != S_OK || !m_Fill.Create_DLL(fill)) return false;
  if (loader.GetBitmap(thumb_id, thumb) != S_OK || !m_Thumb.Create_DLL(thumb)) return false;
  m_nTrackW = m_Track.GetWidth();
  m_nTrackH = m_Track.GetHeight();
  m_nThumbW = m_Thumb.GetWidth();
  m_nThumbH = m_Thumb.GetHeight();
  // Centres the thumb on the track's height: a track of 20 and a thumb of 12 give 10 - 6 = 4.
  m_nThumbY = m_nTrackH / 2 - m_nThumbH / 2;
  m_rcCtrl = CRect(x, y, x + m_nTrackW, y + m_nTrackH);
  return Create(WS_CHILD | WS_VISIBLE | TBS_BOTH, m_rcCtrl, parent, id) != FALSE;
}

void QMZ_SkinSlider::SetTransparentColor(COLORREF key) {
  m_clrTrans = key;
  m_bTrans = TRUE;
}

void QMZ_SkinSlider::PreSubclassWindow() {
  CSliderCtrl::PreSubclassWindow();
  SetLineSize(1);
  SetPageSize(10);
}

int QMZ_SkinSlider::ThumbXForPosition() const {
  int lo = 0, hi = 0;
  GetRange(lo, hi);
  CRect r;
  GetClientRect(&r);
  // A range of one value, or a track no wider than its thumb, has no
  // scale: the thumb stays at the start.
  const int span = r.Width() - 2 * m_nMargin - m_nThumbW;
  if (hi <= lo || span <= 0) return m_nMargin;
  const double scale = static_cast<double>(span) / (hi - lo);
  // Adding 0.5 before floor rounds to the nearest pixel. With a span of 200 and a range of 0 to
  // 100, position 50 lands 100 pixels after the margin.
  return m_nMargin + static_cast<int>(std::floor(scale * (GetPos() - lo) + 0.5));
}

int QMZ_SkinSlider::PositionFromX(int x) const {
  int lo = 0, hi = 0;
  GetRange(lo, hi);
  CRect r;
  GetClientRect(&r);
  // The mouse is taken as the middle of the thumb, so half its width comes off to get the thumb's
  // left edge within the span.
  const int d = x - m_nThumbW / 2 - m_nMargin;
  const int span = r.Width() - 2 * m_nMargin - m_nThumbW;
  // A track no wider than its thumb has no scale: either end by the side.
  int value = span <= 0 ? (d > 0 ? hi + 1 : lo)
                        : lo + static_cast<int>(std::trunc(static_cast<double>(hi + 1 - lo) / span * d));
  // The scale counts hi + 1 - lo steps, so truncation still leaves hi a stretch of its own. With a
  // range of 0 to 100 and a span of 200, d = 100 gives 50.5, cut to 50, and d = 200 gives 101, the
  // upper limit allowed here.
  if (value < lo) value = lo;
  if (value > hi + 1) value = hi + 1;
  return value;
}

bool QMZ_SkinSlider::TrackTo(int x) {
  m_nThumbX = x - m_nThumbW / 2 - m_nMargin;
  const int value = PositionFromX(x);
  if (value == GetPos()) return false;
  SendMessage(TBM_SETPOS, TRUE, value);
  return true;
}

// The position is packed when the message is posted, so later moves don't change a notification
// still in the queue. It travels in 16 bits, which bounds the positions a parent can read from it.
void QMZ_SkinSlider::Notify(int code) {
  if (CWnd* parent = GetParent())
    parent->PostMessage(WM_HSCROLL, MAKEWPARAM(static_cast<WORD>(code), static_cast<WORD>(GetPos())),
                        reinterpret_cast<LPARAM>(m_hWnd));
}

// Reports the background as erased so that it doesn't flash before OnPaint draws the track.
BOOL QMZ_SkinSlider::OnEraseBkgnd(CDC*) { return TRUE; }

void QMZ_SkinSlider::OnPaint() {
  CPaintDC dc(this);
  CRect r;
  GetClientRect(&r);
  // Recomputed from the stored position, which replaces the pixel value TrackTo left here and
  // makes the thumb settle on a real step.
  m_nThumbX = ThumbXForPosition();
  m_Track.Draw(dc, 0, 0, SRCCOPY);
  // The fill ends at the thumb's last column but one: a thumb at 100 that is 20 wide gives f =
  // 119. The same f is used as source width, so the fill is uncovered from the left and scaled
  // only in height.
  const int f = m_nThumbX + m_nThumbW - 1;
  if (f > 0) {
    if (m_bTrans) {
      m_Fill.DrawTrans(dc, 0, 0, f, r.Height(), 0, 0, f, m_Fill.GetHeight(), m_clrTrans);
      m_Thumb.DrawTrans(dc, m_nThumbX, m_nThumbY, m_nThumbW, m_nThumbH, m_clrTrans);
    } else {
      m_Fill.StretchDraw(dc, 0, 0, f, r.Height(), 0, 0, f, m_Fill.GetHeight(), SRCCOPY);
      m_Thumb.Draw(dc, m_nThumbX, m_nThumbY, SRCCOPY);
    }
  }
}

void QMZ_SkinSlider::OnLButtonDown(UINT flags, CPoint p) {
  if (m_bDragging) {
    CSliderCtrl::OnLButtonDown(flags, p);
    return;
  }
  // A new drag doesn't reach the base handler; capture, focus and tracking are done here until the
  // button comes up.
  m_bDragging = true;
  m_bChanged = false;
  SetCapture();
  SetFocus();
  if (TrackTo(p.x)) {
    m_bChanged = true;
    Notify(SB_THUMBTRACK);
  }
  RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_NOERASE);
}

void QMZ_SkinSlider::OnMouseMove(UINT flags, CPoint p) {
  if (!m_bDragging) {
    CSliderCtrl::OnMouseMove(flags, p);
    return;
  }
  if (TrackTo(p.x)) {
    m_bChanged = true;
    Notify(SB_THUMBTRACK);
    RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_NOERASE);
  }
}

void QMZ_SkinSlider::OnLButtonUp(UINT flags, CPoint p) {
  if (!m_bDragging) {
    CSliderCtrl::OnLButtonUp(flags, p);
    return;
  }
  m_bDragging = false;
  ReleaseCapture();
  if (TrackTo(p.x)) {
    Notify(SB_THUMBTRACK);
    m_bChanged = true;
  }
  // SB_THUMBPOSITION closes a drag only if some step of it changed the position, after the
  // SB_THUMBTRACK messages. A click that changes nothing sends neither.
  if (m_bChanged) {
    Notify(SB_THUMBPOSITION);
    m_bChanged = false;
  }
  RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_NOERASE);
}

namespace {
bool IsSliderKey(UINT vk) {
  return vk == VK_PRIOR || vk == VK_NEXT || vk == VK_END || vk == VK_HOME || vk == VK_LEFT || vk == VK_RIGHT;
}
}  // namespace

void QMZ_SkinSlider::OnKeyDown(UINT ch, UINT repeat, UINT flags) {
  if (!IsSliderKey(ch)) {
    CSliderCtrl::OnKeyDown(ch, repeat, flags);
    return;
  }
  int lo = 0, hi = 0;
  GetRange(lo, hi);
  // b is the same upper limit that PositionFromX uses. With hi = 100 and a page of 10, Page Down
  // at 95 asks for 101, not 105.
  const int p = GetPos(), b = hi + 1;
  int value = p, code = SB_ENDSCROLL;
  switch (ch) {
    case VK_PRIOR: value = std::max(p - GetPageSize(), lo); code = SB_PAGEUP; break;
    case VK_NEXT: value = std::min(p + GetPageSize(), b); code = SB_PAGEDOWN; break;
    case VK_END: value = b; code = SB_BOTTOM; break;
    case VK_HOME: value = lo; code = SB_TOP; break;
    case VK_LEFT: value = std::max(p - GetLineSize(), lo); code = SB_LINEUP; break;
    case VK_RIGHT: value = std::min(p + GetLineSize(), b); code = SB_LINEDOWN; break;
    default: break;
  }
  SendMessage(TBM_SETPOS, TRUE, value);
  RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_NOERASE);
  Notify(code);
}

void QMZ_SkinSlider::OnKeyUp(UINT ch, UINT repeat, UINT flags) {
  if (IsSliderKey(ch))
    Notify(SB_ENDSCROLL);
  else
    CSliderCtrl::OnKeyUp(ch, repeat, flags);
}

BOOL QMZ_SkinSlider::OnMouseWheel(UINT, short, CPoint) { return TRUE; }

}  // namespace QMZ::Main

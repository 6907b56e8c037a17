/*
 * Shows a text field inside a bitmap frame: a static control paints the frame and hosts a child
 * edit. CreateSkinEdit loads the bitmap before it creates the window, because the control takes
 * its size from the frame; OnCreate then adds the edit, its font and its background brush. Return
 * pressed in the edit posts a search message to the main window, while Delete sets a flag that
 * UpdateDeleteMark later clears.
 */
#include "QMZ_Controls/QMZ_MessageBox.h"
#include "QMZ_Skin/QMZ_SkinLoader.h"
#include "QMZ_SkinEdit.h"

namespace QMZ::Main {

BEGIN_MESSAGE_MAP(QMZ_SkinEdit, CStatic)
  ON_WM_CREATE()
  ON_WM_PAINT()
  ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

QMZ_SkinEdit::QMZ_SkinEdit() = default;

QMZ_SkinEdit::~QMZ_SkinEdit() {
  if (m_hBack) DeleteObject(m_hBack);
}

bool QMZ_SkinEdit::CreateSkinEdit(int x, int y, CWnd* parent, UINT frame_bitmap_id, UINT id) {
  QMZ::Skin::QMZ_SkinLoader loader;
  HBITMAP frame = nullptr;
  if (loader.GetBitmap(frame_bitmap_id, frame) != S_OK || !m_Frame.Create_DLL(frame)) {
    m_Frame.Cleanup();
    return false;
  }
  m_rcCtrl = CRect(x, y, x + m_Frame.GetWidth(), y + m_Frame.GetHeight());
  return Create("SkinEdit", WS_CHILD | WS_VISIBLE, m_rcCtrl, parent, id) != FALSE;
}

int QMZ_SkinEdit::OnCreate(LPCREATESTRUCT cs) {
  if (CStatic::OnCreate(cs) == -1) return -1;
  // Leaves the frame's border visible around the edit: a 120 by 20 frame gives it x 2 to 118 and y
  // 1 to 19.
  const CRect inner(2, 1, cs->cx - 2, cs->cy - 1);
  if (!m_Edit.Create(WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL, inner, this, kEditId)) return -1;
  LOGFONT lf{};
  lf.lfHeight = 12;
  lf.lfCharSet = DEFAULT_CHARSET;
  // The name is cut to 31 characters so that the zeroed LOGFONT keeps its terminating null.
  const std::string face = QMZ::Controls::QMZ_MessageBox::QMZ_GetResString(1204).substr(0, 31);
  face.copy(lf.lfFaceName, sizeof lf.lfFaceName - 1);
  m_Font.CreateFontIndirect(&lf);
  m_Edit.SetFont(&m_Font, TRUE);
  if (!m_hBack) m_hBack = CreateSolidBrush(kBackColor);
  return 0;
}

void QMZ_SkinEdit::OnPaint() {
  CPaintDC dc(this);
  CRect r;
  GetClientRect(&r);
  m_Frame.DrawTrans(dc, 0, 0, r.Width(), r.Height(), 0xFF00FF);
}

HBRUSH QMZ_SkinEdit::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctl_color) {
  if (wnd && wnd->m_hWnd == m_Edit.m_hWnd) {
    dc->SetBkColor(kBackColor);
    dc->SetBkMode(OPAQUE);
    return m_hBack;
  }
  return CStatic::OnCtlColor(dc, wnd, ctl_color);
}

std::string QMZ_SkinEdit::GetText() const {
  CString text;
  m_Edit.GetWindowText(text);
  return std::string(text);
}

BOOL QMZ_SkinEdit::PreTranslateMessage(MSG* msg) {
  if (msg->message == WM_KEYDOWN && msg->hwnd == m_Edit.m_hWnd) {
    if (msg->wParam == VK_RETURN) {
      if (CWnd* main = AfxGetMainWnd()) main->PostMessage(WM_QMZ_SEARCH, 0, 0);
    } else if (msg->wParam == VK_DELETE) {
      s_bDeleteMarked = true;
    }
  }
  return CStatic::PreTranslateMessage(msg);
}

// Return, Escape and Delete key-downs leave the mark as it is; any other message passed in, even a
// mouse move, clears it.
void QMZ_SkinEdit::UpdateDeleteMark(const MSG* msg) {
  if (msg->message == WM_KEYDOWN &&
      (msg->wParam == VK_RETURN || msg->wParam == VK_ESCAPE || msg->wParam == VK_DELETE))
    return;
  s_bDeleteMarked = false;
}

}  // namespace QMZ::Main

// The library list pane.
#include <algorithm>

#include "QMZ_Controls/QMZ_MessageBox.h"
#include "window_class.h"
#include "QMZ_Library/QMZ_Ini.h"
#include "QMZ_LibraryMessages.h"
#include "QMZ_MainFrame_ContentsWnd.h"
#include "QMZ_MainFrame_LibraryWnd.h"
#include "QMZ_MainMessages.h"
#include "QMZ_Media/QMZ_Media.h"
#include "QMZ_Skin/QMZ_SkinLoader.h"
#include "plat/gdi.h"

namespace QMZ::Main {
namespace {

using QMZ::Controls::QMZ_ListCtrl;
using QMZ::Media::QMZ_Media;

constexpr char kLibraryClass[] = "QMZ MainFramework Library Class";
// LVS_OWNERDATA means the list control stores no rows of its own, and LVS_OWNERDRAWFIXED leaves
// the drawing of each row to code outside the stock control.
constexpr DWORD kListStyle = WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_OWNERDRAWFIXED | LVS_ALIGNLEFT | LVS_OWNERDATA;

std::string ResString(UINT id) { return QMZ::Controls::QMZ_MessageBox::QMZ_GetResString(id); }

void Grey(HMENU menu, UINT id) { EnableMenuItem(menu, id, MF_BYCOMMAND | MF_GRAYED); }

}  // namespace

BEGIN_MESSAGE_MAP(QMZ_MainFrame_LibraryWnd, CWnd)
  ON_WM_SIZE()
  ON_WM_PAINT()
  ON_WM_ERASEBKGND()
  ON_WM_LBUTTONDOWN()
  ON_MESSAGE(WM_QMZ_LIST_BTNCLICK, &QMZ_MainFrame_LibraryWnd::OnBtnClick)
  ON_MESSAGE(WM_QMZ_LIST_IMGCLICK, &QMZ_MainFrame_LibraryWnd::OnImgClick)
  ON_MESSAGE(WM_QMZ_LIST_DBLCLICK, &QMZ_MainFrame_LibraryWnd::OnDblClick)
  ON_MESSAGE(WM_QMZ_LIST_DELETEKEY, &QMZ_MainFrame_LibraryWnd::OnDeleteKey)
  ON_MESSAGE(WM_QMZ_LIST_ROWCLICK, &QMZ_MainFrame_LibraryWnd::OnRowClick)
  ON_MESSAGE(WM_QMZ_LIST_RBUTTONDOWN, &QMZ_MainFrame_LibraryWnd::OnRButtonDownInList)
  ON_MESSAGE(WM_QMZ_LIST_CHECKCLICK, &QMZ_MainFrame_LibraryWnd::OnCheckClick)
  ON_MESSAGE(WM_QMZ_LIST_ACTIVATE, &QMZ_MainFrame_LibraryWnd::OnActivate)
  ON_MESSAGE(WM_QMZ_LIST_CONTEXTMENU, &QMZ_MainFrame_LibraryWnd::OnContextMenu)
END_MESSAGE_MAP()

QMZ_MainFrame_LibraryWnd::QMZ_MainFrame_LibraryWnd() = default;

// Destroying the window here lets its last messages reach this class's handlers, which a base
// destructor could no longer do.
QMZ_MainFrame_LibraryWnd::~QMZ_MainFrame_LibraryWnd() {
  if (m_hWnd) DestroyWindow();
}

// Registration happens once, on the first creation; its result, success or failure, holds for
// later ones.
BOOL QMZ_MainFrame_LibraryWnd::PreCreateWindow(CREATESTRUCT& cs) {
  static const bool registered = RegisterWindowClass(kLibraryClass);
  if (!registered) return FALSE;
  cs.lpszClass = kLibraryClass;
  return CWnd::PreCreateWindow(cs);
}

// Sets up the list, then the footer, then the columns. Contents and edition are stored before
// CreateEx because messages sent during creation can already reach the handlers. A failed list or
// footer returns FALSE with the pane window still in existence; the destructor takes it down.
BOOL QMZ_MainFrame_LibraryWnd::CreatePane(QMZ_MainFrame_ContentsWnd* contents, UINT id, int edition) {
  m_pContents = contents;
  m_nEdition = edition;
  if (!CreateEx(0, kLibraryClass, "", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, 0, 0, contents->m_hWnd,
                reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id))))
    return FALSE;
  if (!m_List.Create(kListStyle, CRect(0, 0, 0, 0), this, kLibraryPaneId)) return FALSE;
  // The columns can be reordered by dragging their headers.
  m_List.SendMessage(LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_HEADERDRAGDROP, LVS_EX_HEADERDRAGDROP);
  ::SetWindowLongPtr(m_List.m_hWnd, GWLP_USERDATA, -1);
  if (m_Footer.CreateFooter(kFooterId, CRect(0, 0, 0, 0), this, edition) != 0) return FALSE;
  // The footer asks for its figures through this callback instead of being told of each change. It
  // captures this, which holds because the footer is a member of the pane.
  m_Footer.SetSource([this] { return Figures(); });
  {
    QMZ::Skin::QMZ_SkinLoader loader;
    HBITMAP icon = nullptr;
    // A picture that cannot be loaded is no failure: m_Icon stays empty and OnPaint skips it.
    if (loader.GetBitmap(21119, icon) == S_OK) m_Icon.Create_DLL(icon);
  }
  // The list type must be set before the loop below, which reads the column descriptions from the
  // list.
  m_List.Init_ListType(QMZ::Controls::QMZ_LIST_LIBRARY, edition);
  m_List.Init_Colors();
  // Columns 0 to 8 in the international edition, 0 to 11 in the Korean one.
  const int columns = std::min(m_List.GetColumnItemCount(), edition == 0 ? 12 : 9);
  for (int i = 0; i < columns; ++i) {
    const auto item = m_List.GetColumnItem(i);
    // Column 2 is the one left-aligned header; the others are centred. Type 16 columns also get
    // their field text centred.
    m_List.InsertColumn(i, item.title, i == 2 ? LVCFMT_LEFT : LVCFMT_CENTER, item.width);
    if (m_List.GetColTypeFromColIndex(i) == 16) m_List.SetFieldTextAlign(i, QMZ::Controls::TEXT_ALIGN_CENTER);
  }
  m_List.UpdateList(-1);
  // No row has been clicked yet, so the list buttons start disabled; OnRowClick enables the
  // buttons for CD files and removal.
  m_Footer.DisableListButtons();
  return TRUE;
}

// Collects what the footer shows at the moment it asks. Without a contents pane the defaults are
// returned, and without a shown playlist the selected size keeps its default although the row
// counts are still filled in.
QMZ_FooterFigures QMZ_MainFrame_LibraryWnd::Figures() const {
  QMZ_FooterFigures f;
  if (!m_pContents) return f;
  f.item_count = m_pContents->GetItemCount();
  f.selected_count = static_cast<int>(m_List.GetSelectItemCnt());
  const std::uint64_t selected = m_pContents->GetSelectedSize();
  if (m_pContents->GetShownPlaylistIndex() >= 0) f.selected_size = selected;
  f.total_size_text = m_pContents->GetTotalSizeText();
  return f;
}

void QMZ_MainFrame_LibraryWnd::OnSize(UINT type, int cx, int cy) {
  CWnd::OnSize(type, cx, cy);
  if (m_List.m_hWnd && m_Footer.m_hWnd) {
    // The 53 rows taken from the list are the 24 of the caption strip plus the 29 of the footer.
    // With cy = 400 the list covers rows 24 to 371 and the footer the rest.
    m_List.MoveWindow(0, 24, cx, cy - 53, TRUE);
    m_Footer.MoveWindow(0, cy - 29, cx, 29, TRUE);
  }
}

// OnPaint fills the whole client area, so erasing first would just add flicker.
BOOL QMZ_MainFrame_LibraryWnd::OnEraseBkgnd(CDC*) { return TRUE; }

void QMZ_MainFrame_LibraryWnd::OnPaint() {
  CPaintDC dc(this);
  CRect c;
  GetClientRect(&c);
  // White goes on first because the icon and caption draw over it. WS_CLIPCHILDREN keeps the fill
  // off the list and the footer.
  HBRUSH white = CreateSolidBrush(RGB(255, 255, 255));
  FillRect(dc.GetSafeHdc(), &c, white);
  DeleteObject(white);
  // Magenta pixels of the picture are left out, so the white shows through.
  if (!!m_Icon) m_Icon.DrawTrans(dc.GetSafeHdc(), 13, 4, m_Icon.GetWidth(), m_Icon.GetHeight(), 0xFF00FF);
  DrawCaption(dc.GetSafeHdc(), c);
}

// Draws the contents pane's caption in the strip above the list; an empty caption leaves the strip
// with the icon alone.
void QMZ_MainFrame_LibraryWnd::DrawCaption(HDC dc, const CRect& c) {
  if (!m_pContents) return;
  const std::string text = m_pContents->GetListCaption();
  if (text.empty()) return;
  LOGFONT lf{};
  lf.lfCharSet = DEFAULT_CHARSET;
  lf.lfHeight = m_nEdition == 0 ? 12 : 13;
  // A face name holds 31 characters and a terminator. std::string::copy writes no terminator; the
  // zeroed LOGFONT supplies it.
  ResString(1240).substr(0, 31).copy(lf.lfFaceName, sizeof lf.lfFaceName - 1);
  HFONT font = CreateFontIndirect(&lf);
  HGDIOBJ old = SelectObject(dc, font);
  SetTextColor(dc, RGB(0x33, 0x33, 0x33));
  SetBkMode(dc, TRANSPARENT);
  // The text starts right of the icon and keeps 23 pixels free on the right. Rows -2 to 24 put its
  // vertical centre at row 11, and a longer caption ends in an ellipsis.
  RECT r{23, -2, c.Width() - 23, 24};
  DrawText(dc, text.c_str(), -1, &r, DT_END_ELLIPSIS | DT_NOPREFIX | DT_SINGLELINE | DT_VCENTER);
  // The font has to be out of the device context before it can be deleted.
  SelectObject(dc, old);
  DeleteObject(font);
}

// Tells the contents pane's parent that this pane has the focus. The message is sent, so the
// parent has dealt with it before the click goes on.
void QMZ_MainFrame_LibraryWnd::SendPaneFocus() {
  if (m_pContents && m_pContents->GetParent()) m_pContents->GetParent()->SendMessage(WM_QMZ_PANE_FOCUS, 2, 0);
}

// A click on the list or footer is addressed to that child and would not reach OnLButtonDown here.
// Looking at the message before dispatch catches clicks on the whole pane.
BOOL QMZ_MainFrame_LibraryWnd::PreTranslateMessage(MSG* msg) {
  if (msg->message == WM_LBUTTONDOWN && (msg->hwnd == m_hWnd || ::IsChild(m_hWnd, msg->hwnd))) SendPaneFocus();
  return CWnd::PreTranslateMessage(msg);
}

void QMZ_MainFrame_LibraryWnd::OnLButtonDown(UINT flags, CPoint p) {
  // Covers a button message that was sent directly, since such a message does not pass through
  // PreTranslateMessage.
  SendPaneFocus();
  CWnd::OnLButtonDown(flags, p);
}

LRESULT QMZ_MainFrame_LibraryWnd::OnBtnClick(WPARAM, LPARAM) { return E_FAIL; }

LRESULT QMZ_MainFrame_LibraryWnd::OnImgClick(WPARAM row, LPARAM column) {
  // The lyrics column (Korean edition) opens the row's lyrics.
  if (!m_pContents || !m_pManager || m_List.GetColumnItemCount() <= static_cast<int>(column)) return E_FAIL;
  const int s = m_pContents->GetShownPlaylistIndex();
  // -1 means no playlist is shown. The column is judged by its type, not its number, so the test
  // does not depend on the edition's column layout.
  if (s == -1 || m_List.GetColTypeFromColIndex(static_cast<int>(column)) != 18) return E_FAIL;
  m_pManager->ShowLyricDialog(m_pContents, static_cast<unsigned>(s), m_List.GetFieldKey(static_cast<int>(row)));
  return 0;
}

LRESULT QMZ_MainFrame_LibraryWnd::OnDblClick(WPARAM wp, LPARAM lp) {
  // The flag is set before the play message is posted, so it is already in place when the contents
  // pane gets to it.
  if (m_pContents && m_pContents->GetPlayRoadHost()) m_pContents->GetPlayRoadHost()->SetPlayFromTop(false);
  if (m_pContents) m_pContents->PostMessage(WM_QMZ_LIST_PLAY, wp, lp);
  return 0;
}

LRESULT QMZ_MainFrame_LibraryWnd::OnDeleteKey(WPARAM wp, LPARAM lp) {
  // Posted, not sent: the list finishes handling the key before rows can disappear under it.
  if (m_pContents) m_pContents->PostMessage(WM_QMZ_LIST_DELETE, wp, lp);
  return 0;
}

LRESULT QMZ_MainFrame_LibraryWnd::OnRowClick(WPARAM, LPARAM) {
  m_bTouched = true;
  m_Footer.EnableCdFilesButton(TRUE);
  m_Footer.EnableRemoveButton(TRUE);
  m_Footer.EnableSendButton(FALSE);  // no player is connected without the device pane
  m_Footer.Invalidate(FALSE);
  if (m_pContents && m_pContents->GetParent()) m_pContents->GetParent()->SendMessage(WM_QMZ_SHOW_SELECTED_SONG, 0, 0);
  return 0;
}

LRESULT QMZ_MainFrame_LibraryWnd::OnRButtonDownInList(WPARAM, LPARAM) {
  m_bTouched = true;
  return 0;
}

LRESULT QMZ_MainFrame_LibraryWnd::OnCheckClick(WPARAM, LPARAM) {
  // Reports failure while the list has no window.
  if (!m_List.m_hWnd) return E_FAIL;
  m_Footer.Invalidate(FALSE);
  return 0;
}

LRESULT QMZ_MainFrame_LibraryWnd::OnActivate(WPARAM, LPARAM) {
  SendPaneFocus();
  return 0;
}

// Returns the submenu to show and stores the loaded menu in *owner. The caller must destroy the
// owner, not the submenu. When there is nothing to show both are null, and nothing is left to
// free.
HMENU QMZ_MainFrame_LibraryWnd::PrepareContextMenu(HMENU* owner) {
  *owner = nullptr;
  if (!m_pContents) return nullptr;
  const int s = m_pContents->GetShownPlaylistIndex();
  const std::vector<UINT> keys = m_pContents->GetSelectedKeys();
  const bool selected = !keys.empty();
  // Playlist 0 has no menu without a selection; other playlists have one either way.
  if (s == -1 || (s == 0 && !selected)) return nullptr;
  HMENU menu = LoadMenu(AfxGetResourceHandle(), MAKEINTRESOURCE(133));
  if (!menu) return nullptr;
  HMENU sub = nullptr;
  // Outside playlist 0 two conditions act separately: clipboard state -1 greys 32002, and an empty
  // selection greys 32001, 32003 and 32004. With neither a selection nor clipboard content all
  // four are grey.
  const int state = m_pContents->GetClipboardState();
  if (s != 0) {
    sub = GetSubMenu(menu, selected ? 2 : 1);
    if (state == -1) {
      if (selected) {
        Grey(sub, 32002);
      } else {
        for (UINT id : {32003u, 32001u, 32004u, 32002u}) Grey(sub, id);
      }
    } else if (!selected) {
      for (UINT id : {32003u, 32001u, 32004u}) Grey(sub, id);
    }
  } else {
    // Playlist 0 has its own submenu, where 32001 and 32002 are grey whatever the clipboard holds.
    sub = GetSubMenu(menu, 3);
    Grey(sub, 32001);
    Grey(sub, 32002);
  }
  if (!sub) {
    // The caller gets no owner on this path, so the menu must be freed here.
    DestroyMenu(menu);
    return nullptr;
  }
  auto& manager = m_pContents->GetLibraryManager();
  // Stays 0 without a selection, so the portable-video test further down cannot match then.
  int first_type = 0;
  if (m_List.GetRowCount() > 0 && selected) {
    const auto& first = manager.GetLibraryItem(static_cast<unsigned>(s), keys.front());
    const int type = QMZ_Media::GetFileType(first.m_sPath.c_str());
    first_type = type;
    // These two entries depend on the first selected row alone. A wave file is recognised by its
    // extension in any case, so "A.WAV" counts.
    if (LowerAscii(FileExtOf(first.m_sPath)) == ".wav" || type == 18 || type == 19 || type == 20) {
      Grey(sub, 31007);
      Grey(sub, 32401);
    }
    bool copy_forbidden = false;
    // Here the whole selection counts: one row of type 18, 19 or 20 among many is enough to grey
    // 32003. Keys that the playlist no longer holds are passed over.
    for (UINT k : keys) {
      if (manager.GetLibraryIndex(static_cast<unsigned>(s), k) == QMZ::Library::QMZ_NONE) continue;
      const int t = QMZ_Media::GetFileType(manager.GetLibraryItem(static_cast<unsigned>(s), k).m_sPath.c_str());
      if (t == 18 || t == 19 || t == 20) copy_forbidden = true;
    }
    if (copy_forbidden) Grey(sub, 32003);
  }
  // Sending to a player and converting wait for the device pane.
  Grey(sub, 32801);
  Grey(sub, 31016);
  // The international edition does not play portable-video files.
  if (!m_pContents->GetPlayRoadHost() || !m_pContents->GetPlayRoadHost()->IsPlayerAvailable() ||
      (m_nEdition == 1 && first_type == 18)) {
    Grey(sub, 32303);
    Grey(sub, 32309);
  }
  *owner = menu;
  return sub;
}

LRESULT QMZ_MainFrame_LibraryWnd::OnContextMenu(WPARAM, LPARAM) {
  HMENU owner = nullptr;
  // A null result means there is no menu for the current state, and no owner to free either.
  HMENU sub = PrepareContextMenu(&owner);
  if (!sub) return E_FAIL;
  POINT at{};
  GetCursorPos(&at);
  CWnd* main = m_pContents ? m_pContents->GetParent() : nullptr;
  // Commands go to the contents pane's parent, or to this pane when there is none. The call
  // returns once the menu has closed, so the owner can be destroyed right after it.
  TrackPopupMenu(sub, TPM_LEFTBUTTON, at.x, at.y, 0, main ? main->m_hWnd : m_hWnd, nullptr);
  DestroyMenu(owner);
  return 0;
}

LRESULT QMZ_MainFrame_LibraryWnd::WindowProc(UINT message, WPARAM wp, LPARAM lp) {
  // The footer's buttons: the same message, without parameters, to the
  // contents pane; its answer is the answer.
  switch (message) {
    case WM_QMZ_FOOTER_DELETE: case WM_QMZ_FOOTER_SENDTOPLAYER: case WM_QMZ_FOOTER_OPENCD:
    case WM_QMZ_FOOTER_RIPCD: case WM_QMZ_FOOTER_CDINFO:
      // Sent and not posted because the footer needs the result; without a contents pane the
      // answer is 0.
      return m_pContents ? m_pContents->SendMessage(message, 0, 0) : 0;
    default:
      return CWnd::WindowProc(message, wp, lp);
  }
}

}  // namespace QMZ::Main

// The main window's skinned buttons: the caption buttons, the menu bar that
// imitates a real one with buttons and drop-downs, the player control
// buttons, and the search scope box beside the search edit.
#include <cstdlib>

#include "QMZ_Controls/QMZ_MessageBox.h"
#include "QMZ_MainFrame.h"
#include "QMZ_MainFrame_ContentsWnd.h"
#include "QMZ_MenuRules.h"
#include "XPMenu.h"
#include "plat/debug.h"
#include "plat/thread.h"

namespace QMZ::Main {
namespace {

using QMZ::Controls::QMZ_ButtonEx;
using QMZ::Controls::QMZ_Control;

constexpr COLORREF kKey = RGB(255, 0, 255);

struct ButtonSpec {
  UINT id;
  UINT bitmap;
  UINT tip;  // 0: none
  int x, y;
  bool key;  // magenta left out
};

constexpr ButtonSpec kCaption[7] = {
    {12000, 20201, 1322, 14, 38, false}, {12001, 20607, 1270, 863, 30, true}, {12002, 20601, 1271, 878, 30, true},
    {12003, 20603, 1272, 893, 30, true}, {12004, 20604, 1251, 908, 30, true}, {12005, 20606, 1283, 893, 30, true},
    {12006, 20502, 1269, 902, 48, true},
};

// The menu-bar buttons; the position of the n-th is the string pair
// (1500 + 2n, 1501 + 2n), n = id - 12009 in both editions.
struct MenuBarSpec {
  UINT id;
  UINT bitmap;
  bool international;
  bool korean;
};
// 12012 opens the store's drop-down, whose every item needs the store: it
// waits for the store as the other store buttons do.
constexpr MenuBarSpec kMenuBar[7] = {
    {12009, 20205, true, true}, {12010, 20204, true, true}, {12011, 20208, true, true},
    {12012, 20209, false, false}, {12013, 20207, true, true}, {12014, 20211, true, true},
    {12015, 20206, true, true},
};

constexpr ButtonSpec kPlayer[5] = {
    {12029, 20304, 1281, 60, 34, true},  {12030, 20305, 1282, 93, 34, true},  {12031, 20303, 1279, 126, 34, true},
    {12032, 20302, 1278, 169, 34, true}, {12033, 20306, 1280, 169, 34, true},
};

std::string ResString(UINT id) { return QMZ::Controls::QMZ_MessageBox::QMZ_GetResString(id); }

bool MakeButton(QMZ_ButtonEx& b, const ButtonSpec& s, CWnd* parent) {
  if (s.key) b.SetTrans(kKey);
  if (!b.SetBitmap_DLL(s.bitmap)) return false;
  if (!b.CreateButtonEx(s.id, s.x, s.y, parent, QMZ_ButtonEx::QMZ_BUTTONEX_5IMG_HOVER, QMZ_Control::QMZ_IMG_HORZ))
    return false;
  if (s.tip) b.SetTooltipText(ResString(s.tip).c_str(), 1);
  return true;
}

// The one window whose menu bar has a drop-down open (its hook's target).
QMZ_MainFrame* g_MenuFrame = nullptr;

}  // namespace

int QMZ_MainFrame::MenuBarIndex(UINT id, int edition) {
  if (id < 12009 || id > 12015) return -1;
  const int n = static_cast<int>(id - 12009);
  if (edition == 0) return n;
  if (id == 12012) return -1;
  return n < 3 ? n : n - 1;
}

void QMZ_MainFrame::CreateCaptionButtons() {
  // A button that cannot be made ends the table.
  for (std::size_t i = 0; i < std::size(kCaption); ++i)
    if (!MakeButton(m_CaptionButtons[i], kCaption[i], this)) {
      plat::LogF(plat::LogLevel::Warn, "main", "caption button %u has no bitmap", kCaption[i].id);
      break;
    }
  for (UINT id : {12002u, 12003u, 12004u})
    if (auto* b = GetSkinButton(id)) b->ShowWindow(SW_SHOW);
  if (auto* b = GetSkinButton(12005)) b->ShowWindow(SW_HIDE);
}

void QMZ_MainFrame::CreateMenuBarButtons() {
  m_MenuBarIds.fill(0);
  std::size_t slot = 0;
  for (std::size_t n = 0; n < std::size(kMenuBar); ++n) {
    const MenuBarSpec& s = kMenuBar[n];
    if (!(m_nEdition == 0 ? s.korean : s.international)) continue;
    const UINT pair = 1500 + 2 * static_cast<UINT>(n);
    const ButtonSpec spec{s.id, s.bitmap, 0, std::atoi(ResString(pair).c_str()), std::atoi(ResString(pair + 1).c_str()),
                          true};
    if (!MakeButton(m_MenuBarButtons[slot], spec, this)) break;
    m_MenuBarIds[slot++] = s.id;
  }
}

void QMZ_MainFrame::CreatePlayerButtons() {
  for (std::size_t i = 0; i < std::size(kPlayer); ++i) {
    if (!MakeButton(m_PlayerButtons[i], kPlayer[i], this)) break;
    m_PlayerButtons[i].UpdateWindow();
  }
  if (m_PlayerButtons[4].m_hWnd) m_PlayerButtons[4].ShowWindow(SW_HIDE);
}

void QMZ_MainFrame::CreateSearchScope() {
  if (!m_SearchScope.Create_ComboBox(725, 48, this, 20504, 20501, 1600)) return;
  m_SearchScope.AddString(ResString(1223).c_str());
  m_SearchScope.AddString(ResString(1224).c_str());
  m_SearchScope.AddString(ResString(m_nEdition == 0 ? 1305 : 1225).c_str());
  m_SearchScope.SetCurSel(m_nSearchScope - 1);
}

QMZ::Controls::QMZ_ButtonEx* QMZ_MainFrame::GetSkinButton(UINT id) {
  QMZ_ButtonEx* b = nullptr;
  if (id >= 12000 && id <= 12006)
    b = &m_CaptionButtons[id - 12000];
  else if (id >= 12029 && id <= 12033)
    b = &m_PlayerButtons[id - 12029];
  else
    for (std::size_t i = 0; i < m_MenuBarIds.size(); ++i)
      if (m_MenuBarIds[i] == id) b = &m_MenuBarButtons[i];
  return b && b->m_hWnd ? b : nullptr;
}

void QMZ_MainFrame::SetShapeTooltip() {
  if (auto* b = GetSkinButton(12000)) b->SetTooltipText(ResString(m_nCompact ? 1322 : 1323).c_str(), 1);
}

void QMZ_MainFrame::UpdateSizeButtons() {
  if (auto* b = GetSkinButton(12000)) {
    b->EnableWindow(!m_bMaximized);
    b->ActivateTooltip(!m_bMaximized);
  }
  if (auto* b = GetSkinButton(12003)) b->ShowWindow(m_bMaximized ? SW_HIDE : SW_SHOW);
  if (auto* b = GetSkinButton(12005)) b->ShowWindow(m_bMaximized ? SW_SHOW : SW_HIDE);
}

void QMZ_MainFrame::MoveRightHandControls(int dx) {
  // The search scope box, the search edit and buttons 12001 to 12006 keep
  // their distance to the right edge.
  auto move = [&](CWnd* w) {
    if (!w || !w->m_hWnd) return;
    CRect r;
    w->GetWindowRect(&r);
    ScreenToClient(&r);
    r.OffsetRect(dx, 0);
    w->MoveWindow(&r, FALSE);
  };
  move(&m_SearchScope);
  move(&m_SearchEdit);
  for (UINT id = 12001; id <= 12006; ++id) move(GetSkinButton(id));
}

// ---- the menu bar ----

int QMZ_MainFrame::MenuBarButtonAt(POINT screen) const {
  for (std::size_t i = 0; i < m_MenuBarIds.size(); ++i) {
    if (!m_MenuBarIds[i] || !m_MenuBarButtons[i].m_hWnd) continue;
    CRect r;
    m_MenuBarButtons[i].GetWindowRect(&r);
    if (r.PtInRect(screen)) return MenuBarIndex(m_MenuBarIds[i], m_nEdition);
  }
  return -1;
}

LRESULT QMZ_MainFrame::MenuBarMouseHook(int code, WPARAM wp, LPARAM lp) {
  QMZ_MainFrame* f = g_MenuFrame;
  HHOOK self = f ? f->m_hMenuHook : nullptr;
  if (code == HC_ACTION && wp == WM_MOUSEMOVE && f && f->m_bMenuMode) {
    const auto* mh = reinterpret_cast<const MOUSEHOOKSTRUCT*>(lp);
    const int over = f->MenuBarButtonAt(mh->pt);
    if (over >= 0 && over != f->m_nMenuBarIndex) {
      // A press and release where the cursor is: the press closes the open
      // drop-down, the click opens the one under the cursor.
      f->m_nMenuBarIndex = over;
      plat::mouse_event(MOUSEEVENTF_LEFTDOWN, 0, 0, 0, 0);
      plat::mouse_event(MOUSEEVENTF_LEFTUP, 0, 0, 0, 0);
    }
  }
  return CallNextHookEx(self, code, wp, lp);
}

void QMZ_MainFrame::OpenMenuBarDropDown(UINT id) {
  const int index = MenuBarIndex(id, m_nEdition);
  if (index < 0) return;
  HMENU bar = LoadMenu(AfxGetResourceHandle(), MAKEINTRESOURCE(m_nEdition == 0 ? 134 : 129));
  if (!bar) return;
  // Only the drop-down is pruned: the bar keeps its indexes.
  HMENU sub = GetSubMenu(bar, index);
  if (sub) RemoveUnavailable(sub, &QMZ_MainFrame::IsCommandAvailable);
  if (!sub || GetMenuItemCount(sub) == 0) {
    DestroyMenu(bar);
    return;
  }
  // Below the button: its string pair, plus its height.
  const UINT pair = 1500 + 2 * (id - 12009);
  POINT at{std::atoi(ResString(pair).c_str()), std::atoi(ResString(pair + 1).c_str())};
  if (auto* b = GetSkinButton(id)) {
    CRect r;
    b->GetClientRect(&r);
    at.y += r.Height();
  }
  ClientToScreen(&at);
  QMZ_MenuState state;
  state.edition = m_nEdition;
  state.focus_pane = m_nFocusPane;
  switch (id) {
    case 12009: ApplyFileRules(sub, state); break;
    case 12010: ApplyEditRules(sub, state); break;
    case 12011: ApplyPlayerRules(sub, state); break;
    case 12012: ApplyStoreRules(sub, state); break;
    case 12013: ApplyDeviceRules(sub, state); break;
    case 12014: ApplyLyricsRules(sub, state); break;
    default: break;
  }
  m_nMenuBarPrev = m_nMenuBarIndex = index;
  m_bMenuMode = true;
  g_MenuFrame = this;
  if (!m_hMenuHook)
    m_hMenuHook = SetWindowsHookEx(WH_MOUSE, &QMZ_MainFrame::MenuBarMouseHook, nullptr, plat::GetCurrentThreadId());
  TrackPopupMenu(sub, TPM_LEFTALIGN | TPM_TOPALIGN | TPM_LEFTBUTTON, at.x, at.y, 0, m_hWnd, nullptr);
  m_bMenuMode = false;
  if (m_hMenuHook) {
    UnhookWindowsHookEx(m_hMenuHook);
    m_hMenuHook = nullptr;
  }
  g_MenuFrame = nullptr;
  DestroyMenu(bar);
}

// ---- commands of the buttons ----

bool QMZ_MainFrame::RoutePlayerCommand(UINT id) {
  // The player bar takes these (previous, next, stop, play, pause).
  if (!m_pPlayerWnd) {
    plat::LogF(plat::LogLevel::Info, "main", "player command %u: no player bar", id);
    return false;
  }
  return OnPlayCommand(id);
}

void QMZ_MainFrame::Search() {
  const std::string text = m_SearchEdit.m_hWnd ? m_SearchEdit.GetText() : std::string();
  // The contents pane searches its shown list (library search); the store's
  // search of the Korean edition comes with the store.
  plat::LogF(plat::LogLevel::Info, "main", "search (scope %d): %s", m_nSearchScope, text.c_str());
  if (m_pContents && m_pContents->m_hWnd) (void)m_pContents->SearchLibrary(text.c_str(), m_nSearchScope);
}

LRESULT QMZ_MainFrame::OnSearch(WPARAM, LPARAM) {
  Search();
  return 0;
}

LRESULT QMZ_MainFrame::OnScopeChanged(WPARAM wp, LPARAM lp) {
  if (reinterpret_cast<HWND>(wp) == m_SearchScope.m_hWnd && lp >= 0) m_nSearchScope = static_cast<int>(lp) + 1;
  return 0;
}

}  // namespace QMZ::Main

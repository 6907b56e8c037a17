// The system window classes (an explicit table, registered once before the
// first class look-up) and the helpers the controls share.
#include "controls.h"
#include "commctl.h"
#include "drawing.h"
#include <algorithm>
#include <mutex>
#include "plat/winctrl.h"
#include "state.h"

namespace plat::win {
namespace {

// Registers the built-in window classes from one table and supplies the helpers their window
// procedures share. Registration happens once per process, and the remaining functions keep no
// state except a memory DC per thread for measuring text. Messages to the parent are sent, not
// posted, so its answer is known on return. The UTF-8 functions work on byte offsets and recognise
// a continuation byte by its top bits 10; they do not validate the text.
struct SystemClass {
  const char* name;
  WNDPROC proc;
  UINT style;
  int extra;
  LPCSTR cursor;
  int background;  // COLOR_* + 1, or 0 for none
};

const SystemClass kSystemClasses[] = {
    {WC_STATIC, StaticProc, CS_DBLCLKS | CS_PARENTDC, kControlExtra, IDC_ARROW, 0},
    {WC_BUTTON, ButtonProc, CS_DBLCLKS | CS_PARENTDC, kControlExtra, IDC_ARROW, 0},
    {WC_EDIT, EditProc, CS_DBLCLKS | CS_PARENTDC, kControlExtra, IDC_IBEAM, 0},
    {RICHEDIT_CLASS, RichEditProc, CS_DBLCLKS, kControlExtra, IDC_IBEAM, 0},
    {WC_LISTBOX, ListBoxProc, CS_DBLCLKS | CS_PARENTDC, kControlExtra, IDC_ARROW, 0},
    {"ComboLBox", ComboLBoxProc, CS_DBLCLKS | CS_SAVEBITS | CS_DROPSHADOW, kControlExtra, IDC_ARROW, 0},
    {WC_COMBOBOX, ComboBoxProc, CS_DBLCLKS | CS_PARENTDC, kControlExtra, IDC_ARROW, 0},
    {WC_SCROLLBAR, ScrollBarProc, CS_DBLCLKS | CS_PARENTDC, kControlExtra, IDC_ARROW, 0},
    {PROGRESS_CLASS, ProgressProc, 0, kControlExtra, IDC_ARROW, 0},
    {TRACKBAR_CLASS, TrackbarProc, CS_DBLCLKS, kControlExtra, IDC_ARROW, 0},
    {TOOLTIPS_CLASS, TooltipProc, CS_SAVEBITS | CS_DROPSHADOW, kControlExtra, IDC_ARROW, 0},
    {WC_MENU, MenuWindowProc, CS_SAVEBITS | CS_DBLCLKS, kControlExtra, IDC_ARROW, COLOR_MENU + 1},
    {WC_DIALOG, DialogClassProc, CS_DBLCLKS | CS_SAVEBITS, DLGWINDOWEXTRA, IDC_ARROW, 0},
    {WC_HEADER, HeaderProc, CS_DBLCLKS, kControlExtra, IDC_ARROW, 0},
    {WC_LISTVIEW, ListViewProc, CS_DBLCLKS, kControlExtra, IDC_ARROW, 0},
    {WC_TREEVIEW, TreeViewProc, CS_DBLCLKS, kControlExtra, IDC_ARROW, 0},
};

}  // namespace

void EnsureSystemClasses() {
  static std::once_flag once;
  // A thread that arrives during registration waits here until the classes are in place.
  std::call_once(once, [] {
    for (const SystemClass& c : kSystemClasses) {
      WNDCLASSEX wc{};
      wc.cbSize = sizeof wc;
      // CS_GLOBALCLASS is added here for the whole table, so the entries leave it out.
      wc.style = c.style | CS_GLOBALCLASS;
      wc.lpfnWndProc = c.proc;
      wc.cbWndExtra = c.extra;
      wc.hCursor = LoadCursor(nullptr, c.cursor);
      // The brush field takes a colour index plus one in place of a handle; 0 leaves the class
      // without a background brush.
      wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<std::uintptr_t>(c.background));
      wc.lpszClassName = c.name;
      RegisterSystemClass(wc);
    }
  });
}

HBRUSH ControlColor(HWND ctl, HDC dc, UINT msg) {
  HWND parent = GetParent(ctl);
  if (parent) {
    LRESULT r = SendMessage(parent, msg, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(ctl));
    // Zero means the parent chose no brush, so the default is used, as it is without a parent.
    if (r) return reinterpret_cast<HBRUSH>(r);
  }
  return reinterpret_cast<HBRUSH>(DefaultControlColor(msg, dc));
}

void NotifyParent(HWND ctl, WORD code) {
  HWND parent = GetParent(ctl);
  if (!parent) return;
  SendMessage(parent, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(GetDlgCtrlID(ctl)), code), reinterpret_cast<LPARAM>(ctl));
}

void PaintClientEdge(HWND ctl) {
  DWORD ex = static_cast<DWORD>(GetWindowLongPtr(ctl, GWL_EXSTYLE));
  if (!(ex & WS_EX_CLIENTEDGE)) return;
  HDC dc = GetWindowDC(ctl);
  RECT wr;
  GetWindowRect(ctl, &wr);
  // A window DC has its origin at the window's corner, so a window at (100,50)-(300,80) is framed
  // as (0,0)-(200,30).
  RECT r{0, 0, wr.right - wr.left, wr.bottom - wr.top};
  FrameSolid(dc, r, GetSysColor(COLOR_3DSHADOW));
  // The second ring lies one pixel further in, which makes the edge two pixels wide.
  InflateRect(&r, -1, -1);
  FrameSolid(dc, r, GetSysColor(COLOR_WINDOW));
  ReleaseDC(ctl, dc);
}

int ControlId(HWND ctl) { return GetDlgCtrlID(ctl); }

DWORD StyleOf(HWND h) { return static_cast<DWORD>(GetWindowLongPtr(h, GWL_STYLE)); }

std::size_t NextChar(std::string_view s, std::size_t i) {
  if (i >= s.size()) return s.size();
  // Steps over the first byte, then over continuation bytes: in "aé", offset 1 leads to 3.
  ++i;
  while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) ++i;
  return i;
}

std::size_t PrevChar(std::string_view s, std::size_t i) {
  if (i == 0) return 0;
  // An offset beyond the end counts as the end, so the step back lands on the last character.
  i = std::min(i, s.size());
  --i;
  while (i > 0 && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) --i;
  return i;
}

std::size_t CharStart(std::string_view s, std::size_t i) {
  // The end of the text is already a boundary and is returned as it is.
  i = std::min(i, s.size());
  while (i > 0 && i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) --i;
  return i;
}

std::string EncodeUtf8(char32_t c) {
  std::string s;
  if (c < 0x80) {
    s.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    s.push_back(static_cast<char>(0xC0 | (c >> 6)));
    s.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    // U+20AC becomes E2 82 AC: the top 4 bits, then two groups of 6 bits.
    s.push_back(static_cast<char>(0xE0 | (c >> 12)));
    s.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    s.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    s.push_back(static_cast<char>(0xF0 | (c >> 18)));
    s.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    s.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    s.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
  return s;
}

int CountChars(std::string_view s) {
  int n = 0;
  // Counting the bytes that are not continuation bytes counts characters: "aé" has 3 bytes and
  // gives 2.
  for (unsigned char c : s)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

namespace {
// One memory DC per thread for measuring text.
struct MeasureDcHolder {
  HDC dc = CreateCompatibleDC(nullptr);
  ~MeasureDcHolder() { DeleteDC(dc); }
};
HDC MeasureDc() {
  // Created on a thread's first measurement and deleted when the thread ends.
  thread_local MeasureDcHolder holder;
  return holder.dc;
}
}  // namespace

int TextWidth(HFONT font, std::string_view text) {
  if (text.empty()) return 0;
  HDC dc = MeasureDc();
  HGDIOBJ old = SelectObject(dc, FontOr(font));
  SIZE sz{};
  GetTextExtentPoint32(dc, text.data(), static_cast<int>(text.size()), &sz);
  // The old font goes back in, so the shared DC does not hold on to a font its owner may delete.
  SelectObject(dc, old);
  return sz.cx;
}

int LineHeight(HFONT font) {
  HDC dc = MeasureDc();
  HGDIOBJ old = SelectObject(dc, FontOr(font));
  TEXTMETRIC tm{};
  GetTextMetrics(dc, &tm);
  SelectObject(dc, old);
  // At least 1, so callers can divide by it even if the metrics could not be read.
  return std::max<LONG>(1, tm.tmHeight);
}

int AverageCharWidth(HFONT font) {
  static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  int w = TextWidth(font, kAlphabet);
  // Half of the width per letter pair, rounded: 52 letters 390 wide give 15 per pair, then (15 +
  // 1) / 2 = 8.
  return std::max(1, (w / 26 + 1) / 2);
}

}  // namespace plat::win

// Tooltips (class "tooltips_class32"): tools are rectangles of windows (or
// whole windows, TTF_IDISHWND) with a text. The tooltip learns where the
// pointer is from the mouse messages relayed to it (TTM_RELAYEVENT) or, for
// TTF_SUBCLASS tools, from the tool window itself; after the initial delay
// over a tool it shows the tip below the pointer, and hides it when the
// pointer leaves the tool, a button is pressed, or the tip has shown for the
// automatic-pop time. Callback texts are asked for with TTN_GETDISPINFO,
// sent to the tool's window.
#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>
#include "controls.h"
#include "drawing.h"
#include "plat/resource.h"

namespace plat::win {
namespace {

// Runs a tooltip as a small state machine over a list of tools, driven by mouse messages and three
// timers. Relay hands moves to PointerAt, which records the hovered tool and starts the show
// timer; when that fires, Show measures, places and displays the tip and starts the pop timer.
// WatchedProc feeds the same path by standing in front of a tool window's own procedure. The
// fields hover, shown and tracking are indices into the tool vector, with -1 for none, so code
// that reorders or removes tools has to keep them valid. The map of watched windows is shared by
// all tooltips under one mutex.
constexpr UINT_PTR kShowTimer = 0xFFE1, kPopTimer = 0xFFE2, kWatchTimer = 0xFFE3;
constexpr int kDefaultInitial = 500, kDefaultAutopop = 5000, kDefaultReshow = 100;
constexpr int kWatchMs = 100;
constexpr int kPadX = 4, kPadY = 2;
constexpr std::size_t kTextBuffer = 80;  // what TTM_GETTEXT and TTM_GETTOOLINFO fill at most

// The pair hwnd and id identifies a tool. SetText lets the tip come from one source at a time: the
// callback, a string resource or the stored text.
struct Tool {
  UINT flags = 0;
  HWND hwnd = nullptr;
  UINT_PTR id = 0;
  // In client coordinates of the tool window; hit testing ignores it for TTF_IDISHWND tools.
  RECT rect{};
  HINSTANCE hinst = nullptr;
  std::string text;
  bool callback = false;
  UINT res_id = 0;
  LPARAM lparam = 0;
};

struct TipData {
  std::vector<Tool> tools;
  bool active = true;
  int initial = kDefaultInitial, autopop = kDefaultAutopop, reshow = kDefaultReshow;
  // Zero or less keeps the tip unwrapped; a positive width turns on word wrapping.
  int max_width = -1;
  COLORREF back = CLR_DEFAULT, fore = CLR_DEFAULT;
  HFONT font = nullptr;
  int hover = -1;  // the tool under the pointer
  int shown = -1;  // the tool whose tip shows
  // The text Show last measured. Paint draws this copy, so repainting never has to ask a callback
  // again.
  std::string text;
  int tracking = -1;  // TTF_TRACK tool made active
  POINT track_pos{};
  // Tick count of the last hide, from which PointerAt decides whether the short reshow delay
  // applies.
  std::uint64_t hidden_at = 0;
};

// Tool windows subclassed for TTF_SUBCLASS tools, with the tooltips that
// watch them.
struct Watched {
  // The procedure to pass messages on to; null means the window is not subclassed yet.
  WNDPROC old = nullptr;
  std::vector<HWND> tips;
};
// WatchedProc copies what it needs and releases this before relaying, because std::mutex is not
// recursive and code reached from a relayed message may call Watch or Unwatch.
std::mutex g_watch_mu;
std::map<HWND, Watched>& WatchMap() {
  // The map is never destroyed, so window procedures that still run during process exit can use
  // it.
  static auto* m = new std::map<HWND, Watched>;
  return *m;
}

LRESULT WatchedProc(HWND h, UINT msg, WPARAM wp, LPARAM lp);

void Watch(HWND tool_window, HWND tip) {
  std::lock_guard lk(g_watch_mu);
  Watched& w = WatchMap()[tool_window];
  // Only the first tip swaps the procedure. A second swap would store WatchedProc as its own
  // predecessor, and CallWindowProc would recurse without end.
  if (!w.old)
    w.old = reinterpret_cast<WNDPROC>(SetWindowLongPtr(tool_window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&WatchedProc)));
  if (std::find(w.tips.begin(), w.tips.end(), tip) == w.tips.end()) w.tips.push_back(tip);
}

void Unwatch(HWND tool_window, HWND tip) {
  std::lock_guard lk(g_watch_mu);
  auto it = WatchMap().find(tool_window);
  if (it == WatchMap().end()) return;
  auto& tips = it->second.tips;
  tips.erase(std::remove(tips.begin(), tips.end(), tip), tips.end());
  if (tips.empty()) {
    // The old procedure goes back only while WatchedProc is still the outermost one; otherwise the
    // later subclass would be cut out. In that case the entry stays, with no tips, so that
    // WatchedProc can still find the procedure to call.
    if (reinterpret_cast<WNDPROC>(GetWindowLongPtr(tool_window, GWLP_WNDPROC)) == &WatchedProc)
      SetWindowLongPtr(tool_window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(it->second.old));
    else
      return;  // someone subclassed after us: stay in the chain
    WatchMap().erase(it);
  }
}

bool IsMouseMessage(UINT m) {
  return m == WM_MOUSEMOVE || m == WM_LBUTTONDOWN || m == WM_LBUTTONUP || m == WM_RBUTTONDOWN || m == WM_RBUTTONUP ||
         m == WM_MBUTTONDOWN || m == WM_MBUTTONUP || m == WM_LBUTTONDBLCLK || m == WM_RBUTTONDBLCLK ||
         m == WM_NCMOUSEMOVE;
}

LRESULT WatchedProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  WNDPROC old = nullptr;
  std::vector<HWND> tips;
  {
    std::lock_guard lk(g_watch_mu);
    auto it = WatchMap().find(h);
    if (it != WatchMap().end()) {
      old = it->second.old;
      tips = it->second.tips;
    }
  }
  if (IsMouseMessage(msg)) {
    MSG m{};
    m.hwnd = h;
    m.message = msg;
    m.wParam = wp;
    m.lParam = lp;
    // WM_MOUSEMOVE has client coordinates in lParam, while PointerAt works with a screen point.
    GetCursorPos(&m.pt);
    // The list is a copy made before the lock was released, so a tip in it may have been destroyed
    // since.
    for (HWND t : tips)
      if (IsWindow(t)) SendMessage(t, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&m));
  }
  // The entry goes with the window, but the local copy of the old procedure still receives this
  // last message below.
  if (msg == WM_NCDESTROY) {
    std::lock_guard lk(g_watch_mu);
    SetWindowLongPtr(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(old));
    WatchMap().erase(h);
  }
  return old ? CallWindowProc(old, h, msg, wp, lp) : DefWindowProc(h, msg, wp, lp);
}

// With TTF_IDISHWND the id is itself the handle of the tool window, and hwnd is only the window
// that gets the notifications.
HWND ToolWindow(const Tool& t) { return (t.flags & TTF_IDISHWND) ? reinterpret_cast<HWND>(t.id) : t.hwnd; }

// Returns -1 for a null ti as well as for an unknown tool, so a caller that has checked for an
// index of 0 or more may also dereference ti.
int FindTool(const TipData& d, const TOOLINFO* ti) {
  if (!ti) return -1;
  for (std::size_t i = 0; i < d.tools.size(); ++i)
    if (d.tools[i].hwnd == ti->hwnd && d.tools[i].id == ti->uId) return static_cast<int>(i);
  return -1;
}

// The tool at a screen point over window w.
int ToolAt(const TipData& d, HWND w, POINT screen) {
  // Where rectangles overlap, the tool earlier in the list wins.
  for (std::size_t i = 0; i < d.tools.size(); ++i) {
    const Tool& t = d.tools[i];
    HWND tw = ToolWindow(t);
    if (tw != w) continue;
    if (t.flags & TTF_IDISHWND) return static_cast<int>(i);
    POINT p = screen;
    ScreenToClient(tw, &p);
    // PtInRect leaves out the right and bottom edges: a rectangle from 0 to 10 contains 9 but not
    // 10.
    if (PtInRect(&t.rect, p)) return static_cast<int>(i);
  }
  return -1;
}

void SetText(Tool& t, const TOOLINFO& ti) {
  // The callback marker is an invalid pointer and not a resource id, so it must be recognised
  // before anything reads the text through it.
  t.callback = ti.lpszText == LPSTR_TEXTCALLBACK;
  t.res_id = 0;
  t.text.clear();
  if (t.callback || !ti.lpszText) return;
  if (IS_INTRESOURCE(ti.lpszText)) {
    t.res_id = static_cast<UINT>(reinterpret_cast<std::uintptr_t>(ti.lpszText));
    return;
  }
  // The text is copied, so the caller's buffer need not outlive the message.
  t.text = ti.lpszText;
}

std::string TextOf(HWND tip, Tool& t) {
  if (t.res_id) {
    std::string s;
    LoadString(t.hinst, t.res_id, &s);
    return s;
  }
  if (!t.callback) return t.text;
  NMTTDISPINFO di{};
  di.hdr.hwndFrom = tip;
  di.hdr.idFrom = t.id;
  di.hdr.code = TTN_GETDISPINFO;
  // The handler may write into szText or point lpszText at a string or resource of its own. If
  // there is no window to ask, szText stays empty and so does the tip.
  di.lpszText = di.szText;
  di.hinst = t.hinst;
  di.uFlags = t.flags;
  di.lParam = t.lparam;
  if (t.hwnd) SendMessage(t.hwnd, WM_NOTIFY, t.id, reinterpret_cast<LPARAM>(&di));
  if (di.lpszText == LPSTR_TEXTCALLBACK || !di.lpszText) return {};
  if (IS_INTRESOURCE(di.lpszText)) {
    std::string s;
    LoadString(di.hinst, static_cast<UINT>(reinterpret_cast<std::uintptr_t>(di.lpszText)), &s);
    return s;
  }
  // A handler may fill szText to its last byte without a terminator, so the search stops at the
  // array's size; a foreign pointer must be terminated.
  std::size_t n = di.lpszText == di.szText ? ::strnlen(di.szText, sizeof di.szText) : std::strlen(di.lpszText);
  return std::string(di.lpszText, n);
}

void NotifyTool(HWND tip, const Tool& t, UINT code) {
  if (!t.hwnd) return;
  NMHDR hdr{tip, t.id, code};
  SendMessage(t.hwnd, WM_NOTIFY, t.id, reinterpret_cast<LPARAM>(&hdr));
}

// Show measures and Paint draws with these same flags; if they differed, the text would not fit
// the window made for it.
UINT Format(HWND tip, const TipData& d) {
  UINT f = DT_LEFT | DT_TOP | DT_EXPANDTABS;
  if (d.max_width > 0) f |= DT_WORDBREAK;
  if (StyleOf(tip) & TTS_NOPREFIX) f |= DT_NOPREFIX;
  return f;
}

void Hide(HWND tip, TipData& d) {
  // The timer is stopped even when no tip shows, so a leftover pop cannot hide a later one early.
  KillTimer(tip, kPopTimer);
  if (d.shown < 0) return;
  int was = d.shown;
  // Cleared before the window is hidden and the tool notified, so a nested Hide from either
  // returns at once and TTN_POP is sent once.
  d.shown = -1;
  ShowWindow(tip, SW_HIDE);
  d.hidden_at = GetTickCount64();
  if (was < static_cast<int>(d.tools.size())) NotifyTool(tip, d.tools[static_cast<std::size_t>(was)], TTN_POP);
}

// The point is in screen coordinates. With absolute set it is the tip's top left corner; otherwise
// it is the pointer and the tip goes below it, or below the tool with TTF_CENTERTIP.
void Show(HWND tip, TipData& d, int index, POINT at, bool absolute) {
  if (index < 0 || index >= static_cast<int>(d.tools.size())) return;
  Tool& t = d.tools[static_cast<std::size_t>(index)];
  std::string text = TextOf(tip, t);
  // A tool without text shows nothing, and a tip that is already up goes away.
  if (text.empty()) {
    Hide(tip, d);
    return;
  }
  d.text = text;
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, FontOr(d.font));
  // Without a maximum width the text gets 4000 pixels to lie in, and DT_CALCRECT then reduces the
  // rectangle to what the text needs.
  RECT r{0, 0, d.max_width > 0 ? d.max_width : 4000, 0};
  DrawText(dc, text.c_str(), static_cast<int>(text.size()), &r, Format(tip, d) | DT_CALCRECT);
  SelectObject(dc, old);
  DeleteDC(dc);
  // Padding plus a one pixel frame on each side: text of 50 by 13 makes a window of 60 by 19.
  // Paint insets by the same 5 and 3 pixels and gets 50 by 13 back.
  int w = r.right + 2 * kPadX + 2, h = r.bottom + 2 * kPadY + 2;
  int x = at.x, y = at.y;
  if (!absolute) {
    if (t.flags & TTF_CENTERTIP) {
      RECT tr = t.rect;
      HWND tw = ToolWindow(t);
      if (t.flags & TTF_IDISHWND) GetClientRect(tw, &tr);
      // Converts both corners to screen coordinates. A tool from 100 to 200 with a 60 pixel tip
      // then gives x = 120, so both are centred on 150.
      MapWindowPoints(tw, nullptr, reinterpret_cast<POINT*>(&tr), 2);
      x = (tr.left + tr.right - w) / 2;
      y = tr.bottom + 2;
    } else {
      y += 20;  // below the pointer
    }
  }
  RECT work;
  SystemParametersInfo(SPI_GETWORKAREA, 0, &work, 0);
  if (x + w > work.right) x = work.right - w;
  // A tip that would run off the bottom flips above the point instead of sliding up over the
  // pointer. With the point at 700, a height of 19 and the work area ending at 715, y changes from
  // 720 to 679.
  if (y + h > work.bottom) y = at.y - h - 2;
  // The left and top limits come last, so a tip larger than the work area still shows its
  // beginning.
  x = std::max<int>(x, work.left);
  y = std::max<int>(y, work.top);
  // Showing the same tool again, as for new text or a tracked move, sends no second TTN_SHOW.
  bool again = d.shown == index;
  d.shown = index;
  SetWindowPos(tip, HWND_TOPMOST, x, y, w, h, SWP_NOACTIVATE | SWP_SHOWWINDOW);
  InvalidateRect(tip, nullptr, TRUE);
  if (!again) NotifyTool(tip, t, TTN_SHOW);
  // Setting a running timer again restarts its time. Tracked tips get none and stay until they are
  // deactivated.
  if (!(t.flags & TTF_TRACK)) SetTimer(tip, kPopTimer, static_cast<UINT>(std::max(1, d.autopop)), nullptr);
}

// Where the pointer is now, as the relayed messages or the watch timer say.
void PointerAt(HWND tip, TipData& d, HWND over, POINT screen) {
  if (!d.active || d.tracking >= 0) return;
  int tool = over ? ToolAt(d, over, screen) : -1;
  // Moves within one tool end here, so they neither restart the delay nor bring back a tip that a
  // press or the pop timer has hidden.
  if (tool == d.hover) return;
  d.hover = tool;
  // Has to be read before Hide resets shown. With the default times, going straight from a visible
  // tip to another tool waits 100 ms instead of 500.
  bool was_shown = d.shown >= 0;
  Hide(tip, d);
  KillTimer(tip, kShowTimer);
  if (tool < 0) {
    KillTimer(tip, kWatchTimer);
    return;
  }
  // Moving from one tip to the next shows it after the shorter reshow time.
  bool quick = was_shown || GetTickCount64() - d.hidden_at < static_cast<std::uint64_t>(d.reshow);
  SetTimer(tip, kShowTimer, static_cast<UINT>(std::max(1, quick ? d.reshow : d.initial)), nullptr);
  // Keeps ticking while a tool is hovered, to catch a pointer that leaves without a further mouse
  // message.
  SetTimer(tip, kWatchTimer, kWatchMs, nullptr);
}

void Relay(HWND tip, TipData& d, const MSG* m) {
  if (!m || !IsMouseMessage(m->message)) return;
  if (m->message == WM_MOUSEMOVE || m->message == WM_NCMOUSEMOVE) {
    PointerAt(tip, d, m->hwnd, m->pt);
    return;
  }
  // A press hides the tip; it shows again only after the pointer moves on.
  KillTimer(tip, kShowTimer);
  // The hovered tool is kept, and that is what makes PointerAt ignore further moves over it.
  Hide(tip, d);
}

void Paint(HWND tip, TipData& d, HDC dc) {
  RECT rc;
  GetClientRect(tip, &rc);
  // CLR_DEFAULT is resolved at each paint, so a change of the system colours shows at the next
  // one.
  COLORREF back = d.back == CLR_DEFAULT ? GetSysColor(COLOR_INFOBK) : d.back;
  COLORREF fore = d.fore == CLR_DEFAULT ? GetSysColor(COLOR_INFOTEXT) : d.fore;
  FillSolid(dc, rc, back);
  FrameSolid(dc, rc, fore);
  HGDIOBJ old = SelectObject(dc, FontOr(d.font));
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, fore);
  RECT tr{kPadX + 1, kPadY + 1, rc.right - kPadX - 1, rc.bottom - kPadY - 1};
  DrawText(dc, d.text.c_str(), static_cast<int>(d.text.size()), &tr, Format(tip, d));
  SelectObject(dc, old);
}

// lpszText is both input and output: a callback or resource tool replaces the pointer, while plain
// text is copied to the buffer it points to, at most 79 bytes and a terminator.
void FillToolInfo(const Tool& t, TOOLINFO* ti) {
  ti->uFlags = t.flags;
  ti->hwnd = t.hwnd;
  ti->uId = t.id;
  ti->rect = t.rect;
  ti->hinst = t.hinst;
  ti->lParam = t.lparam;
  if (t.callback) {
    ti->lpszText = LPSTR_TEXTCALLBACK;
  } else if (t.res_id) {
    ti->lpszText = const_cast<LPSTR>(MAKEINTRESOURCE(t.res_id));
  } else if (ti->lpszText && ti->lpszText != LPSTR_TEXTCALLBACK && !IS_INTRESOURCE(ti->lpszText)) {
    std::size_t n = std::min(t.text.size(), kTextBuffer - 1);
    t.text.copy(ti->lpszText, n);
    ti->lpszText[n] = 0;
  }
}

}  // namespace

LRESULT TooltipProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  // The tool windows are released before DataFor sees this message, while the tool list can still
  // be read.
  if (msg == WM_NCDESTROY)
    if (TipData* gone = DataOf<TipData>(h))
      for (const Tool& t : gone->tools)
        if (t.flags & TTF_SUBCLASS) Unwatch(ToolWindow(t), h);
  TipData* d = DataFor<TipData>(h, msg);
  if (!d || msg == WM_NCCREATE) return DefWindowProc(h, msg, wp, lp);
  LRESULT painted = 0;
  if (PaintMessage(h, msg, wp, [&](HDC dc) { Paint(h, *d, dc); }, &painted)) return painted;
  // Holds a TOOLINFO only for the tool messages; for others lParam means something else, and those
  // cases leave ti alone.
  auto* ti = reinterpret_cast<TOOLINFO*>(lp);
  switch (msg) {
    case WM_CREATE:
      // A tip never takes activation, whatever it was made with.
      SetWindowLongPtr(h, GWL_EXSTYLE, GetWindowLongPtr(h, GWL_EXSTYLE) | WS_EX_NOACTIVATE);
      return 0;
    case WM_NCHITTEST:
      return HTTRANSPARENT;
    case WM_MOUSEACTIVATE:
      return MA_NOACTIVATE;
    case WM_SETFONT:
      d->font = reinterpret_cast<HFONT>(wp);
      return 0;
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(d->font);
    case WM_TIMER:
      if (wp == kShowTimer) {
        // Window timers repeat, so this one is stopped to fire once for each hover.
        KillTimer(h, kShowTimer);
        POINT p;
        GetCursorPos(&p);
        if (d->hover >= 0) Show(h, *d, d->hover, p, false);
        return 0;
      }
      if (wp == kPopTimer) {
        Hide(h, *d);
        return 0;
      }
      if (wp == kWatchTimer) {
        // The pointer may have left without a message reaching the tool.
        POINT p;
        GetCursorPos(&p);
        HWND over = WindowFromPoint(p);
        if (d->hover >= 0 && ToolAt(*d, over, p) != d->hover) {
          d->hover = -1;
          KillTimer(h, kShowTimer);
          KillTimer(h, kWatchTimer);
          Hide(h, *d);
        }
        return 0;
      }
      break;
    case TTM_ACTIVATE:
      d->active = wp != 0;
      if (!d->active) {
        KillTimer(h, kShowTimer);
        Hide(h, *d);
        // Forgetting the tool lets the next move over it start a new delay once the tooltip is
        // active again.
        d->hover = -1;
      }
      return 0;
    case TTM_ADDTOOL: {
      if (!ti) return FALSE;
      Tool t;
      t.flags = ti->uFlags;
      t.hwnd = ti->hwnd;
      t.id = ti->uId;
      t.rect = ti->rect;
      t.hinst = ti->hinst;
      t.lparam = ti->lParam;
      SetText(t, *ti);
      // Adding a window and id that are already present replaces the tool in place, so the other
      // indices do not move.
      int at = FindTool(*d, ti);
      if (at >= 0)
        d->tools[static_cast<std::size_t>(at)] = t;
      else
        d->tools.push_back(t);
      if (t.flags & TTF_SUBCLASS) Watch(ToolWindow(t), h);
      return TRUE;
    }
    case TTM_DELTOOL: {
      int at = FindTool(*d, ti);
      if (at < 0) return 0;
      // Hide looks the tool up by index to send TTN_POP, so it must run before the erase.
      if (d->shown == at) Hide(h, *d);
      Tool gone = d->tools[static_cast<std::size_t>(at)];
      d->tools.erase(d->tools.begin() + at);
      d->hover = d->shown = -1;
      if (d->tracking == at) d->tracking = -1;
      if (gone.flags & TTF_SUBCLASS) {
        // Several tools can share one window, so its subclass is removed only when no other
        // TTF_SUBCLASS tool of this tooltip uses it.
        bool still = std::any_of(d->tools.begin(), d->tools.end(), [&](const Tool& t) {
          return (t.flags & TTF_SUBCLASS) && ToolWindow(t) == ToolWindow(gone);
        });
        if (!still) Unwatch(ToolWindow(gone), h);
      }
      return 0;
    }
    case TTM_NEWTOOLRECT: {
      int at = FindTool(*d, ti);
      if (at >= 0) d->tools[static_cast<std::size_t>(at)].rect = ti->rect;
      return 0;
    }
    case TTM_RELAYEVENT:
      Relay(h, *d, reinterpret_cast<const MSG*>(lp));
      return 0;
    case TTM_GETTOOLINFO: {
      int at = FindTool(*d, ti);
      if (at < 0) return FALSE;
      FillToolInfo(d->tools[static_cast<std::size_t>(at)], ti);
      return TRUE;
    }
    case TTM_SETTOOLINFO: {
      int at = FindTool(*d, ti);
      if (at < 0) return 0;
      Tool& t = d->tools[static_cast<std::size_t>(at)];
      t.flags = ti->uFlags;
      t.rect = ti->rect;
      t.hinst = ti->hinst;
      t.lparam = ti->lParam;
      SetText(t, *ti);
      return 0;
    }
    case TTM_GETTEXT: {
      int at = FindTool(*d, ti);
      if (at < 0 || !ti->lpszText) return 0;
      std::string s = TextOf(h, d->tools[static_cast<std::size_t>(at)]);
      // wParam is the buffer size in bytes, with 80 assumed when it is zero.
      std::size_t room = wp ? wp : kTextBuffer;
      // One byte is kept for the terminator, and the loop then steps back so as not to split a
      // UTF-8 character. With room for 4 and two letters before a three-byte character, n goes
      // from 3 to 2 and only the letters are copied.
      std::size_t n = std::min(s.size(), room - 1);
      while (n > 0 && n < s.size() && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
      s.copy(ti->lpszText, n);
      ti->lpszText[n] = 0;
      return static_cast<LRESULT>(n);
    }
    case TTM_UPDATETIPTEXT: {
      int at = FindTool(*d, ti);
      if (at < 0) return 0;
      Tool& t = d->tools[static_cast<std::size_t>(at)];
      if (ti->hinst) t.hinst = ti->hinst;
      SetText(t, *ti);
      if (d->shown == at) {
        // Passing the current corner as an absolute position lets the tip resize to the new text
        // where it stands.
        RECT wr;
        GetWindowRect(h, &wr);
        Show(h, *d, at, POINT{wr.left, wr.top}, true);
      }
      return 0;
    }
    case TTM_GETTOOLCOUNT:
      return static_cast<LRESULT>(d->tools.size());
    case TTM_SETDELAYTIME: {
      // The time is a signed 16-bit value, and a negative one restores the default.
      int ms = static_cast<short>(LOWORD(lp));
      switch (wp) {
        case TTDT_AUTOMATIC:
          // The automatic setting derives all three times from one: 500 gives 500, 5000 and 100,
          // the same as the defaults.
          d->initial = ms < 0 ? kDefaultInitial : ms;
          d->autopop = ms < 0 ? kDefaultAutopop : ms * 10;
          d->reshow = ms < 0 ? kDefaultReshow : ms / 5;
          break;
        case TTDT_INITIAL: d->initial = ms < 0 ? kDefaultInitial : ms; break;
        case TTDT_AUTOPOP: d->autopop = ms < 0 ? kDefaultAutopop : ms; break;
        case TTDT_RESHOW: d->reshow = ms < 0 ? kDefaultReshow : ms; break;
      }
      return 0;
    }
    case TTM_GETDELAYTIME:
      switch (wp) {
        case TTDT_INITIAL:
        case TTDT_AUTOMATIC: return d->initial;
        case TTDT_AUTOPOP: return d->autopop;
        case TTDT_RESHOW: return d->reshow;
      }
      return 0;
    case TTM_SETMAXTIPWIDTH: {
      int old = d->max_width;
      d->max_width = static_cast<int>(lp);
      return old;
    }
    case TTM_GETMAXTIPWIDTH:
      return d->max_width;
    case TTM_SETTIPBKCOLOR:
      d->back = static_cast<COLORREF>(wp);
      InvalidateRect(h, nullptr, TRUE);
      return 0;
    case TTM_SETTIPTEXTCOLOR:
      d->fore = static_cast<COLORREF>(wp);
      InvalidateRect(h, nullptr, TRUE);
      return 0;
    case TTM_POP:
      KillTimer(h, kShowTimer);
      Hide(h, *d);
      return 0;
    case TTM_UPDATE:
      if (d->shown >= 0) {
        RECT wr;
        GetWindowRect(h, &wr);
        Show(h, *d, d->shown, POINT{wr.left, wr.top}, true);
      }
      return 0;
    case TTM_TRACKACTIVATE: {
      int at = FindTool(*d, ti);
      if (wp && at >= 0) {
        // Set before Show; from here on PointerAt ignores the mouse until tracking ends.
        d->tracking = at;
        Show(h, *d, at, d->track_pos, (d->tools[static_cast<std::size_t>(at)].flags & TTF_ABSOLUTE) != 0);
      } else {
        d->tracking = -1;
        Hide(h, *d);
      }
      return 0;
    }
    case TTM_TRACKPOSITION:
      // Stored even when nothing is tracked, so a position sent before TTM_TRACKACTIVATE is used
      // by it. The coordinates are signed, as monitors left of or above the primary one need.
      d->track_pos = POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
      if (d->tracking >= 0)
        Show(h, *d, d->tracking, d->track_pos, (d->tools[static_cast<std::size_t>(d->tracking)].flags & TTF_ABSOLUTE) != 0);
      return 0;
  }
  return DefWindowProc(h, msg, wp, lp);
}

}  // namespace plat::win

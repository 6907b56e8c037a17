// A second process for the cross-process tests.
//   window_peer serve <class>   makes a top-level window of that class and
//                               serves it until WM_CLOSE; prints "ready".
//   window_peer regmsg <name>   prints the registered message number.
//   window_peer input <class>   a visible 300x200 window of that class with
//                               a five-row list view (control id 7), for
//                               scripted input; prints "ready".
// The window answers:
//   WM_USER+1 (wp, lp)    -> wp + lp
//   WM_USER+2             -> how many WM_APP posts arrived, in order (-1 if not)
//   WM_USER+3             -> whether it came from another process (1 or 0)
//   WM_USER+4             -> how many posted WM_APP+1 came from another process
//   WM_USER+5             -> the last left press, MAKELPARAM(x, y) (client)
//   WM_USER+6             -> the list's last double-clicked row (-1: none)
//   WM_USER+7             -> the last key the list got, plus 0x100 when
//                            Shift was down (0: none)
//   WM_COPYDATA           -> FNV-1a hash of the bytes, xor dwData; when the
//                            bytes are "call back", first sends WM_USER+9 with
//                            wp 5 to the sender's window and adds its answer.
#include <cstdio>
#include <cstring>
#include <string>
#include "plat/listview.h"
#include "plat/window.h"

namespace {

long g_posts = 0;
LPARAM g_last_press = -1;
int g_dbl_row = -1;
int g_last_key = 0;
long g_remote_posts = 0;
bool g_in_order = true;

LRESULT Proc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_USER + 1:
      return static_cast<LRESULT>(wp) + lp;
    case WM_USER + 2:
      return g_in_order ? g_posts : -1;
    case WM_USER + 3:
      return InMessageFromOtherProcess() ? 1 : 0;
    case WM_USER + 4:
      return g_remote_posts;
    case WM_USER + 5:
      return g_last_press;
    case WM_USER + 6:
      return g_dbl_row;
    case WM_USER + 7:
      return g_last_key;
    case WM_LBUTTONDOWN:
      g_last_press = lp;
      return 0;
    case WM_NOTIFY: {
      auto* hdr = reinterpret_cast<NMHDR*>(lp);
      if (hdr->code == NM_DBLCLK) g_dbl_row = reinterpret_cast<NMITEMACTIVATE*>(lp)->iItem;
      if (hdr->code == LVN_KEYDOWN)
        g_last_key = reinterpret_cast<NMLVKEYDOWN*>(lp)->wVKey | ((GetKeyState(VK_SHIFT) & 0x8000) ? 0x100 : 0);
      return 0;
    }
    case WM_APP + 1:
      if (InMessageFromOtherProcess()) ++g_remote_posts;
      return 0;
    case WM_APP:
      if (lp != g_posts) g_in_order = false;
      ++g_posts;
      return 0;
    case WM_COPYDATA: {
      auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lp);
      std::uint32_t hash = 2166136261u;
      const auto* p = static_cast<const unsigned char*>(cds->lpData);
      for (DWORD i = 0; i < cds->cbData; ++i) {
        hash ^= p[i];
        hash *= 16777619u;
      }
      LRESULT r = static_cast<LRESULT>(hash ^ static_cast<std::uint32_t>(cds->dwData));
      if (cds->cbData == 9 && std::memcmp(cds->lpData, "call back", 9) == 0)
        r += SendMessage(reinterpret_cast<HWND>(wp), WM_USER + 9, 5, 0);
      return r;
    }
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
  }
  return DefWindowProc(h, msg, wp, lp);
}

// A report list at the top 120 pixels of parent with rows "row 0".."row 4".
bool MakeList(HWND parent) {
  HWND list = CreateWindowEx(0, WC_LISTVIEW, "", WS_CHILD | WS_VISIBLE | LVS_REPORT, 0, 0, 300, 120, parent,
                             reinterpret_cast<HMENU>(7), nullptr, nullptr);
  if (!list) return false;
  LVCOLUMN col{};
  col.mask = LVCF_TEXT | LVCF_WIDTH;
  col.cx = 200;
  col.pszText = const_cast<char*>("Name");
  SendMessage(list, LVM_INSERTCOLUMN, 0, reinterpret_cast<LPARAM>(&col));
  for (int i = 0; i < 5; ++i) {
    std::string text = "row " + std::to_string(i);
    LVITEM item{};
    item.mask = LVIF_TEXT;
    item.iItem = i;
    item.pszText = text.data();
    SendMessage(list, LVM_INSERTITEM, 0, reinterpret_cast<LPARAM>(&item));
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "regmsg") {
    std::printf("%u\n", RegisterWindowMessage(argv[2]));
    return 0;
  }
  const std::string mode = argc == 3 ? argv[1] : "";
  if (mode != "serve" && mode != "input") return 2;
  WNDCLASSEX wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = Proc;
  wc.lpszClassName = argv[2];
  if (!RegisterClassEx(&wc)) return 3;
  const bool input = mode == "input";
  HWND w = CreateWindowEx(0, argv[2], "peer", WS_POPUP | (input ? WS_VISIBLE : 0), 0, 0, input ? 300 : 10,
                          input ? 200 : 10, nullptr, nullptr, nullptr, nullptr);
  if (!w) return 4;
  if (input && !MakeList(w)) return 5;
  std::printf("ready\n");
  std::fflush(stdout);
  MSG m;
  while (GetMessage(&m, nullptr, 0, 0) > 0) {
    TranslateMessage(&m);
    DispatchMessage(&m);
  }
  return 0;
}

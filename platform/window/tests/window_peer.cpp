// A second process for the cross-process tests.
//   window_peer serve <class>   makes a top-level window of that class and
//                               serves it until WM_CLOSE; prints "ready".
//   window_peer regmsg <name>   prints the registered message number.
// The window answers:
//   WM_USER+1 (wp, lp)    -> wp + lp
//   WM_USER+2             -> how many WM_APP posts arrived, in order (-1 if not)
//   WM_USER+3             -> whether it came from another process (1 or 0)
//   WM_USER+4             -> how many posted WM_APP+1 came from another process
//   WM_COPYDATA           -> FNV-1a hash of the bytes, xor dwData; when the
//                            bytes are "call back", first sends WM_USER+9 with
//                            wp 5 to the sender's window and adds its answer.
#include <cstdio>
#include <cstring>
#include <string>
#include "plat/window.h"

namespace {

long g_posts = 0;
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

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "regmsg") {
    std::printf("%u\n", RegisterWindowMessage(argv[2]));
    return 0;
  }
  if (argc != 3 || std::string(argv[1]) != "serve") return 2;
  WNDCLASSEX wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = Proc;
  wc.lpszClassName = argv[2];
  if (!RegisterClassEx(&wc)) return 3;
  HWND w = CreateWindowEx(0, argv[2], "peer", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  if (!w) return 4;
  std::printf("ready\n");
  std::fflush(stdout);
  MSG m;
  while (GetMessage(&m, nullptr, 0, 0) > 0) {
    TranslateMessage(&m);
    DispatchMessage(&m);
  }
  return 0;
}

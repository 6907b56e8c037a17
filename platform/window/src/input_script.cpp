// Scripted input for a program on the headless display.
//
// With QMZ_INPUT_SCRIPT naming a FIFO, a process whose display is headless
// reads commands from it, one a line, and does them as a user would (the
// same way in as the display's own input); each command's answer is one
// line appended to "<FIFO>.out". Another program (a test) drives the whole
// program this way and sees what it shows. Nothing of this runs on a
// display a person sees.
//
// A window is named "<class>[/<id>...]": the visible top-level window of
// this process with that class (else any), then for each "/<id>" the first
// descendant with that control id. Points are in the window's client
// coordinates.
//   click W x y | rclick W x y | dblclick W x y
//   dblclick-item W row       a double click in a list view's row
//   key VK[+VK...] [TEXT]     keys pressed in order and released in reverse
//                             (decimal or 0x..), with the text the press
//                             types: "key 0x12+0x46 f" is Alt+F
//   text UTF8                 text alone (an input method's)
//   info W                    "ok visible=0|1 enabled=0|1 rect=l,t,r,b text=..."
//   shot W PATH               the window's pixels as a PNG (written whole)
// Input is handed over on the display thread, as a display hands over its
// own, and answered once handed over. Answers are "ok[ ...]" or
// "error <why>"; lines starting with '#' are skipped without an answer.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <future>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "plat/debug.h"
#include "plat/listview.h"
#include "plat/window.h"
#include "plat/window_input.h"
#include "state.h"

namespace plat::win {
namespace {

struct Found {
  HWND child = nullptr;
  int id = 0;
};

BOOL FindById(HWND h, LPARAM lp) {
  auto* f = reinterpret_cast<Found*>(lp);
  if (GetDlgCtrlID(h) != f->id) return TRUE;
  f->child = h;
  return FALSE;
}

HWND TopLevel(const std::string& cls) {
  HWND any = nullptr;
  for (HWND h = FindWindowEx(nullptr, nullptr, cls.c_str(), nullptr); h;
       h = FindWindowEx(nullptr, h, cls.c_str(), nullptr)) {
    if (IsWindowVisible(h)) return h;
    if (!any) any = h;
  }
  return any;
}

HWND Named(const std::string& name) {
  std::size_t slash = name.find('/');
  HWND h = TopLevel(name.substr(0, slash));
  while (h && slash != std::string::npos) {
    const std::size_t next = name.find('/', slash + 1);
    Found f;
    f.id = std::atoi(name.substr(slash + 1, next - slash - 1).c_str());
    EnumChildWindows(h, FindById, reinterpret_cast<LPARAM>(&f));
    h = f.child;
    slash = next;
  }
  return h;
}

POINT ToScreen(HWND h, int x, int y) {
  POINT p{x, y};
  ClientToScreen(h, &p);
  return p;
}

// Hands input to the display thread, as the display's own input comes in
// (a key press and its text reach the queue together), and waits until it
// is handed over.
bool OnDisplay(std::function<void()> fn) {
  auto done = std::make_shared<std::promise<void>>();
  std::future<void> handed = done->get_future();
  if (!RunOnDisplayThread([fn = std::move(fn), done] {
        fn();
        done->set_value();
      }))
    return false;
  return handed.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
}

std::string Handed(std::function<void()> fn) {
  return OnDisplay(std::move(fn)) ? "ok" : "error the display did not take the input";
}

std::string Run(const std::string& line) {
  std::istringstream in(line);
  std::string cmd, name;
  in >> cmd;
  if (cmd == "key") {
    std::string chord, text;
    in >> chord;
    std::getline(in >> std::ws, text);
    std::vector<UINT> keys;
    for (std::size_t at = 0; at <= chord.size();) {
      std::size_t plus = chord.find('+', at);
      if (plus == std::string::npos) plus = chord.size();
      const std::string one = chord.substr(at, plus - at);
      const long v = std::strtol(one.c_str(), nullptr, 0);
      if (v <= 0 || v > 0xFE) return "error bad key " + one;
      keys.push_back(static_cast<UINT>(v));
      at = plus + 1;
    }
    return Handed([keys, text] {
      for (UINT k : keys) input::Key(k, true);
      if (!text.empty()) input::Text(text);
      for (auto k = keys.rbegin(); k != keys.rend(); ++k) input::Key(*k, false);
    });
  }
  if (cmd == "text") {
    std::string text;
    std::getline(in >> std::ws, text);
    if (text.empty()) return "error text needs something to type";
    return Handed([text] { input::Text(text); });
  }
  if (cmd != "click" && cmd != "rclick" && cmd != "dblclick" && cmd != "dblclick-item" && cmd != "info" &&
      cmd != "shot")
    return "error unknown command " + cmd;
  in >> name;
  HWND h = Named(name);
  if (!h) return "error no window " + name;
  if (cmd == "info") {
    RECT r{};
    GetWindowRect(h, &r);
    DWORD_PTR n = 0;
    char text[512] = {};
    SendMessageTimeout(h, WM_GETTEXT, sizeof(text), reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG, 5000, &n);
    char out[700];
    std::snprintf(out, sizeof(out), "ok visible=%d enabled=%d rect=%ld,%ld,%ld,%ld text=%s",
                  IsWindowVisible(h) ? 1 : 0, IsWindowEnabled(h) ? 1 : 0, static_cast<long>(r.left),
                  static_cast<long>(r.top), static_cast<long>(r.right), static_cast<long>(r.bottom), text);
    return out;
  }
  if (cmd == "shot") {
    std::string path;
    in >> path;
    if (path.empty()) return "error shot needs a path";
    const std::string part = path + ".part";
    Status s = SaveWindowPng(h, part);
    if (!s.ok()) return "error " + s.error().message;
    if (std::rename(part.c_str(), path.c_str()) != 0) return std::string("error ") + std::strerror(errno);
    return "ok";
  }
  if (cmd == "dblclick-item") {
    int row = -1;
    in >> row;
    RECT r{};
    r.left = LVIR_BOUNDS;
    DWORD_PTR got = 0;
    if (row < 0 ||
        !SendMessageTimeout(h, LVM_GETITEMRECT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&r),
                            SMTO_ABORTIFHUNG, 5000, &got) ||
        !got)
      return "error no row " + std::to_string(row) + " in " + name;
    RECT client{};
    GetClientRect(h, &client);
    const int right = std::min(r.right, client.right);
    const POINT at = ToScreen(h, (std::max(r.left, client.left) + right) / 2, (r.top + r.bottom) / 2);
    return Handed([at] {
      input::Click(at);
      input::Click(at);
    });
  }
  int x = 0, y = 0;
  if (!(in >> x >> y)) return "error " + cmd + " needs x and y";
  const POINT at = ToScreen(h, x, y);
  const int clicks = cmd == "dblclick" ? 2 : 1, button = cmd == "rclick" ? 1 : 0;
  return Handed([at, clicks, button] {
    for (int i = 0; i < clicks; ++i) input::Click(at, button);
  });
}

void Serve(std::string path) {
  const std::string out_path = path + ".out";
  for (;;) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      LogF(LogLevel::Warn, "window", "input script %s cannot be read: %s", path.c_str(), std::strerror(errno));
      return;
    }
    struct stat st {};
    const bool fifo = ::fstat(fd, &st) == 0 && S_ISFIFO(st.st_mode);
    std::string pending;
    char buf[4096];
    for (;;) {
      const ssize_t n = ::read(fd, buf, sizeof(buf));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      pending.append(buf, static_cast<std::size_t>(n));
      for (std::size_t eol; (eol = pending.find('\n')) != std::string::npos;) {
        const std::string line = pending.substr(0, eol);
        pending.erase(0, eol + 1);
        if (line.empty() || line[0] == '#') continue;
        const std::string answer = Run(line) + "\n";
        LogF(LogLevel::Debug, "window", "input script: %s -> %s", line.c_str(),
             answer.substr(0, answer.size() - 1).c_str());
        const int o = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (o >= 0) {
          [[maybe_unused]] const ssize_t w = ::write(o, answer.data(), answer.size());
          ::close(o);
        }
      }
    }
    ::close(fd);
    if (!fifo) return;  // a plain file is read once; a FIFO waits for its next writer
  }
}

}  // namespace

void StartInputScript() {
  const char* path = std::getenv("QMZ_INPUT_SCRIPT");
  if (!path || !*path) return;
  std::thread(Serve, std::string(path)).detach();
}

}  // namespace plat::win

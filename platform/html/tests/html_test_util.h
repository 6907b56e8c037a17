// Helpers of the HTML view tests: a host window with a view, a recorder of
// the view's events, a test loader for http addresses, a bounded pump, and
// pages written into a temporary folder.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>
#include "plat/html.h"
#include "plat/thread.h"
#include "plat/window.h"

namespace htmltest {

inline bool PumpUntil(const std::function<bool()>& done, DWORD ms = 10000) {
  std::uint64_t end = plat::GetTickCount64() + ms;
  MSG m;
  for (;;) {
    while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&m);
      DispatchMessage(&m);
    }
    if (done()) return true;
    if (plat::GetTickCount64() >= end) return false;
    plat::WaitForMessage(5);
  }
}

inline void Pump(int ms) {
  PumpUntil([] { return false; }, static_cast<DWORD>(ms));
}

// Every event of a view as a line: "before <url>", "navigate <url>",
// "complete <url>", "title <text>", "error <url> <status>", "closing",
// "quit", "scroll", "resize", "click <id or tag>", "change <id or name>".
struct Recorder : plat::html::ViewEvents {
  std::vector<std::string> log;
  bool cancel_navigation = false;
  bool cancel_closing = false;
  std::function<bool(const plat::html::Element&)> on_click;
  void BeforeNavigate(const std::string& url, DWORD, const std::string&, const std::string& post,
                      const std::string&, bool* cancel) override {
    log.push_back("before " + url + (post.empty() ? "" : " " + post));
    *cancel = cancel_navigation;
  }
  void NavigateComplete(const std::string& url) override { log.push_back("navigate " + url); }
  void DocumentComplete(const std::string& url) override { log.push_back("complete " + url); }
  void TitleChange(const std::string& t) override { log.push_back("title " + t); }
  void NavigateError(const std::string& url, DWORD status, bool*) override {
    log.push_back("error " + url + " " + std::to_string(status));
  }
  void WindowClosing(bool, bool* cancel) override {
    log.push_back("closing");
    *cancel = cancel_closing;
  }
  void Quit() override { log.push_back("quit"); }
  void Scrolled() override { log.push_back("scroll"); }
  void Resized() override { log.push_back("resize"); }
  bool Clicked(const plat::html::Element& e) override {
    log.push_back("click " + (e.id().empty() ? e.tag() : e.id()));
    return on_click ? on_click(e) : false;
  }
  void Changed(const plat::html::Element& e) override {
    log.push_back("change " + (e.id().empty() ? e.name() : e.id()));
  }
  int Count(const std::string& prefix) const {
    int n = 0;
    for (const auto& l : log)
      if (l.rfind(prefix, 0) == 0) ++n;
    return n;
  }
  // The lines that start with one of the prefixes, in order.
  std::vector<std::string> Only(std::initializer_list<const char*> prefixes) const {
    std::vector<std::string> out;
    for (const auto& l : log)
      for (const char* p : prefixes)
        if (l.rfind(p, 0) == 0) {
          out.push_back(l);
          break;
        }
    return out;
  }
};

// A top-level window of the given client size holding one view over it.
struct Host {
  HWND top = nullptr;
  HWND view = nullptr;
  Recorder events;
  static LRESULT Proc(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProc(h, m, w, l); }
  explicit Host(int w = 400, int h = 300) {
    static bool registered = [] {
      WNDCLASSEX wc{};
      wc.cbSize = sizeof wc;
      wc.lpfnWndProc = Proc;
      wc.lpszClassName = "QmzHtmlTestHost";
      return RegisterClassEx(&wc) != 0;
    }();
    (void)registered;
    top = CreateWindowEx(0, "QmzHtmlTestHost", "host", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, w, h, nullptr,
                         nullptr, nullptr, nullptr);
    view = plat::html::CreateView(top, RECT{0, 0, w, h}, 1);
    if (auto* v = View()) v->SetEvents(&events);
  }
  ~Host() {
    if (IsWindow(top)) DestroyWindow(top);
  }
  plat::html::View* View() const { return plat::html::View::FromWindow(view); }
  plat::html::Document* Doc() const { return View() ? View()->document() : nullptr; }
  // Navigates and waits for the document to complete.
  bool Load(const std::string& url, DWORD ms = 10000) {
    int before = events.Count("complete ");
    if (!View() || FAILED(View()->Navigate(url))) return false;
    return WaitComplete(before, ms);
  }
  bool WaitComplete(int before, DWORD ms = 10000) {
    return PumpUntil([&] { return events.Count("complete ") > before; }, ms);
  }
};

// A loader for http addresses that serves pages from a table and records
// each request.
struct TestLoader : plat::html::Loader {
  struct Page {
    int status = 200;
    std::string type = "text/html";
    std::string body;
  };
  std::mutex mu;
  std::map<std::string, Page> pages;             // by address without query
  std::vector<plat::html::LoadRequest> requests;  // guarded by mu
  plat::Result<plat::html::LoadResponse> Load(const plat::html::LoadRequest& r) override {
    std::lock_guard lock(mu);
    requests.push_back(r);
    std::string key = r.url.substr(0, r.url.find('?'));
    auto it = pages.find(key);
    if (it == pages.end()) return plat::MakeError(12007, r.url + ": no such host");
    plat::html::LoadResponse out;
    out.status = it->second.status;
    out.url = r.url;
    out.content_type = it->second.type;
    out.body = it->second.body;
    return out;
  }
  std::vector<plat::html::LoadRequest> Requests() {
    std::lock_guard lock(mu);
    return requests;
  }
};

// A fresh folder for one test program's pages.
inline std::string TempDir() {
  static const std::string dir = [] {
    std::string d = std::filesystem::temp_directory_path() / ("qmzhtml" + std::to_string(getpid()));
    std::filesystem::create_directories(d);
    return d;
  }();
  return dir;
}

inline std::string WritePage(const std::string& name, const std::string& text) {
  std::string path = TempDir() + "/" + name;
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

inline std::string FileUrl(const std::string& path) { return "file://" + path; }

}  // namespace htmltest

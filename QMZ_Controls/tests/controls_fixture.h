// Shared pieces of the controls tests: the English resource library, a
// framework top-level window that records what its controls tell it, a
// message pump that pre-translates as the framework's loops do, scripted
// mouse input, pixels of what a window shows, and state strips written as
// BMP files.
#pragma once
#include <gtest/gtest.h>
#include <functional>
#include <string>
#include <vector>
#include "plat/framework.h"
#include "plat/thread.h"

namespace ctltest {

// Makes the English library the current resource library (loaded once).
bool LoadEnglish();
// A temporary folder for the test program's files (made once).
std::string TempFolder();

// Dispatches messages of the calling thread (pre-translated) until done()
// or ms pass; true when done() answered true.
bool PumpUntil(const std::function<bool()>& done, DWORD ms = 5000);
// Dispatches what is waiting now, paints included.
void Pump();

struct Logged {
  UINT msg;
  WPARAM wp;
  LPARAM lp;
};

// A visible framework popup window at (x, y) that logs WM_COMMAND and every
// message at or above WM_USER.
class Host : public CWnd {
 public:
  Host(int x = 100, int y = 100, int w = 400, int h = 300, COLORREF background = 0xFFFFFF);
  ~Host() override;
  std::vector<Logged> log;
  // The notification codes of WM_COMMAND from control id, in order.
  std::vector<int> Codes(int id) const;
  std::vector<Logged> Of(UINT msg) const;

 protected:
  LRESULT WindowProc(UINT message, WPARAM wp, LPARAM lp) override;

 private:
  HBRUSH brush_;
};

// The colour a window shows at a point of its client area (read from its
// top-level window's surface).
COLORREF ColorAt(HWND w, int x, int y);
POINT ScreenOf(HWND w, int x, int y);

// Scripted mouse input at a point of w's client area; each pumps after.
void MoveTo(HWND w, int x, int y);
void Press(HWND w, int x, int y);
void Release(HWND w, int x, int y);
void Click(HWND w, int x, int y);
void DoubleClick(HWND w, int x, int y);

// A BMP file of cells cw x ch, side by side (or stacked), one solid colour
// each; the path.
std::string WriteStrip(const std::string& name, int cw, int ch, const std::vector<COLORREF>& cells,
                       bool side_by_side = true);

}  // namespace ctltest

namespace ctltest {

// The first visible dialog window ("#32770") of a thread, waited for up to
// ms; nullptr when none came.
HWND WaitForDialog(DWORD tid, DWORD ms = 5000);

// Runs an action on another thread once the given thread shows a dialog:
// for answering modal boxes the test thread runs. Joined when destroyed.
class Answerer {
 public:
  Answerer(DWORD tid, std::function<void(HWND)> action);
  ~Answerer();
  bool found() const { return found_; }

 private:
  plat::Thread thread_;
  bool found_ = false;
};

// A check-box or option picture (13 x 13) drawn as the demo dialogs use
// it; the BMP file's path.
std::string CheckPicture(bool option, bool checked, bool disabled);

// Saves the window and compares it with golden/<name>.png; with
// QMZ_UPDATE_GOLDEN=1 the render becomes the golden image.
void ExpectLooksLike(HWND w, const std::string& name);
// Pumps until no window of the thread waits to be painted.
void Settle();

}  // namespace ctltest

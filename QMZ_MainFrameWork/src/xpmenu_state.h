// The owner-drawn menus' module state (UI thread only).
#pragma once
#include <memory>
#include <string>
#include <unordered_map>
#include "plat/framework.h"

namespace QMZ::Main::xpmenu {

// One subclassed popup-menu window.
struct MenuWindow {
  HWND wnd = nullptr;
  RECT last_rect{};     // its window rectangle (window coordinates) at the last frame paint
  bool painted = false;
  int x = -65535, y = -65535;  // its screen position as last set
  HBITMAP under = nullptr;     // the screen under it, captured before it showed
  ~MenuWindow();
};

struct State {
  HHOOK hook = nullptr;
  int uses = 0;
  std::unordered_map<UINT, std::string> labels_by_id;
  std::unordered_map<HMENU, std::string> labels_by_popup;
  std::unordered_map<HWND, std::unique_ptr<MenuWindow>> windows;
  unsigned paint_count = 0;
};

State& S();

// No native menu shadows on this system: the program draws them.
bool DrawnShadow();
constexpr int kShadow = 4;

}  // namespace QMZ::Main::xpmenu

// The SDL2 back end: each visible top-level window is a borderless SDL
// window whose pixels are copied from the window layer's surface; SDL's
// events come back as input. A window with a region is shaped through the
// X server's shape extension, with the region's own rectangles, when SDL
// runs on X11 (elsewhere it shows as a rectangle).
// Text input is on, so input methods (Korean among them) deliver composed
// text as SDL_TEXTINPUT.
#include <algorithm>
#include <map>
#include <mutex>
#include <vector>
#include "plat/debug.h"
#include "plat/display.h"
#include "plat/gdi_surface.h"
// Last: Xlib (through SDL_syswm.h) defines macros such as Status.
#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/extensions/shape.h>

namespace plat::display {
namespace {

// The Win32 virtual key of an SDL key (0 when there is none).
UINT VirtualKey(SDL_Keycode k) {
  if (k >= SDLK_a && k <= SDLK_z) return 'A' + static_cast<UINT>(k - SDLK_a);
  if (k >= SDLK_0 && k <= SDLK_9) return '0' + static_cast<UINT>(k - SDLK_0);
  if (k >= SDLK_F1 && k <= SDLK_F12) return 0x70 + static_cast<UINT>(k - SDLK_F1);
  if (k >= SDLK_KP_1 && k <= SDLK_KP_9) return 0x61 + static_cast<UINT>(k - SDLK_KP_1);
  switch (k) {
    case SDLK_KP_0: return 0x60;
    case SDLK_BACKSPACE: return 0x08;
    case SDLK_TAB: return 0x09;
    case SDLK_RETURN: case SDLK_KP_ENTER: return 0x0D;
    case SDLK_PAUSE: return 0x13;
    case SDLK_CAPSLOCK: return 0x14;
    case SDLK_ESCAPE: return 0x1B;
    case SDLK_SPACE: return 0x20;
    case SDLK_PAGEUP: return 0x21;
    case SDLK_PAGEDOWN: return 0x22;
    case SDLK_END: return 0x23;
    case SDLK_HOME: return 0x24;
    case SDLK_LEFT: return 0x25;
    case SDLK_UP: return 0x26;
    case SDLK_RIGHT: return 0x27;
    case SDLK_DOWN: return 0x28;
    case SDLK_INSERT: return 0x2D;
    case SDLK_DELETE: return 0x2E;
    case SDLK_KP_MULTIPLY: return 0x6A;
    case SDLK_KP_PLUS: return 0x6B;
    case SDLK_KP_MINUS: return 0x6D;
    case SDLK_KP_PERIOD: return 0x6E;
    case SDLK_KP_DIVIDE: return 0x6F;
    case SDLK_LSHIFT: return 0xA0;
    case SDLK_RSHIFT: return 0xA1;
    case SDLK_LCTRL: return 0xA2;
    case SDLK_RCTRL: return 0xA3;
    case SDLK_LALT: return 0xA4;
    case SDLK_RALT: return 0xA5;
    case SDL_SCANCODE_TO_KEYCODE(SDL_SCANCODE_LANG1): return 0x15;  // Hangul
    case SDL_SCANCODE_TO_KEYCODE(SDL_SCANCODE_LANG2): return 0x19;  // Hanja
    case SDLK_SEMICOLON: return 0xBA;
    case SDLK_EQUALS: return 0xBB;
    case SDLK_COMMA: return 0xBC;
    case SDLK_MINUS: return 0xBD;
    case SDLK_PERIOD: return 0xBE;
    case SDLK_SLASH: return 0xBF;
  }
  return 0;
}

struct Shown {
  SDL_Window* window = nullptr;
  bool shaped = false;
  // The shape last set and the X window it was set on: SDL may replace a
  // window's X window when it first makes the window's surface, and the
  // new one starts unshaped.
  std::vector<RECT> shape;
  unsigned long shaped_xid = 0;
  SurfaceState state;
};

class Sdl final : public Backend {
 public:
  ~Sdl() override {
    if (custom_) SDL_FreeCursor(custom_);
    for (auto& [id, s] : shown_)
      if (s.window) SDL_DestroyWindow(s.window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }

  bool Start() {
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
      LogF(LogLevel::Warn, "display", "SDL video did not start: %s", SDL_GetError());
      return false;
    }
    SDL_StartTextInput();
    return true;
  }

  const char* Name() const override { return "sdl"; }
  bool Interactive() const override { return true; }

  SIZE ScreenSize() const override {
    SDL_DisplayMode m;
    if (SDL_GetCurrentDisplayMode(0, &m) == 0) return SIZE{m.w, m.h};
    return SIZE{1920, 1080};
  }

  void Update(SurfaceId id, const SurfaceState& st) override {
    Shown& s = shown_[id];
    bool want_shape = !st.shape.empty();
    int w = std::max<LONG>(1, st.screen.right - st.screen.left);
    int h = std::max<LONG>(1, st.screen.bottom - st.screen.top);
    if (!s.window) {
      if (!st.visible) {
        s.state = st;
        return;  // made when first shown
      }
      Uint32 flags = SDL_WINDOW_HIDDEN | SDL_WINDOW_BORDERLESS;
      if (st.topmost) flags |= SDL_WINDOW_ALWAYS_ON_TOP;
      s.window = SDL_CreateWindow(st.title.c_str(), st.screen.left, st.screen.top, w, h, flags);
      if (!s.window) {
        LogF(LogLevel::Warn, "display", "cannot make an SDL window: %s", SDL_GetError());
        return;
      }
      // SDL may put a new X window under the SDL window when it first makes
      // the window's surface, at the place the window was made at: made now,
      // before the window is moved, shown or shaped, so that no later move
      // is undone by it.
      (void)SDL_GetWindowSurface(s.window);
      s.shaped = false;
      s.state = SurfaceState{};
      s.state.visible = false;
      by_window_[SDL_GetWindowID(s.window)] = id;
    }
    if (st.title != s.state.title) SDL_SetWindowTitle(s.window, st.title.c_str());
    if (st.screen.left != s.state.screen.left || st.screen.top != s.state.screen.top)
      SDL_SetWindowPosition(s.window, st.screen.left, st.screen.top);
    int cw, ch;
    SDL_GetWindowSize(s.window, &cw, &ch);
    if (cw != w || ch != h) SDL_SetWindowSize(s.window, w, h);
    bool same_shape = st.shape.size() == s.state.shape.size() &&
                      std::equal(st.shape.begin(), st.shape.end(), s.state.shape.begin(), [](const RECT& a, const RECT& b) {
                        return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
                      });
    if (!same_shape && (want_shape || s.shaped)) {
      s.shape = st.shape;
      s.shaped = ApplyShape(s.window, st.shape, &s.shaped_xid);
    }
    if (st.visible && !s.state.visible) SDL_ShowWindow(s.window);
    if (!st.visible && s.state.visible) SDL_HideWindow(s.window);
    if (st.minimized && !s.state.minimized) SDL_MinimizeWindow(s.window);
    if (!st.minimized && s.state.minimized) SDL_RestoreWindow(s.window);
    s.state = st;
  }

  void Destroy(SurfaceId id) override {
    auto it = shown_.find(id);
    if (it == shown_.end()) return;
    Drop(it->second);
    shown_.erase(it);
  }

  void Present(SurfaceId id, HBITMAP bitmap, const RECT& dirty) override {
    auto it = shown_.find(id);
    if (it == shown_.end() || !it->second.window) return;
    gdi::PixelView v;
    if (!gdi::GetPixels(bitmap, &v) || v.bits_per_pixel != 32) return;
    SDL_Surface* dst = SDL_GetWindowSurface(it->second.window);
    if (!dst) return;
    Shown& s = it->second;
    if (s.shaped && XWindowOf(s.window) != s.shaped_xid) s.shaped = ApplyShape(s.window, s.shape, &s.shaped_xid);
    RECT r{std::max<LONG>(dirty.left, 0), std::max<LONG>(dirty.top, 0),
           std::min<LONG>({dirty.right, v.width, dst->w}), std::min<LONG>({dirty.bottom, v.height, dst->h})};
    if (r.right <= r.left || r.bottom <= r.top) return;
    if (SDL_MUSTLOCK(dst)) SDL_LockSurface(dst);
    auto* out = static_cast<std::uint8_t*>(dst->pixels) + r.top * dst->pitch +
                r.left * dst->format->BytesPerPixel;
    // Bytes blue, green, red, alpha in memory are ARGB8888 on this (little-endian) machine.
    SDL_ConvertPixels(r.right - r.left, r.bottom - r.top, SDL_PIXELFORMAT_ARGB8888, v.row(r.top) + r.left * 4,
                      static_cast<int>(v.stride), dst->format->format, out, dst->pitch);
    if (SDL_MUSTLOCK(dst)) SDL_UnlockSurface(dst);
    SDL_Rect sr{r.left, r.top, r.right - r.left, r.bottom - r.top};
    SDL_UpdateWindowSurfaceRects(it->second.window, &sr, 1);
  }

  void Raise(SurfaceId id) override {
    auto it = shown_.find(id);
    if (it != shown_.end() && it->second.window) SDL_RaiseWindow(it->second.window);
  }

  void SetCursor(int id) override {
    SDL_SystemCursor c = SDL_SYSTEM_CURSOR_ARROW;
    switch (id) {
      case 32513: c = SDL_SYSTEM_CURSOR_IBEAM; break;
      case 32514: c = SDL_SYSTEM_CURSOR_WAIT; break;
      case 32515: c = SDL_SYSTEM_CURSOR_CROSSHAIR; break;
      case 32642: c = SDL_SYSTEM_CURSOR_SIZENWSE; break;
      case 32643: c = SDL_SYSTEM_CURSOR_SIZENESW; break;
      case 32644: c = SDL_SYSTEM_CURSOR_SIZEWE; break;
      case 32645: c = SDL_SYSTEM_CURSOR_SIZENS; break;
      case 32646: c = SDL_SYSTEM_CURSOR_SIZEALL; break;
      case 32648: c = SDL_SYSTEM_CURSOR_NO; break;
      case 32649: c = SDL_SYSTEM_CURSOR_HAND; break;
      case 32650: c = SDL_SYSTEM_CURSOR_WAITARROW; break;
    }
    SDL_Cursor*& made = cursors_[c];
    if (!made) made = SDL_CreateSystemCursor(c);
    if (made) SDL_SetCursor(made);
    if (custom_) {
      SDL_FreeCursor(custom_);
      custom_ = nullptr;
    }
  }

  bool SetCursorImage(HBITMAP bitmap, POINT hot) override {
    gdi::PixelView v;
    if (!gdi::GetPixels(bitmap, &v) || v.bits_per_pixel != 32 || v.width <= 0 || v.height <= 0) return false;
    SDL_Surface* surf = SDL_CreateRGBSurfaceWithFormat(0, v.width, v.height, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!surf) return false;
    for (int y = 0; y < v.height; ++y) {
      const std::uint8_t* in = v.row(y);
      auto* out = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(surf->pixels) + y * surf->pitch);
      for (int x = 0; x < v.width; ++x) {
        std::uint32_t b = in[x * 4], g = in[x * 4 + 1], r = in[x * 4 + 2];
        bool key = r == 0xFF && g == 0 && b == 0xFF;
        out[x] = key ? 0 : (0xFF000000u | (r << 16) | (g << 8) | b);
      }
    }
    SDL_Cursor* c = SDL_CreateColorCursor(surf, hot.x, hot.y);
    SDL_FreeSurface(surf);
    if (!c) return false;
    SDL_SetCursor(c);
    if (custom_) SDL_FreeCursor(custom_);
    custom_ = c;
    return true;
  }

  void SetTextInputRect(SurfaceId, const RECT& r) override {
    SDL_Rect sr{r.left, r.top, std::max<LONG>(1, r.right - r.left), std::max<LONG>(1, r.bottom - r.top)};
    SDL_SetTextInputRect(&sr);
  }

  bool SetClipboardText(const std::string& text) override { return SDL_SetClipboardText(text.c_str()) == 0; }

  bool GetClipboardText(std::string* out) override {
    if (!SDL_HasClipboardText()) {
      out->clear();
      return true;
    }
    char* t = SDL_GetClipboardText();
    if (!t) return false;
    out->assign(t);
    SDL_free(t);
    return true;
  }

  int Pump(Sink& sink) override {
    SDL_Event e;
    while (SDL_PollEvent(&e)) Deliver(sink, e);
    return 10;  // SDL cannot wake the window layer's queue: poll
  }

 private:
  void Drop(Shown& s) {
    if (!s.window) return;
    by_window_.erase(SDL_GetWindowID(s.window));
    SDL_DestroyWindow(s.window);
    s.window = nullptr;
    s.state = SurfaceState{};
  }

  // The X window under an SDL window (0 when SDL does not run on X11).
  static unsigned long XWindowOf(SDL_Window* win) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(win, &info) || info.subsystem != SDL_SYSWM_X11) return 0;
    return info.info.x11.window;
  }

  // Sets the window's shape to the rectangles (empty: none) and notes the X
  // window it was set on. Answers whether the window is now shaped.
  static bool ApplyShape(SDL_Window* win, const std::vector<RECT>& shape, unsigned long* xid) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(win, &info) || info.subsystem != SDL_SYSWM_X11) return false;
    ::Display* d = info.info.x11.display;
    ::Window xw = info.info.x11.window;
    *xid = xw;
    int event_base, error_base;
    if (!XShapeQueryExtension(d, &event_base, &error_base)) return false;
    if (shape.empty()) {
      XShapeCombineMask(d, xw, ShapeBounding, 0, 0, None, ShapeSet);
      XShapeCombineMask(d, xw, ShapeInput, 0, 0, None, ShapeSet);
      XFlush(d);
      return false;
    }
    std::vector<XRectangle> rects;
    for (const RECT& r : shape) {
      if (r.right <= r.left || r.bottom <= r.top) continue;
      rects.push_back(XRectangle{static_cast<short>(r.left), static_cast<short>(r.top),
                                 static_cast<unsigned short>(r.right - r.left),
                                 static_cast<unsigned short>(r.bottom - r.top)});
    }
    XShapeCombineRectangles(d, xw, ShapeBounding, 0, 0, rects.data(), static_cast<int>(rects.size()), ShapeSet,
                            Unsorted);
    XShapeCombineRectangles(d, xw, ShapeInput, 0, 0, rects.data(), static_cast<int>(rects.size()), ShapeSet,
                            Unsorted);
    XFlush(d);
    return true;
  }

  // Screen coordinates of a mouse event. The pointer's place on the screen
  // is asked for: an event's window-relative point cannot be turned into
  // screen coordinates reliably while the window is being moved (the event
  // may predate the last move), as it is during a caption drag.
  void Place(Uint32, int, int, Event* ev) { SDL_GetGlobalMouseState(&ev->x, &ev->y); }

  bool IdOf(Uint32 window_id, SurfaceId* id) {
    auto it = by_window_.find(window_id);
    if (it == by_window_.end()) return false;
    *id = it->second;
    return true;
  }

  void Deliver(Sink& sink, const SDL_Event& e) {
    Event ev;
    switch (e.type) {
      case SDL_MOUSEMOTION:
        if (!IdOf(e.motion.windowID, &ev.surface)) return;
        ev.kind = Event::Kind::MouseMove;
        Place(e.motion.windowID, e.motion.x, e.motion.y, &ev);
        break;
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP:
        if (!IdOf(e.button.windowID, &ev.surface)) return;
        ev.kind = e.type == SDL_MOUSEBUTTONDOWN ? Event::Kind::ButtonDown : Event::Kind::ButtonUp;
        ev.button = e.button.button == SDL_BUTTON_RIGHT ? 1 : e.button.button == SDL_BUTTON_MIDDLE ? 2 : 0;
        Place(e.button.windowID, e.button.x, e.button.y, &ev);
        break;
      case SDL_MOUSEWHEEL: {
        if (!IdOf(e.wheel.windowID, &ev.surface)) return;
        ev.kind = Event::Kind::Wheel;
        ev.delta = e.wheel.y * 120 * (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1 : 1);
        int mx = 0, my = 0;
        SDL_GetMouseState(&mx, &my);
        Place(e.wheel.windowID, mx, my, &ev);
        break;
      }
      case SDL_KEYDOWN:
      case SDL_KEYUP:
        if (!IdOf(e.key.windowID, &ev.surface)) return;
        ev.kind = e.type == SDL_KEYDOWN ? Event::Kind::KeyDown : Event::Kind::KeyUp;
        ev.vk = VirtualKey(e.key.keysym.sym);
        if (!ev.vk) return;
        break;
      case SDL_TEXTINPUT:
        if (!IdOf(e.text.windowID, &ev.surface)) return;
        ev.kind = Event::Kind::Text;
        ev.text = e.text.text;
        break;
      case SDL_TEXTEDITING:
        if (!IdOf(e.edit.windowID, &ev.surface)) return;
        ev.kind = Event::Kind::Composition;
        ev.text = e.edit.text;
        break;
      case SDL_WINDOWEVENT:
        if (!IdOf(e.window.windowID, &ev.surface)) return;
        switch (e.window.event) {
          case SDL_WINDOWEVENT_CLOSE: ev.kind = Event::Kind::Close; break;
          case SDL_WINDOWEVENT_MOVED:
            ev.kind = Event::Kind::Moved;
            ev.x = e.window.data1;
            ev.y = e.window.data2;
            break;
          case SDL_WINDOWEVENT_SIZE_CHANGED:
            ev.kind = Event::Kind::Resized;
            ev.x = e.window.data1;
            ev.y = e.window.data2;
            break;
          case SDL_WINDOWEVENT_FOCUS_GAINED: ev.kind = Event::Kind::Activated; break;
          case SDL_WINDOWEVENT_MINIMIZED: ev.kind = Event::Kind::Minimized; break;
          case SDL_WINDOWEVENT_RESTORED: ev.kind = Event::Kind::Restored; break;
          case SDL_WINDOWEVENT_EXPOSED: ev.kind = Event::Kind::Exposed; break;
          default: return;
        }
        break;
      default:
        return;
    }
    sink.OnEvent(ev);
  }

  std::map<SurfaceId, Shown> shown_;
  std::map<Uint32, SurfaceId> by_window_;
  std::map<SDL_SystemCursor, SDL_Cursor*> cursors_;
  SDL_Cursor* custom_ = nullptr;
};

}  // namespace

bool ProbeSdlScreenSize(SIZE* out) {
  // The subsystem is counted: this start and stop leave a running back end
  // as it was, and a later one starts afresh.
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
  SDL_DisplayMode m;
  bool ok = SDL_GetCurrentDisplayMode(0, &m) == 0;
  if (ok) *out = SIZE{m.w, m.h};
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  return ok;
}

std::unique_ptr<Backend> MakeSdl() {
  auto b = std::make_unique<Sdl>();
  if (!b->Start()) return nullptr;
  return b;
}

}  // namespace plat::display

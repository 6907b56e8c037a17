// The screen: the seam between the window layer and a display back end.
//
// The window layer keeps every top-level window's pixels in a 32-bit
// bitmap (its surface) and tells the back end what to show; the back end
// shows it and reports what the user does through a Sink.
//
// Contract of a back end:
// - Mandatory: Name, Interactive, ScreenSize, Update, Destroy, Present, Pump.
// - Optional (the default does nothing): Raise, SetCursor, SetCursorImage,
//   SetTextInputRect, and the clipboard calls SetClipboardText and
//   GetClipboardText (their defaults answer false: the window layer then
//   keeps a clipboard of its own inside the process). A back end that
//   cannot shape windows ignores SurfaceState::shape and shows rectangles.
// - Threads: every call comes from one thread, the display thread (the
//   thread that showed the first top-level window). Pump delivers events to
//   the sink on that thread, from inside Pump.
// - Surfaces are named by an id the window layer chooses; Update creates
//   the surface on first use. Present may be asked for a surface that is
//   hidden; it keeps nothing but may show the pixels later.
// - Failure: a back end that cannot start is not made (MakeSdl answers
//   null) and the headless one is used instead.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>
#include "plat/gdi_types.h"

namespace plat::display {

using SurfaceId = std::uint64_t;

struct SurfaceState {
  RECT screen{};            // position and size on the screen
  std::string title;        // UTF-8
  bool visible = false;
  bool minimized = false;
  bool topmost = false;
  std::vector<RECT> shape;  // visible parts in surface coordinates; empty: all of it
};

struct Event {
  enum class Kind {
    MouseMove,    // x, y in screen coordinates
    ButtonDown,   // button 0 left, 1 right, 2 middle; x, y
    ButtonUp,
    Wheel,        // delta in 120ths of a notch; x, y
    KeyDown,      // vk
    KeyUp,
    Text,         // text (UTF-8)
    Composition,  // text (UTF-8) an input method is composing; empty: none
    Close,        // the user asked to close the window
    Moved,        // x, y: new screen position
    Resized,      // x, y: new width and height
    Activated,
    Minimized,
    Restored,
    Exposed,      // the pixels must be presented again
  };
  Kind kind = Kind::MouseMove;
  SurfaceId surface = 0;
  int x = 0;
  int y = 0;
  int button = 0;
  int delta = 0;
  UINT vk = 0;
  std::string text;
};

class Sink {
 public:
  virtual ~Sink() = default;
  virtual void OnEvent(const Event& e) = 0;
};

class Backend {
 public:
  virtual ~Backend() = default;
  virtual const char* Name() const = 0;
  // Whether a person can see and use the windows.
  virtual bool Interactive() const = 0;
  virtual SIZE ScreenSize() const = 0;
  virtual void Update(SurfaceId id, const SurfaceState& state) = 0;
  virtual void Destroy(SurfaceId id) = 0;
  // The pixels of bitmap (32 bits per pixel, the surface's size) inside
  // dirty (surface coordinates) are to be shown.
  virtual void Present(SurfaceId id, HBITMAP bitmap, const RECT& dirty) = 0;
  // Delivers pending events; answers in how many milliseconds it wants to be
  // pumped again (-1: only when the window layer has work for it).
  virtual int Pump(Sink& sink) = 0;
  virtual void Raise(SurfaceId) {}
  // Shows a standard cursor: the number of an IDC_* cursor (32512 the
  // arrow, 32649 the hand, ...); 0 or an unknown number: the arrow.
  virtual void SetCursor(int) {}
  // Shows a cursor drawn from a 32-bit bitmap: pixels of the key colour
  // magenta (#FF00FF) are transparent; hot is the point that clicks. The
  // bitmap stays the caller's. False when the back end cannot (the window
  // layer then shows the arrow).
  virtual bool SetCursorImage(HBITMAP, POINT) { return false; }
  // Where the input method shows what it is composing: a rectangle of the
  // surface (the caret).
  virtual void SetTextInputRect(SurfaceId, const RECT&) {}
  // The desktop's clipboard: text as UTF-8, as another program put it
  // there (the window layer checks it). False: not supported, or nothing.
  virtual bool SetClipboardText(const std::string&) { return false; }
  virtual bool GetClipboardText(std::string*) { return false; }
};

// Keeps surfaces only in memory and takes scripted input (plat/window_input.h).
std::unique_ptr<Backend> MakeHeadless();
// Windows on the screen through SDL2; null when no display can be opened.
std::unique_ptr<Backend> MakeSdl();

// The setting that chooses the back end: QMZ_DISPLAY=sdl or headless. Unset,
// SDL is chosen when a display is there (DISPLAY or WAYLAND_DISPLAY) and the
// program has declared itself interactive; headless otherwise (tests, tools).
void DeclareInteractive();
std::string ChosenBackendName();
// The chosen back end, or the headless one when it cannot start.
std::unique_ptr<Backend> MakeChosen();
// The size of the screen the chosen back end will show windows on, asked
// before it is made (a window placed before the first one shows, a dialog
// centred on the screen, say); the headless size when SDL cannot tell.
SIZE ChosenScreenSize();
// The SDL display's size without starting the back end; false when SDL
// video cannot start.
bool ProbeSdlScreenSize(SIZE* out);

}  // namespace plat::display

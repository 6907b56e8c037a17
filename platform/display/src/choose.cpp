// Choosing the display back end by setting.
#include <atomic>
#include <cstdlib>
#include <string>
#include "plat/debug.h"
#include "plat/display.h"

namespace plat::display {
namespace {
std::atomic<bool> g_interactive{false};
}

void DeclareInteractive() { g_interactive = true; }

std::string ChosenBackendName() {
  const char* set = std::getenv("QMZ_DISPLAY");
  // An empty value counts as unset. The match is exact: "SDL" gives the warning and headless.
  if (set && *set) {
    std::string v = set;
    if (v == "sdl" || v == "headless") return v;
    LogF(LogLevel::Warn, "display", "QMZ_DISPLAY is \"%s\"; expected sdl or headless; using headless", set);
    return "headless";
  }
  const char* x = std::getenv("DISPLAY");
  const char* wl = std::getenv("WAYLAND_DISPLAY");
  bool screen = (x && *x) || (wl && *wl);
  // Groups as (screen && g_interactive) ? ..., so a display alone is not enough.
  return screen && g_interactive ? "sdl" : "headless";
}

SIZE ChosenScreenSize() {
  // The headless size is the starting value; a failed probe leaves s untouched, so 1920 by 1080 is
  // the answer then.
  SIZE s = MakeHeadless()->ScreenSize();
  if (ChosenBackendName() == "sdl") ProbeSdlScreenSize(&s);
  return s;
}

std::unique_ptr<Backend> MakeChosen() {
  if (ChosenBackendName() == "sdl") {
    if (auto b = MakeSdl()) return b;
    Log(LogLevel::Warn, "display", "the SDL display did not start; windows are kept in memory only");
  }
  return MakeHeadless();
}

}  // namespace plat::display

// The headless back end: nothing is shown; the window layer's surfaces are
// the picture, and input comes from scripts (plat/window_input.h).
#include "plat/display.h"

namespace plat::display {
namespace {

class Headless final : public Backend {
 public:
  const char* Name() const override { return "headless"; }
  bool Interactive() const override { return false; }
  SIZE ScreenSize() const override { return SIZE{1920, 1080}; }
  void Update(SurfaceId, const SurfaceState&) override {}
  void Destroy(SurfaceId) override {}
  void Present(SurfaceId, HBITMAP, const RECT&) override {}
  int Pump(Sink&) override { return -1; }
};

}  // namespace

std::unique_ptr<Backend> MakeHeadless() { return std::make_unique<Headless>(); }

}  // namespace plat::display

/*
 * Loads two optional libraries on first use and hands out or calls their functions. Each accessor
 * loads behind its own once_flag, so simultaneous first callers wait for a single attempt, and a
 * failed attempt is logged and not repeated.
 */
#include "support_libs.h"

#include <mutex>

#include "plat/debug.h"
#include "plat/library.h"

namespace QMZ::Device {

const HoistpixFunctions* Hoistpix() {
  static std::once_flag once;
  static const HoistpixFunctions* functions = nullptr;  // kept for the process
  std::call_once(once, [] {
    auto* lib = new plat::Library();  // never freed: its thread may outlive any caller
    if (auto st = lib->Load(plat::ProgramLibraryPath("Hoistpix")); !st) {
      plat::Log(plat::LogLevel::Warn, "device", st.error().message);
      return;
    }
    auto* f = new HoistpixFunctions{
        lib->FunctionByOrdinal<int (*)(HWND, const char*, const char*, const char*, int)>(1),
        lib->FunctionByOrdinal<int (*)()>(2), lib->FunctionByOrdinal<HANDLE (*)()>(3)};
    // The three pointers are published together or not at all, so a caller with a non-null result
    // need not test each one.
    if (!f->scan || !f->cancel || !f->start) {
      plat::Log(plat::LogLevel::Warn, "device", lib->path() + ": ordinals 1 to 3 are missing");
      delete f;
      return;
    }
    functions = f;
  });
  return functions;
}

void CallUpdatePL(const std::string& folder) {
  static std::once_flag once;
  static void (*update)(const char*) = nullptr;
  std::call_once(once, [] {
    auto* lib = new plat::Library();  // kept for the process
    if (auto st = lib->Load(plat::ProgramLibraryPath("Weedlist")); !st) {
      plat::Log(plat::LogLevel::Warn, "device", st.error().message);
      return;
    }
    update = lib->Function<void (*)(const char*)>("UpdatePL");
    if (!update) plat::Log(plat::LogLevel::Warn, "device", lib->path() + ": UpdatePL is missing");
  });
  // Still null after a failed load, and then the call does nothing.
  if (update) update(folder.c_str());
}

}  // namespace QMZ::Device

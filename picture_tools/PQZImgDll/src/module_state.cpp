/*
 * Holds the state, the lock and the notice hook that the module shares, each made on first use and
 * never deleted, so they stay usable while static objects are destroyed at exit.
 */
#include "module_state.h"

#include <cctype>

#include "plat/debug.h"
#include "plat/path.h"

namespace pqzimg {

std::uint8_t DrawBusy = 0;
std::uint8_t DrawIdle = 0;

ModuleState& State() {
  static auto* state = new ModuleState;
  return *state;
}

std::recursive_mutex& ExportLock() {
  static auto* lock = new std::recursive_mutex;
  return *lock;
}

namespace {
NoticeHook& Hook() {
  static auto* hook = new NoticeHook;
  return *hook;
}
}  // namespace

void SetNoticeHook(NoticeHook hook) {
  std::lock_guard lock(ExportLock());
  Hook() = std::move(hook);
}

void Notice(std::string_view text, std::string_view caption) {
  // The lock is recursive, so a thread already holding it can send a notice; the hook runs with it
  // held.
  std::lock_guard lock(ExportLock());
  if (Hook()) {
    Hook()(text, caption);
    return;
  }
  plat::Log(plat::LogLevel::Warn, "PQZImgDll", std::string(caption) + ": " + std::string(text));
}

std::string UpperExtension(std::string_view path, std::size_t max_chars) {
  const std::string ext = plat::SplitPath(path).ext;
  // The dot counts: a limit of 4 turns ".jpeg" into ".JPE".
  std::string out = ext.substr(0, max_chars);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace pqzimg

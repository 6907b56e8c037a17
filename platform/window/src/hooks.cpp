// Window hooks: chains per hook kind, each entry for one thread (or every
// thread of the process). A chain is walked newest first; CallNextHookEx
// goes on from the entry after the given one.
#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>
#include "plat/thread.h"
#include "plat/winsys.h"
#include "state.h"

namespace plat::win {
namespace {

struct Hook {
  int id = 0;
  HOOKPROC proc = nullptr;
  DWORD tid = 0;  // 0: every thread
  bool removed = false;
};

struct Hooks {
  std::mutex m;
  std::vector<std::shared_ptr<Hook>> chain;  // newest first
};

Hooks& H() {
  static auto* h = new Hooks;
  return *h;
}

std::atomic<int> g_count{0};

bool Applies(const Hook& h, int id, DWORD tid) { return !h.removed && h.id == id && (h.tid == 0 || h.tid == tid); }

// The first live hook of the kind after `after` (nullptr: from the start).
std::shared_ptr<Hook> NextHook(int id, const Hook* after) {
  DWORD tid = GetCurrentThreadId();
  std::lock_guard lk(H().m);
  auto& c = H().chain;
  auto it = c.begin();
  if (after) {
    it = std::find_if(c.begin(), c.end(), [&](const std::shared_ptr<Hook>& h) { return h.get() == after; });
    if (it == c.end()) return nullptr;
    ++it;
  }
  for (; it != c.end(); ++it)
    if (Applies(**it, id, tid)) return *it;
  return nullptr;
}

}  // namespace

bool AnyHooks() { return g_count.load(std::memory_order_relaxed) > 0; }

bool CallHooks(int id, int code, WPARAM wp, LPARAM lp, LRESULT* result) {
  if (!AnyHooks()) return false;
  auto first = NextHook(id, nullptr);
  if (!first) return false;
  LRESULT r = first->proc(code, wp, lp);
  if (result) *result = r;
  return true;
}

void CallWndProcHooks(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (!AnyHooks()) return;
  CWPSTRUCT cwp{lp, wp, msg, hwnd};
  CallHooks(WH_CALLWNDPROC, HC_ACTION, 0, reinterpret_cast<LPARAM>(&cwp), nullptr);
}

}  // namespace plat::win

namespace plat {
using namespace plat::win;

HHOOK SetWindowsHookEx(int id, HOOKPROC proc, HINSTANCE, DWORD thread_id) {
  if (!proc || (id != WH_MSGFILTER && id != WH_GETMESSAGE && id != WH_CALLWNDPROC && id != WH_CBT && id != WH_MOUSE)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto h = std::make_shared<Hook>();
  h->id = id;
  h->proc = proc;
  h->tid = thread_id;
  {
    std::lock_guard lk(H().m);
    H().chain.insert(H().chain.begin(), h);
  }
  g_count++;
  return reinterpret_cast<HHOOK>(h.get());
}

BOOL UnhookWindowsHookEx(HHOOK hook) {
  std::lock_guard lk(H().m);
  auto& c = H().chain;
  auto it = std::find_if(c.begin(), c.end(), [&](const std::shared_ptr<Hook>& h) {
    return reinterpret_cast<HHOOK>(h.get()) == hook;
  });
  if (it == c.end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  (*it)->removed = true;
  c.erase(it);
  g_count--;
  return TRUE;
}

LRESULT CallNextHookEx(HHOOK hook, int code, WPARAM wp, LPARAM lp) {
  int id;
  {
    std::lock_guard lk(H().m);
    auto& c = H().chain;
    auto it = std::find_if(c.begin(), c.end(), [&](const std::shared_ptr<Hook>& h) {
      return reinterpret_cast<HHOOK>(h.get()) == hook;
    });
    if (it == c.end()) return 0;  // removed while it ran: the chain ends here
    id = (*it)->id;
  }
  auto next = NextHook(id, reinterpret_cast<const Hook*>(hook));
  return next ? next->proc(code, wp, lp) : 0;
}

}  // namespace plat

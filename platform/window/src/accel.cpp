// Accelerator tables: key combinations that become WM_COMMAND before the
// key is dispatched.
#include <algorithm>
#include <cctype>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>
#include "plat/winmenu.h"
#include "state.h"

namespace plat::win {
namespace {

// Keeps accelerator tables in one process-wide map behind a mutex and matches keyboard messages
// against them. A table is copied in on creation, from the caller's array or from a module's
// resources, and is then known by a made-up handle that is only a map key. Translation copies the
// entries out, releases the mutex, and then compares them with the message and the modifier keys
// before sending WM_COMMAND. The mutex is not recursive, so code holding it must not call a
// function here that takes it.
struct Tables {
  std::mutex m;
  std::unordered_map<HACCEL, std::vector<ACCEL>> map;
  std::uintptr_t next = 0x7A0000;
};

Tables& T() {
  static auto* t = new Tables;
  return *t;
}

bool Down(UINT vk) { return GetKeyState(static_cast<int>(vk)) < 0; }

}  // namespace
}  // namespace plat::win

namespace plat {
using namespace plat::win;

HACCEL CreateAcceleratorTable(const ACCEL* entries, int count) {
  if (!entries || count <= 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::lock_guard lk(T().m);
  auto h = reinterpret_cast<HACCEL>(T().next);
  // Handles run 0x7A0000, 0x7A0004 and so on; a destroyed table's value is not handed out again.
  T().next += 4;
  T().map[h].assign(entries, entries + count);
  return h;
}

HACCEL LoadAccelerators(HINSTANCE inst, LPCSTR name) {
  if (!IS_INTRESOURCE(name)) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  UINT id = static_cast<UINT>(reinterpret_cast<std::uintptr_t>(name));
  HINSTANCE lib = inst ? inst : FindResourceHandle(name, RT_ACCELERATOR);
  const std::vector<Accelerator>* table = lib ? FindAcceleratorTable(lib, id) : nullptr;
  if (!table || table->empty()) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  std::vector<ACCEL> entries;
  for (const Accelerator& a : *table) entries.push_back(ACCEL{a.flags, a.key, a.cmd});
  // This call takes the mutex itself, so it must not be held here.
  return CreateAcceleratorTable(entries.data(), static_cast<int>(entries.size()));
}

BOOL DestroyAcceleratorTable(HACCEL table) {
  std::lock_guard lk(T().m);
  return T().map.erase(table) ? TRUE : FALSE;
}

int CopyAcceleratorTable(HACCEL table, ACCEL* out, int max) {
  std::lock_guard lk(T().m);
  auto it = T().map.find(table);
  if (it == T().map.end()) return 0;
  int n = static_cast<int>(it->second.size());
  // A null buffer asks for the entry count.
  if (!out) return n;
  int k = std::min(n, max);
  for (int i = 0; i < k; ++i) out[i] = it->second[static_cast<std::size_t>(i)];
  return k;
}

int TranslateAccelerator(HWND hwnd, HACCEL table, MSG* msg) {
  if (!msg || !hwnd || !IsWindowEnabled(hwnd)) return 0;
  bool key = msg->message == WM_KEYDOWN || msg->message == WM_SYSKEYDOWN;
  bool chr = msg->message == WM_CHAR || msg->message == WM_SYSCHAR;
  if (!key && !chr) return 0;
  std::vector<ACCEL> entries;
  {
    std::lock_guard lk(T().m);
    auto it = T().map.find(table);
    if (it == T().map.end()) {
      SetLastError(ERROR_INVALID_ACCEL_HANDLE);
      return 0;
    }
    // Working on a copy lets the WM_COMMAND handler destroy or create tables without deadlocking
    // or invalidating the loop.
    entries = it->second;
  }
  BYTE mods = static_cast<BYTE>((Down(VK_SHIFT) ? FSHIFT : 0) | (Down(VK_CONTROL) ? FCONTROL : 0) |
                                (Down(VK_MENU) ? FALT : 0));
  for (const ACCEL& a : entries) {
    bool hit;
    if (a.fVirt & FVIRTKEY) {
      // Modifiers must match exactly: a Ctrl+S entry does not fire while Ctrl+Shift+S is pressed.
      hit = key && a.key == msg->wParam && (a.fVirt & (FSHIFT | FCONTROL | FALT)) == mods;
    } else {
      // A character entry: the character typed, Alt as the entry says.
      hit = chr && static_cast<WPARAM>(a.key) == msg->wParam && ((a.fVirt & FALT) != 0) == ((mods & FALT) != 0);
    }
    if (!hit) continue;
    if (key) win::DropCharOfKey(*msg);
    // The 1 in the high word marks the command as coming from an accelerator.
    SendMessage(hwnd, WM_COMMAND, MAKEWPARAM(a.cmd, 1), 0);
    return 1;
  }
  return 0;
}

}  // namespace plat

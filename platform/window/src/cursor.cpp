// Cursors of the resource libraries (a picture and its hot spot; loaded
// once per library and id, shared like the system's) and the pointer clip.
#include <map>
#include <memory>
#include <mutex>
#include "plat/resource.h"
#include "plat/winsys.h"
#include "state.h"

namespace plat::win {
namespace {

// Loads cursors from resource libraries and keeps the rectangle the pointer is confined to. A
// cursor handle is the address of its cached object, which stays in the map once loaded, so equal
// requests share one handle. Cache and clip share one state and one mutex, which is not recursive:
// no function may call another locking one while it holds the lock.
struct CursorObj {
  HBITMAP image = nullptr;
  POINT hot{};
};

struct Cursors {
  std::mutex m;
  std::map<std::pair<HINSTANCE, UINT>, std::unique_ptr<CursorObj>> loaded;
  bool clipped = false;
  RECT clip{};
};

// Allocated once and not freed, so it can still be used while other statics are destroyed.
Cursors& C() {
  static auto* c = new Cursors;
  return *c;
}

}  // namespace

HCURSOR LoadResourceCursor(HINSTANCE inst, LPCSTR name) {
  if (!IS_INTRESOURCE(name)) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return nullptr;
  }
  UINT id = static_cast<UINT>(reinterpret_cast<std::uintptr_t>(name));
  HINSTANCE lib = inst ? inst : FindResourceHandle(name, RT_GROUP_CURSOR);
  if (!lib) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return nullptr;
  }
  std::lock_guard lk(C().m);
  // The lookup creates an empty slot. A failed load erases it again, so the next request tries
  // anew.
  auto& slot = C().loaded[{lib, id}];
  if (!slot) {
    auto obj = std::make_unique<CursorObj>();
    obj->image = LoadCursorBitmap(lib, id, &obj->hot);
    if (!obj->image) {
      C().loaded.erase({lib, id});
      SetLastError(ERROR_FILE_NOT_FOUND);
      return nullptr;
    }
    slot = std::move(obj);
  }
  return reinterpret_cast<HCURSOR>(slot.get());
}

// Searches by address and does not read through the handle. For an unknown one the outputs stay
// untouched.
bool CursorImage(HCURSOR cursor, HBITMAP* image, POINT* hot) {
  std::lock_guard lk(C().m);
  for (auto& [key, obj] : C().loaded)
    if (reinterpret_cast<HCURSOR>(obj.get()) == cursor) {
      *image = obj->image;
      *hot = obj->hot;
      return true;
    }
  return false;
}

POINT ClampToCursorClip(POINT p) {
  std::lock_guard lk(C().m);
  if (!C().clipped) return p;
  const RECT& r = C().clip;
  if (p.x < r.left) p.x = r.left;
  // Right and bottom are exclusive: with right 100, x 100 becomes 99.
  if (p.x >= r.right) p.x = r.right - 1;
  if (p.y < r.top) p.y = r.top;
  if (p.y >= r.bottom) p.y = r.bottom - 1;
  return p;
}

}  // namespace plat::win

namespace plat {
using namespace plat::win;

BOOL ClipCursor(const RECT* rc) {
  {
    // The block releases the lock before ClampToCursorClip takes it again.
    std::lock_guard lk(C().m);
    if (!rc || rc->right <= rc->left || rc->bottom <= rc->top) {
      C().clipped = false;
      return TRUE;
    }
    C().clipped = true;
    C().clip = *rc;
  }
  POINT p;
  GetCursorPos(&p);
  POINT in = ClampToCursorClip(p);
  if (in.x != p.x || in.y != p.y) SetCursorPos(in.x, in.y);
  return TRUE;
}

BOOL GetClipCursor(RECT* rc) {
  if (!rc) return FALSE;
  std::lock_guard lk(C().m);
  if (C().clipped) {
    *rc = C().clip;
  } else {
    SIZE s = DisplayScreenSize();
    *rc = RECT{0, 0, s.cx, s.cy};
  }
  return TRUE;
}

}  // namespace plat

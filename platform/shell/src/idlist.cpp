// Item id lists: the allocator, the IL* calls and our ids' encoding.
#include "idlist.h"
#include <atomic>
#include <cstdlib>
#include <cstring>

namespace plat::shell {

namespace {

// Builds, walks and copies id lists: packed runs of items, each led by a two-byte size that counts
// itself, with a size of 0 as the end mark. Encode and Decode turn vectors of Id into lists and
// back, and the IL calls work on the raw bytes through CbOf and NextId. New lists come from
// Allocate and are freed with Release, ILFree or the IMalloc object, which share one heap. The
// walks go by the stored sizes, so a list must carry its end mark.
constexpr std::size_t kMaxIdBytes = 0xFFFF;

const SHITEMID* First(LPCITEMIDLIST list) { return list ? &list->mkid : nullptr; }

// Items sit at any byte offset, odd ones included, so the size is copied out and not read through
// a USHORT pointer.
USHORT CbOf(const SHITEMID* id) {
  USHORT cb;
  std::memcpy(&cb, id, sizeof cb);
  return cb;
}

const SHITEMID* NextId(const SHITEMID* id) {
  return reinterpret_cast<const SHITEMID*>(reinterpret_cast<const BYTE*>(id) + CbOf(id));
}

class Malloc final : public IMalloc {
 public:
  // The one allocator is a static object, so the counts are fixed and nothing is deleted.
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  void* Alloc(std::size_t bytes) override { return Allocate(bytes); }
  void* Realloc(void* p, std::size_t bytes) override { return std::realloc(p, bytes ? bytes : 1); }
  void Free(void* p) override { shell::Release(p); }
};

}  // namespace

void* Allocate(std::size_t bytes) { return std::malloc(bytes ? bytes : 1); }
void Release(void* p) { std::free(p); }

bool Decode(LPCITEMIDLIST list, std::vector<Id>* out) {
  out->clear();
  if (!list) return false;
  for (const SHITEMID* id = First(list); CbOf(id) != 0; id = NextId(id)) {
    USHORT cb = CbOf(id);
    if (cb < 3) return false;  // our ids hold at least the kind byte
    const char* p = reinterpret_cast<const char*>(id) + sizeof(USHORT);
    // The size and kind take 3 bytes, so cb = 6 leaves a payload of 3.
    out->push_back(Id{p[0], std::string(p + 1, cb - sizeof(USHORT) - 1)});
    if (out->size() > 4096) return false;
  }
  return true;
}

LPITEMIDLIST Encode(const std::vector<Id>& ids) {
  // Room for the end mark is included from the start: 'C' with no payload and 'R' with "/" take 2
  // + 3 + 4 = 9 bytes.
  std::size_t total = sizeof(USHORT);
  for (const Id& id : ids) {
    std::size_t cb = sizeof(USHORT) + 1 + id.payload.size();
    if (cb > kMaxIdBytes) return nullptr;
    total += cb;
  }
  auto* out = static_cast<BYTE*>(Allocate(total));
  BYTE* p = out;
  for (const Id& id : ids) {
    USHORT cb = static_cast<USHORT>(sizeof(USHORT) + 1 + id.payload.size());
    std::memcpy(p, &cb, sizeof cb);
    p[2] = static_cast<BYTE>(id.kind);
    std::memcpy(p + 3, id.payload.data(), id.payload.size());
    p += cb;
  }
  std::memset(p, 0, sizeof(USHORT));
  return reinterpret_cast<LPITEMIDLIST>(out);
}

}  // namespace plat::shell

namespace plat {
using namespace plat::shell;

HRESULT SHGetMalloc(IMalloc** out) {
  static Malloc m;
  if (!out) return E_POINTER;
  *out = &m;
  return S_OK;
}

UINT ILGetSize(LPCITEMIDLIST list) {
  if (!list) return 0;
  std::size_t n = 0;
  for (const SHITEMID* id = First(list); CbOf(id) != 0; id = NextId(id)) n += CbOf(id);
  return static_cast<UINT>(n + sizeof(USHORT));
}

LPITEMIDLIST ILClone(LPCITEMIDLIST list) {
  if (!list) return nullptr;
  UINT n = ILGetSize(list);
  void* p = Allocate(n);
  std::memcpy(p, list, n);
  return static_cast<LPITEMIDLIST>(p);
}

LPITEMIDLIST ILCloneFirst(LPCITEMIDLIST list) {
  if (!list) return nullptr;
  // An empty list has cb 0 and yields a new list with just the end mark.
  USHORT cb = CbOf(First(list));
  auto* p = static_cast<BYTE*>(Allocate(cb + sizeof(USHORT)));
  std::memcpy(p, list, cb);
  std::memset(p + cb, 0, sizeof(USHORT));
  return reinterpret_cast<LPITEMIDLIST>(p);
}

LPITEMIDLIST ILCombine(LPCITEMIDLIST parent, LPCITEMIDLIST child) {
  if (!parent && !child) return nullptr;
  if (!parent) return ILClone(child);
  if (!child) return ILClone(parent);
  // The parent's end mark is dropped and the child's kept: lists of 5 and 6 bytes give 3 + 6 = 9.
  UINT a = ILGetSize(parent) - sizeof(USHORT), b = ILGetSize(child);
  auto* p = static_cast<BYTE*>(Allocate(a + b));
  std::memcpy(p, parent, a);
  std::memcpy(p + a, child, b);
  return reinterpret_cast<LPITEMIDLIST>(p);
}

LPITEMIDLIST ILGetNext(LPCITEMIDLIST list) {
  if (!list || CbOf(First(list)) == 0) return nullptr;
  const SHITEMID* next = NextId(First(list));
  // The result points into the given list and must not be freed on its own.
  return CbOf(next) ? reinterpret_cast<LPITEMIDLIST>(const_cast<SHITEMID*>(next)) : nullptr;
}

LPITEMIDLIST ILFindLastID(LPCITEMIDLIST list) {
  if (!list) return nullptr;
  const SHITEMID* last = First(list);
  for (const SHITEMID* id = last; CbOf(id) != 0; id = NextId(id)) last = id;
  return reinterpret_cast<LPITEMIDLIST>(const_cast<SHITEMID*>(last));
}

BOOL ILRemoveLastID(LPITEMIDLIST list) {
  if (!list || CbOf(First(list)) == 0) return FALSE;
  LPITEMIDLIST last = ILFindLastID(list);
  // Zeroing the last size turns that item into the end mark; the block keeps its length.
  std::memset(last, 0, sizeof(USHORT));
  return TRUE;
}

BOOL ILIsEmpty(LPCITEMIDLIST list) { return !list || CbOf(First(list)) == 0; }

BOOL ILIsEqual(LPCITEMIDLIST a, LPCITEMIDLIST b) {
  // Null equals only null here, although ILIsEmpty treats null and an empty list alike.
  if (!a || !b) return a == b;
  UINT na = ILGetSize(a), nb = ILGetSize(b);
  return na == nb && std::memcmp(a, b, na) == 0;
}

void ILFree(LPITEMIDLIST list) { Release(list); }

HRESULT StrRetToBuf(STRRET* name, LPCITEMIDLIST, char* buf, UINT max) {
  if (!name || !buf || max == 0) return E_INVALIDARG;
  std::size_t n = strnlen(name->cStr, sizeof name->cStr);
  if (n >= max) {
    // Leaves room for the terminator, then steps back to the start of a UTF-8 character that would
    // be cut.
    n = max - 1;
    while (n > 0 && (static_cast<unsigned char>(name->cStr[n]) & 0xC0) == 0x80) --n;
  }
  std::memcpy(buf, name->cStr, n);
  buf[n] = 0;
  return S_OK;
}

}  // namespace plat

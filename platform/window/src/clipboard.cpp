// The clipboard. Text goes to and comes from the display's clipboard (the
// desktop's, shared with other programs) when the calling thread is the
// display thread and the back end has one; otherwise it stays in this
// process. Text from outside is checked before anyone gets it: valid UTF-8,
// bounded, cut at the first zero byte.
#include <cstring>
#include <map>
#include <mutex>
#include <vector>
#include "plat/global_memory.h"
#include "plat/text.h"
#include "plat/thread.h"
#include "plat/winsys.h"
#include "state.h"

namespace plat::win {
namespace {

// Holds one process-wide clipboard record behind a mutex and passes data in and out as global
// memory blocks. A thread opens it, empties it, sets or gets data and closes it; after opening,
// those steps fail for a thread that is not the opener. Text is stored once as UTF-8 and converted
// for the text formats, while other formats are stored as raw bytes. Reads ask the display first
// and use the local copy only when the display gives no answer. The two text helpers at the end
// run the whole sequence without holding the mutex, because the calls they make lock it.
struct Clip {
  std::mutex m;
  DWORD opener = 0;  // thread that has it open
  HWND owner = nullptr;
  bool has_text = false;
  std::string text;
  std::map<UINT, std::vector<BYTE>> other;
  HGLOBAL handed = nullptr;  // what GetClipboardData gave out last
};

Clip& CB() {
  static auto* c = new Clip;
  return *c;
}

void DropHanded(Clip& c) {
  // The block given out last is freed on the next read, on emptying and on closing, so a caller
  // must copy what it wants to keep.
  if (c.handed) GlobalFree(c.handed);
  c.handed = nullptr;
}

bool Check(std::string* text) {
  // The cut comes before the size test, so bytes after the first zero do not count towards the
  // limit.
  std::size_t nul = text->find('\0');
  if (nul != std::string::npos) text->resize(nul);
  if (text->size() > kMaxClipboardTextBytes || !IsValidUtf8(*text)) return false;
  return true;
}

// The text now on the clipboard (display first); false when there is none
// or it fails the check.
bool CurrentText(Clip& c, std::string* out, bool* refused) {
  *refused = false;
  std::string t;
  if (DisplayClipboardGet(&t)) {
    // An empty answer from the display means no text; the local copy is not tried.
    if (t.empty()) return false;
    if (!Check(&t)) {
      *refused = true;
      return false;
    }
    *out = std::move(t);
    return true;
  }
  if (!c.has_text) return false;
  t = c.text;
  if (!Check(&t)) {
    *refused = true;
    return false;
  }
  *out = std::move(t);
  return true;
}

bool IsOpener(Clip& c) { return c.opener == GetCurrentThreadId(); }

}  // namespace
}  // namespace plat::win

namespace plat {
using namespace plat::win;

BOOL OpenClipboard(HWND owner) {
  Clip& c = CB();
  std::lock_guard lk(c.m);
  // The thread that has it open may open it again, which only replaces the owner. Opens are not
  // counted, so one close ends them.
  if (c.opener && c.opener != GetCurrentThreadId()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  c.opener = GetCurrentThreadId();
  c.owner = owner;
  return TRUE;
}

BOOL CloseClipboard() {
  Clip& c = CB();
  std::lock_guard lk(c.m);
  if (!IsOpener(c)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  c.opener = 0;
  DropHanded(c);
  return TRUE;
}

BOOL EmptyClipboard() {
  Clip& c = CB();
  std::lock_guard lk(c.m);
  if (!IsOpener(c)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  c.has_text = false;
  c.text.clear();
  c.other.clear();
  DropHanded(c);
  DisplayClipboardSet(std::string());
  return TRUE;
}

HANDLE SetClipboardData(UINT format, HANDLE data) {
  Clip& c = CB();
  std::lock_guard lk(c.m);
  if (!IsOpener(c) || !data) {
    SetLastError(!data ? ERROR_INVALID_PARAMETER : ERROR_ACCESS_DENIED);
    return nullptr;
  }
  const void* bytes = GlobalLock(data);
  std::size_t size = GlobalSize(data);
  // When the lock fails, the block is not freed and the clipboard keeps its contents.
  if (!bytes) return nullptr;
  if (format == CF_TEXT || format == CF_OEMTEXT) {
    const char* p = static_cast<const char*>(bytes);
    // The block size bounds the search, so text without a terminating zero is still read within
    // the block.
    c.text.assign(p, strnlen(p, size));
    c.has_text = true;
    DisplayClipboardSet(c.text);
  } else if (format == CF_UNICODETEXT) {
    const auto* w = static_cast<const WCHAR*>(bytes);
    // The size is in bytes, so a 10-byte block gives at most 5 UTF-16 units.
    std::size_t n = 0;
    while (n < size / 2 && w[n]) ++n;
    c.text = Utf16ToUtf8Lossy(std::u16string_view(w, n));
    c.has_text = true;
    DisplayClipboardSet(c.text);
  } else {
    const BYTE* b = static_cast<const BYTE*>(bytes);
    c.other[format].assign(b, b + size);
  }
  GlobalUnlock(data);
  // The bytes are copied by now. The handle returned below only signals success, and its memory
  // must not be used.
  GlobalFree(data);  // the clipboard owns the data from now on
  return data;
}

HANDLE GetClipboardData(UINT format) {
  Clip& c = CB();
  std::lock_guard lk(c.m);
  if (!IsOpener(c)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  DropHanded(c);
  if (format == CF_TEXT || format == CF_OEMTEXT || format == CF_UNICODETEXT) {
    std::string t;
    bool refused = false;
    if (!CurrentText(c, &t, &refused)) {
      SetLastError(refused ? ERROR_INVALID_DATA : ERROR_FILE_NOT_FOUND);
      return nullptr;
    }
    if (format == CF_UNICODETEXT) {
      std::u16string w = Utf8ToUtf16Lossy(t);
      // Room for the terminating zero: two UTF-16 units take (2 + 1) * 2 = 6 bytes.
      c.handed = GlobalAlloc(GMEM_FIXED, (w.size() + 1) * 2);
      if (!c.handed) return nullptr;
      std::memcpy(c.handed, w.c_str(), (w.size() + 1) * 2);
    } else {
      c.handed = GlobalAlloc(GMEM_FIXED, t.size() + 1);
      if (!c.handed) return nullptr;
      std::memcpy(c.handed, t.c_str(), t.size() + 1);
    }
    return c.handed;
  }
  auto it = c.other.find(format);
  if (it == c.other.end()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return nullptr;
  }
  c.handed = GlobalAlloc(GMEM_FIXED, it->second.size());
  if (c.handed && !it->second.empty()) std::memcpy(c.handed, it->second.data(), it->second.size());
  return c.handed;
}

BOOL IsClipboardFormatAvailable(UINT format) {
  Clip& c = CB();
  // The clipboard need not be open for this question. Text that fails the check counts as not
  // available.
  std::lock_guard lk(c.m);
  if (format == CF_TEXT || format == CF_OEMTEXT || format == CF_UNICODETEXT) {
    std::string t;
    bool refused;
    return CurrentText(c, &t, &refused) ? TRUE : FALSE;
  }
  return c.other.count(format) ? TRUE : FALSE;
}

HWND GetClipboardOwner() {
  std::lock_guard lk(CB().m);
  return CB().owner;
}

bool GetClipboardText(std::string* out) {
  out->clear();
  if (!OpenClipboard(nullptr)) return false;
  bool ok = false;
  if (HANDLE h = GetClipboardData(CF_TEXT)) {
    const char* p = static_cast<const char*>(GlobalLock(h));
    if (p) {
      // Copied before CloseClipboard, which frees the block.
      out->assign(p);
      ok = true;
    }
    GlobalUnlock(h);
  }
  CloseClipboard();
  return ok;
}

bool SetClipboardText(std::string_view utf8) {
  if (!OpenClipboard(nullptr)) return false;
  EmptyClipboard();
  HGLOBAL h = GlobalAlloc(GMEM_FIXED, utf8.size() + 1);
  bool ok = false;
  if (h) {
    std::memcpy(h, utf8.data(), utf8.size());
    static_cast<char*>(h)[utf8.size()] = 0;
    ok = SetClipboardData(CF_TEXT, h) != nullptr;
  }
  CloseClipboard();
  return ok;
}

}  // namespace plat

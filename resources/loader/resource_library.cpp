// Resource libraries: reading the text sources of a library folder, the
// table of loaded libraries and the resource chain.
#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>
#include "plat/debug.h"
#include "plat/file.h"
#include "plat/gdi_surface.h"
#include "plat/locations.h"
#include "plat/path.h"
#include "plat/resource.h"
#include "plat/text.h"
#include "resource_parse.h"

// Turns resource folders into loaded libraries kept in one process-wide table, and answers every
// lookup from that table under a single mutex. Loading parses the text sources and keeps HTML
// pages and region blocks in memory; for pictures it keeps just the file path, so each bitmap,
// icon or cursor load reads the disk again. A handle is the address of its library object, and
// lookups search the table for that address before using it. Templates and raw resources are
// handed out as pointers into the library, so a caller must hold a reference for as long as it
// uses them.
struct HINSTANCE__ {};
struct HRSRC__ {};

namespace plat {
namespace {

// Derives from HRSRC__ so that an HRSRC can be cast back to this type. LoadResource passes the
// same object on as an HGLOBAL, so one object serves both handle types.
struct RawResource : HRSRC__ {
  std::string bytes;
};

// The base class makes the object's address usable as an HINSTANCE. The table holds libraries
// through unique_ptr, so a handle stays valid when the vector grows.
struct Library : HINSTANCE__ {
  std::string folder;
  // Starts at 1 for the load that creates the library; the table entry is erased when it drops to
  // 0.
  int refs = 1;
  res::Sources src;
  // Raw resources built on load: regions and HTML pages.
  std::map<UINT, std::unique_ptr<RawResource>> regions;
  std::map<UINT, std::unique_ptr<RawResource>> html;
  // Held as RawResource so that FindResource can return one, but its size and data describe the
  // path text, not the picture.
  std::map<UINT, std::unique_ptr<RawResource>> bitmaps;  // path in bytes
  std::map<UINT, std::string> icons;                     // id -> path
  std::map<UINT, std::pair<std::string, POINT>> cursors;  // id -> path, hot spot
};

struct State {
  std::mutex mu;
  // guarded by mu
  std::vector<std::unique_ptr<Library>> libs;
  // Neither this handle nor those in the chain count as references. Freeing the last reference
  // removes the handle from both.
  HINSTANCE current = nullptr;
  std::vector<HINSTANCE> chain;
};
// Allocated on first use and not deleted, so calls made from static destructors at exit still find
// the table and its mutex.
State& state() {
  static State* s = new State;
  return *s;
}

// The caller must hold mu. The handle is just compared, not dereferenced, so null or an already
// freed handle gives null.
Library* Lookup(HINSTANCE h) {
  State& s = state();
  for (auto& l : s.libs)
    if (l.get() == h) return l.get();
  return nullptr;
}

// Lays out a header followed directly by the rectangles. Rectangles (0,0,10,5) and (4,2,20,8) give
// nCount 2, a bound of (0,0,20,8) and a payload of 2 * sizeof(RECT) bytes.
std::string RegionBlock(const std::vector<RECT>& rects) {
  RGNDATAHEADER h;
  h.nCount = static_cast<DWORD>(rects.size());
  h.nRgnSize = static_cast<DWORD>(rects.size() * sizeof(RECT));
  // Without rectangles there is no rects[0] to start the bound from, so rcBound keeps the header's
  // initial value.
  if (!rects.empty()) {
    RECT b = rects[0];
    for (const RECT& r : rects) {
      b.left = std::min(b.left, r.left);
      b.top = std::min(b.top, r.top);
      b.right = std::max(b.right, r.right);
      b.bottom = std::max(b.bottom, r.bottom);
    }
    h.rcBound = b;
  }
  std::string out(reinterpret_cast<const char*>(&h), sizeof h);
  out.append(reinterpret_cast<const char*>(rects.data()), rects.size() * sizeof(RECT));
  return out;
}

// Reads the sources of one folder (base first) and lists the files beside them.
Status ReadFolder(const std::string& folder, Library* lib) {
  std::string base = Join(folder, "base");
  if (DirectoryExists(base)) PLAT_TRY(res::ReadSources(base, &lib->src));
  PLAT_TRY(res::ReadSources(folder, &lib->src));
  // Runs after both source folders are read, so a region the library overrides is built once, from
  // its final rectangles.
  for (auto& [id, rects] : lib->src.regions) {
    auto r = std::make_unique<RawResource>();
    // A region listed as empty stays present with zero bytes, which differs from a block whose
    // header says nCount 0.
    if (!rects.empty() || !lib->src.empty_regions.count(id)) r->bytes = RegionBlock(rects);
    lib->regions[id] = std::move(r);
  }
  // A folder that can't be listed is skipped, since pages are optional. The base comes first so
  // that a page with the same id in the library replaces it.
  for (const std::string& dir : {base, folder}) {
    auto pages = ListFolder(Join(dir, "html"), "*.html");
    if (pages) {
      for (const FileInfo& f : *pages) {
        char* end = nullptr;
        unsigned long id = std::strtoul(f.name.c_str(), &end, 10);
        // strtoul reads the leading digits: "120.html" gives 120, while "about.html" moves end
        // nowhere and is skipped. Ids above 0xFFFF are skipped because a number carried in a name
        // pointer has 16 bits.
        if (end == f.name.c_str() || id > 0xFFFF) continue;
        auto text = ReadFile(f.path);
        // A listed page that can't be read fails the whole load, whereas picture files are not
        // opened until they are asked for.
        if (!text) return text.take_error();
        auto r = std::make_unique<RawResource>();
        r->bytes = std::move(*text);
        lib->html[static_cast<UINT>(id)] = std::move(r);
      }
    }
  }
  // The base's pictures first: the library's own override them.
  for (const std::string& dir : {base, folder}) {
    auto bmps = ListFolder(Join(dir, "bitmaps"), "*.bmp");
    if (bmps) {
      for (const FileInfo& f : *bmps) {
        // rfind with position 0 tests for the prefix. The continue below applies to malformed
        // cursor names too, so they don't reach the icon and bitmap branch.
        if (f.name.rfind("cursor_", 0) == 0) {
          unsigned id = 0;
          int hx = 0, hy = 0;
          // "cursor_5_12_3.bmp" gives id 5 with hot spot (12, 3); a name lacking one of the three
          // numbers is ignored.
          if (std::sscanf(f.name.c_str(), "cursor_%u_%d_%d.bmp", &id, &hx, &hy) == 3 && id <= 0xFFFF)
            lib->cursors[id] = {f.path, POINT{hx, hy}};
          continue;
        }
        bool icon = f.name.rfind("icon_", 0) == 0;
        // "icon_128.bmp" is parsed from its sixth character and "128.bmp" from its first. Both
        // give 128 without clashing, because icons and bitmaps have separate maps.
        const char* digits = f.name.c_str() + (icon ? 5 : 0);
        char* end = nullptr;
        unsigned long id = std::strtoul(digits, &end, 10);
        if (end == digits || id > 0xFFFF) continue;
        if (icon) {
          lib->icons[static_cast<UINT>(id)] = f.path;
        } else {
          auto r = std::make_unique<RawResource>();
          r->bytes = f.path;
          lib->bitmaps[static_cast<UINT>(id)] = std::move(r);
        }
      }
    }
  }
  return Status();
}

// Covers more kinds than FindResource, which returns just regions, pages and bitmaps. The caller
// must hold mu, as the maps are read directly.
bool Holds(const Library& l, const char* name, const char* type) {
  if (!IS_INTRESOURCE(name)) return false;
  UINT id = static_cast<UINT>(reinterpret_cast<std::uintptr_t>(name));
  // Numeric types must be handled before the text comparisons below: they are small numbers in a
  // pointer, and building a string_view from one would read an invalid address. A null type also
  // ends here, as false.
  if (IS_INTRESOURCE(type)) {
    if (type == RT_STRING) return l.src.strings.count(id) != 0;
    if (type == RT_BITMAP) return l.bitmaps.count(id) != 0;
    if (type == RT_MENU) return l.src.menus.count(id) != 0;
    if (type == RT_DIALOG) return l.src.dialogs.count(id) != 0;
    if (type == RT_ACCELERATOR) return l.src.accels.count(id) != 0;
    if (type == RT_HTML) return l.html.count(id) != 0;
    if (type == RT_GROUP_ICON) return l.icons.count(id) != 0;
    if (type == RT_GROUP_CURSOR || type == RT_CURSOR) return l.cursors.count(id) != 0;
    return false;
  }
  if (std::string_view(type) == "RGN") return l.regions.count(id) != 0;
  if (std::string_view(type) == "HTML") return l.html.count(id) != 0;
  return false;
}

// Meaningful only after IS_INTRESOURCE(name) has held; for a text name it would return part of the
// address.
UINT IdOf(const char* name) { return static_cast<UINT>(reinterpret_cast<std::uintptr_t>(name)); }

// The entry `id` of one of a loaded library's source tables, or null.
template <class Table>
const typename Table::mapped_type* FindSource(HINSTANCE h, Table res::Sources::*table, UINT id) {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mu);
  Library* l = Lookup(h);
  if (!l) return nullptr;
  // The member pointer selects the table, for example &res::Sources::menus, so one body serves
  // menus, dialogs and accelerators.
  const Table& t = l->src.*table;
  auto it = t.find(id);
  // The pointer is used after the lock is released. That works because the sources are filled
  // before the library enters the table and are not changed here afterwards.
  return it == t.end() ? nullptr : &it->second;
}

}  // namespace

// Checks the table, reads the folder without the lock, then checks again before inserting. Lookups
// on other threads are therefore not held up by file reading.
Result<HINSTANCE> LoadResourceLibrary(std::string_view name) {
  std::string folder;
  if (IsAbsolute(name)) {
    folder = std::string(name);
  } else {
    if (name.find('/') != std::string_view::npos || name.find('\\') != std::string_view::npos)
      return MakeError(ERROR_INVALID_PARAMETER, "resource library name must be a bare file name: " + std::string(name));
    std::string file(name);
    // "QMZ_DllEng.dll" becomes "QMZ_DllEng"; a name without the suffix is used as it is. The size
    // test keeps a bare ".dll" from shrinking to an empty folder name.
    if (file.size() > 4 && EqualsNoCaseAscii(std::string_view(file).substr(file.size() - 4), ".dll"))
      file.resize(file.size() - 4);
    folder = Join(ProgramFolder(), file);
  }
  // The folder string is the library's identity: both duplicate checks compare it exactly, so it
  // has to be normalized first.
  folder = Normalize(folder);
  if (!DirectoryExists(folder))
    return MakeError(ERROR_FILE_NOT_FOUND, "resource library not found: " + folder);
  {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mu);
    for (auto& l : s.libs)
      if (l->folder == folder) {
        ++l->refs;
        return static_cast<HINSTANCE>(l.get());
      }
  }
  auto lib = std::make_unique<Library>();
  lib->folder = folder;
  PLAT_TRY(ReadFolder(folder, lib.get()));
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mu);
  for (auto& l : s.libs)  // loaded by another thread meanwhile
    if (l->folder == folder) {
      // The other thread's library wins and gains a reference; the copy just read is destroyed
      // when lib goes out of scope.
      ++l->refs;
      return static_cast<HINSTANCE>(l.get());
    }
  // Taken before the move, which leaves lib null.
  HINSTANCE h = lib.get();
  s.libs.push_back(std::move(lib));
  return h;
}

BOOL FreeResourceLibrary(HINSTANCE h) {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mu);
  for (auto it = s.libs.begin(); it != s.libs.end(); ++it) {
    if (it->get() != h) continue;
    // TRUE means that the handle was known, not that the library is gone; with references left,
    // just the count changes.
    if (--(*it)->refs == 0) {
      // The current handle and the chain are cleared before the object is destroyed, so neither
      // keeps a dangling handle.
      if (s.current == h) s.current = nullptr;
      s.chain.erase(std::remove(s.chain.begin(), s.chain.end(), h), s.chain.end());
      s.libs.erase(it);
    }
    return TRUE;
  }
  return FALSE;
}

// Returns a copy made under the lock, so the text outlives the library.
std::string ResourceLibraryFolder(HINSTANCE h) {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mu);
  Library* l = Lookup(h);
  return l ? l->folder : std::string();
}

std::string LanguageLibraryFile(LANGID lang, bool* english_fallback, bool* international) {
  struct Row {
    LANGID lang;
    const char* file;
    bool international;
    bool fallback;
  };
  // Language 1042 is the one row without a fallback: when its library fails to load, the error
  // goes to the caller instead of English being tried.
  static const Row kTable[] = {
      {1028, "QMZ_DllTradiChina.dll", true, true}, {1033, "QMZ_DllEng.dll", true, true},
      {1036, "QMZ_DllFrench.dll", true, true},     {1041, "QMZ_DllJan.dll", true, true},
      {1042, "QMZ_DLLKor.dll", false, false},      {2052, "QMZ_DllSimpliChina.dll", true, true},
  };
  for (const Row& r : kTable) {
    if (r.lang != lang) continue;
    if (english_fallback) *english_fallback = r.fallback;
    if (international) *international = r.international;
    return r.file;
  }
  // An unlisted language such as 1031 already gets the English file, so a second attempt with
  // English would add nothing.
  if (english_fallback) *english_fallback = false;
  if (international) *international = true;
  return "QMZ_DllEng.dll";
}

Result<LanguageLibrary> LoadLanguageLibrary(LANGID lang) {
  LanguageLibrary out;
  bool fallback = false;
  out.file = LanguageLibraryFile(lang, &fallback, &out.international);
  auto first = LoadResourceLibrary(out.file);
  if (first) {
    out.handle = *first;
    return out;
  }
  if (!fallback) return first.take_error();
  Log(LogLevel::Info, "resource", first.error().message + "; trying English");
  auto eng = LoadResourceLibrary("QMZ_DllEng.dll");
  if (!eng) return eng.take_error();
  out.handle = *eng;
  // The file name changes to the one that loaded, but international keeps the value of the
  // requested language.
  out.file = "QMZ_DllEng.dll";
  return out;
}

// Takes no reference and does not check the handle; one that is not in the table simply matches
// nothing in later lookups.
void SetResourceHandle(HINSTANCE lib) {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mu);
  s.current = lib;
}

HINSTANCE GetResourceHandle() {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mu);
  return s.current;
}

void AddExtensionResourceLibrary(HINSTANCE lib) {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mu);
  // A second add keeps the library's first position, so a single remove is enough to take it out.
  if (std::find(s.chain.begin(), s.chain.end(), lib) == s.chain.end()) s.chain.push_back(lib);
}

void RemoveExtensionResourceLibrary(HINSTANCE lib) {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mu);
  s.chain.erase(std::remove(s.chain.begin(), s.chain.end(), lib), s.chain.end());
}

HINSTANCE FindResourceHandle(const char* name, const char* type) {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mu);
  // Reads s.current directly because the mutex is already held and is not recursive; calling
  // GetResourceHandle here would deadlock.
  if (Library* cur = Lookup(s.current); cur && Holds(*cur, name, type)) return s.current;
  for (HINSTANCE h : s.chain)
    if (Library* l = Lookup(h); l && Holds(*l, name, type)) return h;
  // A returned handle does not prove that the resource exists, and it is null when no current
  // library is set.
  return s.current;
}

int LoadString(HINSTANCE h, UINT id, std::string* out) {
  if (!out) return 0;
  out->clear();
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mu);
  Library* l = Lookup(h);
  if (!l) return 0;
  auto it = l->src.strings.find(id);
  if (it == l->src.strings.end()) return 0;
  *out = it->second;
  // The length is in bytes, without a terminator. An entry with empty text also gives 0, the same
  // as a missing one.
  return static_cast<int>(out->size());
}

HBITMAP LoadBitmap(HINSTANCE h, const char* name) {
  if (!IS_INTRESOURCE(name)) return nullptr;
  std::string path;
  {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mu);
    Library* l = Lookup(h);
    if (!l) return nullptr;
    auto it = l->bitmaps.find(IdOf(name));
    if (it == l->bitmaps.end()) return nullptr;
    // The path is copied out so that the file is read without the lock, and the library may be
    // freed meanwhile.
    path = it->second->bytes;
  }
  std::string why;
  HBITMAP bm = gdi::LoadBmpFile(path, &why);
  if (!bm) Log(LogLevel::Warn, "resource", "bitmap " + std::to_string(IdOf(name)) + ": " + why);
  return bm;
}

// Unlike LoadBitmap it logs nothing: an unknown id and a file that fails to load both just give
// null.
HBITMAP LoadIconBitmap(HINSTANCE h, UINT id) {
  std::string path;
  {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mu);
    Library* l = Lookup(h);
    if (!l) return nullptr;
    auto it = l->icons.find(id);
    if (it == l->icons.end()) return nullptr;
    path = it->second;
  }
  return gdi::LoadBmpFile(path);
}

HBITMAP LoadCursorBitmap(HINSTANCE h, UINT id, POINT* hot) {
  std::string path;
  {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mu);
    Library* l = Lookup(h);
    if (!l) return nullptr;
    auto it = l->cursors.find(id);
    if (it == l->cursors.end()) return nullptr;
    path = it->second.first;
    // Set before the picture is read, so it is filled in even when the file then fails to load; an
    // unknown cursor leaves it untouched.
    if (hot) *hot = it->second.second;
  }
  return gdi::LoadBmpFile(path);
}

HRSRC FindResource(HINSTANCE h, const char* name, const char* type) {
  if (!IS_INTRESOURCE(name) || !type) return nullptr;
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mu);
  Library* l = Lookup(h);
  if (!l) return nullptr;
  UINT id = IdOf(name);
  // Returns the address of the stored object, so repeated finds of one resource give the same
  // HRSRC.
  auto pick = [&](std::map<UINT, std::unique_ptr<RawResource>>& m) -> HRSRC {
    auto it = m.find(id);
    return it == m.end() ? nullptr : static_cast<HRSRC>(it->second.get());
  };
  if (IS_INTRESOURCE(type)) {
    if (type == RT_HTML) return pick(l->html);
    if (type == RT_BITMAP) return pick(l->bitmaps);
    return nullptr;
  }
  if (std::string_view(type) == "RGN") return pick(l->regions);
  if (std::string_view(type) == "HTML") return pick(l->html);
  return nullptr;
}

// Loads and copies nothing; it confirms that the library is still in the table and returns the
// same object. res must come from FindResource on a library that is still loaded.
HGLOBAL LoadResource(HINSTANCE h, HRSRC res) {
  if (!res) return nullptr;
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mu);
  return Lookup(h) ? static_cast<HGLOBAL>(static_cast<RawResource*>(res)) : nullptr;
}

DWORD SizeofResource(HINSTANCE h, HRSRC res) {
  if (!res) return 0;
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mu);
  return Lookup(h) ? static_cast<DWORD>(static_cast<RawResource*>(res)->bytes.size()) : 0;
}

// Takes no library handle, so it can't check that the library is still loaded. A resource of zero
// bytes still gives a non-null pointer, so its size has to be tested separately.
const void* LockResource(HGLOBAL data) {
  if (!data) return nullptr;
  return static_cast<RawResource*>(data)->bytes.data();
}

const MenuTemplate* FindMenuTemplate(HINSTANCE h, UINT id) {
  return FindSource(h, &res::Sources::menus, id);
}

const DialogTemplate* FindDialogTemplate(HINSTANCE h, UINT id) {
  return FindSource(h, &res::Sources::dialogs, id);
}

const std::vector<Accelerator>* FindAcceleratorTable(HINSTANCE h, UINT id) {
  return FindSource(h, &res::Sources::accels, id);
}

// An unknown handle gives empty lists. Picture ids come from file names alone, so a listed bitmap
// can still fail to load.
ResourceIds ListResources(HINSTANCE h) {
  ResourceIds ids;
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mu);
  Library* l = Lookup(h);
  if (!l) return ids;
  for (auto& [id, _] : l->src.strings) ids.strings.push_back(id);
  for (auto& [id, _] : l->bitmaps) ids.bitmaps.push_back(id);
  for (auto& [id, _] : l->icons) ids.icons.push_back(id);
  for (auto& [id, _] : l->cursors) ids.cursors.push_back(id);
  for (auto& [id, _] : l->regions) ids.regions.push_back(id);
  for (auto& [id, _] : l->html) ids.html.push_back(id);
  for (auto& [id, _] : l->src.menus) ids.menus.push_back(id);
  for (auto& [id, _] : l->src.dialogs) ids.dialogs.push_back(id);
  for (auto& [id, _] : l->src.accels) ids.accelerators.push_back(id);
  return ids;
}

}  // namespace plat

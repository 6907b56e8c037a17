// Language resource libraries and the resource chain.
//
// A resource library is a folder in the program folder named after the
// library without ".dll" ("QMZ_DllEng.dll" -> ProgramFolder()/QMZ_DllEng/).
// It holds text sources and the bitmaps the build generated:
//   strings.txt, colors.txt  string table: "<id> <text>" or "<id> \"text\""
//                            (quoted form with \n \t \" \\ escapes)
//   menus.txt                "menu <id>" / "popup \"text\"" / "item <cmd> \"text\" [grayed] [checked]" /
//                            "separator" / "end"
//   accelerators.txt         "accel <id>" / "<cmd> <keys>" (e.g. Ctrl+Shift+F5, Alt+Right, Space) / "end"
//   dialogs.txt              "dialog <id> <x> <y> <w> <h> <style> \"caption\" [font <size> \"face\"]" /
//                            "control <id> <kind> <x> <y> <w> <h> <style> \"text\"" / "end"
//                            (dialog units, as dialog templates keep them)
//   regions.txt              "<id> <l> <t> <r> <b>; <l> <t> <r> <b>; ..." or "<id> empty"
//   html/<id>.html           HTML pages
//   bitmaps/<id>.bmp         bitmaps; bitmaps/icon_<id>.bmp icons;
//                            bitmaps/cursor_<id>_<hot x>_<hot y>.bmp cursors
//   base/                    optional: the same sources (and bitmaps/) of a base
//                            library, read first, so the library's own entries override them
// Lines starting with '#' are comments. A malformed line makes the load fail
// with a message naming the file, the line and what was expected.
//
// Threads: loading, freeing and look-ups may happen on any thread; the
// current resource handle and the chain are process-wide and locked.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>
#include "plat/gdi_types.h"
#include "plat/result.h"

// Resource names and types are numbers carried in pointers (MAKEINTRESOURCE), or texts.

inline const char* const RT_CURSOR = reinterpret_cast<const char*>(1);
inline const char* const RT_BITMAP = reinterpret_cast<const char*>(2);
inline const char* const RT_MENU = reinterpret_cast<const char*>(4);
inline const char* const RT_DIALOG = reinterpret_cast<const char*>(5);
inline const char* const RT_STRING = reinterpret_cast<const char*>(6);
inline const char* const RT_ACCELERATOR = reinterpret_cast<const char*>(9);
inline const char* const RT_GROUP_CURSOR = reinterpret_cast<const char*>(12);
inline const char* const RT_GROUP_ICON = reinterpret_cast<const char*>(14);
inline const char* const RT_HTML = reinterpret_cast<const char*>(23);

struct HRSRC__;
using HRSRC = HRSRC__*;
using HGLOBAL = void*;

namespace plat {

struct MenuItem {
  UINT id = 0;
  std::string text;
  bool separator = false;
  bool grayed = false;
  bool checked = false;
  std::vector<MenuItem> children;  // a popup when not empty or is_popup
  bool is_popup = false;
};
struct MenuTemplate {
  UINT id = 0;
  std::vector<MenuItem> items;
};

// Accelerator flags, as ACCEL.fVirt keeps them.
constexpr BYTE FVIRTKEY = 0x01;
constexpr BYTE FSHIFT = 0x04;
constexpr BYTE FCONTROL = 0x08;
constexpr BYTE FALT = 0x10;
struct Accelerator {
  BYTE flags = FVIRTKEY;
  WORD key = 0;  // virtual-key code
  WORD cmd = 0;
};

struct DialogControl {
  UINT id = 0;
  std::string kind;  // "button", "edit", "static", "listbox", "combobox", "scrollbar", "listview", ...
  int x = 0, y = 0, cx = 0, cy = 0;
  DWORD style = 0;
  std::string text;
};
struct DialogTemplate {
  UINT id = 0;
  int x = 0, y = 0, cx = 0, cy = 0;
  DWORD style = 0;
  std::string caption;
  int font_size = 0;
  std::string font_face;
  std::vector<DialogControl> controls;
};

// Loads a resource library by its file name ("QMZ_DllEng.dll", looked up in
// ProgramFolder()) or by the full path of its folder. Loading an already
// loaded library gives the same handle and counts one more reference.
Result<HINSTANCE> LoadResourceLibrary(std::string_view name);
// Drops one reference; the library is unloaded with the last. FALSE for an unknown handle.
BOOL FreeResourceLibrary(HINSTANCE lib);
// The library's folder, "" for an unknown handle.
std::string ResourceLibraryFolder(HINSTANCE lib);

// The library for a user-interface language, with the second attempt with
// English that the language table allows; international is the edition
// flag (false only for Korean). The caller frees the handle.
struct LanguageLibrary {
  HINSTANCE handle = nullptr;
  std::string file;   // the file name that loaded
  bool international = true;
};
Result<LanguageLibrary> LoadLanguageLibrary(LANGID lang);
// The library file name for a language (the table without the fallback).
std::string LanguageLibraryFile(LANGID lang, bool* english_fallback = nullptr, bool* international = nullptr);

// The resource chain: the current resource handle first, then the extension
// libraries in the order they were added; the lookup falls back to the
// current handle when no library holds the resource.
void SetResourceHandle(HINSTANCE lib);
HINSTANCE GetResourceHandle();
void AddExtensionResourceLibrary(HINSTANCE lib);
void RemoveExtensionResourceLibrary(HINSTANCE lib);
HINSTANCE FindResourceHandle(const char* name, const char* type);

// String table: the length of the text copied to *out, 0 when missing
// (*out is then emptied).
int LoadString(HINSTANCE lib, UINT id, std::string* out);
// A bitmap the caller owns; null when the library has no such bitmap.
HBITMAP LoadBitmap(HINSTANCE lib, const char* name);
HBITMAP LoadIconBitmap(HINSTANCE lib, UINT id);
// A cursor's picture (32 bits, magenta transparent) and its hot spot; null
// when the library has no such cursor.
HBITMAP LoadCursorBitmap(HINSTANCE lib, UINT id, POINT* hot);

// Raw resources: "RGN" (an RGNDATA block), RT_HTML (the page's bytes), and
// RT_BITMAP (a BMP file's bytes without meaning beyond its presence).
HRSRC FindResource(HINSTANCE lib, const char* name, const char* type);
HGLOBAL LoadResource(HINSTANCE lib, HRSRC res);
DWORD SizeofResource(HINSTANCE lib, HRSRC res);
const void* LockResource(HGLOBAL data);

const MenuTemplate* FindMenuTemplate(HINSTANCE lib, UINT id);
const DialogTemplate* FindDialogTemplate(HINSTANCE lib, UINT id);
const std::vector<Accelerator>* FindAcceleratorTable(HINSTANCE lib, UINT id);

// Every id the library holds, per kind (for checks of completeness).
struct ResourceIds {
  std::vector<UINT> strings, bitmaps, icons, cursors, regions, html, menus, dialogs, accelerators;
};
ResourceIds ListResources(HINSTANCE lib);

}  // namespace plat

using plat::FindResource;
using plat::FreeResourceLibrary;
using plat::LoadBitmap;
using plat::LoadResource;
using plat::LoadString;
using plat::LockResource;
using plat::SizeofResource;

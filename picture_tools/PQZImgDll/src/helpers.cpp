/*
 * Works on strings, the file system and the message loop; the one thing kept between calls is the
 * help library. OpenHelp loads it on first use and CloseHelp frees it, so a later OpenHelp loads
 * it again. CloseHelp waits through DelayWithMessages, which calls PumpMessages after each short
 * sleep, so window handlers can run inside either call.
 */
#include "helpers.h"

#include <cstdio>
#include <memory>
#include <string>

#include "plat/file.h"
#include "plat/gdi.h"
#include "plat/library.h"
#include "plat/locations.h"
#include "plat/path.h"
#include "plat/thread.h"
#include "plat/window.h"

namespace pqzimg {

std::string IncludeBackslash(std::string_view path) {
  std::string p(path);
  if (p.empty() || p.back() != '/') p += '/';
  return p;
}

std::string SpecialFolder(std::string_view name) {
  std::string folder;
  if (name == "Documents and Settings User") folder = plat::HomeFolder();
  else if (name == "TEMPLATES") folder = plat::UserFolder("XDG_TEMPLATES_DIR", "Templates");
  else if (name == "My Pictures") folder = plat::UserFolder("XDG_PICTURES_DIR", "Pictures");
  else if (name == "My Documents") folder = plat::UserFolder("XDG_DOCUMENTS_DIR", "Documents");
  else if (name == "Program Files") folder = plat::Parent(plat::ProgramFolder());
  else folder = plat::ProgramFolder();
  // A folder that is not known stays empty; IncludeBackslash would turn it into "/", the root.
  return folder.empty() ? std::string() : IncludeBackslash(folder);
}

std::string WindowsFolder() { return IncludeBackslash(plat::DataFolder()); }
std::string TempFolder() { return IncludeBackslash(plat::TempFolder()); }

// The number goes on the original name, so pic-1.bmp is followed by pic-2.bmp, not pic-1-2.bmp.
// new_extension is joined on as given and must bring its own dot. No file is created, so a second
// call before the caller writes one gives the same name.
std::string UniqueFileName(std::string_view file_name, std::string_view new_extension) {
  const plat::SplitPathParts parts = plat::SplitPath(file_name);
  const std::string folder = parts.drive + parts.dir;
  const std::string ext = new_extension.empty() ? parts.ext : std::string(new_extension);
  std::string candidate = parts.fname + ext;
  for (unsigned n = 1; plat::GetFileAttributes(folder + candidate) != plat::INVALID_FILE_ATTRIBUTES; ++n)
    candidate = parts.fname + "-" + std::to_string(n) + ext;
  return folder + candidate;
}

std::string RemoveAll(std::string text, std::string_view piece) {
  // An empty piece is found at 0 every time, so the loop below would not end.
  if (piece.empty()) return text;
  // Each search starts at the beginning again, so a piece formed by an erasure goes too: removing
  // "ab" from "aabb" leaves nothing.
  for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece)) text.erase(at, piece.size());
  return text;
}

std::string BrToCrLf(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    if (text.compare(i, 4, "<BR>") == 0) {
      out += "\r\n";
      i += 4;
    } else {
      out += text[i++];
    }
  }
  return out;
}

bool IsWinNT() { return true; }

plat::Result<FormPosition> ReadFormPosition(std::string_view stored, SIZE form, SIZE screen) {
  int v[4];
  for (int i = 0; i < 4; ++i) {
    // Five characters and a separator make six, so the fields start at 0, 6, 12 and 18. A text
    // that ends early gives an empty field, which stoi rejects by throwing.
    const std::size_t at = static_cast<std::size_t>(i) * 6;
    const std::string field = at < stored.size() ? std::string(stored.substr(at, 5)) : std::string();
    std::size_t used = 0;
    try {
      v[i] = std::stoi(field, &used);
    } catch (...) {
      used = 0;
    }
    // Blanks around the number are part of the "%5d" form; anything else is not.
    if (used == 0 || field.find_first_not_of(' ', used) != std::string::npos)
      return plat::MakeError(ERROR_INVALID_DATA, "form position \"" + std::string(stored) + "\": field " +
                                                     std::to_string(i + 1) + " is not a number");
  }
  FormPosition p{v[0], v[1], v[2], v[3]};
  // On a screen 1920 wide with a form 640 wide, left 1900 is past 1870 and becomes 1280, while
  // 1870 stays. The width used is that of the form passed in, not the stored one.
  if (p.left < 0) p.left = 0;
  else if (p.left > screen.cx - 50) p.left = screen.cx - form.cx;
  if (p.top < 0) p.top = 0;
  else if (p.top > screen.cy - 50) p.top = screen.cy - form.cy;
  return p;
}

void PumpMessages() {
  MSG msg;
  while (plat::PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      plat::PostQuitMessage(static_cast<int>(msg.wParam));
      // Going on would fetch the WM_QUIT just posted again and again.
      return;
    }
    plat::TranslateMessage(&msg);
    plat::DispatchMessage(&msg);
  }
}

// The time is checked between passes, so a slow handler lengthens the wait, and 0 returns without
// handling a message.
void DelayWithMessages(DWORD ms) {
  const std::uint64_t start = plat::GetTickCount64();
  while (plat::GetTickCount64() - start < ms) {
    plat::Sleep(1);
    PumpMessages();
  }
}

int ScreenColorDepth() {
  HDC dc = plat::CreateScreenDC();
  if (!dc) return 0;
  const int depth = plat::GetDeviceCaps(dc, BITSPIXEL) * plat::GetDeviceCaps(dc, PLANES);
  plat::DeleteDC(dc);
  return depth;
}

namespace {
plat::Library& HelpLibrary() {
  static auto* lib = new plat::Library;
  return *lib;
}
}  // namespace

void OpenHelp(std::string_view library_path, HWND window, std::string_view topic) {
  plat::Library& lib = HelpLibrary();
  // While a library is loaded, library_path is not looked at.
  if (!lib.loaded()) {
    if (!lib.Load(library_path)) return;  // refuses a relative path: no search path decides
  }
  using ShowHelpFn = void (*)(HWND, const char*);
  if (auto fn = lib.Function<ShowHelpFn>("ShowHelp")) fn(window, std::string(topic).c_str());
}

void CloseHelp(const char* window_class, const char* title) {
  if (HWND w = plat::FindWindow(window_class, title)) {
    plat::SendMessage(w, WM_CLOSE, 0, 0);
    DelayWithMessages(500);
  }
  // Freed last, so that the window has had its time to close before the library is unloaded; this
  // also runs when no window was found.
  HelpLibrary().Free();
}

}  // namespace pqzimg

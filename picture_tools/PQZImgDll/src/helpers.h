// Small services the exports and the forms share: special folders, unique
// file names, text edits, a form's stored position, waiting while the
// message loop runs, the screen's colour depth and the outside help
// library.
//
// Folders map to this system's own places (paths end with "/"):
//   "My Pictures", "My Documents", "TEMPLATES": the user's XDG folders;
//   "Documents and Settings User": the home folder;
//   "Program Files": the folder above the program folder;
//   "System32" and any other name: the program folder (our libraries);
//   WindowsFolder: the user's data folder (what older code put under the
//   Windows folder is user data here); TempFolder: the private temporary
//   folder.
// Call on the thread that holds the export lock (module_state.h).
#pragma once
#include <string>
#include <string_view>
#include "plat/gdi_types.h"
#include "plat/result.h"
#include "plat/winuser.h"

namespace pqzimg {

std::string SpecialFolder(std::string_view name);
std::string WindowsFolder();
std::string TempFolder();
std::string IncludeBackslash(std::string_view path);  // a trailing "/" added when missing

// folder + name (extension replaced by new_extension when one is given) that
// does not exist yet: pic.bmp, else pic-1.bmp, pic-2.bmp, ...
std::string UniqueFileName(std::string_view file_name, std::string_view new_extension);
std::string RemoveAll(std::string text, std::string_view piece);
std::string BrToCrLf(std::string_view text);
// This platform answers as the Windows NT family does.
bool IsWinNT();

// A form's position as stored by "%5d %5d %5d %5d" (left, top, width,
// height), kept on the screen. A text that is not four numbers is an error.
struct FormPosition {
  int left = 0, top = 0, width = 0, height = 0;
};
plat::Result<FormPosition> ReadFormPosition(std::string_view stored, SIZE form, SIZE screen);

// Runs the calling thread's message loop once: every waiting message is
// dispatched. A WM_QUIT is put back for the caller's own loop.
void PumpMessages();
// Sleeps in steps of 1 ms, letting the message loop run, until ms passed.
void DelayWithMessages(DWORD ms);
int ScreenColorDepth();

// The help library: loaded from an absolute path once (the forms pass
// <host folder>/DLL/PQZHelp's file), its "ShowHelp" (window, topic) called.
// A library that does not load or lacks the export shows nothing.
void OpenHelp(std::string_view library_path, HWND window, std::string_view topic);
// Closes the help window (class and title as FindWindow takes them), waits
// 500 ms with messages and frees the library.
void CloseHelp(const char* window_class, const char* title);

}  // namespace pqzimg

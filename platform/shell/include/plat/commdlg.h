// The pickers: the file dialogs for opening and saving, and the folder
// browser, over the namespace of plat/shell_folder.h (the same folders the
// suite's folder tree shows).
//
// GetOpenFileName / GetSaveFileName run a modal dialog owned by hwndOwner:
// the folder tree on the left, the current folder's sub-folders and the
// files that the chosen filter matches on the right (patterns like "*.mp3"
// matched without regard to case; several joined by ';'), a file name edit
// (a typed folder goes there, a typed pattern becomes the filter, a name is
// taken relative to the current folder), the filters, and the buttons. The
// result is the Windows form: one file as its full path; several
// (OFN_ALLOWMULTISELECT) as the folder, then each name, each ended by a
// zero byte, the whole ended by another; nFileOffset and nFileExtension
// index the first file's name and extension, nFilterIndex the filter. A
// result that does not fit nMaxFile bytes is an error: FALSE with
// CommDlgExtendedError() FNERR_BUFFERTOOSMALL, the first two bytes of
// lpstrFile holding the size needed. OFN_FILEMUSTEXIST and OFN_PATHMUSTEXIST
// refuse missing files and folders with a message; OFN_OVERWRITEPROMPT asks
// before an existing file is chosen for saving; lpstrDefExt is added to a
// saved name without an extension. The current folder of the process never
// changes. Hooks and templates of the Windows dialog are not supported
// (OFN_ENABLEHOOK, OFN_ENABLETEMPLATE fail with CDERR_NOHOOK/CDERR_NOTEMPLATE).
//
// SHBrowseForFolder runs a modal folder browser (title text, status text
// with BIF_STATUSTEXT, the tree from pidlRoot or the desktop, a name edit
// with BIF_EDITBOX, a button for a new folder with BIF_NEWDIALOGSTYLE
// unless BIF_NONEWFOLDERBUTTON) and answers the chosen folder's absolute
// item id list (free it with ILFree or the shell allocator), nullptr when
// cancelled. The callback hears BFFM_INITIALIZED, BFFM_SELCHANGED (lParam:
// the item id list) and, with BIF_VALIDATE, BFFM_VALIDATEFAILED for a typed
// name that is no folder (lParam: the text; answer non-zero to keep the
// browser open); it may send the browser BFFM_SETSELECTION (wParam TRUE: a
// path, FALSE: an item id list), BFFM_SETSTATUSTEXT, BFFM_ENABLEOK,
// BFFM_SETEXPANDED and BFFM_SETOKTEXT. BIF_RETURNONLYFSDIRS keeps OK off
// for folders without a path.
//
// Answers given ahead (for tests and scripted runs): QueuePickerAnswer, and
// the file named by QMZ_PICKER_ANSWERS, one answer per line ("cancel", or
// the chosen paths separated by tabs), taken in order by the pickers of the
// process. A picker that finds an answer shows no window: the answer is
// checked as typed input would be (missing files, several files where one
// is asked, a folder that is no folder fail the picker, which then answers
// as cancelled) and stands for the whole exchange (no overwrite question,
// no browser callbacks).
//
// Threads: a picker runs on the calling thread, which it pumps while it
// waits; it may run on any thread, with or without an owner.
#pragma once
#include <string>
#include <vector>
#include "plat/shell_folder.h"
#include "plat/winuser.h"

using LPOFNHOOKPROC = UINT_PTR (*)(HWND, UINT, WPARAM, LPARAM);

struct OPENFILENAME {
  DWORD lStructSize;
  HWND hwndOwner;
  HINSTANCE hInstance;
  LPCSTR lpstrFilter;        // "text\0patterns\0...\0\0"
  LPSTR lpstrCustomFilter;
  DWORD nMaxCustFilter;
  DWORD nFilterIndex;        // 1-based; 0: the first
  LPSTR lpstrFile;           // in: the initial name; out: the result
  DWORD nMaxFile;            // bytes of lpstrFile
  LPSTR lpstrFileTitle;      // out: the chosen file's name
  DWORD nMaxFileTitle;
  LPCSTR lpstrInitialDir;
  LPCSTR lpstrTitle;
  DWORD Flags;
  WORD nFileOffset;
  WORD nFileExtension;
  LPCSTR lpstrDefExt;
  LPARAM lCustData;
  LPOFNHOOKPROC lpfnHook;
  LPCSTR lpTemplateName;
};
using LPOPENFILENAME = OPENFILENAME*;

constexpr DWORD OFN_READONLY = 0x00000001;
constexpr DWORD OFN_OVERWRITEPROMPT = 0x00000002;
constexpr DWORD OFN_HIDEREADONLY = 0x00000004;
constexpr DWORD OFN_NOCHANGEDIR = 0x00000008;
constexpr DWORD OFN_SHOWHELP = 0x00000010;
constexpr DWORD OFN_ENABLEHOOK = 0x00000020;
constexpr DWORD OFN_ENABLETEMPLATE = 0x00000040;
constexpr DWORD OFN_NOVALIDATE = 0x00000100;
constexpr DWORD OFN_ALLOWMULTISELECT = 0x00000200;
constexpr DWORD OFN_EXTENSIONDIFFERENT = 0x00000400;
constexpr DWORD OFN_PATHMUSTEXIST = 0x00000800;
constexpr DWORD OFN_FILEMUSTEXIST = 0x00001000;
constexpr DWORD OFN_CREATEPROMPT = 0x00002000;
constexpr DWORD OFN_NOREADONLYRETURN = 0x00008000;
constexpr DWORD OFN_NOTESTFILECREATE = 0x00010000;
constexpr DWORD OFN_EXPLORER = 0x00080000;
constexpr DWORD OFN_NODEREFERENCELINKS = 0x00100000;
constexpr DWORD OFN_ENABLESIZING = 0x00800000;

constexpr DWORD CDERR_STRUCTSIZE = 0x0001;
constexpr DWORD CDERR_INITIALIZATION = 0x0002;
constexpr DWORD CDERR_NOTEMPLATE = 0x0003;
constexpr DWORD CDERR_NOHOOK = 0x000B;
constexpr DWORD FNERR_INVALIDFILENAME = 0x3002;
constexpr DWORD FNERR_BUFFERTOOSMALL = 0x3003;

using BFFCALLBACK = int (*)(HWND, UINT, LPARAM, LPARAM);

struct BROWSEINFO {
  HWND hwndOwner;
  LPCITEMIDLIST pidlRoot;
  LPSTR pszDisplayName;  // out: the chosen folder's name (260 bytes)
  LPCSTR lpszTitle;
  UINT ulFlags;
  BFFCALLBACK lpfn;
  LPARAM lParam;
  int iImage;            // out: its icon in the system image list
};
using LPBROWSEINFO = BROWSEINFO*;

constexpr UINT BIF_RETURNONLYFSDIRS = 0x0001;
constexpr UINT BIF_DONTGOBELOWDOMAIN = 0x0002;
constexpr UINT BIF_STATUSTEXT = 0x0004;
constexpr UINT BIF_RETURNFSANCESTORS = 0x0008;
constexpr UINT BIF_EDITBOX = 0x0010;
constexpr UINT BIF_VALIDATE = 0x0020;
constexpr UINT BIF_NEWDIALOGSTYLE = 0x0040;
constexpr UINT BIF_USENEWUI = BIF_NEWDIALOGSTYLE | BIF_EDITBOX;
constexpr UINT BIF_NONEWFOLDERBUTTON = 0x0200;

// Callback codes.
constexpr UINT BFFM_INITIALIZED = 1;
constexpr UINT BFFM_SELCHANGED = 2;
constexpr UINT BFFM_VALIDATEFAILED = 3;
constexpr UINT BFFM_VALIDATEFAILEDA = BFFM_VALIDATEFAILED;
// Messages to the browser.
constexpr UINT BFFM_SETSTATUSTEXT = WM_USER + 100;
constexpr UINT BFFM_SETSTATUSTEXTA = BFFM_SETSTATUSTEXT;
constexpr UINT BFFM_ENABLEOK = WM_USER + 101;
constexpr UINT BFFM_SETSELECTION = WM_USER + 102;
constexpr UINT BFFM_SETSELECTIONA = BFFM_SETSELECTION;
constexpr UINT BFFM_SETOKTEXT = WM_USER + 105;
constexpr UINT BFFM_SETEXPANDED = WM_USER + 106;

namespace plat {

BOOL GetOpenFileName(OPENFILENAME* ofn);
BOOL GetSaveFileName(OPENFILENAME* ofn);
// Why the last picker of the calling thread failed (0: cancelled).
DWORD CommDlgExtendedError();
LPITEMIDLIST SHBrowseForFolder(BROWSEINFO* bi);

// An answer for the next picker of the process: the chosen paths, or none
// for a cancel.
void QueuePickerAnswer(std::vector<std::string> paths);
void ClearPickerAnswers();

}  // namespace plat

using plat::CommDlgExtendedError;
using plat::GetOpenFileName;
using plat::GetSaveFileName;
using plat::SHBrowseForFolder;

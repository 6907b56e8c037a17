// What the player-access library shows to the user goes through a few
// settable hooks, so that the windows that show it can be set by the host:
// the skinned message box, the modal transfer dialog, the name dialog and the
// common progress dialog. Without a host's hook each has a headless default:
//   - message box: the text goes to the log; questions answer "no" (7),
//     OK/Cancel answers Cancel (2), everything else OK (1);
//   - transfer dialog: runs without a window until the worker closes it;
//   - name dialog: answers IDCANCEL (nothing is named without a user);
//   - progress dialog: runs the job on a worker thread with a window-less
//     progress record that a message-only window of the calling thread
//     serves (it takes the photo copier's WM_COPYDATA records), pumping the
//     calling thread's messages until the job ends.
// UseSkinnedWindows sets the first three to the suite's skinned windows; the
// main program's UseCommonProgressDialog sets the progress dialog.
// Setting a hook to an empty function restores the default. Hooks are set on
// the user-interface thread before players are used; they are read from any
// thread.
#pragma once
#include <functional>
#include <string>
#include "plat/winuser.h"

namespace QMZ::Dialog {
class QMZ_Dialog_CreateFolder;
}

namespace QMZ::Device {

class QMZ_TransDialog;

// Message-box button sets and answers used by the library.
constexpr UINT QMZ_MB_OK = 0;
constexpr UINT QMZ_MB_OKCANCEL = 1;
constexpr UINT QMZ_MB_YESNO = 4;
constexpr UINT QMZ_MB_NOTICE = 8001;
constexpr UINT QMZ_MB_ICONINFORMATION = 0x40;
constexpr int QMZ_IDOK = 1;
constexpr int QMZ_IDCANCEL = 2;
constexpr int QMZ_IDYES = 6;
constexpr int QMZ_IDNO = 7;

// (owner or null, text, caption or "" for the default, button set, icon) -> pressed button
using MessageBoxHook = std::function<int(HWND, const std::string&, const std::string&, UINT, UINT)>;
void SetMessageBoxHook(MessageBoxHook hook);
int ShowMessageBox(HWND owner, const std::string& text, const std::string& caption, UINT type, UINT icon);

// Shows the transfer dialog modally; answers the dialog's end code.
using TransDialogRunner = std::function<INT_PTR(QMZ_TransDialog&)>;
void SetTransDialogRunner(TransDialogRunner runner);
INT_PTR RunTransDialog(QMZ_TransDialog& dialog);

// Shows the name dialog modally; answers IDOK or IDCANCEL.
using NameDialogRunner = std::function<INT_PTR(QMZ::Dialog::QMZ_Dialog_CreateFolder&)>;
void SetNameDialogRunner(NameDialogRunner runner);
INT_PTR RunNameDialog(QMZ::Dialog::QMZ_Dialog_CreateFolder& dialog);

// What the library's jobs use of the common progress dialog. Setters store
// the value for the next redraw and may be called from the job's thread.
class QMZ_ProgressDialog {
 public:
  virtual ~QMZ_ProgressDialog() = default;
  // The dialog's window: it takes the photo copier's WM_COPYDATA records,
  // and its GWLP_USERDATA holds the number of files the copier queued.
  virtual HWND GetSafeHwnd() = 0;
  virtual HWND GetOwner() = 0;
  virtual void* GetData() = 0;
  virtual void Hide() = 0;
  virtual void SetTitle(const std::string& title, bool repaint) = 0;
  virtual void SetMessage(const std::string& text) = 0;
  virtual void SetStatus(const std::string& text) = 0;
  virtual void SetProgressMax(int max) = 0;
  virtual void SetProgressPos(int pos) = 0;
  virtual void EnableCancel(bool enable) = 0;
  virtual void SetAutoClose(bool close) = 0;
  virtual void Update() = 0;
  // 1 once the user cancelled or the dialog has ended.
  virtual BOOL IsTerminated() = 0;
};
using ProgressProc = UINT (*)(QMZ_ProgressDialog*);
// (owner or null, job, data) -> the job's result, once the dialog has closed
// and the job's thread has ended.
using ProgressRunner = std::function<UINT(HWND, ProgressProc, void*)>;
void SetProgressRunner(ProgressRunner runner);
UINT RunProgressDialog(HWND owner, ProgressProc proc, void* data);

// The lyrics converter used before a song is sent (see
// QMZ_Folder::SetLylicFileWithDevce): (tag block, length, file type 0 MP3 /
// 1 WMA, output, in/out output length, model name, settings path) -> 0 when
// the output holds the converted block. By default the lyrics kit's.
using LyricsConverter = std::function<int(unsigned char*, int, int, unsigned char*, int*, const char*, const char*)>;
void SetLyricsConverter(LyricsConverter converter);

// Makes the library show the suite's skinned message box, transfer dialog
// and name dialog (on the thread that asks for them, owned by the given
// window). A window that cannot be made (its template or skin missing)
// leaves that call to the headless default. The common progress dialog and
// the lyrics converter stay as they are.
void UseSkinnedWindows();

}  // namespace QMZ::Device

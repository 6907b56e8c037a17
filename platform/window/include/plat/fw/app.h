// CWinThread and CWinApp: the framework's threads and the application
// object.
//
// A CWinThread runs either a worker function (AfxBeginThread with a
// function: its answer is the thread's exit code) or a user-interface loop
// (InitInstance, then Run's message loop, then ExitInstance). With
// m_bAutoDelete (the default) the object deletes itself when its thread
// ends; an owner that waits for the thread sets it FALSE before resuming
// the thread, waits with Wait, and deletes the object.
//
// The application object is one CWinApp-derived object per program; its
// constructor makes it the process's AfxGetApp(). AfxWinMain runs it on the
// calling thread: InitInstance; when that answers TRUE, Run's message loop
// until WM_QUIT; then ExitInstance, whose answer is the exit code. The
// loop pre-translates every message (CWinThread::PreTranslateMessage: the
// walk from the message's window up to its top-level window, then the main
// window when the message is another top-level window's) before it
// translates and dispatches it, and frees temporary objects when idle.
#pragma once
#include <memory>
#include "plat/fw/wnd.h"

using AFX_THREADPROC = UINT (*)(LPVOID);
constexpr DWORD CREATE_SUSPENDED = 0x00000004;
constexpr int THREAD_PRIORITY_LOWEST = -2;
constexpr int THREAD_PRIORITY_BELOW_NORMAL = -1;
constexpr int THREAD_PRIORITY_NORMAL = 0;
constexpr int THREAD_PRIORITY_ABOVE_NORMAL = 1;
constexpr int THREAD_PRIORITY_HIGHEST = 2;
struct SECURITY_ATTRIBUTES;
using LPSECURITY_ATTRIBUTES = SECURITY_ATTRIBUTES*;

class CWinThread : public CCmdTarget {
  DECLARE_DYNAMIC(CWinThread)

 public:
  CWinThread();
  CWinThread(AFX_THREADPROC proc, LPVOID param);
  ~CWinThread() override;

  // Starts the thread (suspended with CREATE_SUSPENDED).
  BOOL CreateThread(DWORD flags = 0, UINT stack = 0, LPSECURITY_ATTRIBUTES sa = nullptr);
  // Starts a thread created suspended; answers the previous suspend count.
  DWORD ResumeThread();
  int GetThreadPriority() const { return priority_; }
  BOOL SetThreadPriority(int priority);
  // Waits for the thread to end: WAIT_OBJECT_0, or WAIT_TIMEOUT.
  DWORD Wait(DWORD ms);
  DWORD GetExitCode() const;

  virtual BOOL InitInstance();
  virtual int ExitInstance();
  virtual int Run();
  virtual BOOL PreTranslateMessage(MSG* msg);
  virtual BOOL PumpMessage();
  virtual BOOL OnIdle(LONG count);
  virtual BOOL IsIdleMessage(MSG* msg);
  // Handles a thread message (hwnd null) by the map's ON_THREAD_MESSAGE
  // entries; TRUE when one took it.
  virtual BOOL DispatchThreadMessageEx(MSG* msg);
  virtual CWnd* GetMainWnd();

  CWnd* m_pMainWnd = nullptr;
  BOOL m_bAutoDelete = TRUE;
  HANDLE m_hThread = nullptr;  // stands for the thread (its object's address)
  DWORD m_nThreadID = 0;
  MSG m_msgCur{};

 protected:
  DECLARE_MESSAGE_MAP()

 private:
  friend CWinThread* AfxGetThread();
  UINT RunThread();
  AFX_THREADPROC proc_ = nullptr;
  LPVOID param_ = nullptr;
  int priority_ = THREAD_PRIORITY_NORMAL;
  struct Impl;
  std::shared_ptr<Impl> impl_;
};

class CWinApp : public CWinThread {
  DECLARE_DYNAMIC(CWinApp)

 public:
  explicit CWinApp(LPCSTR app_name = nullptr);
  ~CWinApp() override;

  BOOL InitInstance() override;
  int ExitInstance() override;
  int Run() override;

  // The registry key under HKEY_CURRENT_USER\Software the application's
  // profile lives in ("<key>\<application name>").
  void SetRegistryKey(LPCSTR key);
  HCURSOR LoadStandardCursor(LPCSTR name) const { return ::LoadCursor(nullptr, name); }
  HCURSOR LoadCursor(UINT id) const;
  virtual int DoMessageBox(LPCSTR text, UINT type, UINT help_id);

  HINSTANCE m_hInstance = nullptr;
  LPCSTR m_pszAppName = nullptr;
  LPCSTR m_pszExeName = nullptr;
  LPCSTR m_pszRegistryKey = nullptr;
  LPCSTR m_pszProfileName = nullptr;
  LPSTR m_lpCmdLine = nullptr;
  int m_nCmdShow = SW_SHOWNORMAL;
  int m_argc = 0;
  char** m_argv = nullptr;

 private:
  friend int AfxWinMain(int argc, char** argv);
  std::string app_name_, exe_name_, registry_key_, profile_name_, cmd_line_;
};

// Runs the application object on the calling thread (see above).
int AfxWinMain(int argc, char** argv);
CWinApp* AfxGetApp();
// The calling thread's CWinThread (the application object on its thread);
// nullptr for a thread the framework did not start.
CWinThread* AfxGetThread();
// The calling thread's main window, else the application's.
CWnd* AfxGetMainWnd();
HINSTANCE AfxGetInstanceHandle();
// The current resource handle (plat::GetResourceHandle).
HINSTANCE AfxGetResourceHandle();
void AfxSetResourceHandle(HINSTANCE lib);
// The resource library holding the resource (the resource chain).
HINSTANCE AfxFindResourceHandle(LPCSTR name, LPCSTR type);
// A worker thread running proc(param); nullptr when it cannot start.
CWinThread* AfxBeginThread(AFX_THREADPROC proc, LPVOID param, int priority = THREAD_PRIORITY_NORMAL, UINT stack = 0,
                           DWORD flags = 0, LPSECURITY_ATTRIBUTES sa = nullptr);
// A user-interface thread of the class (made by dynamic creation).
CWinThread* AfxBeginThread(CRuntimeClass* thread_class, int priority = THREAD_PRIORITY_NORMAL, UINT stack = 0,
                           DWORD flags = 0, LPSECURITY_ATTRIBUTES sa = nullptr);
int AfxMessageBox(LPCSTR text, UINT type = MB_OK, UINT help_id = 0);
int AfxMessageBox(UINT text_id, UINT type = MB_OK, UINT help_id = (UINT)-1);
void AfxPostQuitMessage(int code);

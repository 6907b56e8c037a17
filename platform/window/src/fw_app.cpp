// CWinThread, CWinApp and the framework's global calls.
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include "plat/fw/menu.h"
#include "plat/fw/app.h"
#include "plat/fw/dc.h"
#include "plat/resource.h"
#include "plat/thread.h"
#include "fw_internal.h"

namespace {

// Runs framework threads and the application's message loop. AfxBeginThread makes a CWinThread and
// CreateThread starts it; on the new thread RunThread calls either a plain procedure or
// InitInstance, Run and ExitInstance. AfxWinMain takes a similar path for the application object
// on the calling thread, so a CWinApp must have been constructed first to set g_app. Run
// alternates OnIdle with PumpMessage, which offers a message to PreTranslateMessage before it is
// dispatched. The threads share g_app, while tl_thread names the object running on the current
// thread.
std::atomic<CWinApp*> g_app{nullptr};
thread_local CWinThread* tl_thread = nullptr;
// Exit code of the last WM_QUIT that PumpMessage took on this thread, unless fw::SetLastQuitCode
// has replaced it since.
thread_local int tl_quit_code = 0;

}  // namespace

// Start-up and exit state. The thread's lambda holds its own reference, so this outlives a
// CWinThread that deletes itself.
struct CWinThread::Impl {
  std::thread th;
  std::mutex m;
  std::condition_variable cv;
  bool started = false;  // the thread runs and knows its id
  // While false, the new thread is parked ahead of RunThread; ResumeThread or the destructor sets
  // it.
  bool resumed = false;
  plat::Event done{true, false};
  DWORD exit_code = 0;
};

IMPLEMENT_DYNAMIC(CWinThread, CCmdTarget)

BEGIN_MESSAGE_MAP(CWinThread, CCmdTarget)
END_MESSAGE_MAP()

CWinThread::CWinThread() : impl_(std::make_shared<Impl>()) { m_hThread = this; }

// A set proc_ makes RunThread call it in place of InitInstance and Run.
CWinThread::CWinThread(AFX_THREADPROC proc, LPVOID param) : CWinThread() {
  proc_ = proc;
  param_ = param;
}

CWinThread::~CWinThread() {
  if (impl_ && impl_->th.joinable()) {
    // The thread uses this object until it returns: it is waited for.
    {
      std::lock_guard lk(impl_->m);
      // A thread still suspended must be let go here, or the join below would wait for ever.
      impl_->resumed = true;
    }
    impl_->cv.notify_all();
    impl_->th.join();
  }
  if (tl_thread == this) tl_thread = nullptr;
}

// Refuses when this object already has a joinable thread, and returns FALSE when the system cannot
// start one. Otherwise it blocks until the new thread has recorded its id, even if that thread
// starts suspended. The stack size and security arguments are ignored.
BOOL CWinThread::CreateThread(DWORD flags, UINT, LPSECURITY_ATTRIBUTES) {
  if (impl_->th.joinable()) return FALSE;
  impl_->resumed = !(flags & CREATE_SUSPENDED);
  std::shared_ptr<Impl> impl = impl_;
  try {
    impl_->th = std::thread([this, impl] {
      {
        std::unique_lock lk(impl->m);
        m_nThreadID = plat::GetCurrentThreadId();
        impl->started = true;
        impl->cv.notify_all();
        // Waiting gives up the mutex, so the creator can see started and ResumeThread can set
        // resumed.
        impl->cv.wait(lk, [&] { return impl->resumed; });
      }
      UINT code = RunThread();
      impl->exit_code = code;
      if (m_bAutoDelete) {
        // Nobody waits for an object that deletes itself: the thread goes
        // on its own once it has returned.
        impl->th.detach();
        // The detach comes first because the destructor joins a joinable thread, and this thread
        // cannot join itself. After the delete only the captured impl may be used, as done.Set()
        // below does.
        delete this;
      }
      impl->done.Set();
    });
  } catch (const std::system_error&) {
    return FALSE;
  }
  std::unique_lock lk(impl_->m);
  // The predicate covers a thread that set started before this wait began.
  impl_->cv.wait(lk, [&] { return impl_->started; });
  return TRUE;
}

// Returns the earlier suspend count, which is 1 or 0 here. Suspensions do not nest, so one call is
// enough.
DWORD CWinThread::ResumeThread() {
  std::lock_guard lk(impl_->m);
  DWORD was = impl_->resumed ? 0 : 1;
  impl_->resumed = true;
  impl_->cv.notify_all();
  return was;
}

BOOL CWinThread::SetThreadPriority(int priority) {
  priority_ = priority;
  return TRUE;
}

DWORD CWinThread::Wait(DWORD ms) { return impl_->done.Wait(ms); }
DWORD CWinThread::GetExitCode() const { return impl_->exit_code; }

// When InitInstance refuses, a main window it may have left behind is destroyed and ExitInstance
// supplies the code, without entering Run.
UINT CWinThread::RunThread() {
  tl_thread = this;
  UINT code;
  if (proc_) {
    code = proc_(param_);
  } else if (InitInstance()) {
    code = static_cast<UINT>(Run());
  } else {
    if (m_pMainWnd && m_pMainWnd->m_hWnd) m_pMainWnd->DestroyWindow();
    code = static_cast<UINT>(ExitInstance());
  }
  // CDC's map is thread-local, so it has to be emptied on this thread.
  CWnd::DeleteTempMap();
  CDC::DeleteTempMap();
  CMenu::DeleteTempMap();
  tl_thread = nullptr;
  return code;
}

// A thread class that wants a message loop overrides this: FALSE sends RunThread straight to
// ExitInstance.
BOOL CWinThread::InitInstance() { return FALSE; }

// After PumpMessage has returned FALSE, m_msgCur holds WM_QUIT, whose wParam is the code given to
// PostQuitMessage.
int CWinThread::ExitInstance() { return static_cast<int>(m_msgCur.wParam); }

// The first idle call drops the temporary wrappers, so a pointer from FromHandle must not be kept
// from one message to a later one. FALSE tells Run there is no more idle work.
BOOL CWinThread::OnIdle(LONG count) {
  if (count == 0) {
    CWnd::DeleteTempMap();
    CDC::DeleteTempMap();
    CMenu::DeleteTempMap();
  }
  return FALSE;
}

BOOL CWinThread::IsIdleMessage(MSG* msg) {
  // Mouse moves and paints come often; they do not restart the idle work.
  return msg->message != WM_MOUSEMOVE && msg->message != WM_NCMOUSEMOVE && msg->message != WM_PAINT &&
         msg->message != WM_TIMER;
}

// Takes one message off the queue. FALSE means WM_QUIT; a message that PreTranslateMessage takes
// is neither translated nor dispatched.
BOOL CWinThread::PumpMessage() {
  if (!::GetMessage(&m_msgCur, nullptr, 0, 0)) {
    tl_quit_code = static_cast<int>(m_msgCur.wParam);
    return FALSE;
  }
  if (!PreTranslateMessage(&m_msgCur)) {
    ::TranslateMessage(&m_msgCur);
    ::DispatchMessage(&m_msgCur);
  }
  return TRUE;
}

// With an empty queue OnIdle is called with 0, 1, 2 and so on until it returns FALSE; then the
// loop sleeps until a message comes and counts from 0 again. The peeks leave the message queued
// for PumpMessage to remove.
int CWinThread::Run() {
  LONG idle = 0;
  MSG m;
  for (;;) {
    while (!::PeekMessage(&m, nullptr, 0, 0, PM_NOREMOVE)) {
      if (!OnIdle(idle++)) {
        ::WaitMessage();
        idle = 0;
      }
    }
    do {
      if (!PumpMessage()) return ExitInstance();
      if (IsIdleMessage(&m_msgCur)) idle = 0;
    } while (::PeekMessage(&m, nullptr, 0, 0, PM_NOREMOVE));
  }
}

// A thread without a main window of its own answers with the application's, which may belong to
// another thread.
CWnd* CWinThread::GetMainWnd() {
  if (m_pMainWnd) return m_pMainWnd;
  CWinApp* app = g_app;
  return app ? app->m_pMainWnd : nullptr;
}

// TRUE means the message was used up. One without a window, such as a posted thread message, goes
// to this object's own message map.
BOOL CWinThread::PreTranslateMessage(MSG* msg) {
  if (!msg->hwnd) return DispatchThreadMessageEx(msg);
  HWND root = ::GetAncestor(msg->hwnd, GA_ROOT);
  if (CWnd::WalkPreTranslateTree(root, msg)) return TRUE;
  // The main window's keys (accelerators) also serve its other top-level
  // windows, unless a modal dialog has disabled it.
  CWnd* main = GetMainWnd();
  if (main && main->m_hWnd && root != main->m_hWnd && ::IsWindowEnabled(main->m_hWnd))
    return main->PreTranslateMessage(msg);
  return FALSE;
}

BOOL CWinThread::DispatchThreadMessageEx(MSG* msg) {
  fw::Msg m{msg->message, msg->wParam, msg->lParam, 0, nullptr};
  return DispatchEntry(msg->message, 0, 0, m, nullptr);
}

// ---- the application ---------------------------------------------------------------

IMPLEMENT_DYNAMIC(CWinApp, CWinThread)

CWinApp::CWinApp(LPCSTR app_name) {
  if (app_name) {
    app_name_ = app_name;
    m_pszAppName = app_name_.c_str();
  }
  m_bAutoDelete = FALSE;
  CWinApp* none = nullptr;
  // The first application object becomes the global one; a later one leaves g_app unchanged.
  g_app.compare_exchange_strong(none, this);
}

CWinApp::~CWinApp() {
  CWinApp* me = this;
  // Clears g_app only if it names this object, so destroying a second one does not unregister the
  // first.
  g_app.compare_exchange_strong(me, nullptr);
}

BOOL CWinApp::InitInstance() { return TRUE; }
int CWinApp::ExitInstance() { return static_cast<int>(m_msgCur.wParam); }
int CWinApp::Run() { return CWinThread::Run(); }

// The strings are copied so that the public pointers do not depend on the caller's buffers. The
// profile name is taken from the application name as it is now and does not follow later changes.
void CWinApp::SetRegistryKey(LPCSTR key) {
  registry_key_ = key ? key : "";
  m_pszRegistryKey = registry_key_.c_str();
  profile_name_ = m_pszAppName ? m_pszAppName : "";
  m_pszProfileName = profile_name_.c_str();
}

HCURSOR CWinApp::LoadCursor(UINT id) const {
  return ::LoadCursor(AfxFindResourceHandle(MAKEINTRESOURCE(id), RT_GROUP_CURSOR), MAKEINTRESOURCE(id));
}

// A hidden or disabled main window is not used as owner; the box then has none. The help id is
// ignored.
int CWinApp::DoMessageBox(LPCSTR text, UINT type, UINT) {
  HWND owner = nullptr;
  if (CWnd* main = AfxGetMainWnd(); main && main->m_hWnd && ::IsWindowVisible(main->m_hWnd) &&
                                    ::IsWindowEnabled(main->m_hWnd))
    owner = main->m_hWnd;
  return ::MessageBox(owner, text, m_pszAppName, type);
}

// Fills in the names, command line and thread id before InitInstance, whose overrides may read
// them. An argv[0] of "/opt/bin/demo" gives the executable name "demo", which also becomes the
// application name if the constructor got none. Returns -1 when there is no application object.
int AfxWinMain(int argc, char** argv) {
  CWinApp* app = g_app;
  if (!app) return -1;
  app->m_argc = argc;
  app->m_argv = argv;
  if (argc > 0 && argv && argv[0]) {
    std::string exe = argv[0];
    std::size_t slash = exe.find_last_of('/');
    if (slash != std::string::npos) exe = exe.substr(slash + 1);
    app->exe_name_ = exe;
    app->m_pszExeName = app->exe_name_.c_str();
    if (!app->m_pszAppName) {
      app->app_name_ = exe;
      app->m_pszAppName = app->app_name_.c_str();
    }
  }
  // Arguments "-a" and "b c" become "-a b c": quotes are not put back, so the borders between
  // arguments are lost.
  for (int i = 1; i < argc; ++i) {
    if (i > 1) app->cmd_line_ += ' ';
    app->cmd_line_ += argv[i];
  }
  // Points into cmd_line_, so changing that string afterwards can leave this pointer dangling.
  app->m_lpCmdLine = app->cmd_line_.data();
  app->m_nThreadID = plat::GetCurrentThreadId();
  tl_thread = app;
  int code;
  if (!app->InitInstance()) {
    if (app->m_pMainWnd && app->m_pMainWnd->m_hWnd) app->m_pMainWnd->DestroyWindow();
    code = app->ExitInstance();
  } else {
    code = app->Run();
  }
  CWnd::DeleteTempMap();
  CDC::DeleteTempMap();
  CMenu::DeleteTempMap();
  tl_thread = nullptr;
  return code;
}

CWinApp* AfxGetApp() { return g_app; }
CWinThread* AfxGetThread() { return tl_thread; }

// A thread the framework did not start has no tl_thread and gets the application's window
// directly.
CWnd* AfxGetMainWnd() {
  if (CWinThread* t = tl_thread) return t->GetMainWnd();
  CWinApp* app = g_app;
  return app ? app->m_pMainWnd : nullptr;
}

HINSTANCE AfxGetInstanceHandle() {
  CWinApp* app = g_app;
  return app ? app->m_hInstance : nullptr;
}

HINSTANCE AfxGetResourceHandle() { return plat::GetResourceHandle(); }
void AfxSetResourceHandle(HINSTANCE lib) { plat::SetResourceHandle(lib); }
HINSTANCE AfxFindResourceHandle(LPCSTR name, LPCSTR type) { return plat::FindResourceHandle(name, type); }

// With m_bAutoDelete set, the returned pointer dies with the thread. A caller that wants to Wait
// on it should start it suspended, clear the flag and then resume it.
CWinThread* AfxBeginThread(AFX_THREADPROC proc, LPVOID param, int priority, UINT stack, DWORD flags,
                           LPSECURITY_ATTRIBUTES sa) {
  auto* t = new CWinThread(proc, param);
  t->SetThreadPriority(priority);
  if (!t->CreateThread(flags, stack, sa)) {
    delete t;
    return nullptr;
  }
  return t;
}

CWinThread* AfxBeginThread(CRuntimeClass* thread_class, int priority, UINT stack, DWORD flags, LPSECURITY_ATTRIBUTES sa) {
  if (!thread_class) return nullptr;
  CObject* o = thread_class->CreateObject();
  auto* t = dynamic_cast<CWinThread*>(o);
  // The class may have made some other kind of object, or none; deleting null is harmless.
  if (!t) {
    delete o;
    return nullptr;
  }
  t->SetThreadPriority(priority);
  if (!t->CreateThread(flags, stack, sa)) {
    delete t;
    return nullptr;
  }
  return t;
}

int AfxMessageBox(LPCSTR text, UINT type, UINT help_id) {
  if (CWinApp* app = g_app) return app->DoMessageBox(text, type, help_id);
  return ::MessageBox(nullptr, text, nullptr, type);
}

int AfxMessageBox(UINT text_id, UINT type, UINT help_id) {
  CString text;
  text.LoadString(text_id);
  // A help id of -1 stands for "same as the text id".
  return AfxMessageBox(text, type, help_id == static_cast<UINT>(-1) ? text_id : help_id);
}

void AfxPostQuitMessage(int code) { ::PostQuitMessage(code); }

namespace fw {
int LastQuitCode() { return tl_quit_code; }
void SetLastQuitCode(int code) { tl_quit_code = code; }
}  // namespace fw

/*
 * Takes the program from its start checks through the message loop to an orderly end.
 * RunMainProgram sets the signal mask and runs the application; InitInstance then needs a display,
 * a language library and the single-copy mutex before it builds the main window. A start that
 * stops early leaves a code in m_nRefusal, which takes precedence over the loop's result when it
 * is not zero. From the first paint on, a separate thread turns termination signals into a normal
 * close of the window.
 */
#include "QMZ_MainApp.h"

#include <pthread.h>
#include <signal.h>

#include <cstdio>
#include <cstdlib>

#include "QMZ_Library/QMZ_Ini.h"
#include "QMZ_MainFrame.h"
#include "QMZ_MainMessages.h"
#include "QMZ_UserLastInfo.h"
#include "XPMenu.h"
#include "plat/debug.h"
#include "plat/display.h"
#include "plat/resource.h"

namespace QMZ::Main {

// Skips the program name and joins the rest with single spaces, without quoting: the arguments "a
// b" and "c" become "a b c". The length limit counts bytes.
std::string JoinCommandLine(int argc, char** argv) {
  std::string line;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) line += ' ';
    line += argv[i];
  }
  if (line.size() > kMaxCommandLine) line.resize(kMaxCommandLine);
  return line;
}

// True means a first window was found, not that it answered.
bool HandOverToRunningCopy(const std::string& command_line) {
  HWND first = FindWindow(kMainWindowClass, nullptr);
  if (!first) return false;
  if (IsIconic(first)) ShowWindow(first, SW_RESTORE);
  SetForegroundWindow(first);
  COPYDATASTRUCT cds{};
  cds.dwData = kCopyDataCommandLine;
  // The text goes without its terminating zero, so the receiver has to go by cbData.
  cds.cbData = static_cast<DWORD>(command_line.size());
  cds.lpData = const_cast<char*>(command_line.data());
  DWORD_PTR answer = 0;
  // A hung first copy is given up on, and a slow one holds this start for five seconds at most.
  // The call waits for the answer, so the string outlives its use.
  SendMessageTimeout(first, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds), SMTO_ABORTIFHUNG, 5000, &answer);
  return true;
}

QMZ_MainApp::QMZ_MainApp() : CWinApp("QMZ_Main") {}

// Covers an end without ExitInstance; a thread still joinable would terminate the program.
QMZ_MainApp::~QMZ_MainApp() { StopSignalThread(); }

BOOL QMZ_MainApp::InitInstance() {
  plat::display::DeclareInteractive();
  const char* chosen = std::getenv("QMZ_DISPLAY");
  const char* x = std::getenv("DISPLAY");
  const char* wl = std::getenv("WAYLAND_DISPLAY");
  // A variable that is set but empty counts as not set.
  if (!(chosen && *chosen) && !(x && *x) && !(wl && *wl)) {
    std::fprintf(stderr, "QMZ_Main: there is no display (DISPLAY and WAYLAND_DISPLAY are not set); "
                         "set QMZ_DISPLAY=headless to run without one\n");
    m_nRefusal = 1;
    return FALSE;
  }
  // SIGTERM and SIGINT are taken by the signal thread alone: blocked here,
  // before any other thread starts, so every thread inherits the mask.
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGINT);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  CWinApp::InitInstance();

  // The interface language: the user's, or the test section's.
  m_nEdition = 1;
  LANGID lang = QMZ::Util::GetUserDefaultLangID();
  {
    QMZ_UserLastInfo info;
    if (info.nMODE != 0) lang = static_cast<LANGID>(info.nLANGID);
  }
  auto library = plat::LoadLanguageLibrary(lang);
  if (library) m_nEdition = library->international ? 1 : 0;
  if (!library) {
    plat::Log(plat::LogLevel::Error, "main", library.error().message);
    ::MessageBox(nullptr, "Resource Dll Load Error !!!", "QMZ_Main", MB_OK);
    m_nRefusal = -1;
    PostQuitMessage(-1);
    return FALSE;
  }
  m_hResources = library->handle;
  // Set before the hook, the accelerators and the frame, which come after it and may load
  // resources.
  AfxSetResourceHandle(m_hResources);

  // One copy: a second start hands its command line to the first.
  if (!m_Instance.TryAcquire(kMainMutex) && plat::GetLastError() == ERROR_ALREADY_EXISTS) {
    // This start ends here even when no first window is found, for instance while the first copy
    // is still starting up.
    if (HandOverToRunningCopy(JoinCommandLine(m_argc, m_argv)))
      plat::Log(plat::LogLevel::Info, "main", "handed over to the running copy");
    m_nRefusal = 0;
    return FALSE;
  }

  XPMenu::InstallHook();
  m_bHook = true;
  m_hAccel = LoadAccelerators(m_hResources, MAKEINTRESOURCE(0x81));

  // The display starts before the window, so that the window is centred
  // on the real screen.
  plat::LogF(plat::LogLevel::Info, "main", "display: %s", plat::DisplayBackendName().c_str());
  m_pFrame = std::make_unique<QMZ_MainFrame>();
  m_pMainWnd = m_pFrame.get();
  if (!m_pFrame->CreateMainWindow(m_nEdition)) {
    // The frame object exists without a window, so it must not stay registered as the main window.
    m_pMainWnd = nullptr;
    return FALSE;
  }
  m_pFrame->ShowWindow(SW_SHOW);
  m_pFrame->UpdateWindow();
  plat::Log(plat::LogLevel::Info, "main", "first complete paint");
  // The handle is stored before the thread starts, so the first signal already finds a window to
  // close.
  m_hMainForSignals = m_pFrame->m_hWnd;
  StartSignalThread();
  // A command line given to the first start is taken as a second start's.
  if (m_argc > 1) {
    const std::string line = JoinCommandLine(m_argc, m_argv);
    COPYDATASTRUCT cds{kCopyDataCommandLine, static_cast<DWORD>(line.size()), const_cast<char*>(line.data())};
    m_pFrame->SendMessage(WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds));
  }
  return TRUE;
}

BOOL QMZ_MainApp::PreTranslateMessage(MSG* msg) {
  // Accelerators are tried on keyboard messages before the framework sees them; a key that matches
  // one is used up here.
  if (m_hAccel && m_pFrame && m_pFrame->m_hWnd && msg->message >= WM_KEYFIRST && msg->message <= WM_KEYLAST &&
      TranslateAccelerator(m_pFrame->m_hWnd, m_hAccel, msg))
    return TRUE;
  return CWinApp::PreTranslateMessage(msg);
}

// The order is the reverse of the start: first the signal thread, so no close is posted to a
// window on its way out, then the frame, and after it the resources it may still use. The mutex is
// held until the frame is gone, so a new start cannot overlap with the teardown.
int QMZ_MainApp::ExitInstance() {
  StopSignalThread();
  m_hMainForSignals = nullptr;
  m_pMainWnd = nullptr;
  m_pFrame.reset();
  if (m_hResources) {
    // The framework must drop the handle before the library behind it is freed.
    AfxSetResourceHandle(nullptr);
    plat::FreeResourceLibrary(m_hResources);
    m_hResources = nullptr;
  }
  if (m_bHook) XPMenu::RemoveHook();
  m_bHook = false;
  m_Instance.Release();
  const int code = CWinApp::ExitInstance();
  return m_nRefusal != 0 ? m_nRefusal : code;
}

// sigwait takes the blocked signals on an ordinary thread instead of in a signal handler, so
// logging and posting messages are allowed here.
void QMZ_MainApp::StartSignalThread() {
  m_SignalThread = std::thread([this] {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGUSR2);  // the wake-up at the end
    for (;;) {
      int sig = 0;
      if (sigwait(&set, &sig) != 0) continue;
      if (sig == SIGUSR2) return;
      plat::LogF(plat::LogLevel::Info, "main", "signal %d: closing the main window", sig);
      if (HWND h = m_hMainForSignals.load()) PostMessage(h, WM_CLOSE, 0, 0);
    }
  });
}

void QMZ_MainApp::StopSignalThread() {
  if (!m_SignalThread.joinable()) return;
  // Aimed at this one thread. If it is not in sigwait yet, the blocked signal stays pending and is
  // picked up there.
  pthread_kill(m_SignalThread.native_handle(), SIGUSR2);
  m_SignalThread.join();
}

int RunMainProgram(int argc, char** argv) {
  // SIGUSR2 only ever wakes the signal thread.
  sigset_t set;
  // Blocked before any thread starts, so each inherits the mask; left unblocked, SIGUSR2 would end
  // the process by default.
  sigemptyset(&set);
  sigaddset(&set, SIGUSR2);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  QMZ_MainApp app;
  const int code = AfxWinMain(argc, argv);
  return app.GetRefusalCode() != 0 ? app.GetRefusalCode() : code;
}

}  // namespace QMZ::Main

// The main program's application object: the interface language and its
// resource library, one copy per user (a second start hands its command
// line to the first copy's window and ends), the owner-drawn menus, the
// accelerators, and the main window; SIGTERM and SIGINT close the window as
// its close button does.
//
// Threads: the user-interface thread, plus a signal thread that only posts.
#pragma once
#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "plat/framework.h"
#include "plat/thread.h"

namespace QMZ::Main {

class QMZ_MainFrame;

// The command line a second start hands over: the arguments after the
// program name joined by blanks, cut at the record's bound.
std::string JoinCommandLine(int argc, char** argv);

// Finds the running copy's main window and hands it the command line:
// restores it when minimised, raises it, sends WM_COPYDATA. False when no
// window of the class is found.
bool HandOverToRunningCopy(const std::string& command_line);

class QMZ_MainApp : public CWinApp {
 public:
  QMZ_MainApp();
  ~QMZ_MainApp() override;

  BOOL InitInstance() override;
  int ExitInstance() override;
  BOOL PreTranslateMessage(MSG* msg) override;

  int GetEdition() const { return m_nEdition; }
  // The exit status when InitInstance refused to start (0 for a second
  // start, 1 with no display, -1 with no language library).
  int GetRefusalCode() const { return m_nRefusal; }

 private:
  void StartSignalThread();
  void StopSignalThread();

  int m_nEdition = 1;
  int m_nRefusal = 0;
  HINSTANCE m_hResources = nullptr;
  HACCEL m_hAccel = nullptr;
  plat::NamedMutex m_Instance;
  std::unique_ptr<QMZ_MainFrame> m_pFrame;
  bool m_bHook = false;
  std::thread m_SignalThread;
  std::atomic<HWND> m_hMainForSignals{nullptr};
};

// The program: runs the application object on this thread; its exit status.
int RunMainProgram(int argc, char** argv);

}  // namespace QMZ::Main

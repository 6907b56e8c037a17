// The setup worker: installs the downloaded items one after the other.
//
// Per item: the downloaded file is checked again (size and SHA-256 against
// the signed list), copied into place through the run's install object
// (install.h), then run, registered or opened as its setup option says:
//   EXECUTE of a program      runs it (no arguments) and waits for its end
//                             or the stop event;
//   EXECUTE of another file,
//   SHELLEXECUTE              opens it with the desktop's opener;
//   REGIST                    calls the library's DllRegisterServer;
//   COPY, COPYNOTEXIST        nothing more.
// The item that is this program itself is not copied: the downloaded copy
// is started with "/continue" and the rest of the queue is left to it.
//
// Failures are collected (Failures()) and reported by the manager when the
// run ends. A file that fails its check or cannot be put in place puts back
// every file this run replaced and ends the setup; a program that does not
// start, or a file that cannot be opened or registered, is skipped.
//
// Messages (messages.h), sent synchronously to the window when one was
// given: 15024; 15031 once before the first item (another answer than 0
// ends the setup with 15026 before anything changed); per item 15028 and
// 15029; then 15025, or 15026 on the stop event, 15027 when waiting for a
// started program failed, 15032 after a hand-over.
//
// Threads: Start, Stop and the destructor on the owner's thread. The
// current item, number and count may be read by the window's handlers while
// the worker waits in a send; the results once the worker has ended or
// while it waits in its last send.
#pragma once
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "install.h"
#include "item.h"
#include "plat/thread.h"
#include "plat/winuser.h"

namespace QMZ::LiveUpdate {

class QMZ_LiveUpdateSetupRunner {
 public:
  QMZ_LiveUpdateSetupRunner();
  ~QMZ_LiveUpdateSetupRunner();
  QMZ_LiveUpdateSetupRunner(const QMZ_LiveUpdateSetupRunner&) = delete;
  QMZ_LiveUpdateSetupRunner& operator=(const QMZ_LiveUpdateSetupRunner&) = delete;

  // Appends items to the setup queue, remembering the list each came from.
  void AddItems(const QMZ_LiveUpdateList& list);
  const QMZ_LiveUpdateList& Queue() const { return m_Queue; }

  // 0; E_FAIL with an empty queue or when the worker cannot start.
  HRESULT Start(HWND window);
  // Signals the stop event and waits for the worker at most 1000 ms. 0, or
  // E_INVALIDARG when it was never started.
  HRESULT Stop();
  // The worker's body (public for tests that run it on their own thread).
  DWORD Run();

  const QMZ_LiveUpdateItem& GetCurrentItem() const { return m_CurrentItem; }
  int GetItemNo() const { return m_nItemNo; }
  int GetItemCount() const { return m_nItemCount; }
  bool IsRunning() const;

  // What the run did.
  struct Installed {
    QMZ_LiveUpdateItem item;
    int list_type;
  };
  const std::vector<Installed>& InstalledItems() const { return m_Installed; }
  const std::vector<std::string>& Failures() const { return m_Failures; }
  bool HandedOver() const { return m_bHandedOver; }
  // The run's replacements, still undoable (never null after Start).
  QMZ_LiveUpdateInstall* Install() const { return m_pInstall.get(); }
  // Milliseconds a started program is watched before it counts as started.
  void SetStartCheckMs(DWORD ms) { m_nStartCheckMs = ms; }

 private:
  LRESULT Send(UINT msg, LPARAM lp = 0);
  // Checks the downloaded file of an item: "" or why it fails.
  static std::string CheckDownload(const QMZ_LiveUpdateItem& item);
  // Runs, opens or registers the installed file; false ends the worker
  // (after the stop or error message was sent).
  bool Execute(const QMZ_LiveUpdateItem& item);
  void Fail(std::string text, bool undo);

  HWND m_hWindow = nullptr;
  QMZ_LiveUpdateList m_Queue{qmz_liveupdate_list_Setup};
  std::vector<int> m_QueueListTypes;
  QMZ_LiveUpdateItem m_CurrentItem;
  int m_nItemNo = 0;
  int m_nItemCount = 0;
  std::unique_ptr<plat::Event> m_pStopEvent;
  std::unique_ptr<plat::Thread> m_pThread;
  plat::Event m_WaitEvent{true, true};  // "ExecuteManagerWaitEvent": signalled, never reset
  std::atomic<bool> m_bStop{false};
  DWORD m_nStartCheckMs = 1500;

  std::vector<Installed> m_Installed;
  std::vector<std::string> m_Failures;
  bool m_bHandedOver = false;
  std::unique_ptr<QMZ_LiveUpdateInstall> m_pInstall;
};

}  // namespace QMZ::LiveUpdate

/*
 * Installs a queue of downloaded items on a worker thread and reports to a window by synchronous
 * messages. AddItems fills the queue and Start prepares a fresh install object and the thread. Run
 * then takes each item through CheckDownload, puts it in place and calls Execute, or hands over to
 * the new copy of this program. Fail collects the errors and can roll back the run's replacements.
 * Stop sets a flag, read between items, and an event, which ends a wait for a started program.
 */
#include "setup_runner.h"

#include <sys/stat.h>

#include "context.h"
#include "folders.h"
#include "messages.h"
#include "paths.h"
#include "plat/com_server.h"
#include "plat/debug.h"
#include "plat/file.h"
#include "plat/library.h"
#include "plat/net.h"
#include "plat/path.h"
#include "plat/shell.h"
#include "plat/text.h"
#include "plat/window.h"
#include "processes.h"

namespace QMZ::LiveUpdate {

QMZ_LiveUpdateSetupRunner::QMZ_LiveUpdateSetupRunner() = default;

QMZ_LiveUpdateSetupRunner::~QMZ_LiveUpdateSetupRunner() { Stop(); }

void QMZ_LiveUpdateSetupRunner::AddItems(const QMZ_LiveUpdateList& list) {
  for (const QMZ_LiveUpdateItem& item : list.Items()) {
    // Item and list type are appended in step, because Run looks up the type by the item's index.
    m_Queue.Add(item);
    m_QueueListTypes.push_back(list.GetType());
  }
}

bool QMZ_LiveUpdateSetupRunner::IsRunning() const { return m_pThread && !m_pThread->finished(); }

HRESULT QMZ_LiveUpdateSetupRunner::Start(HWND window) {
  if (IsRunning()) return E_FAIL;
  m_pThread.reset();
  m_hWindow = window;
  m_pStopEvent = std::make_unique<plat::Event>(false, false);
  if (m_Queue.Items().empty()) return E_FAIL;
  // Counters, results and the install object are set up before the thread exists, since the worker
  // uses them without a lock.
  m_nItemNo = 0;
  m_nItemCount = static_cast<int>(m_Queue.Items().size());
  m_bStop = false;
  m_Failures.clear();
  m_Installed.clear();
  m_bHandedOver = false;
  m_pInstall = std::make_unique<QMZ_LiveUpdateInstall>(QMZ_LiveUpdateFolder::Get(QMZ_LiveUpdateFolder::kTargetDir));
  m_pThread = std::make_unique<plat::Thread>();
  if (!m_pThread->Create([this] { return Run(); }, false)) {
    // Without this a thread object that never ran would remain, and Stop would wait on it.
    m_pThread.reset();
    return E_FAIL;
  }
  return S_OK;
}

HRESULT QMZ_LiveUpdateSetupRunner::Stop() {
  if (!m_pStopEvent) return E_INVALIDARG;
  m_bStop = true;
  m_pStopEvent->Set();
  if (m_pThread) {
    // The worker may be sending to a window of this thread: serve those
    // messages until it has ended. Called from inside its own report, it is
    // left to end after the handler returns.
    const bool own_report = plat::InSendMessage() && m_hWindow &&
                            plat::GetWindowThreadProcessId(m_hWindow, nullptr) == plat::GetCurrentThreadId();
    // Waiting here would deadlock, as the worker is blocked in its send until this handler
    // returns. Flag and event are already set, so it sees the stop afterwards.
    if (own_report) return S_OK;
    while (m_pThread->Wait(0) != plat::WAIT_OBJECT_0) plat::MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, 0);
    m_pThread.reset();
  }
  return S_OK;
}

LRESULT QMZ_LiveUpdateSetupRunner::Send(UINT msg, LPARAM lp) {
  // Without a window the answer is 0, which Run takes as consent when it asks for the programs to
  // be closed.
  if (!m_hWindow) return 0;
  return plat::SendMessage(m_hWindow, msg, reinterpret_cast<WPARAM>(this), lp);
}

// undo is true when an item could not be checked, started as the new copy or put in place. It is
// false when nothing was replaced yet or only a step after the copy failed, so the installed files
// stay.
void QMZ_LiveUpdateSetupRunner::Fail(std::string text, bool undo) {
  plat::Log(plat::LogLevel::Error, "liveupdate", text);
  m_Failures.push_back(std::move(text));
  if (undo && m_pInstall) m_pInstall->Rollback();
}

std::string QMZ_LiveUpdateSetupRunner::CheckDownload(const QMZ_LiveUpdateItem& item) {
  const std::string d = item.GetDownloadPath();
  auto size = plat::FileSize(d);
  if (!size) return "the downloaded file " + d + " is missing";
  // The size is compared before hashing, so a file of 998 bytes where the list says 1000 is
  // refused without being read through.
  if (*size != item.m_nRealFileSize)
    return plat::Format("the downloaded file %s has %llu bytes, the list says %llu", d.c_str(),
                        static_cast<unsigned long long>(*size), static_cast<unsigned long long>(item.m_nRealFileSize));
  auto sum = plat::net::FileSha256(d);
  if (!sum) return "the downloaded file " + d + " cannot be read: " + sum.error().message;
  if (!plat::EqualsNoCaseAscii(*sum, item.m_sSha256))
    return "the downloaded file " + d + " is not the file the publisher signed (its SHA-256 differs)";
  return {};
}

DWORD QMZ_LiveUpdateSetupRunner::Run() {
  Send(CM_QMZ_LIVEUPDATE_SETUP_START);
  if (!m_Queue.Items().empty() && Send(CM_QMZ_LIVEUPDATE_CLOSE_PROGRAMS) != 0) {
    Fail("the programs to update could not be closed; nothing was changed", false);
    Send(CM_QMZ_LIVEUPDATE_SETUP_STOP);
    return 0;
  }
  const std::string self = QMZ_LiveUpdateContext::Get().GetProgramPath();
  for (std::size_t i = 0; i < m_Queue.Items().size(); ++i) {
    if (m_bStop) {
      // A stop between items takes back the whole run, including the items already finished.
      m_pInstall->Rollback();
      Send(CM_QMZ_LIVEUPDATE_SETUP_STOP);
      return 0;
    }
    // The item is copied to a member so that the window's handlers can read it during the sends;
    // the number counts from 1.
    m_CurrentItem = m_Queue.Items()[i];
    ++m_nItemNo;
    const QMZ_LiveUpdateItem& item = m_CurrentItem;
    const std::string d = item.GetDownloadPath();
    const std::string t = item.GetTargetPath();
    Send(CM_QMZ_LIVEUPDATE_SETUP_ONEFILE_START);

    if (const std::string why = CheckDownload(item); !why.empty()) {
      // Leaving the loop skips this item's end message but still sends the complete message below,
      // so Failures() is what tells a failed run from a good one.
      Fail(why, true);
      break;
    }
    if (CanonicalPath(t) == self) {
      // This program itself: the downloaded copy carries on.
      ::chmod(d.c_str(), 0755);
      // It is started detached because it must outlive this process, which it replaces.
      auto pid = StartProgram(d, {"/continue"}, true);
      std::string why;
      if (!pid) {
        why = pid.error().message;
      } else if (!StartedWell(*pid, m_nStartCheckMs, &why)) {
        why = "the new " + plat::FileName(d) + " did not start: " + why;
      }
      if (!why.empty()) {
        Fail(why, true);
        break;
      }
      // Committed only after the new copy has proved to start; until then a failure can still undo
      // the earlier replacements.
      m_pInstall->Commit();
      m_bHandedOver = true;
      Send(CM_QMZ_LIVEUPDATE_RESTART);
      return 0;
    }
    // When the item was downloaded straight to its target there is nothing to copy, but it is
    // still recorded and executed.
    if (CanonicalPath(d) != CanonicalPath(t)) {
      if (auto s = m_pInstall->Replace(d, t); !s) {
        Fail("installing " + t + " failed: " + s.error().message, true);
        break;
      }
    }
    // Recorded before Execute, so an item counts as installed even when its program does not start
    // or its registration fails.
    m_Installed.push_back({item, m_QueueListTypes[i]});
    // On false Execute has already sent the closing message, so the complete message must not
    // follow.
    if (!Execute(item)) return 0;
    Send(CM_QMZ_LIVEUPDATE_SETUP_ONEFILE_END);
  }
  Send(CM_QMZ_LIVEUPDATE_SETUP_COMPLETE);
  return 0;
}

bool QMZ_LiveUpdateSetupRunner::Execute(const QMZ_LiveUpdateItem& item) {
  const std::string t = item.GetTargetPath();
  switch (item.m_nSetupOption) {
    case qmz_liveupdate_setup_Execute:
      // A file that is not a program falls through to the desktop's opener.
      if (IsProgramFile(t)) {
        auto pid = StartProgram(t, {}, false);
        if (!pid) {
          Fail("starting " + t + " failed: " + pid.error().message, false);
          return true;
        }
        int status = 0;
        switch (WaitForProgram(*pid, *m_pStopEvent, &status)) {
          case QMZ_LiveUpdateWait::Ended:
            if (status != 0) plat::LogF(plat::LogLevel::Warn, "liveupdate", "%s ended with %d", t.c_str(), status);
            m_WaitEvent.Wait();
            return true;
          case QMZ_LiveUpdateWait::Stopped:
            // This also takes back the item's own file, which was put in place just before.
            m_pInstall->Rollback();
            Send(CM_QMZ_LIVEUPDATE_SETUP_STOP);
            return false;
          case QMZ_LiveUpdateWait::Failed:
            Fail("waiting for " + t + " failed", false);
            // In this case status holds the errno of the wait, and the window receives it as the
            // message's last parameter.
            Send(CM_QMZ_LIVEUPDATE_SETUP_ERROR, status);
            return false;
        }
        return true;
      }
      [[fallthrough]];
    case qmz_liveupdate_setup_ShellExecute:
      if (auto s = plat::ShellOpen(t); !s) Fail("opening " + t + " failed: " + s.error().message, false);
      return true;
    case qmz_liveupdate_setup_Regist: {
      // lib shares the scope of the call, so the library object still exists while its function
      // runs.
      plat::Library lib;
      if (auto s = lib.Load(t); !s) {
        Fail("registering " + t + " failed: " + s.error().message, false);
        return true;
      }
      // FAILED looks only at the sign, so an answer of S_FALSE (1) counts as registered and
      // 0x80004005 as failed.
      auto reg = lib.Function<DllRegisterServerFn>("DllRegisterServer");
      if (!reg) {
        Fail("registering " + t + " failed: it has no DllRegisterServer", false);
      } else if (const HRESULT hr = reg(); FAILED(hr)) {
        Fail(plat::Format("registering %s failed: DllRegisterServer answered 0x%08X", t.c_str(),
                          static_cast<unsigned>(hr)),
             false);
      }
      return true;
    }
    // The copy options, and a number without a case here, need nothing once the file is in place.
    default:
      return true;
  }
}

}  // namespace QMZ::LiveUpdate

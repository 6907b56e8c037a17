// The common half of every transfer: jobs from paths, the space check, the
// worker, and the modal transfer dialog or the notify window.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "QMZ_Device/QMZ_Device.h"
#include "QMZ_Device/QMZ_TransDialog.h"
#include "plat/debug.h"
#include "plat/text.h"
#include "device_strings.h"

namespace QMZ::Device {

namespace {

// Keeps the first of each path and the order given: a, b, a becomes a, b. The comparison is exact,
// so paths differing in case both stay.
std::vector<std::string> WithoutRepeats(const std::vector<std::string>& paths) {
  std::vector<std::string> out;
  for (const auto& p : paths) {
    bool seen = false;
    for (const auto& q : out) seen |= q == p;
    if (!seen) out.push_back(p);
  }
  return out;
}

// A regular, non-empty file that can be read now; its find record.
bool Sendable(const std::string& path, plat::FileInfo* info) {
  auto st = plat::Stat(path);
  if (!st || st->is_directory() || st->size == 0) return false;
  // O_NONBLOCK keeps the open from hanging if the path now names a pipe. The fstat then checks the
  // object that was opened, not whatever the path named earlier.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat s {};
  const bool regular = ::fstat(fd, &s) == 0 && S_ISREG(s.st_mode);
  ::close(fd);
  if (!regular) return false;
  *info = *st;
  return true;
}

}  // namespace

// Mode 1 shows the modal dialog and returns when the copy is over; other modes return once the
// worker runs and report to owner. The result is 0 for an empty list, too little space or a worker
// that cannot start. It is 1 otherwise, even when no path was sendable.
BOOL QMZ_Folder::DownloadFiles(HWND owner, const std::vector<std::string>& paths, DWORD mode) {
  if (paths.empty()) return 0;
  const std::vector<std::string> list = WithoutRepeats(paths);
  WaitForTransfer();  // the job list belongs to the running worker until it ends
  // Cleared only after the wait; doing it earlier would take back a stop meant for the worker
  // still running.
  m_bStop = false;
  {
    std::lock_guard lock(m_Lock);
    m_Jobs.clear();
    for (const auto& p : list) {
      plat::FileInfo info;
      if (!Sendable(p, &info)) continue;
      QMZ_TransJob job;
      job.strPath = p.size() > 259 ? p.substr(0, 259) : p;
      job.find = info;
      m_Jobs.push_back(std::move(job));
    }
    if (m_Jobs.empty()) return 1;
  }
  std::uint64_t total = 0;
  {
    std::lock_guard lock(m_Lock);
    for (auto& job : m_Jobs) {
      auto size = plat::FileSize(job.strPath);
      // A size that cannot be read counts as 0. DownloadProc looks at each file again before
      // sending it.
      job.nSize = size ? *size : 0;
      total += job.nSize;
    }
  }
  const std::int64_t free = m_pDevice ? m_pDevice->GetFreeMemory() : 0;
  if (static_cast<std::int64_t>(total) > free) {
    const std::string t = GroupDigits(total);
    const std::string f = GroupDigits(free > 0 ? static_cast<std::uint64_t>(free) : 0);
    // With 5,000,000 bytes to send and 4,000,000 free, mode 1 lets the user go on anyway, while
    // other modes only tell the user and give up.
    if (mode == 1) {
      if (ShowMessageBox(owner, FormatText(Str(9212), {t, f}), Str(9217), QMZ_MB_YESNO, 0) != QMZ_IDYES) return 0;
    } else {
      ShowMessageBox(owner, FormatText(Str(9273), {t, f}), Str(9217), QMZ_MB_OK, 0);
      return 0;
    }
  }
  // Counted before the worker starts, because the worker takes the jobs out of the list.
  size_t job_count;
  {
    std::lock_guard lock(m_Lock);
    job_count = m_Jobs.size();
  }
  if (mode == 1) {
    QMZ_TransDialog dialog(owner);
    // Set before the thread is created, since staticDownloadProc reads it at once.
    m_pTransDialog = &dialog;
    m_hNotifyWnd = nullptr;
    m_pWorker = std::make_unique<plat::Thread>();
    if (!m_pWorker->Create([this] { return static_cast<DWORD>(staticDownloadProc(this)); }, false)) {
      m_pWorker.reset();
      m_pTransDialog = nullptr;
      return 0;
    }
    dialog.DoModal();
    // The dialog lives on this stack frame and can close before the worker is finished, so the
    // worker must end before the frame goes.
    WaitForTransfer();
    m_pTransDialog = nullptr;
    // An error box appears for a single file only; after a batch the code just stays in m_nResult.
    if (job_count == 1 && owner && m_nResult != 0) ShowErrorCode(m_nResult);
    return 1;
  }
  m_pTransDialog = nullptr;
  m_hNotifyWnd = owner;
  m_pWorker = std::make_unique<plat::Thread>();
  if (!m_pWorker->Create([this] { return static_cast<DWORD>(staticDownloadProc(this)); }, false)) {
    m_pWorker.reset();
    return 0;
  }
  return 1;
}

UINT QMZ_Folder::staticDownloadProc(void* arg) {
  auto* folder = static_cast<QMZ_Folder*>(arg);
  if (!folder) return static_cast<UINT>(-1);
  folder->m_nResult = 0;
  QMZ_TransDialog* dialog = folder->m_pTransDialog;
  if (dialog) {
    // The dialog may not be up yet: no progress before it is.
    while (!dialog->GetReady() && !dialog->WaitEnded(0)) plat::Sleep(10);
  }
  UINT rc;
  try {
    rc = folder->DownloadProc();
  } catch (const std::exception& e) {
    plat::Log(plat::LogLevel::Error, "device", std::string("transfer ended: ") + e.what());
    rc = static_cast<UINT>(-1);
  } catch (...) {
    rc = static_cast<UINT>(-1);
  }
  // With auto close off, the worker has to close the dialog. The flag goes first, so a Cancel
  // arriving before the close message ends the dialog directly.
  if (dialog && !dialog->GetAutoClose()) {
    dialog->SetAutoClose(1);
    dialog->SendCloseMessage();
  }
  return rc;
}

// The paths lie on the player, so they are queued without the local file and space checks of
// DownloadFiles, and no dialog is used.
BOOL QMZ_Folder::Hoistpix(HWND owner, const std::vector<std::string>& paths, DWORD mode) {
  if (paths.empty()) return 0;
  const std::vector<std::string> list = WithoutRepeats(paths);
  WaitForTransfer();
  m_bStop = false;
  {
    std::lock_guard lock(m_Lock);
    m_Jobs.clear();
    for (const auto& p : list) {
      QMZ_TransJob job;
      job.strPath = p;
      m_Jobs.push_back(std::move(job));
    }
  }
  m_pTransDialog = nullptr;
  // Mode 1 clears the notify window because the caller waits. Otherwise a window set earlier is
  // preferred to owner.
  if (mode == 1)
    m_hNotifyWnd = nullptr;
  else if (!m_hNotifyWnd)
    m_hNotifyWnd = owner;
  m_pWorker = std::make_unique<plat::Thread>();
  if (!m_pWorker->Create([this] { return static_cast<DWORD>(staticUploadProc(this)); }, false)) {
    m_pWorker.reset();
    return 0;
  }
  if (mode == 1) WaitForTransfer();
  return 1;
}

UINT QMZ_Folder::staticUploadProc(void* arg) {
  auto* folder = static_cast<QMZ_Folder*>(arg);
  if (!folder) return static_cast<UINT>(-1);
  folder->m_nResult = 0;
  try {
    return folder->UploadProc();
  } catch (const std::exception& e) {
    plat::Log(plat::LogLevel::Error, "device", std::string("copy from the player ended: ") + e.what());
  } catch (...) {
  }
  return static_cast<UINT>(-1);
}

}  // namespace QMZ::Device

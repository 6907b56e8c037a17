// What every player folder shares: its items, names, the name dialog's
// use, deletion of a drive folder, error texts.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <mutex>
#include <random>

#include "QMZ_Device/QMZ_Device.h"
#include "QMZ_Device/QMZ_Dialog_CreateFolder.h"
#include "QMZ_Device/QMZ_TransDialog.h"
#include "plat/debug.h"
#include "plat/path.h"
#include "plat/text.h"
#include "plat/window.h"
#include "folder_internal.h"
#include "device_strings.h"

namespace QMZ::Device {

namespace {

// Folder paths are kept without a drive, so "E:\MUSIC" becomes "\MUSIC"; LocalPath puts the
// device's current letter back. The limit of 260 bytes applies after the drive is removed.
std::string StripDrive(const char* path) {
  std::string p = path ? path : "";
  if (p.size() >= 2 && p[1] == ':' && std::isalpha(static_cast<unsigned char>(p[0]))) p.erase(0, 2);
  if (p.size() > 260) p.resize(260);
  return p;
}

std::string Trim(const std::string& s) {
  const char* ws = " \t\r\n";
  const size_t b = s.find_first_not_of(ws);
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(ws) - b + 1);
}

// Asks for a name; "" when the user cancelled or left it empty.
std::string AskName(HWND parent, UINT title, UINT prompt, const std::string& initial) {
  QMZ::Dialog::QMZ_Dialog_CreateFolder dlg(parent);
  dlg.m_strTitle = Str(title);
  dlg.m_strLabel = Str(prompt);
  dlg.m_strValue = initial;
  if (dlg.DoModal() != QMZ_IDOK) return {};
  return Trim(dlg.m_strValue);
}


}  // namespace

// Makes a hidden name such as ".song.mp3.qmz-0a1b2c.part". With at most 64 bytes of the original
// name it stays within 81 bytes, so a long file name does not push it over the file system's
// limit.
std::string TemporaryNameFor(const std::string& name) {
  static std::mutex m;
  static std::mt19937_64 rng{std::random_device{}()};
  // The generator is shared by all callers and is not thread-safe by itself.
  std::lock_guard lock(m);
  return plat::Format(".%s.qmz-%06llx.part", name.substr(0, 64).c_str(),
                      static_cast<unsigned long long>(rng() & 0xFFFFFF));
}

// The qualified call names the base version on purpose to the reader: during construction a
// derived Reset could not run anyway.
QMZ_Folder::QMZ_Folder(QMZ_Device* device, const char* path) : m_strPath(StripDrive(path)), m_pDevice(device) {
  QMZ_Folder::Reset();
}

QMZ_Folder::~QMZ_Folder() {
  // Stop a running transfer and wait for it: it works on this object.
  m_bStop = true;
  WaitForTransfer();
}

// Returns at once when there is no worker, so it may be called repeatedly. The worker object is
// released only after its thread has been joined.
void QMZ_Folder::WaitForTransfer() {
  if (m_pWorker) {
    m_pWorker->Join();
    m_pWorker.reset();
  }
}

// Path, device and queued jobs are kept. With the dialog pointer cleared, KeepGoing depends on the
// stop flag alone, and with no window PostNotify does nothing.
bool QMZ_Folder::Reset() {
  m_Items.clear();
  m_pTransDialog = nullptr;
  m_hNotifyWnd = nullptr;
  return true;
}

void QMZ_Folder::Clear() { m_Items.clear(); }

const char* QMZ_Folder::GetName() { return m_strPath.c_str(); }
DWORD QMZ_Folder::Count() { return static_cast<DWORD>(m_Items.size()); }
// The index must lie between 0 and Count() - 1; unlike GetItemName, nothing is checked here. The
// pointer must not be used after Clear or Reset.
QMZ_File* QMZ_Folder::GetItem(int index) { return &m_Items[static_cast<size_t>(index)]; }

// Gives the full player path without a drive. The separator is added only where it is missing:
// "\MUSIC" gives "\MUSIC\a.mp3" and the root "\" gives "\a.mp3". An index out of range gives an
// empty string.
std::string QMZ_Folder::GetItemName(int index) {
  if (index < 0 || index >= static_cast<int>(m_Items.size())) return {};
  std::string p = m_strPath;
  if (p.empty() || p.back() != '\\') p += '\\';
  return p + m_Items[static_cast<size_t>(index)].m_strName;
}

// Compares bare item names without regard to case, not the full paths that GetItemName returns.
// The first match wins.
int QMZ_Folder::FindItem(const char* name) {
  if (!name) return -1;
  for (size_t i = 0; i < m_Items.size(); ++i)
    if (plat::CompareNoCase(m_Items[i].m_strName, name) == 0) return static_cast<int>(i);
  return -1;
}

// With ask set, name is only the initial text of the dialog and the answer replaces it. A
// cancelled dialog, an empty name and a failed creation all return 0.
BOOL QMZ_Folder::CreateFolder(HWND parent, const std::string& name, bool ask) {
  std::string n = name;
  if (ask) n = AskName(parent, 9233, 9239, name);
  if (n.empty()) return 0;
  return CreateFolderProc(n.c_str()) == QMZDV_ERROR_TRANS_SUCCESS ? 1 : 0;
}

// Follows the same pattern as CreateFolder; the dialog starts with newName, not with the old name.
BOOL QMZ_Folder::RenameFolder(HWND parent, std::string oldName, const std::string& newName, bool ask) {
  std::string n = newName;
  if (ask) n = AskName(parent, 9251, 9252, newName);
  if (n.empty()) return 0;
  return RenameFolderProc(oldName.c_str(), n.c_str()) == QMZDV_ERROR_TRANS_SUCCESS ? 1 : 0;
}

// Returns the number of items requested, whatever became of each. The job lives on this stack
// frame, so RunProgressDialog must not return before the procedure has finished with it.
int QMZ_Folder::DeleteFiles(HWND parent, const std::vector<int>& indexes) {
  if (indexes.empty()) return 0;
  QMZ_DeleteJob data{this, indexes};
  // Sorts the job's own copy and leaves the caller's list as it was. Duplicates stay in and are
  // counted separately.
  std::sort(data.indexes.begin(), data.indexes.end());
  RunProgressDialog(parent, &QMZ_Folder::staticDeleteProc, &data);
  return static_cast<int>(indexes.size());
}

// Plain function that the progress runner can call; it gets the folder back from the job data and
// hands over to the member function.
UINT QMZ_Folder::staticDeleteProc(QMZ_ProgressDialog* dialog) {
  if (!dialog) return 0;
  auto* data = static_cast<QMZ_DeleteJob*>(dialog->GetData());
  if (!data || !data->folder) return 0;
  if (!dialog->GetOwner()) dialog->Hide();
  return data->folder->DeleteFiles_Func(dialog);
}

// Runs as the progress procedure. Each item counts as either deleted or failed, and a failure does
// not end the loop. After a cancel the two counts add up to less than the total.
UINT QMZ_Folder::DeleteFiles_Func(QMZ_ProgressDialog* dialog) {
  auto* data = static_cast<QMZ_DeleteJob*>(dialog->GetData());
  const std::vector<int>& indexes = data->indexes;
  const int count = static_cast<int>(indexes.size());
  dialog->SetTitle(Str(9203), true);
  dialog->EnableCancel(true);
  dialog->SetProgressMax(count);
  dialog->Update();
  int deleted = 0, failed = 0;
  for (int b = 0; b < count && !dialog->IsTerminated(); ++b) {
    plat::Sleep(10);
    dialog->SetMessage(plat::Format("%s : %s", Str(9204).c_str(), GetItemName(indexes[b]).c_str()));
    // The numbers are current item, total, deleted and failed. At the third of five items, after
    // one success and one failure, they are 3, 5, 1, 1.
    dialog->SetStatus(FormatText(Str(9205), {std::to_string(b + 1), std::to_string(count), std::to_string(deleted),
                                             std::to_string(failed)}));
    dialog->SetProgressPos(b);
    dialog->Update();
    // Asked again because a cancel may arrive during the pause or the update; the item just
    // announced is then left alone.
    if (dialog->IsTerminated()) break;
    if (DeleteProc(indexes[b]) == QMZDV_ERROR_TRANS_SUCCESS)
      ++deleted;
    else
      ++failed;
  }
  // Done after a cancel too, since some items may already be gone.
  if (m_pDevice) m_pDevice->CleanPlaylist();
  dialog->SetProgressPos(count);
  dialog->SetMessage(Str(9208));
  dialog->SetStatus(FormatText(Str(9209), {std::to_string(count), std::to_string(deleted), std::to_string(failed)}));
  dialog->Update();
  dialog->SetAutoClose(true);
  return 1;
}

namespace {

// Empties and removes one folder; failures of single deletions are ignored.
void DeleteTree(const std::string& folder) {
  if (auto list = plat::ListFolder(folder, "*")) {
    for (const auto& e : *list) {
      struct stat st {};
      if (::lstat(e.path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        DeleteTree(e.path);
      } else {
        ::chmod(e.path.c_str(), 0644);  // the normal attribute
        ::unlink(e.path.c_str());
      }
    }
  }
  ::rmdir(folder.c_str());
}

}  // namespace

// Takes a Windows path and returns 1 in every case, so the result does not tell whether anything
// was deleted. A path that cannot be converted, or converts to nothing, stops before DeleteTree.
BOOL QMZ_Folder::DeleteAllFiles(const char* folder) {
  if (!folder) return 1;
  auto local = plat::FromWindows(folder);
  if (!local || local->empty()) return 1;
  DeleteTree(*local);
  return 1;
}

// Both "not found" numbers, 2 and 3, become one transfer error. Numbers without a case, such as 5,
// give the caller's fallback.
long QMZ_Folder::ConvertErrorCodeFromWIN32(DWORD code, long fallback) {
  switch (code) {
    case 0: return 0;
    case 2:
    case 3: return QMZDV_ERROR_TRANS_NOTFOUND;
    case 13: return QMZDV_ERROR_TRANS_INVALIDDATA;
    case 22: return QMZDV_ERROR_TRANS_BADCOMMAND;
    case 80: return QMZDV_ERROR_TRANS_EXIST;
    default: return fallback;
  }
}

namespace {

// The system's text for a Windows error number, as far as we have one.
std::string SystemText(long code) {
  switch (code) {
    case 2: return "The system cannot find the file specified.";
    case 3: return "The system cannot find the path specified.";
    case 5: return "Access is denied.";
    case 32: return "The process cannot access the file because it is being used by another process.";
    case 39: return "The disk is full.";
    case 112: return "There is not enough space on the disk.";
    default: return {};
  }
}

}  // namespace

void QMZ_Folder::ShowErrorCode(long code) {
  std::string file_part, path;
  {
    // The lock covers only the copying of the first job's path. It is released before the message
    // box opens, so the queue is not blocked while the user reads.
    std::lock_guard lock(m_Lock);
    if (!m_Jobs.empty()) {
      file_part = plat::Format("%s : ", Str(9204).c_str());
      path = m_Jobs.front().strPath;
    }
  }
  // Pairs each transfer error with its text's resource id. Several errors share one text, but each
  // code occurs once.
  static const std::pair<long, UINT> kTexts[] = {
      {30000, 9220}, {30001, 9218}, {30002, 9220}, {30003, 9222}, {30004, 9224}, {30005, 10130},
      {30006, 9222}, {30007, 9222}, {30008, 9222}, {30009, 9222}, {30010, 9222}, {30011, 9222},
      {30012, 9222}, {30013, 9262}, {30014, 9263}, {30015, 9264}, {30016, 9265}, {30017, 9272},
      {30018, 9270}};
  std::string text;
  bool found = false;
  for (const auto& [c, id] : kTexts) {
    if (c == code) {
      text = plat::Format("%s %s\n\n%s", file_part.c_str(), path.c_str(), Str(id).c_str());
      found = true;
    }
  }
  if (!found)
    text = plat::Format("%s: %s\n\n%s( %ld ): %s", file_part.c_str(), path.c_str(), Str(9226).c_str(),
                        m_nResult.load(), SystemText(code).c_str());
  ShowMessageBox(nullptr, text, Str(9207), QMZ_MB_NOTICE, 0);
}

// Swapping under the lock hands over the whole queue in one step and leaves it empty, so no job is
// taken twice.
std::vector<QMZ_TransJob> QMZ_Folder::TakeJobs() {
  std::lock_guard lock(m_Lock);
  std::vector<QMZ_TransJob> jobs;
  jobs.swap(m_Jobs);
  return jobs;
}

// The stop flag comes first and overrides the dialog. Without a dialog the work goes on until that
// flag is set.
bool QMZ_Folder::KeepGoing() {
  if (m_bStop) return false;
  return m_pTransDialog ? m_pTransDialog->GetReady() != 0 : true;
}

// Posts rather than sends, so the caller does not wait for the window's thread.
void QMZ_Folder::PostNotify(UINT message, LPARAM lp) {
  if (m_hNotifyWnd) plat::PostMessage(m_hNotifyWnd, message, 0, lp);
}

// Looks at the last three characters only and needs no dot, so "SONGBDB" matches as well as
// "SONG.BDB".
bool QMZ_Folder::EndsWithBDB(const std::string& path, bool exact_case) {
  if (path.size() < 3) return false;
  const std::string tail = path.substr(path.size() - 3);
  return exact_case ? tail == "BDB" : plat::EqualsNoCaseAscii(tail, "BDB");
}

// Puts the drive back before converting: drive E and "\MUSIC" give "E:\MUSIC". The result is empty
// without a device or drive letter, or when conversion fails.
std::string QMZ_Folder::LocalPath(const std::string& playerPath) const {
  const char drive = m_pDevice ? m_pDevice->GetDrive() : 0;
  if (!drive) return {};
  auto local = plat::FromWindows(std::string(1, drive) + ":" + playerPath);
  return local ? *local : std::string();
}

}  // namespace QMZ::Device

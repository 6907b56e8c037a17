// Mass-storage players: files under the player's mount point.
#include "QMZ_Device/QMZ_UMS.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "QMZ_Device/QMZ_DeviceInfo.h"
#include "QMZ_Device/QMZ_TransDialog.h"
#include "plat/debug.h"
#include "plat/device.h"
#include "plat/path.h"
#include "plat/text.h"
#include "device_strings.h"

namespace QMZ::Device {

using plat::Status;

namespace {

// Matches names such as ".a.qmz-1.part"; without the leading dot the same name is an ordinary
// file. The length test also keeps size() - 5 from wrapping around.
bool IsOurTemporary(const std::string& name) {
  return name.size() > 6 && name[0] == '.' && name.find(".qmz-") != std::string::npos &&
         name.compare(name.size() - 5, 5, ".part") == 0;
}

// An existing target is answered directly with 30000. Other errno values go through their Win32
// equivalent, and the fallback is handed on to the converter.
long FromErrno(int err, long fallback) {
  if (err == EEXIST) return 30000;
  return QMZ_Folder::ConvertErrorCodeFromWIN32(plat::Win32ErrorFromErrno(err), fallback);
}

}  // namespace

// Resolves name against base into a rooted path with backslashes and no drive letter, "." or "..".
// Base "\MUSIC" with "..\PHOTO" gives "\PHOTO", and "E:\A" gives "\A" whatever the base. Repeated
// and trailing separators vanish because empty parts are dropped.
std::string CombinePlayerPath(const std::string& base, const std::string& name) {
  std::string rel = name;
  if (rel.size() >= 2 && rel[1] == ':' && std::isalpha(static_cast<unsigned char>(rel[0]))) {
    rel.erase(0, 2);
    // A bare drive such as "E:" means its root; left empty it would mean the base folder.
    if (rel.empty()) rel = "\\";
  }
  std::string joined = (!rel.empty() && (rel[0] == '\\' || rel[0] == '/')) ? rel : base + "\\" + rel;
  std::vector<std::string> parts;
  std::string part;
  auto flush = [&] {
    if (part == "..") {
      // At the root ".." has nothing to remove, so the result cannot climb above the player's
      // root.
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    part.clear();
  };
  for (char c : joined) {
    if (c == '\\' || c == '/')
      flush();
    else
      part += c;
  }
  flush();
  std::string out;
  for (const auto& p : parts) out += "\\" + p;
  if (out.empty()) out = "\\";
  // The result is at most 260 bytes, counted in bytes and not in characters.
  if (out.size() > 260) out.resize(260);
  return out;
}

// ---- device -------------------------------------------------------------------

QMZ_UMS_Device::QMZ_UMS_Device(int row, char drive, bool)
    : QMZ_Device(row, static_cast<char>(std::toupper(static_cast<unsigned char>(drive)))) {}

// The overload with the bool only builds the base part, with the letter in upper case as Update
// compares it. This one also reads the space and opens the root.
QMZ_UMS_Device::QMZ_UMS_Device(int row, char drive) : QMZ_UMS_Device(row, drive, true) { Start(); }

// Does not fail on an absent player: the sizes stay 0 and SetFolder answers 0, so no folder is
// listed.
void QMZ_UMS_Device::Start() {
  Update();
  const std::string root = plat::Format("%c:\\", m_cDrive);
  if (SetFolder(root.c_str())) GetFolder()->Update();
}

DWORD QMZ_UMS_Device::GetAttribute() const {
  if (GetName().compare(0, 4, "RH-B") == 0) return 8;
  return QMZ_Device::GetAttribute();
}

// Builds a new device from the row and the letter, so the clone starts at the root and not in this
// device's current folder. The caller owns the result, which is null if construction throws.
QMZ_Device* QMZ_UMS_Device::CreateClone() {
  try {
    return new QMZ_UMS_Device(m_nRow, m_cDrive);
  } catch (...) {
    return nullptr;
  }
}

// Relative names start from the current folder. Before there is one, the path is used as given,
// cut to 260 bytes.
std::string QMZ_UMS_Device::NextPath(const char* path) {
  const std::string p = path ? path : "";
  if (GetFolder()) return CombinePlayerPath(GetFolder()->GetName(), p);
  return p.size() > 260 ? p.substr(0, 260) : p;
}

BOOL QMZ_UMS_Device::SetFolder(const char* path) {
  const std::string next = NextPath(path);
  try {
    // The new folder is built before the old one is replaced. A path that does not exist throws
    // here, and the device keeps the folder it had.
    std::unique_ptr<QMZ_Folder> folder(new QMZ_UMS_Folder(this, next.c_str()));
    ReplaceFolder(std::move(folder));
    return 1;
  } catch (const std::exception&) {
    return 0;
  }
}

void QMZ_UMS_Device::Update() {
  // Zeroed first, so a drive that is gone or whose space cannot be read shows 0 and not old
  // figures.
  m_nTotal = m_nFree = 0;
  for (const auto& d : plat::device::TheBackend().Disks()) {
    if (d.letter != m_cDrive) continue;
    if (auto space = plat::device::TheBackend().Space(d)) {
      m_nTotal = static_cast<std::int64_t>(space->total);
      m_nFree = static_cast<std::int64_t>(space->free);
    }
    return;
  }
}

// ---- folder -------------------------------------------------------------------

QMZ_UMS_Folder::QMZ_UMS_Folder(const QMZ_UMS_Device* device, const char* path)
    : QMZ_Folder(const_cast<QMZ_UMS_Device*>(device), path) {
  const std::string local = LocalPath(m_strPath.empty() ? "\\" : m_strPath);
  // Throwing is how a missing folder is reported; SetFolder turns it into a 0 result.
  if (local.empty() || !plat::DirectoryExists(local)) throw std::runtime_error("Path not exists.");
}

// Lists "..", then folders, then files. DeleteProc takes an index into this list, so an index is
// good only until the next Update.
void QMZ_UMS_Folder::Update() {
  Clear();
  const std::string local = LocalPath(m_strPath);
  if (local.empty() || !plat::DirectoryExists(local)) return;
  auto list = plat::ListFolder(local, "*");
  if (!list) return;
  std::vector<QMZ_File> files;
  // The listing of a folder below the root begins with "..", as the
  // player's own file system gives it.
  if (CombinePlayerPath(m_strPath, ".") != "\\") m_Items.emplace_back(0, 0, plat::FILE_ATTRIBUTE_DIRECTORY, "..");
  for (const auto& e : *list) {
    // Hides partial copies that an interrupted transfer may have left behind.
    if (IsOurTemporary(e.name)) continue;
    QMZ_File f(e.is_directory() ? 0 : e.size, e.mtime, e.attributes, e.name);
    if (e.is_directory())
      m_Items.push_back(std::move(f));
    else
      files.push_back(std::move(f));
  }
  for (auto& f : files) m_Items.push_back(std::move(f));
}

// Runs on the worker thread. A job that fails puts its code in m_nResult and the loop goes on, so
// the return value is 0 even then, and m_nResult holds the code of the latest failure.
UINT QMZ_UMS_Folder::DownloadProc() {
  std::vector<QMZ_TransJob> jobs = TakeJobs();
  std::string dest_folder = LocalPath(m_strPath);
  QMZ_TransDialog* dialog = m_pTransDialog;
  // The first job speaks for the whole batch in both tests: the one with false changes the title,
  // the one with true keeps the sent files out of m_Transferred.
  const bool database = !jobs.empty() && EndsWithBDB(jobs.front().strPath, false);
  const bool database_exact = !jobs.empty() && EndsWithBDB(jobs.front().strPath, true);
  if (database && dialog) dialog->SetTitle(Str(9274).c_str());
  m_Transferred.clear();
  const size_t n = jobs.size();
  for (size_t i = 0; i < n; ++i) {
    const QMZ_TransJob& job = jobs[i];
    if (dialog) dialog->SetStatus(FormatText(Str(9241), {std::to_string(i + 1), std::to_string(n)}).c_str());
    const std::string name = plat::FileName(plat::Normalize(job.strPath));
    if (dialog) dialog->SetMessage(name.c_str());
    // The answer may be a different file, which is then sent in place of the original but under
    // the original's name.
    const std::string send_path = SetLylicFileWithDevce(job.strPath);
    PostNotify(WM_QMZ_TRANSFER_PROGRESS, 0);
    if (dialog) dialog->SetPercent(0);
    // A stop does not leave the loop. The remaining jobs pass through unsent, so each still gets
    // its WM_QMZ_TRANSFER_DONE.
    if (!KeepGoing()) {
      m_nResult = QMZDV_ERROR_TRANS_CANCEL;
    } else if (!plat::FileExists(job.strPath)) {
      m_nResult = QMZDV_ERROR_TRANS_NOTFOUND;
    } else if (dest_folder.empty()) {
      m_nResult = QMZDV_ERROR_TRANS_NOTFOUND;
    } else if (CopyOne(job, send_path, plat::Join(dest_folder, name))) {
      if (!database_exact) m_Transferred.push_back(job.strPath);
    }
    // Only a substitute file is removed. Without the comparison this would delete the user's own
    // file.
    if (send_path != job.strPath) ::unlink(send_path.c_str());
    PostNotify(WM_QMZ_TRANSFER_DONE, 0);
    if (dialog) {
      dialog->SetPercent(100);
      // After a cancel the dialog is no longer ready, so the remaining jobs run through without
      // the pause.
      if (dialog->GetReady()) plat::Sleep(100);
    } else {
      plat::Sleep(100);
    }
  }
  return 0;
}

// Writes to a temporary file next to the destination and renames it at the end, so the destination
// is replaced only by a complete copy. Being in the same folder keeps the rename within one file
// system. Failures set m_nResult.
bool QMZ_UMS_Folder::CopyOne(const QMZ_TransJob& job, const std::string& send_path, const std::string& destination) {
  QMZ_TransDialog* dialog = m_pTransDialog;
  const int in = ::open(send_path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  struct stat st {};
  if (in < 0 || ::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
    // errno describes the problem only when open failed; something opened that is not a regular
    // file is reported as EACCES.
    const int err = in < 0 ? errno : EACCES;
    if (in >= 0) ::close(in);
    plat::LogF(plat::LogLevel::Warn, "device", "cannot read %s: %s", job.strPath.c_str(), std::strerror(err));
    m_nResult = FromErrno(err, QMZDV_ERROR_TRANS_FAIL);
    return false;
  }
  const std::uint64_t length = static_cast<std::uint64_t>(st.st_size);
  const std::string temp = plat::Join(plat::Parent(destination), TemporaryNameFor(plat::FileName(destination)));
  auto writer = plat::device::TheBackend().OpenWriter(temp);
  if (!writer) {
    ::close(in);
    plat::Log(plat::LogLevel::Warn, "device", writer.error().message);
    m_nResult = ConvertErrorCodeFromWIN32(writer.error().code, QMZDV_ERROR_TRANS_FAIL);
    return false;
  }
  std::vector<char> buf(65536);
  std::uint64_t written = 0;
  bool ok = true;
  // The length was fixed when the file was opened. An empty file skips the loop, so the division
  // by length below never meets a zero.
  while (written < length) {
    if (!KeepGoing()) {
      m_nResult = QMZDV_ERROR_TRANS_CANCEL;
      ok = false;
      break;
    }
    const ssize_t got = ::read(in, buf.data(), buf.size());
    // A read interrupted by a signal has lost nothing and is simply repeated.
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      // A read error, or a source that became shorter than it was.
      plat::LogF(plat::LogLevel::Warn, "device", "%s: read stopped after %llu of %llu bytes", job.strPath.c_str(),
                 static_cast<unsigned long long>(written), static_cast<unsigned long long>(length));
      m_nResult = got < 0 ? FromErrno(errno, QMZDV_ERROR_TRANS_FAIL) : static_cast<long>(QMZDV_ERROR_TRANS_FAIL);
      ok = false;
      break;
    }
    // Ignores what was added to the source meanwhile. For a length of 100000 the first block gives
    // 65536 bytes, and at most 34464 are taken from the next.
    const size_t take = static_cast<size_t>(std::min<std::uint64_t>(static_cast<std::uint64_t>(got), length - written));
    Status ws = (*writer)->Write(buf.data(), take);
    // Flushed block by block, so the percentage is reported only after the flush succeeded.
    if (ws) ws = (*writer)->Flush();
    if (!ws) {
      plat::Log(plat::LogLevel::Warn, "device", ws.error().message);
      m_nResult = ConvertErrorCodeFromWIN32(ws.error().code, QMZDV_ERROR_TRANS_FAIL);
      ok = false;
      break;
    }
    written += take;
    const int percent = static_cast<int>(written * 100 / length);
    PostNotify(WM_QMZ_TRANSFER_PROGRESS, percent);
    if (dialog) dialog->SetPercent(percent);
  }
  ::close(in);
  // Closed in every case, but its error counts only if the copy was good so far; otherwise the
  // first cause stays in m_nResult.
  Status cs = (*writer)->Close();
  if (ok && !cs) {
    plat::Log(plat::LogLevel::Warn, "device", cs.error().message);
    m_nResult = ConvertErrorCodeFromWIN32(cs.error().code, QMZDV_ERROR_TRANS_FAIL);
    ok = false;
  }
  // rename replaces an existing destination in one step, so no moment passes without a file of
  // that name.
  if (ok && ::rename(temp.c_str(), destination.c_str()) != 0) {
    plat::LogF(plat::LogLevel::Warn, "device", "cannot put %s in place: %s", destination.c_str(), std::strerror(errno));
    m_nResult = FromErrno(errno, QMZDV_ERROR_TRANS_FAIL);
    ok = false;
  }
  if (!ok) ::unlink(temp.c_str());
  return ok;
}

QMZDV_ERROR_TRANS QMZ_UMS_Folder::CreateFolderProc(const char* name) {
  const std::string local = LocalPath(CombinePlayerPath(m_strPath, name ? name : ""));
  if (local.empty()) return QMZDV_ERROR_TRANS_NOTFOUND;
  // Gives an existing name its own answer. If the name appears between this test and mkdir, mkdir
  // fails with EEXIST and FromErrno maps that.
  if (plat::GetFileAttributes(local) != plat::INVALID_FILE_ATTRIBUTES) return QMZDV_ERROR_TRANS_EXIST;
  if (::mkdir(local.c_str(), 0755) != 0) return static_cast<QMZDV_ERROR_TRANS>(FromErrno(errno, QMZDV_ERROR_TRANS_FAIL));
  return QMZDV_ERROR_TRANS_SUCCESS;
}

QMZDV_ERROR_TRANS QMZ_UMS_Folder::RenameFolderProc(const char* oldName, const char* newName) {
  const std::string from = LocalPath(CombinePlayerPath(m_strPath, oldName ? oldName : ""));
  const std::string to = LocalPath(CombinePlayerPath(m_strPath, newName ? newName : ""));
  if (from.empty() || to.empty()) return QMZDV_ERROR_TRANS_NOTFOUND;
  // A rename never replaces what is there (as the player's own system).
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0) {
    // EINVAL or ENOSYS means the file system or kernel does not know RENAME_NOREPLACE. Only then
    // do an explicit test and a plain rename take over; any other error is final.
    if (errno != EINVAL && errno != ENOSYS) return static_cast<QMZDV_ERROR_TRANS>(FromErrno(errno, QMZDV_ERROR_TRANS_FAIL));
    // Equal paths are let through, since the name found there is the item itself.
    if (from != to && plat::GetFileAttributes(to) != plat::INVALID_FILE_ATTRIBUTES) return QMZDV_ERROR_TRANS_EXIST;
    if (::rename(from.c_str(), to.c_str()) != 0)
      return static_cast<QMZDV_ERROR_TRANS>(FromErrno(errno, QMZDV_ERROR_TRANS_FAIL));
  }
  return QMZDV_ERROR_TRANS_SUCCESS;
}

QMZDV_ERROR_TRANS QMZ_UMS_Folder::DeleteProc(int index) { return DeleteDriveItem(this, m_pDevice->GetDrive(), index); }

// Also used by QMZ_WMDM_Folder for players with a drive letter. The index refers to the folder's
// current listing, which is not changed here.
QMZDV_ERROR_TRANS DeleteDriveItem(QMZ_Folder* folder, char drive, int index) {
  if (index < 0 || index >= static_cast<int>(folder->Count())) return QMZDV_ERROR_TRANS_NOTFOUND;
  const QMZ_File* item = folder->GetItem(index);
  const std::string& name = item->m_strName;
  // Names of at most two characters that begin with a dot, such as the ".." row, are passed over
  // and count as success.
  if (name.size() <= 2 && !name.empty() && name[0] == '.') return QMZDV_ERROR_TRANS_SUCCESS;
  // The Windows form is kept because DeleteAllFiles takes it; the checks and the unlink use the
  // local form.
  const std::string win = plat::Format("%c:%s", drive, folder->GetItemName(index).c_str());
  auto local = plat::FromWindows(win);
  if (!local || local->empty()) return QMZDV_ERROR_TRANS_NOTFOUND;
  if (item->IsFolder()) {
    if (!plat::DirectoryExists(*local)) return QMZDV_ERROR_TRANS_NOTFOUND;
    QMZ_Folder::DeleteAllFiles(win.c_str());
    // Single failures are ignored while emptying; a folder still there failed.
    if (plat::DirectoryExists(*local)) return QMZDV_ERROR_TRANS_FAIL;
    return QMZDV_ERROR_TRANS_SUCCESS;
  }
  ::chmod(local->c_str(), 0644);
  if (::unlink(local->c_str()) != 0) return static_cast<QMZDV_ERROR_TRANS>(FromErrno(errno, QMZDV_ERROR_TRANS_FAIL));
  return QMZDV_ERROR_TRANS_SUCCESS;
}

}  // namespace QMZ::Device

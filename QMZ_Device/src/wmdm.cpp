// Players reached as object storage through the players seam: media (MTP)
// players, and drive-letter models of kinds 8 and 64 over their mount point.
#include "QMZ_Device/QMZ_WMDM.h"

#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <stdexcept>

#include "QMZ_Device/QMZ_DeviceInfo.h"
#include "QMZ_Device/QMZ_TransDialog.h"
#include "QMZ_Device/QMZ_UMS.h"
#include "folder_internal.h"
#include "wmdm_progress.h"
#include "plat/debug.h"
#include "plat/device.h"
#include "plat/file.h"
#include "plat/locations.h"
#include "plat/path.h"
#include "plat/text.h"
#include "plat/window.h"
#include "device_strings.h"

namespace QMZ::Device {

using plat::Status;

namespace dev = plat::device;

// A code without an entry gives the fallback, or 30003 if that is 0. Callers that pass m_nResult
// therefore keep an earlier error when the new code is unknown, while a known one such as
// 0x80070005 replaces it with 30017.
long MapDeviceError(DWORD code, long fallback) {
  switch (code) {
    case 0: return 0;
    case 0x80004005u: return 30010;
    case 0x80045000u: return 30008;
    case 0x80045001u: return 30006;
    case 0x80045005u: return 30011;
    case 0x80045006u: return 30007;
    case 0x8004500Au: return 30012;
    case 0x8004500Fu: return 30013;
    case 0x80045010u: return 30014;
    case 0x80045011u: return 30015;
    case 0x80045012u: return 30016;
    case 0x80070005u: return 30017;
    case 0x80070057u: return 30009;
    case 0x80070020u: return 30018;
    case dev::kErrCancelled: return 30005;
    default: return fallback ? fallback : 30003;
  }
}

namespace {

// Null becomes an empty string, and longer text is cut to 260 bytes.
std::string Cut(const char* s) {
  std::string t = s ? s : "";
  return t.size() > 260 ? t.substr(0, 260) : t;
}

// A name from the player, made safe as one PC file name.
std::string SanitisedName(const std::string& player_path) {
  // Keeps only the part after the last separator, so "\MUSIC\a.mp3" gives "a.mp3" and a player
  // path cannot lead out of the upload folder.
  std::string name = player_path;
  const size_t sep = name.find_last_of("\\/");
  if (sep != std::string::npos) name.erase(0, sep + 1);
  std::string out;
  // The cast matters where char is signed: bytes from 0x80 up, as in UTF-8 names, would be
  // negative and turn into "_".
  for (char c : name) out += (static_cast<unsigned char>(c) < 0x20 || c == '/' || c == '\\') ? '_' : c;
  if (out.empty() || out == "." || out == "..") out = "file";
  return out;
}

// Turns the player's date into a time_t, read as local time; 0 stands for a missing or impossible
// date. The day is checked only against 31, so 31 February passes and mktime carries it into
// March.
std::int64_t TimeOf(const dev::ObjectDate& d) {
  if (d.year <= 1899 || d.month < 1 || d.month > 12 || d.day < 1 || d.day > 31 || d.hour >= 24 || d.minute >= 60 ||
      d.second >= 60)
    return 0;
  std::tm tm {};
  // struct tm counts years from 1900 and months from 0: March 2009 is stored as 109 and 2.
  tm.tm_year = d.year - 1900;
  tm.tm_mon = d.month - 1;
  tm.tm_mday = d.day;
  tm.tm_hour = d.hour;
  tm.tm_min = d.minute;
  tm.tm_sec = d.second;
  // A negative value lets mktime work out whether daylight saving applied on that day.
  tm.tm_isdst = -1;
  const time_t t = std::mktime(&tm);
  return t == static_cast<time_t>(-1) ? 0 : static_cast<std::int64_t>(t);
}

// The same test as for mass-storage players; it keeps unfinished copies out of the listing.
bool IsOurTemporary(const std::string& name) {
  return name.size() > 6 && name[0] == '.' && name.find(".qmz-") != std::string::npos &&
         name.compare(name.size() - 5, 5, ".part") == 0;
}

}  // namespace

// ---- device -------------------------------------------------------------------

QMZ_WMDM_Device::QMZ_WMDM_Device(const char* serial, int row, const char* canonicalName, const char* deviceName,
                                 const char* storageName, char drive)
    : QMZ_Device(row, drive),
      m_strSerial(Cut(serial)),
      m_strCanonical(Cut(canonicalName)),
      m_strDeviceName(Cut(deviceName)),
      m_strStorageName(Cut(storageName)) {
  // Finds the player, opens a session, chooses the storage, then reads the space and opens the
  // root. Failing at any of the first three throws, so a constructed device has a session and a
  // storage id.
  auto& backend = dev::TheBackend();
  std::string canonical = m_strCanonical;
  if (canonical.empty()) {
    // By the device's name, as the player list gives it; a plain drive by its letter.
    for (const auto& m : backend.MediaPlayers())
      if (canonical.empty() && !m_strDeviceName.empty() && m.name == m_strDeviceName) canonical = m.canonical_name;
    // Every test asks for an empty canonical name, so the first match wins and a media player
    // comes before a disk of the same name. The drive letter counts only if no device name was
    // given.
    for (const auto& d : backend.Disks()) {
      const std::string name = d.usb.product_name.empty() ? d.label : d.usb.product_name;
      if (canonical.empty() && !m_strDeviceName.empty() && name == m_strDeviceName) canonical = d.canonical_name;
      if (canonical.empty() && m_strDeviceName.empty() && drive && d.letter == m_cDrive) canonical = d.canonical_name;
    }
  }
  if (canonical.empty()) throw std::runtime_error("no attached player named \"" + m_strDeviceName + "\"");
  auto session = backend.Open(canonical);
  if (!session) throw std::runtime_error(session.error().message);
  m_pSession = *session;
  auto storages = m_pSession->Storages();
  if (!storages) throw std::runtime_error("Failed to initialize EnumStorage");
  bool found = false;
  for (const auto& s : *storages) {
    // An empty storage name accepts the first storage. With a name given, the first exact match is
    // taken.
    if (!found && (m_strStorageName.empty() || s.name == m_strStorageName)) {
      m_nStorage = s.id;
      found = true;
    }
  }
  if (!found) throw std::runtime_error("Failed to initialize EnumStorage");
  Update();
  if (SetFolder("\\")) GetFolder()->Update();
}

// Shares the other device's session and storage, whereas CreateClone opens the player again.
QMZ_WMDM_Device::QMZ_WMDM_Device(QMZ_WMDM_Device& other)
    : QMZ_Device(other),
      m_pSession(other.m_pSession),
      m_nStorage(other.m_nStorage),
      m_strSerial(other.m_strSerial),
      m_strCanonical(other.m_strCanonical),
      m_strDeviceName(other.m_strDeviceName),
      m_strStorageName(other.m_strStorageName) {}

QMZ_WMDM_Device& QMZ_WMDM_Device::operator=(const QMZ_WMDM_Device& other) {
  m_pSession = other.m_pSession;
  m_nStorage = other.m_nStorage;
  m_strSerial = other.m_strSerial;
  m_strCanonical = other.m_strCanonical;
  m_strDeviceName = other.m_strDeviceName;
  m_strStorageName = other.m_strStorageName;
  return *this;
}

QMZ_WMDM_Device::~QMZ_WMDM_Device() {
  ReplaceFolder(nullptr);  // its transfer ends before the session goes
}

DWORD QMZ_WMDM_Device::GetAttribute() const {
  if (GetName().compare(0, 4, "RH-B") == 0) return 8;
  return QMZ_Device::GetAttribute();
}

// Goes through the full constructor with the canonical name already known, so the search is
// skipped and the player opened anew. The clone has its own current folder, which lets the
// transfer workers move around without changing this device's. The caller owns it; null means the
// player could not be reached.
QMZ_Device* QMZ_WMDM_Device::CreateClone() {
  try {
    return new QMZ_WMDM_Device(m_strSerial.c_str(), m_nRow, m_strCanonical.c_str(), m_strDeviceName.c_str(),
                               m_strStorageName.c_str(), m_cDrive);
  } catch (const std::exception& e) {
    plat::Log(plat::LogLevel::Warn, "device", std::string("cannot reach the player again: ") + e.what());
    return nullptr;
  }
}

BOOL QMZ_WMDM_Device::SetFolder(const char* path) {
  const std::string p = path ? path : "";
  // Without a current folder the path is resolved from the root, so a relative name works there
  // too.
  const std::string next = GetFolder() ? CombinePlayerPath(GetFolder()->GetName(), p) : CombinePlayerPath("\\", p);
  try {
    std::unique_ptr<QMZ_Folder> folder(new QMZ_WMDM_Folder(this, next.c_str()));
    // Reached only if the path was found on the player; otherwise the constructor has thrown and
    // the current folder stays.
    ReplaceFolder(std::move(folder));
    return 1;
  } catch (const std::exception&) {
    return 0;
  }
}

void QMZ_WMDM_Device::Update() {
  // Stays 0 if there is no session, the storages cannot be read or this storage is gone.
  m_nTotal = m_nFree = 0;
  if (!m_pSession) return;
  auto storages = m_pSession->Storages();
  if (!storages) {
    plat::Log(plat::LogLevel::Warn, "device", storages.error().message);
    return;
  }
  for (const auto& s : *storages) {
    if (s.id != m_nStorage) continue;
    m_nTotal = static_cast<std::int64_t>(s.total);
    m_nFree = static_cast<std::int64_t>(s.free);
  }
}

std::string QMZ_WMDM_Device::GetUploadFolder() {
  const std::string folder = plat::Join(plat::TempFolder(), "from-player");
  (void)plat::CreateFolders(folder);
  return folder;
}

// ---- folder -------------------------------------------------------------------

QMZ_WMDM_Folder::QMZ_WMDM_Folder(const QMZ_WMDM_Device* device, const char* path)
    : QMZ_Folder(const_cast<QMZ_WMDM_Device*>(device), path) {
  // A path that cannot be followed on the player makes construction fail, which SetFolder reports
  // as 0.
  if (!QMZ_WMDM_Folder::Reset()) throw std::runtime_error("QMZ_WMDM_Folder : Failed to create");
}

QMZ_WMDM_Folder::~QMZ_WMDM_Folder() {
  // The worker runs this class's DownloadProc or UploadProc, so it must be over before this part
  // of the object is destroyed. Setting the stop flag first shortens the wait.
  m_bStop = true;
  WaitForTransfer();
}

QMZ_WMDM_Folder& QMZ_WMDM_Folder::operator=(const QMZ_WMDM_Folder& other) {
  m_nObject = other.m_nObject;
  return *this;
}

// The cast holds because the constructor accepts nothing but a QMZ_WMDM_Device.
QMZ_WMDM_Device* QMZ_WMDM_Folder::Device() const { return static_cast<QMZ_WMDM_Device*>(m_pDevice); }

// True only with both a drive letter and one of the two kinds. Deletes then go through the mount
// point and not through the session.
bool QMZ_WMDM_Folder::DeletesThroughDrive() const {
  const DWORD kind = m_pDevice->GetDeviceAttr();
  return m_pDevice->GetDrive() && (kind == QMZ_KIND_WMDM || kind == QMZ_KIND_WMDM_DRIVE);
}

// Finds the object id for m_strPath by listing one level after another from the root, ignoring
// case; "\MUSIC\Rock" takes two listings. The last part may also be a file, since the kind of
// object is not checked, and UploadProc depends on that to find its sources. m_nObject changes
// only if the whole path was found.
bool QMZ_WMDM_Folder::Reset() {
  QMZ_Folder::Reset();
  QMZ_WMDM_Device* device = Device();
  if (!device || !device->m_pSession) return false;
  dev::ObjectId current = dev::kRootObject;
  std::string part;
  // Runs one step past the end, so the last part is looked up although no separator follows it.
  for (size_t i = 0; i <= m_strPath.size(); ++i) {
    if (i < m_strPath.size() && m_strPath[i] != '\\') {
      part += m_strPath[i];
      continue;
    }
    // Skips the leading separator and doubled ones. The path "\" has no parts at all and stays at
    // the root object.
    if (part.empty()) continue;
    auto children = device->m_pSession->Children(device->m_nStorage, current);
    if (!children) return false;
    bool found = false;
    for (const auto& c : *children) {
      if (plat::CompareNoCase(c.name, part) == 0) {
        current = c.id;
        found = true;
        break;
      }
    }
    if (!found) return false;
    part.clear();
  }
  m_nObject = current;
  return true;
}

// Lists in the same order as the mass-storage folder: "..", folders, files. If the player cannot
// be read, a folder below the root shows ".." alone.
void QMZ_WMDM_Folder::Update() {
  Clear();
  if (CombinePlayerPath(m_strPath, ".") != "\\") m_Items.emplace_back(0, 0, plat::FILE_ATTRIBUTE_DIRECTORY, "..");
  QMZ_WMDM_Device* device = Device();
  auto children = device->m_pSession->Children(device->m_nStorage, m_nObject);
  if (!children) {
    plat::Log(plat::LogLevel::Warn, "device", children.error().message);
    return;
  }
  std::vector<QMZ_File> files;
  for (const auto& c : *children) {
    if (IsOurTemporary(c.name)) continue;
    // The values are the Windows attribute bits, so a hidden folder gets 0x10 | 2 = 0x12 and a
    // read-only file 0x20 | 1 = 0x21.
    DWORD attrs = c.folder ? 0x10 : 0x20;
    if (c.hidden) attrs |= 2;
    if (c.system) attrs |= 4;
    if (c.read_only) attrs |= 1;
    if (c.folder)
      m_Items.emplace_back(0, 0, attrs, c.name);
    else
      files.emplace_back(c.size, TimeOf(c.date), attrs, c.name);
  }
  for (auto& f : files) m_Items.push_back(std::move(f));
}

// Sends the jobs through a clone of the device, so the worker has its own folder object and leaves
// the one on display alone. Each job's failure goes to m_nResult and the loop continues.
UINT QMZ_WMDM_Folder::DownloadProc() {
  std::unique_ptr<QMZ_Device> clone_base(m_pDevice->CreateClone());
  auto* clone = static_cast<QMZ_WMDM_Device*>(clone_base.get());
  if (!clone || !clone->SetFolder((m_strPath + "\\").c_str())) {
    // The jobs are taken even though nothing is sent, so none stay queued after the failure.
    TakeJobs();
    m_nResult = QMZDV_ERROR_TRANS_FAIL;
    return QMZDV_ERROR_TRANS_FAIL;
  }
  // Belongs to the clone and is valid as long as the clone does not change folder, which this
  // method does not do again.
  auto* target = static_cast<QMZ_WMDM_Folder*>(clone->GetFolder());
  dev::MediaSession& session = *clone->m_pSession;
  std::vector<QMZ_TransJob> jobs = TakeJobs();
  QMZ_TransDialog* dialog = m_pTransDialog;
  const bool database_exact = !jobs.empty() && EndsWithBDB(jobs.front().strPath, true);
  if (!jobs.empty() && EndsWithBDB(jobs.front().strPath, false) && dialog) dialog->SetTitle(Str(9274).c_str());
  m_Transferred.clear();
  const size_t n = jobs.size();
  for (size_t i = 0; i < n; ++i) {
    const QMZ_TransJob& job = jobs[i];
    const std::string name = plat::FileName(plat::Normalize(job.strPath));
    if (dialog) {
      dialog->SetStatus(FormatText(Str(9241), {std::to_string(i + 1), std::to_string(n)}).c_str());
      dialog->SetMessage(name.c_str());
    }
    const std::string send_path = SetLylicFileWithDevce(job.strPath);
    PostNotify(WM_QMZ_TRANSFER_PROGRESS, 0);
    if (dialog) dialog->SetPercent(0);
    // As in the mass-storage version, a stop leaves the loop running, so each remaining job still
    // gets its notification.
    if (!KeepGoing()) {
      m_nResult = QMZDV_ERROR_TRANS_CANCEL;
    } else if (!plat::FileExists(job.strPath)) {
      m_nResult = QMZDV_ERROR_TRANS_NOTFOUND;
    } else {
      // Progress goes to the dialog if there is one and otherwise to the notify window, not to
      // both.
      QMZ_WMDM_Progress sink(dialog, dialog ? nullptr : m_hNotifyWnd, &m_bStop);
      // Sent under a temporary name and renamed into place when complete.
      auto sent = session.SendFile(clone->m_nStorage, target->m_nObject, send_path, TemporaryNameFor(name), &sink);
      Status placed;
      if (sent) {
        // Listed after sending, so the new object is among the children and has to be told apart
        // by its id. Older objects of the same name are deleted only now, which means a failed
        // send leaves the old file in place.
        auto children = session.Children(clone->m_nStorage, target->m_nObject);
        if (children) {
          for (const auto& c : *children)
            if (c.id != *sent && plat::CompareNoCase(c.name, name) == 0 && placed) placed = session.Delete(c.id);
        } else {
          placed = children.take_error();
        }
        // Renamed only if every older object of that name could be deleted. On any failure the
        // object just sent is removed, so no temporary name remains if that delete works.
        if (placed) placed = session.Rename(*sent, name);
        if (!placed) (void)session.Delete(*sent);
      } else {
        placed = sent.take_error();
      }
      if (placed) {
        if (!database_exact) m_Transferred.push_back(job.strPath);
      } else {
        plat::Log(plat::LogLevel::Warn, "device", placed.error().message);
        // The earlier result serves as the fallback, so an unknown code does not overwrite a more
        // telling one.
        m_nResult = MapDeviceError(placed.error().code, m_nResult);
      }
    }
    // The paths differ only if a substitute was sent; the user's own file is not touched.
    if (send_path != job.strPath) ::unlink(send_path.c_str());
    PostNotify(WM_QMZ_TRANSFER_DONE, 0);
    if (dialog) {
      dialog->SetPercent(100);
      if (dialog->GetReady()) plat::Sleep(100);
    } else {
      plat::Sleep(100);
    }
  }
  return 0;
}

// Copies files from the player into the upload folder on the PC, again through a clone.
// m_Transferred then holds the PC paths of the finished files, not their paths on the player.
UINT QMZ_WMDM_Folder::UploadProc() {
  std::unique_ptr<QMZ_Device> clone_base(m_pDevice->CreateClone());
  auto* clone = static_cast<QMZ_WMDM_Device*>(clone_base.get());
  if (!clone) {
    TakeJobs();
    m_nResult = QMZDV_ERROR_TRANS_FAIL;
    return QMZDV_ERROR_TRANS_FAIL;
  }
  const std::string folder = QMZ_WMDM_Device::GetUploadFolder();
  std::vector<QMZ_TransJob> jobs = TakeJobs();
  m_Transferred.clear();
  for (const auto& job : jobs) {
    // The path names a file, not a folder: Reset accepts either, and m_nObject becomes the id of
    // the file to fetch. The clone then stands at that file, so a rooted path like "\MUSIC\a.mp3"
    // is needed to be independent of the job before.
    if (!clone->SetFolder(job.strPath.c_str())) {
      m_nResult = QMZDV_ERROR_TRANS_NOTFOUND;
      continue;
    }
    auto* source = static_cast<QMZ_WMDM_Folder*>(clone->GetFolder());
    const std::string dest = plat::Join(folder, SanitisedName(job.strPath));
    // In the same folder as dest, so the later rename is a single step and dest never holds half a
    // file.
    const std::string temp = plat::Join(folder, TemporaryNameFor(SanitisedName(job.strPath)));
    PostNotify(WM_QMZ_TRANSFER_PROGRESS, 0);
    Status st = clone->m_pSession->ReceiveFile(source->m_nObject, temp, nullptr);
    // Tried only after a complete receive. errno is turned into a device error so that both kinds
    // of failure reach MapDeviceError below.
    if (st && ::rename(temp.c_str(), dest.c_str()) != 0) st = plat::MakeError(dev::ErrorFromErrno(errno), "cannot place " + dest);
    if (st) {
      m_Transferred.push_back(dest);
    } else {
      ::unlink(temp.c_str());
      plat::Log(plat::LogLevel::Warn, "device", st.error().message);
      m_nResult = MapDeviceError(st.error().code, m_nResult);
    }
    PostNotify(WM_QMZ_TRANSFER_DONE, 0);
  }
  return 0;
}

QMZDV_ERROR_TRANS QMZ_WMDM_Folder::DeleteProc(int index) {
  if (DeletesThroughDrive()) return DeleteDriveItem(this, m_pDevice->GetDrive(), index);
  // The ".." row is not an object on the player, so it is refused along with indexes out of range.
  if (index < 0 || index >= static_cast<int>(Count()) || m_Items[static_cast<size_t>(index)].m_strName == "..")
    return QMZDV_ERROR_TRANS_NOTFOUND;
  const std::string& name = m_Items[static_cast<size_t>(index)].m_strName;
  QMZ_WMDM_Device* device = Device();
  // The items carry no object ids, so the name is looked up again on the player. It must match
  // exactly here, unlike the caseless search in Reset.
  auto children = device->m_pSession->Children(device->m_nStorage, m_nObject);
  if (!children) return QMZDV_ERROR_TRANS_NOTFOUND;
  for (const auto& c : *children) {
    if (c.name != name) continue;
    Status st = device->m_pSession->Delete(c.id);
    if (st) return QMZDV_ERROR_TRANS_SUCCESS;
    // Two fallbacks: m_nResult keeps an earlier error if the code is unknown, while the returned
    // value becomes the general failure.
    m_nResult = MapDeviceError(st.error().code, m_nResult);
    return static_cast<QMZDV_ERROR_TRANS>(MapDeviceError(st.error().code, QMZDV_ERROR_TRANS_FAIL));
  }
  return QMZDV_ERROR_TRANS_NOTFOUND;
}

// Deletes the chosen items through a clone while showing progress. The indexes come from this
// folder's listing and are applied to the clone's, which is read once before the loop and not
// refreshed as items go, so later indexes keep their meaning.
UINT QMZ_WMDM_Folder::DeleteFiles_Func(QMZ_ProgressDialog* dialog) {
  if (DeletesThroughDrive()) return QMZ_Folder::DeleteFiles_Func(dialog);
  auto* data = static_cast<QMZ_DeleteJob*>(dialog->GetData());
  std::unique_ptr<QMZ_Device> clone(m_pDevice->CreateClone());
  if (!clone) {
    dialog->SetAutoClose(true);
    return QMZDV_ERROR_TRANS_FAIL;
  }
  const int count = static_cast<int>(data->indexes.size());
  dialog->SetTitle(Str(9203), true);
  dialog->SetMessage(Str(9230));
  dialog->EnableCancel(true);
  dialog->SetProgressMax(count);
  dialog->Update();
  int deleted = 0;
  if (clone->SetFolder(m_strPath.c_str())) {
    QMZ_Folder* there = clone->GetFolder();
    there->Update();  // the same order as this folder's items
    for (int b = 0; b < count && !dialog->IsTerminated(); ++b) {
      plat::Sleep(10);
      const int index = data->indexes[static_cast<size_t>(b)];
      dialog->SetMessage(plat::Format("%s : %s", Str(9204).c_str(), GetItemName(index).c_str()));
      // The numbers are item, total, deleted and failed so far. At b = 4 with 3 deleted, it shows
      // item 5, 3 deleted and 1 failed.
      dialog->SetStatus(FormatText(Str(9205), {std::to_string(b + 1), std::to_string(count), std::to_string(deleted),
                                               std::to_string(b - deleted)}));
      dialog->SetProgressPos(b);
      dialog->Update();
      // Asked again because the user may have cancelled since the loop test; the item just
      // announced is then not deleted.
      if (dialog->IsTerminated()) break;
      const QMZDV_ERROR_TRANS r = static_cast<QMZ_WMDM_Folder*>(there)->DeleteProc(index);
      if (r != QMZDV_ERROR_TRANS_SUCCESS)
        ShowErrorCode(r);
      else
        ++deleted;
    }
  }
  // Runs after a cancel too, and must come before the clone is released.
  clone->CleanPlaylist();
  clone.reset();
  dialog->SetProgressPos(count);
  dialog->SetMessage(Str(9208));
  // Everything not deleted counts in the last number, including items a cancel left untried: 10
  // chosen and 4 deleted shows 6.
  dialog->SetStatus(FormatText(Str(9209), {std::to_string(count), std::to_string(deleted), std::to_string(count - deleted)}));
  dialog->Update();
  dialog->SetAutoClose(true);
  // The number of items chosen, not the number deleted.
  return static_cast<UINT>(count);
}

// The folder is created under this folder's object. m_Items is left as it is, so the new folder
// shows up after the next Update.
QMZDV_ERROR_TRANS QMZ_WMDM_Folder::CreateFolderProc(const char* name) {
  if (!name) return QMZDV_ERROR_TRANS_NOTFOUND;
  if (FindItem(name) >= 0) return QMZDV_ERROR_TRANS_EXIST;
  QMZ_WMDM_Device* device = Device();
  auto made = device->m_pSession->CreateFolder(device->m_nStorage, m_nObject, name);
  if (!made) return static_cast<QMZDV_ERROR_TRANS>(MapDeviceError(made.error().code, QMZDV_ERROR_TRANS_FAIL));
  return QMZDV_ERROR_TRANS_SUCCESS;
}

// Looks the item up on the player by its exact name and renames the first match. The new name is
// passed on as given, without the path handling that mass-storage folders apply.
QMZDV_ERROR_TRANS QMZ_WMDM_Folder::RenameFolderProc(const char* oldName, const char* newName) {
  if (!oldName || !newName || std::string(oldName) == "..") return QMZDV_ERROR_TRANS_NOTFOUND;
  QMZ_WMDM_Device* device = Device();
  auto children = device->m_pSession->Children(device->m_nStorage, m_nObject);
  if (!children) return QMZDV_ERROR_TRANS_NOTFOUND;
  for (const auto& c : *children) {
    if (c.name != oldName) continue;
    Status st = device->m_pSession->Rename(c.id, newName);
    if (!st) return static_cast<QMZDV_ERROR_TRANS>(MapDeviceError(st.error().code, QMZDV_ERROR_TRANS_FAIL));
    return QMZDV_ERROR_TRANS_SUCCESS;
  }
  return QMZDV_ERROR_TRANS_NOTFOUND;
}

}  // namespace QMZ::Device

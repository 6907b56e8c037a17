// Players served by the player kit.
#include "QMZ_Device/QMZ_NDM.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cstring>
#include <stdexcept>

#include "QMZ_Device/QMZ_DeviceInfo.h"
#include "QMZ_Device/QMZ_TransDialog.h"
#include "kit.h"
#include "plat/debug.h"
#include "plat/file.h"
#include "plat/path.h"
#include "plat/registry.h"
#include "plat/text.h"
#include "plat/window.h"
#include "device_strings.h"

// Connects players through the process-wide NdmKit, reads song tags from them and copies songs
// onto them. The device constructor matches a detected player to its table row and points the kit
// at that player's drive; clones share the same kit without detecting or releasing anything. A
// folder's DownloadProc takes the queued jobs and passes them one by one to InternalDownloadProc,
// which starts the kit's copy and polls it until it ends. The kit holds a single current folder,
// so both tag reading and transfers set it before they use it.
extern char** environ;

namespace QMZ::Device {

namespace {

constexpr const char* kFirmwareNotice =
    "신규 펌웨어 버전으로 업데이트 하기 바랍니다.\n \nQuilStudio의 모든 기능을 정상적으로 이용하려면,\n"
    "최신 버전의 펌웨어로 업데이트 해야 합니다.";

// The firmware download page: a setting (HKCU "Software\Korvel\Quil
// Studio\DownDevice", value "sFirmwarePage"), empty by default.
std::string FirmwarePage() {
  HKEY key = nullptr;
  if (plat::RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Korvel\\Quil Studio\\DownDevice", 0, KEY_READ, &key) !=
      ERROR_SUCCESS)
    return {};
  char buf[1024] = {};
  // One byte less than the zero-filled buffer, so the text stays terminated even when the value
  // fills all the room offered.
  DWORD size = sizeof buf - 1;
  DWORD type = 0;
  const LONG rc = plat::RegQueryValueEx(key, "sFirmwarePage", nullptr, &type, reinterpret_cast<BYTE*>(buf), &size);
  plat::RegCloseKey(key);
  if (rc != ERROR_SUCCESS || type != REG_SZ) return {};
  return std::string(buf, strnlen(buf, sizeof buf));
}

// Opens a web page in the user's browser; only http and https addresses.
void OpenWebPage(const std::string& url) {
  if (url.rfind("https://", 0) != 0 && url.rfind("http://", 0) != 0) {
    if (!url.empty()) plat::Log(plat::LogLevel::Warn, "device", "the firmware page setting is not a web address");
    return;
  }
  pid_t pid = 0;
  char opener[] = "xdg-open";
  std::string arg = url;
  char* argv[] = {opener, arg.data(), nullptr};
  // The address goes over as one argument with no shell between, so characters such as & or ; in
  // it have no special meaning.
  if (posix_spawnp(&pid, opener, nullptr, nullptr, argv, environ) != 0) {
    plat::Log(plat::LogLevel::Warn, "device", "cannot start the web browser");
    return;
  }
  // The opener hands the address to the browser and ends; do not leave it behind.
  int status = 0;
  (void)waitpid(pid, &status, 0);
}

NdmKit* MakeKit() {
  std::string error;
  NdmKit* kit = NdmKit::Instance(&error);
  if (!kit) {
    // The user sees the kit's reason here; the exception then makes the constructor fail, and
    // QMZ_Manager::Connect ends with no player.
    ShowMessageBox(nullptr, error, "", QMZ_MB_OK, 0);
    throw std::runtime_error(error);
  }
  return kit;
}

}  // namespace

// Takes the first detected player of type 9 whose name leads to the very row this device was made
// for. Others are reported and passed over, and if none fits the constructor throws.
QMZ_NDM_Device::QMZ_NDM_Device(int row, char drive) : QMZ_UMS_Device(row, drive, true) {
  NdmKit* kit = MakeKit();
  for (KitPlayer player : kit->GetDetectedDevice()) {
    if (player.type != 9) continue;
    // Changes only the loop's own copy, so that the name matches the label in the device table.
    if (player.name == "RP-H") player.name = "RP-H1";
    int found = FindSupportDeviceIndexFromStorageLabel(player.name.c_str(), QMZ_KIND_NDM);
    if (found < 1) found = FindSupportDeviceIndexFromStorageLabel(player.name.c_str(), QMZ_KIND_WMDM_DRIVE);
    if (found < 1) {
      ShowMessageBox(nullptr, FormatText(Str(9269), {player.name}), "", QMZ_MB_OK, 0);
      continue;
    }
    if (found != m_nRow) {
      ShowMessageBox(nullptr, FormatText(Str(9271), {player.name}), "", QMZ_MB_OK, 0);
      continue;
    }
    // Old firmware does not refuse the player: after the notice and the web page the connection
    // goes on.
    if (!kit->CheckFirmware(player)) {
      ShowMessageBox(nullptr, kFirmwareNotice, "", QMZ_MB_NOTICE, 0);
      OpenWebPage(FirmwarePage());
    }
    // The kit must know the drive before Start and before any file work.
    kit->UsePlayer(player.drive);
    Start();
    return;
  }
  throw std::runtime_error("Failed to find NDM device");
}

// A clone leaves the kit's drive as the original set it. m_bClone keeps its destructor from
// releasing the player while the original still uses it.
QMZ_NDM_Device::QMZ_NDM_Device(const QMZ_NDM_Device& other) : QMZ_UMS_Device(other.m_nRow, other.m_cDrive, true) {
  m_bClone = 1;
  Start();
}

QMZ_NDM_Device::~QMZ_NDM_Device() {
  ReplaceFolder(nullptr);  // its transfer ends first
  if (!m_bClone) {
    std::string error;
    // Exists is asked first because Instance would otherwise make a kit merely to release a
    // player.
    if (NdmKit::Exists()) NdmKit::Instance(&error)->ReleasePlayer(m_cDrive);
  }
}

QMZ_Device* QMZ_NDM_Device::CreateClone() {
  try {
    return new QMZ_NDM_Device(*this);
  } catch (...) {
    return nullptr;
  }
}

BOOL QMZ_NDM_Device::SetFolder(const char* path) {
  const std::string next = NextPath(path);
  try {
    // The new folder is built before the old one is replaced, so a failure leaves the current
    // folder in place.
    std::unique_ptr<QMZ_Folder> folder(new QMZ_NDM_Folder(this, next.c_str()));
    ReplaceFolder(std::move(folder));
    return 1;
  } catch (const std::exception&) {
    return 0;
  }
}

BOOL QMZ_NDM_Device::GetMetaData(const char* path, QMZ_META_DATA* data) {
  if (!path || !*path || !data || !NdmKit::Exists()) return 0;
  std::string error;
  NdmKit* kit = NdmKit::Instance(&error);
  std::string p = path;
  // The kit wants paths without a drive: "E:\Music\a.mp3" becomes folder "\Music\" and name
  // "a.mp3". A path without a backslash is looked up in whatever folder the kit has current.
  if (p.size() >= 2 && p[1] == ':') p.erase(0, 2);
  std::string name = p;
  const size_t slash = p.rfind('\\');
  if (slash != std::string::npos) {
    kit->SetCurrentFolder(p.substr(0, slash + 1));
    name = p.substr(slash + 1);
  }
  if (kit->FindFile(name) <= 0) return 0;
  unsigned char record[kTagRecordSize] = {};
  if (kit->ReadTagRecord(name, record)) {
    // A field may fill its whole width with no terminator, so its length is capped by the field;
    // longer text is cut to fit dst, which is always terminated.
    auto copy = [&](char* dst, size_t room, size_t offset, size_t field) {
      const std::string text(reinterpret_cast<const char*>(record + offset),
                             strnlen(reinterpret_cast<const char*>(record + offset), field));
      std::strncpy(dst, text.c_str(), room - 1);
      dst[room - 1] = 0;
    };
    copy(data->title, sizeof data->title, 8, 96);
    copy(data->album, sizeof data->album, 168, 64);
    copy(data->artist, sizeof data->artist, 104, 64);
    copy(data->genre, sizeof data->genre, 232, 32);
  }
  // When no tag record could be read, data still holds what the caller put there, so the caller
  // must clear it first for the file name to be used as title.
  if (!data->title[0]) {
    std::strncpy(data->title, name.c_str(), sizeof data->title - 1);
    data->title[sizeof data->title - 1] = 0;
  }
  return 1;
}

UINT QMZ_NDM_Folder::DownloadProc() {
  std::vector<QMZ_TransJob> jobs = TakeJobs();
  std::string dest_folder = "X:" + m_strPath;
  // Replaces the placeholder X: with drive E and path "\Music" the result is "E:\Music\" once the
  // backslash is added.
  dest_folder[0] = m_pDevice->GetDrive();
  if (dest_folder.size() > 260) dest_folder.resize(260);
  if (dest_folder.back() != '\\') dest_folder += '\\';
  QMZ_TransDialog* dialog = m_pTransDialog;
  const bool database_exact = !jobs.empty() && EndsWithBDB(jobs.front().strPath, true);
  if (!jobs.empty() && EndsWithBDB(jobs.front().strPath, false) && dialog) dialog->SetTitle(Str(9274).c_str());
  m_Transferred.clear();
  const int flag = (m_pDevice->GetAttribute() & 8) ? 1 : 0;
  const size_t n = jobs.size();
  for (size_t i = 0; i < n; ++i) {
    const QMZ_TransJob& job = jobs[i];
    const std::string name = plat::FileName(plat::Normalize(job.strPath));
    const std::string destination = dest_folder + name;
    if (dialog) {
      dialog->SetStatus(FormatText(Str(9241), {std::to_string(i + 1), std::to_string(n)}).c_str());
      dialog->SetMessage(name.c_str());
    }
    PostNotify(WM_QMZ_TRANSFER_PROGRESS, 0);
    if (dialog) dialog->SetPercent(0);
    // A cancel does not leave the loop: each remaining job still passes through and posts its own
    // WM_QMZ_TRANSFER_DONE.
    if (!KeepGoing()) {
      m_nResult = QMZDV_ERROR_TRANS_CANCEL;
    } else if (InternalDownloadProc(dialog, m_hNotifyWnd, flag, dest_folder.c_str(), job.strPath.c_str(),
                                    destination.c_str())) {
      if (!database_exact) m_Transferred.push_back(job.strPath);
    }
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

// Copies one file and waits for it. A return of 1 does not by itself mean that a copy was made: a
// missing source and a file already on the player also return 1, with the reason in m_nResult.
BOOL QMZ_NDM_Folder::InternalDownloadProc(QMZ_TransDialog* dialog, HWND notify, int /*flag*/,
                                          const char* destinationFolder, const char* source,
                                          const char* destination) {
  if (!plat::FileExists(source)) {
    m_nResult = QMZDV_ERROR_TRANS_NOTFOUND;
    return 1;
  }
  std::string error;
  NdmKit* kit = NdmKit::Instance(&error);
  if (!kit) {
    m_nResult = QMZDV_ERROR_TRANS_FAIL;
    return 0;
  }
  std::string folder = destinationFolder;
  if (folder.size() >= 2 && folder[1] == ':') folder.erase(0, 2);
  kit->SetCurrentFolder(folder);
  auto local = plat::FromWindows(destination);
  if (local && plat::GetFileAttributes(*local) != plat::INVALID_FILE_ATTRIBUTES) {
    m_nResult = QMZDV_ERROR_TRANS_EXIST;  // the player's file stays as it is
    return 1;
  }
  if (!kit->StartTransfer(source)) {
    m_nResult = QMZDV_ERROR_TRANS_FAIL;
    return 0;
  }
  std::uint64_t size = 0;
  DWORD done = 0;
  int state = NdmKit::kRunning;
  // The state is read once before the first test and again after each 100 ms pause, so a copy that
  // ends at once skips the loop.
  for (kit->TransferState(&size, &done, &state); state == NdmKit::kRunning; kit->TransferState(&size, &done, &state)) {
    if (!KeepGoing()) {
      kit->StopTransfer();  // the kit removes what it had written
      m_nResult = QMZDV_ERROR_TRANS_CANCEL;
      return 0;
    }
    if (size && done < size) {
      // Widened to 64 bits because 50,000,000 bytes times 100 is 5,000,000,000, too much for a
      // DWORD. The test above prevents division by zero and leaves 100 percent to DownloadProc.
      const int percent = static_cast<int>(static_cast<std::uint64_t>(done) * 100 / size);
      if (notify) plat::PostMessage(notify, WM_QMZ_TRANSFER_PROGRESS, 0, percent);
      if (dialog) dialog->SetPercent(percent);
    }
    plat::Sleep(100);
  }
  kit->StopTransfer();  // the copy has ended: join its thread
  // Judges the last state polled, taken before StopTransfer was called.
  if (state != NdmKit::kDone) {
    m_nResult = QMZDV_ERROR_TRANS_FAIL;
    return 0;
  }
  return 1;
}

}  // namespace QMZ::Device

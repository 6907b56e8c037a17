// The song-database sync: names and paths, fetching the companion file,
// the runs under the popup, and saving, building and uploading (see
// QMZ_DeviceLibrarySync.h). The worker's own work is in
// device_library_worker.cpp.
#include <algorithm>

#include "QMZ_Controls/QMZ_MessageBox.h"
#include "QMZ_DeviceDatabase.h"
#include "QMZ_DeviceLibraryProgress.h"
#include "QMZ_DeviceLibrarySync.h"
#include "QMZ_Device/QMZ_Device.h"
#include "QMZ_Device/QMZ_Manager.h"
#include "device_library_sync_internal.h"
#include "plat/debug.h"
#include "plat/file.h"
#include "plat/locations.h"
#include "plat/path.h"
#include "plat/text.h"
#include "plat/thread.h"

namespace QMZ::Main {

using QMZ::Device::QMZ_Device;
using QMZ::Device::QMZ_Folder;

// The search starts again from the front after each removal, so longer runs shrink too: three
// backslashes become two, then one. A leading pair is folded like any other.
std::string FoldBackslashes(std::string path) {
  for (size_t p; (p = path.find("\\\\")) != std::string::npos;) path.erase(p, 1);
  return path;
}

std::string ResText(UINT id) { return QMZ::Controls::QMZ_MessageBox::QMZ_GetResString(id); }

namespace {

constexpr const char* kUploadPrefix = "~";

std::string LocalFolder() { return plat::Join(plat::TempFolder(), "device-db"); }

// Deletes the named items of the folder; true when none of them is left.
bool DeleteNamed(QMZ_Folder* folder, const std::vector<std::string>& names) {
  // The listing is read afresh before the search, and again after the deletion, because the
  // outcome is judged by what the folder still holds. The indexes are gathered before anything is
  // deleted, as a deletion could shift them.
  folder->Update();
  std::vector<int> found;
  for (const auto& n : names)
    if (const int i = folder->FindItem(n.c_str()); i >= 0) found.push_back(i);
  if (found.empty()) return true;
  folder->DeleteFiles(nullptr, found);
  folder->Update();
  for (const auto& n : names)
    if (folder->FindItem(n.c_str()) >= 0) return false;
  return true;
}

}  // namespace

// Starts with the B7 names; PrepareForPlayer replaces them once the player's label is known. The
// names must be set before MakePaths runs.
QMZ_DeviceLibrarySync::QMZ_DeviceLibrarySync()
    : m_strCompanionName("B7_QDB.BDB"),
      m_strDatabaseName("B7.BDB"),
      m_pWorking(std::make_unique<QMZ_DeviceLibraryFile>()),
      m_pSaved(std::make_unique<QMZ_DeviceLibraryFile>()) {
  MakePaths();
}

QMZ_DeviceLibrarySync::~QMZ_DeviceLibrarySync() = default;

void QMZ_DeviceLibrarySync::SetManager(QMZ::Device::QMZ_Manager* manager) { m_pManager = manager; }

// The working records belong to the former folder and are dropped. The player paths follow at the
// next MakePaths, which PrepareForPlayer calls.
void QMZ_DeviceLibrarySync::SetPlayerFolder(const std::string& folder) {
  m_strPlayerFolder = folder;
  m_pWorking->Reset();
}

QMZ_Device* QMZ_DeviceLibrarySync::Connected() const {
  return m_pManager && m_pManager->IsConnected() ? m_pManager->GetDevice() : nullptr;
}

// Derives the four paths from the two names and the player folder, so it must run again after any
// of them changes. An empty name gives an empty path, which FetchCompanion and SaveBuildUpload
// take as "no known model".
void QMZ_DeviceLibrarySync::MakePaths() {
  auto place = [](const std::string& folder, const std::string& name, bool player) {
    if (name.empty()) return std::string();
    if (!player) return plat::Join(folder, name);
    // Player paths use backslashes: folder "MUSIC" and name "B7.BDB" give "MUSIC\B7.BDB", and an
    // empty folder gives the bare name.
    return folder.empty() ? name : folder + "\\" + name;
  };
  const std::string local = LocalFolder();
  m_strLocalCompanion = place(local, m_strCompanionName, false);
  m_strLocalDatabase = place(local, m_strDatabaseName, false);
  m_strPlayerCompanion = place(m_strPlayerFolder, m_strCompanionName, true);
  m_strPlayerDatabase = place(m_strPlayerFolder, m_strDatabaseName, true);
}

// Picks the file names by the storage label, then fetches and loads the player's records. B5 is
// tested first, so a label holding both marks counts as B5. With neither mark, or no player, the
// names are cleared and nothing is fetched or loaded.
void QMZ_DeviceLibrarySync::PrepareForPlayer() {
  QMZ_Device* device = Connected();
  const std::string label = device ? device->GetStorageLabel() : std::string();
  if (label.find("B5") != std::string::npos) {
    m_strCompanionName = "B5_QDB.BDB";
    m_strDatabaseName = "B5.BDB";
  } else if (label.find("B7") != std::string::npos) {
    m_strCompanionName = "B7_QDB.BDB";
    m_strDatabaseName = "B7.BDB";
  } else {
    m_strCompanionName.clear();
    m_strDatabaseName.clear();
  }
  MakePaths();
  FetchCompanion();
  if (!m_strLocalCompanion.empty()) (void)m_pWorking->Load(m_strLocalCompanion);
}

// The old local copy is deleted before anything can fail, so records of a player connected earlier
// are not taken for this one's. Failures are at most logged; the caller goes on without the file.
void QMZ_DeviceLibrarySync::FetchCompanion() {
  if (m_strLocalCompanion.empty()) return;
  (void)plat::DeleteFile(m_strLocalCompanion);
  QMZ_Device* device = Connected();
  if (!device) return;
  if (!plat::CreateFolders(LocalFolder())) return;
  if (device->GetDeviceType() == QMZ::Device::QMZ_DEVICE_TYPE_WMDM) {
    // Read through the player's object storage into the PC folder that
    // reads from the player go to, then moved to the working copy.
    std::unique_ptr<QMZ_Device> clone(device->CreateClone());
    QMZ_Folder* folder = clone ? clone->GetFolder() : nullptr;
    if (!folder || !folder->Hoistpix(m_hOwner, {m_strPlayerCompanion}, 1)) return;
    for (const auto& copy : folder->GetTransferred()) {
      // Only the companion file itself is moved, compared without regard to case since the player
      // may report its name differently.
      if (!plat::EqualsNoCaseAscii(plat::FileName(copy), m_strCompanionName)) continue;
      plat::Status st = plat::MoveFile(copy, m_strLocalCompanion, true);
      if (!st) plat::Log(plat::LogLevel::Warn, "devdb", st.error().message);
    }
    return;
  }
  // With an empty player folder the format gives two backslashes in a row, as in "E:\\B7_QDB.BDB";
  // folding them leaves "E:\B7_QDB.BDB".
  const std::string win = FoldBackslashes(
      plat::Format("%c:\\%s\\%s", device->GetDrive(), m_strPlayerFolder.c_str(), m_strCompanionName.c_str()));
  const auto source = plat::FromWindows(win);
  // A player without the file is a normal case and is not logged.
  if (!source || !plat::FileExists(*source)) return;
  plat::Status st = plat::CopyFile(*source, m_strLocalCompanion, false);
  if (!st) plat::Log(plat::LogLevel::Warn, "devdb", st.error().message);
}

void QMZ_DeviceLibrarySync::QueueFile(const std::string& pcPath) { m_Pending.push_back(pcPath); }

void QMZ_DeviceLibrarySync::RemoveFiles(const std::vector<std::string>& playerPaths) {
  m_pWorking->RemoveRecords(playerPaths);
}

// Keeps the text as the last error, replacing an earlier one. Rebuild and SaveBuildUpload clear it
// when they start.
void QMZ_DeviceLibrarySync::Fail(std::string text) {
  plat::Log(plat::LogLevel::Warn, "devdb", text);
  m_strLastError = std::move(text);
}

// Writes the working records to the companion file, builds the browsing database from that file
// and sends both. Returns 1 when all of it succeeded, else 0 with the last error set. The local
// files only serve this passage and are removed after the upload attempt.
int QMZ_DeviceLibrarySync::SaveBuildUpload() {
  m_strLastError.clear();
  if (m_strLocalCompanion.empty()) {
    Fail("the connected player keeps no song database of a known model");
    return 0;
  }
  if (!plat::CreateFolders(LocalFolder())) {
    Fail("cannot make the working folder " + LocalFolder());
    return 0;
  }
  (void)plat::DeleteFile(m_strLocalCompanion);
  if (!m_pWorking->Save(m_strLocalCompanion)) {
    Fail("cannot save the song database to " + m_strLocalCompanion);
    return 0;
  }
  (void)plat::DeleteFile(m_strLocalDatabase);
  bool done = true;
  // With no records no browsing database is built. Its local copy was deleted above, so only the
  // companion is sent and the player's old browsing database is removed.
  if (m_pWorking->GetCount() > 0) {
    plat::Status st = BuildDeviceDatabase(m_strLocalCompanion, m_strLocalDatabase);
    if (!st) {
      Fail(st.error().message);
      done = false;
    }
  }
  if (done) done = UploadDatabases();
  (void)plat::DeleteFile(m_strLocalCompanion);
  (void)plat::DeleteFile(m_strLocalDatabase);
  return done ? 1 : 0;
}

// Sends the files under "~" names, checks their sizes, and only then deletes the old files and
// renames the new ones. A transfer that fails or is cut short thus leaves the player's old
// database in place.
bool QMZ_DeviceLibrarySync::UploadDatabases() {
  QMZ_Device* device = Connected();
  std::unique_ptr<QMZ_Device> clone(device ? device->CreateClone() : nullptr);
  // Starts at the root because the levels below are entered one at a time, each relative to the
  // last.
  if (!clone || !clone->SetFolder("\\")) {
    Fail("the player cannot be reached to send its song database");
    return false;
  }
  // The database folder, level by level, made where missing.
  size_t begin = 0;
  // For "A\B" the levels are "A" (begin 0, end 1) and "B" (begin 2, end 3); begin is then 4, past
  // the size of 3, and the loop ends. Empty levels are skipped, so an outer backslash does no harm
  // and an empty folder means the root.
  while (begin <= m_strPlayerFolder.size()) {
    size_t end = m_strPlayerFolder.find('\\', begin);
    if (end == std::string::npos) end = m_strPlayerFolder.size();
    const std::string level = m_strPlayerFolder.substr(begin, end - begin);
    begin = end + 1;
    if (level.empty()) continue;
    if (clone->SetFolder(level.c_str())) continue;
    clone->GetFolder()->CreateFolder(nullptr, level, false);
    // Entering the new folder also proves that it was made, as the result of CreateFolder is not
    // looked at.
    if (!clone->SetFolder(level.c_str())) {
      Fail("cannot make the folder " + m_strPlayerFolder + " on the player");
      return false;
    }
  }
  QMZ_Folder* folder = clone->GetFolder();

  // The working copies under the names they travel by.
  struct Upload {
    std::string name, final_name, local;
    std::uint64_t size = 0;
  };
  std::vector<Upload> uploads;
  for (const auto& [local, name] : {std::pair{m_strLocalCompanion, m_strCompanionName},
                                    std::pair{m_strLocalDatabase, m_strDatabaseName}}) {
    if (!plat::FileExists(local)) continue;
    // The local file takes the "~" name as well, since the sent file is later looked up on the
    // player by that name.
    Upload u{kUploadPrefix + name, name, plat::Join(plat::Parent(local), kUploadPrefix + name)};
    if (!plat::MoveFile(local, u.local, true)) {
      Fail("cannot stage " + local + " for the player");
      return false;
    }
    const auto size = plat::FileSize(u.local);
    // An unreadable size counts as 0, so the comparison after the transfer fails unless the
    // arrived file is empty too.
    u.size = size ? *size : 0;
    uploads.push_back(std::move(u));
  }
  // Removes the staged copies on every return from here on. SaveBuildUpload deletes only the plain
  // names, which the move above has already vacated.
  struct Cleanup {
    std::vector<Upload>* list;
    ~Cleanup() {
      for (const auto& u : *list) (void)plat::DeleteFile(u.local);
    }
  } cleanup{&uploads};
  std::vector<std::string> temporary, finals = {m_strCompanionName, m_strDatabaseName}, locals;
  for (const auto& u : uploads) {
    temporary.push_back(u.name);
    locals.push_back(u.local);
  }
  // Leftovers of an interrupted upload go first.
  if (!DeleteNamed(folder, temporary)) {
    Fail("old temporary song database files on the player cannot be removed");
    return false;
  }
  folder->DownloadFiles(m_hOwner, locals, 1);
  // The transfer result alone is not enough: each file must also be listed on the player with its
  // exact size. DownloadFiles sends from the PC to the player here.
  bool arrived = folder->GetResult() == 0;
  folder->Update();
  for (const auto& u : uploads) {
    const int i = folder->FindItem(u.name.c_str());
    // The index is tested first, so GetItem is not called for a file that was not found.
    arrived = arrived && i >= 0 && folder->GetItem(i)->GetSize() == u.size;
  }
  if (!arrived) {
    (void)DeleteNamed(folder, temporary);
    Fail("the song database could not be sent to the player (transfer result " +
         std::to_string(folder->GetResult()) + ")");
    return false;
  }
  // Both have arrived: the old files give way to them (an old browsing
  // database goes also when none is sent: the player has no songs).
  if (!DeleteNamed(folder, finals)) {
    (void)DeleteNamed(folder, temporary);
    Fail("the old song database on the player cannot be replaced");
    return false;
  }
  for (const auto& u : uploads) {
    if (!folder->RenameFolder(nullptr, u.name, u.final_name, false)) {
      Fail("cannot rename " + u.name + " to " + u.final_name + " on the player");
      return false;
    }
  }
  return true;
}

// Runs one worker under the popup and blocks until both have ended. True only when the work was
// completed and not cancelled. What the worker needs is gathered in m_Run beforehand, on the
// calling thread.
bool QMZ_DeviceLibrarySync::RunWorker(WorkerMode mode) {
  m_nMode = mode;
  m_nCancelled = 0;
  m_bWorkDone = false;
  QMZ_Device* device = Connected();
  m_Run = RunPlayer();
  // The worker gets its own clone, so its folder changes are made there and not on the connected
  // device.
  m_Run.device.reset(device ? device->CreateClone() : nullptr);
  if (!m_Run.device) {
    Fail("the player cannot be reached");
    return false;
  }
  // Read from the connected device and not from the clone, because the current folder and the last
  // transfer's list are wanted as they stand there.
  if (QMZ_Folder* current = device->GetFolder()) {
    m_Run.folder = current->GetName();
    m_Run.transferred = current->GetTransferred();
  }
  if (m_Run.folder.empty()) m_Run.folder = "\\";
  QMZ_DeviceLibraryProgress popup(ResText(mode == kModeAddPending ? kStrSongDbUpdating : kStrSongDbRescanTitle));
  plat::Thread worker;
  // Created suspended: m_pPopup must be set before WorkerMain uses it, and a thread that cannot be
  // created must not leave a popup waiting.
  if (!worker.Create([this] { return WorkerMain(); }, true)) {
    Fail("cannot start the song database worker");
    m_Run = RunPlayer();
    return false;
  }
  m_pPopup = &popup;
  worker.Resume();
  RunLibraryPopup(m_hOwner, popup);
  // The worker uses the popup model up to its last call, so it must have ended before the pointer
  // is cleared and the local model goes away.
  worker.Join();
  m_pPopup = nullptr;
  m_Run = RunPlayer();
  return m_bWorkDone && !m_nCancelled;
}

// Leaves its outcome in m_bWorkDone, which stays false when the popup never got a window or an
// exception cut the work short.
DWORD QMZ_DeviceLibrarySync::WorkerMain() {
  if (!m_pPopup->WaitForWindow()) return 0;
  try {
    if (m_nMode == kModeAddPending) {
      AddPendingWork();
      m_bWorkDone = true;
    } else {
      m_pPopup->SetTitle(ResText(kStrSongDbRebuilding));
      m_pPopup->SetSize(410, 180);
      int count = 0;
      m_bWorkDone = WalkPlayerFolder("\\", &count);
    }
  } catch (const std::exception& e) {
    plat::Log(plat::LogLevel::Error, "devdb", std::string("the song database worker stopped: ") + e.what());
  }
  m_pPopup->Close();
  return 0;
}

// The new records stay in the working set; SaveBuildUpload writes them to the player. A cancelled
// or failed run is not reported to the caller.
void QMZ_DeviceLibrarySync::AddPendingRecords() {
  if (!Connected()) return;
  (void)RunWorker(kModeAddPending);
}

// Returns 1 after a full rebuild and also after a cancel, which is not an error; 0 means failure,
// with the text in the last error.
int QMZ_DeviceLibrarySync::Rebuild() {
  m_strLastError.clear();
  if (!Connected()) {
    Fail("no player is connected");
    return 0;
  }
  // The copy has two uses: WalkPlayerFolder takes known songs from it instead of reading their
  // tags again, and it is put back when the rescan does not finish.
  m_pSaved->CopyFrom(*m_pWorking);
  m_pWorking->Reset();
  if (!RunWorker(kModeRescan)) {
    // Cancelled, or the player could not be read: back to where it was,
    // and nothing written.
    m_pWorking->CopyFrom(*m_pSaved);
    const bool cancelled = m_nCancelled != 0;
    m_nCancelled = 0;
    if (cancelled) return 1;
    // A more exact text set during the run is kept; this one only fills the gap.
    if (m_strLastError.empty()) Fail("the player's songs could not be read");
    return 0;
  }
  return SaveBuildUpload();
}

}  // namespace QMZ::Main

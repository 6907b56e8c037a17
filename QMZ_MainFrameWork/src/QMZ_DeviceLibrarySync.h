// Keeps the song databases of a B-series player (device attribute bit 8) in
// step with the songs on it. The device pane owns one. It fetches the
// player's companion database when the player connects, adds records for
// songs sent to the player, removes the records of deleted songs, rescans
// the whole player on request, and after each change saves the companion
// file, builds the browsing database from it and copies both to the
// player's database folder ("SYSTEM", or the root for media-device (MTP)
// models).
//
// Files: "B5_QDB.BDB" and "B5.BDB" when the player's storage label holds
// "B5", else "B7_QDB.BDB" and "B7.BDB" when it holds "B7"; no names (and
// nothing done) for other labels. The local working copies live in the
// user's private temporary folder (plat::TempFolder()/device-db). The new
// files go to the player under temporary names ("~" and the name) and
// replace the old ones only once both have arrived, so a failed upload
// leaves the player's old databases in place.
//
// Long work (reading the tags of sent songs, rescanning the player) runs on
// a worker thread while the user-interface thread runs the progress popup
// modally (RunLibraryPopup, QMZ_DeviceLibraryProgress.h). The worker waits
// for the popup's window, reports through the popup's model, polls its
// cancel flag between files, and ends the popup with WM_CLOSE.
//
// Threads: every public call on the user-interface thread. The images are
// the worker's while it runs (the caller sits in the popup's modal loop),
// the user-interface thread's otherwise; no locks. The worker reaches the
// player only through a clone of the connected device made before it
// starts, so a player unplugged meanwhile costs it nothing but failures.
#pragma once
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "QMZ_DeviceLibraryFile.h"
#include "plat/winuser.h"

namespace QMZ::Device {
class QMZ_Manager;
class QMZ_Device;
class QMZ_Folder;
}  // namespace QMZ::Device

namespace QMZ::Main {

class QMZ_DeviceLibraryProgress;

// Texts of the language library.
constexpr UINT kStrSongDbReading = 1200;       // the popup's item text while tags are read
constexpr UINT kStrSongDbRebuilding = 1201;    // the rescan's title
constexpr UINT kStrSongDbRescanTitle = 1202;   // the popup's title when a rescan starts
constexpr UINT kStrSongDbUpdating = 1203;      // the popup's title when records are added
constexpr UINT kStrSongDbNotSaved = 1208;      // for the pane: a failed SaveBuildUpload
constexpr UINT kStrSongDbCountLabel = 1247;    // "<label>: i / n"
constexpr UINT kStrSongDbCountFormat = 1248;   // the rescan's count ("%d")

class QMZ_DeviceLibrarySync {
 public:
  // The B7 names, an empty player folder, and the four paths from them.
  QMZ_DeviceLibrarySync();
  ~QMZ_DeviceLibrarySync();
  QMZ_DeviceLibrarySync(const QMZ_DeviceLibrarySync&) = delete;
  QMZ_DeviceLibrarySync& operator=(const QMZ_DeviceLibrarySync&) = delete;

  // The device manager (not owned) for the next calls.
  void SetManager(QMZ::Device::QMZ_Manager* manager);
  // The window that owns the popup and the transfers (the device pane).
  void SetOwner(HWND owner) { m_hOwner = owner; }
  // The player's database folder ("SYSTEM", or "" for the root); empties
  // the working image.
  void SetPlayerFolder(const std::string& folder);
  // Picks the file names by the connected player's storage label, makes the
  // four paths, fetches the player's companion file and loads it into the
  // working image (which stays empty when the player has none, or one that
  // does not load).
  void PrepareForPlayer();

  // PC paths of files being sent, queued before the transfer.
  void QueueFile(const std::string& pcPath);
  std::vector<std::string> TakePending() const { return m_Pending; }
  void ClearPending() { m_Pending.clear(); }

  // Adds records for the queued files that reached the player's current
  // folder (the folder's list of transferred files, or the file present
  // there), reading their tags on the worker under the popup. Does not
  // save. Nothing without a connected player.
  void AddPendingRecords();
  // Saves the working image, builds the browsing database (when the image
  // holds a record) and puts both on the player. 0 when saving, building or
  // uploading failed (the player keeps its old files; GetLastErrorText says
  // what happened; the caller tells the user with text 1208); else 1.
  int SaveBuildUpload();
  // Removes the records of the listed player files and folders.
  void RemoveFiles(const std::vector<std::string>& playerPaths);
  // Rescans the whole player on the worker under the popup, then saves,
  // builds and uploads. Cancelled by the user: the working image is as it
  // was before and nothing is written (1). 0 when no player is connected,
  // the player could not be read, or SaveBuildUpload failed; else 1.
  int Rebuild();

  const QMZ_DeviceLibraryFile& GetImage() const { return *m_pWorking; }
  const std::string& GetLastErrorText() const { return m_strLastError; }
  const std::string& GetLocalCompanionPath() const { return m_strLocalCompanion; }
  const std::string& GetLocalDatabasePath() const { return m_strLocalDatabase; }
  const std::string& GetPlayerCompanionPath() const { return m_strPlayerCompanion; }
  const std::string& GetPlayerDatabasePath() const { return m_strPlayerDatabase; }

 private:
  enum WorkerMode { kModeAddPending = 3, kModeRescan = 4 };

  QMZ::Device::QMZ_Device* Connected() const;
  void MakePaths();
  void FetchCompanion();
  bool UploadDatabases();
  // Runs the worker in a mode under the popup; true when its work ran to
  // the end (not cancelled, the player readable).
  bool RunWorker(WorkerMode mode);
  DWORD WorkerMain();
  void AddPendingWork();
  // false when the walk stopped: cancelled, or (at the root) the player
  // could not be read.
  bool WalkPlayerFolder(const std::string& folderPath, int* count);
  void ReadSongTags(const std::string& filePath, const std::string& playerPath);
  void Fail(std::string text);

  std::atomic<int> m_nCancelled{0};
  QMZ::Device::QMZ_Manager* m_pManager = nullptr;
  std::vector<std::string> m_Pending;
  std::string m_strCompanionName, m_strDatabaseName;
  std::string m_strLocalCompanion, m_strLocalDatabase, m_strPlayerCompanion, m_strPlayerDatabase;
  std::string m_strPlayerFolder;
  QMZ_DeviceLibraryProgress* m_pPopup = nullptr;  // valid during a run
  // What the worker knows of the player, taken before it starts.
  struct RunPlayer {
    std::unique_ptr<QMZ::Device::QMZ_Device> device;  // a clone of the connected device
    std::string folder;                               // the pane's current folder on the player
    std::vector<std::string> transferred;             // what its last transfer sent
  };
  RunPlayer m_Run;
  WorkerMode m_nMode = kModeAddPending;
  bool m_bWorkDone = false;  // the worker's, read after it has been joined
  std::unique_ptr<QMZ_DeviceLibraryFile> m_pWorking;
  std::unique_ptr<QMZ_DeviceLibraryFile> m_pSaved;
  HWND m_hOwner = nullptr;
  std::string m_strLastError;
};

}  // namespace QMZ::Main

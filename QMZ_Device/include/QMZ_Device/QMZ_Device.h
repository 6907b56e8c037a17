// A connected player (QMZ_Device), the player folder the user looks at
// (QMZ_Folder, owned by the device) and its entries (QMZ_File). The base
// classes hold what does not depend on how the player is reached; three back
// ends fill in the rest: mass storage (QMZ_UMS_*), media devices over object
// storage (QMZ_WMDM_*) and the player kit (QMZ_NDM_*).
//
// Paths on the player are Windows forms without drive letter ("\MUSIC");
// the drive table (plat/path.h) maps the player's drive letter to its mount
// point. Paths on the PC are the system's own.
//
// Threads. Devices and folders live on the user-interface thread. A folder's
// transfer runs on one worker thread of the folder; the folder's lock guards
// its job list while jobs are made and taken, the rest of the folder is the
// worker's until it ends. A new transfer on the same folder first waits for
// the running one; destroying a folder stops its transfer (the remaining
// files are skipped as cancelled) and waits for the worker.
#pragma once
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "QMZ_Device/QMZ_DeviceHooks.h"
#include "plat/file.h"
#include "plat/thread.h"
#include "plat/winuser.h"

namespace QMZ::Device {

class QMZ_Folder;
class QMZ_TransDialog;
class QMZ_Manager;

// Results of the folder's procedures (the last transfer's result is kept in
// the folder).
enum QMZDV_ERROR_TRANS : int {
  QMZDV_ERROR_TRANS_SUCCESS = 0,
  QMZDV_ERROR_TRANS_EXIST = 30000,       // already on the player
  QMZDV_ERROR_TRANS_NOTFOUND = 30001,    // no such file or folder
  QMZDV_ERROR_TRANS_30002 = 30002,
  QMZDV_ERROR_TRANS_FAIL = 30003,        // any other failure
  QMZDV_ERROR_TRANS_30004 = 30004,
  QMZDV_ERROR_TRANS_CANCEL = 30005,      // cancelled by the user
  QMZDV_ERROR_TRANS_INTERFACEDEAD = 30006,
  QMZDV_ERROR_TRANS_NORIGHTS = 30007,
  QMZDV_ERROR_TRANS_BUSY = 30008,
  QMZDV_ERROR_TRANS_INVALIDARG = 30009,
  QMZDV_ERROR_TRANS_EFAIL = 30010,
  QMZDV_ERROR_TRANS_NOTCERTIFIED = 30011,
  QMZDV_ERROR_TRANS_MACCHECK = 30012,
  QMZDV_ERROR_TRANS_ACCESSDENIED = 30017,
  QMZDV_ERROR_TRANS_SHARING = 30018,
  QMZDV_ERROR_TRANS_INVALIDDATA = 30019,
  QMZDV_ERROR_TRANS_BADCOMMAND = 30020,
};

enum QMZ_DEVICE_TYPE { QMZ_DEVICE_TYPE_DRIVE = 0, QMZ_DEVICE_TYPE_WMDM = 1 };
// The model's video index, 0 (no video) to 5.
using QMZ_DEVICE_DEVNO = int;

// Posted to the notify window of a background transfer (values reach the
// window as they stand).
constexpr UINT WM_QMZ_TRANSFER_PROGRESS = 5431;  // wParam 0, lParam percent of the current file
constexpr UINT WM_QMZ_TRANSFER_DONE = 5433;      // wParam 0, lParam 0; one per finished file

class QMZ_File {
 public:
  QMZ_File() = default;
  QMZ_File(std::uint64_t size, std::int64_t time, DWORD attributes, std::string name)
      : m_nSize(size), m_nTime(time), m_dwAttributes(attributes), m_strName(std::move(name)) {}
  QMZ_File(const QMZ_File&) = default;
  QMZ_File& operator=(const QMZ_File&) = default;
  virtual ~QMZ_File() = default;

  BOOL IsFolder() const { return (m_dwAttributes & 0x10) != 0; }
  std::string GetName() const { return m_strName; }
  std::uint64_t GetSize() const { return m_nSize; }
  // "" for a folder; else the time in local time, formatted by string 9243.
  std::string GetTime() const;
  std::int64_t GetTimeValue() const { return m_nTime; }
  DWORD GetAttributes() const { return m_dwAttributes; }

  std::uint64_t m_nSize = 0;
  std::int64_t m_nTime = 0;     // seconds since 1970, UTC
  DWORD m_dwAttributes = 0;     // Windows attribute bits; 0x10 folder
  std::string m_strName;
};

// One transfer job. Jobs of a player-to-PC copy set only the path.
struct QMZ_TransJob {
  std::string strPath;          // source path, at most 259 characters
  plat::FileInfo find;          // the source as found when the job was made
  std::uint64_t nSize = 0;      // length read just before the copy starts
};

class QMZ_Device {
 public:
  QMZ_Device(QMZ_Device& other);  // takes over the other's folder
  QMZ_Device& operator=(const QMZ_Device&) { return *this; }
  virtual ~QMZ_Device();

  virtual QMZ_DEVICE_TYPE GetDeviceType() = 0;
  // 16 for the RP-L1; back ends add 8 for the RH-B family.
  virtual DWORD GetAttribute() const;
  // A new, independent object for the same player (the caller deletes it);
  // null when it cannot be made.
  virtual QMZ_Device* CreateClone();
  virtual int GetSDNumber() const { return m_nRow; }
  virtual char GetDrive() const { return m_cDrive; }
  virtual QMZ_Folder* GetFolder() { return m_pFolder.get(); }
  virtual BOOL SetFolder(const char* path) = 0;
  virtual void Update() = 0;
  virtual std::int64_t GetTotalMemory() const { return m_nTotal; }
  virtual std::int64_t GetFreeMemory() const { return m_nFree; }
  virtual std::string GetName() const;
  virtual std::string GetStorageLabel() const;
  virtual DWORD GetDeviceAttr();
  virtual QMZ_DEVICE_DEVNO GetDeviceNo();
  virtual std::string GetPlaylistPath() const;
  // Prunes the player's playlists of entries whose files are gone.
  virtual void CleanPlaylist() const;
  // The photo and video copy job (in the common progress dialog).
  virtual UINT Upload_Func(QMZ_ProgressDialog* dialog);
  // Copies the player's photo and video albums to the two PC folders; move
  // deletes each source after its copy. Only players with attribute 16 and
  // a drive letter.
  virtual void Upload(HWND parent, const char* photoFolder, const char* videoFolder, int move);

  static UINT staticUploadProc(QMZ_ProgressDialog* dialog);

 protected:
  QMZ_Device(int row, char drive);
  void ReplaceFolder(std::unique_ptr<QMZ_Folder> folder);

  int m_nRow = 0;
  char m_cDrive = 0;
  std::int64_t m_nTotal = 0;
  std::int64_t m_nFree = 0;
  std::unique_ptr<QMZ_Folder> m_pFolder;

  friend class QMZ_Folder;
};

class QMZ_Folder {
 public:
  QMZ_Folder& operator=(const QMZ_Folder&) { return *this; }
  virtual ~QMZ_Folder();

 protected:
  virtual bool Reset();
  virtual void Clear();

 public:
  // The path on the player (a leading "X:" is not kept).
  virtual const char* GetName();
  virtual DWORD Count();
  // index < Count()
  virtual QMZ_File* GetItem(int index);
  // The item's path on the player: the folder path, a backslash and the
  // name; "" when there is no such item.
  virtual std::string GetItemName(int index);
  // The first item with that name, ignoring case; -1 when none.
  virtual int FindItem(const char* name);
  virtual void Update() = 0;
  // Makes a folder here; with ask, the name dialog asks for the name first.
  // 1 when made; 0 on cancel, an empty name or any error.
  virtual BOOL CreateFolder(HWND parent, const std::string& name, bool ask);
  virtual BOOL RenameFolder(HWND parent, std::string oldName, const std::string& newName, bool ask);
  // Deletes the items at the indexes in the common progress dialog; the
  // number of indexes.
  virtual int DeleteFiles(HWND parent, const std::vector<int>& indexes);

 protected:
  virtual UINT DeleteFiles_Func(QMZ_ProgressDialog* dialog);
  virtual UINT DownloadProc() = 0;
  virtual UINT UploadProc() = 0;
  virtual QMZDV_ERROR_TRANS CreateFolderProc(const char* name) = 0;
  virtual QMZDV_ERROR_TRANS RenameFolderProc(const char* oldName, const char* newName) = 0;
  virtual QMZDV_ERROR_TRANS DeleteProc(int index) = 0;

 public:
  // Copies PC files into this folder. Mode 1: the modal transfer dialog,
  // returns when done. Other modes: progress goes to owner by message
  // (WM_QMZ_TRANSFER_PROGRESS, WM_QMZ_TRANSFER_DONE); returns at once.
  BOOL DownloadFiles(HWND owner, const std::vector<std::string>& paths, DWORD mode);
  // Copies player files (paths on the player) to the PC. Mode 1 waits.
  BOOL Hoistpix(HWND owner, const std::vector<std::string>& paths, DWORD mode);
  static UINT staticDownloadProc(void* folder);
  static UINT staticUploadProc(void* folder);
  static UINT staticDeleteProc(QMZ_ProgressDialog* dialog);
  // Writes a "BPL PLAYLIST" of the tracks into the model's playlist folder.
  // Always 0.
  BOOL CreatePlaylist(HWND owner, const char* name, const std::vector<std::string>& tracks, DWORD mode);
  // Converts a song's lyrics for the connected model before it is sent.
  // Answers the file to send under the song's name: a converted copy in the
  // user's private temporary folder (the caller deletes it), or `path`
  // itself when nothing was converted. The user's file is never changed.
  std::string SetLylicFileWithDevce(const std::string& path);
  // Empties and removes a folder on the PC side of a drive-letter player
  // ("E:\MUSIC\OLD"); failures of single deletions are ignored. 1.
  static BOOL DeleteAllFiles(const char* folder);
  // Shows the message for a transfer result.
  void ShowErrorCode(long code);
  // The library's code for a Windows error (fallback for the others).
  static long ConvertErrorCodeFromWIN32(DWORD code, long fallback);

  // The last transfer's result and the files it put on the player.
  long GetResult() const { return m_nResult.load(); }
  const std::vector<std::string>& GetTransferred() const { return m_Transferred; }
  QMZ_Device* GetDevice() const { return m_pDevice; }
  // Waits for the running transfer, if any.
  void WaitForTransfer();

 protected:
  QMZ_Folder(QMZ_Device* device, const char* path);

  // Under the lock: takes the whole job list.
  std::vector<QMZ_TransJob> TakeJobs();
  // Whether the running copy should go on: the dialog's ready flag, and
  // no stop request of the folder's owner.
  bool KeepGoing();
  void PostNotify(UINT message, LPARAM lp);
  static bool EndsWithBDB(const std::string& path, bool exact_case);
  // The Linux path of a path on this player ("\MUSIC\a.mp3").
  std::string LocalPath(const std::string& playerPath) const;

  std::string m_strPath;
  std::vector<QMZ_File> m_Items;
  QMZ_Device* m_pDevice = nullptr;
  plat::CriticalSection m_Lock;       // guards m_Jobs
  std::vector<QMZ_TransJob> m_Jobs;
  std::vector<std::string> m_Transferred;
  QMZ_TransDialog* m_pTransDialog = nullptr;
  HWND m_hNotifyWnd = nullptr;
  std::atomic<long> m_nResult{0};
  std::unique_ptr<plat::Thread> m_pWorker;
  std::atomic<bool> m_bStop{false};

  friend class QMZ_Device;
  friend class QMZ_WMDM_Device;
  friend class FolderTestAccess;
};

// The temporary name a copy is written under before it is renamed into
// place: a hidden name in the same folder.
std::string TemporaryNameFor(const std::string& name);

}  // namespace QMZ::Device

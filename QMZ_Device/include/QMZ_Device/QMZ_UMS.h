// Mass-storage players: reached through their drive letter, every operation
// a file operation under the player's mount point.
#pragma once
#include "QMZ_Device/QMZ_Device.h"

namespace QMZ::Device {

class QMZ_UMS_Device : public QMZ_Device {
 public:
  QMZ_UMS_Device(QMZ_UMS_Device& other) : QMZ_Device(other) {}
  QMZ_UMS_Device& operator=(const QMZ_UMS_Device&) { return *this; }
  // The folder (and its transfer) goes while the device is still whole.
  ~QMZ_UMS_Device() override { ReplaceFolder(nullptr); }

  QMZ_DEVICE_TYPE GetDeviceType() override { return QMZ_DEVICE_TYPE_DRIVE; }
  // 8 when the display name begins with "RH-B"; else the base value.
  DWORD GetAttribute() const override;
  QMZ_Device* CreateClone() override;
  BOOL SetFolder(const char* path) override;
  // Sizes from the player's storage (0 and 0 when it cannot be read).
  void Update() override;

 protected:
  QMZ_UMS_Device(int row, char drive);
  // Base construction only; the caller sizes, lists and sets the root.
  QMZ_UMS_Device(int row, char drive, bool);
  void Start();
  // The new folder path: the current folder combined with `path`.
  std::string NextPath(const char* path);

  friend class QMZ_Manager;
};

class QMZ_UMS_Folder : public QMZ_Folder {
 public:
  QMZ_UMS_Folder& operator=(const QMZ_UMS_Folder&) { return *this; }
  // Stops the running transfer and waits for it while the folder is whole.
  ~QMZ_UMS_Folder() override {
    m_bStop = true;
    WaitForTransfer();
  }
  void Update() override;

 protected:
  // Throws std::runtime_error("Path not exists.") when the folder is missing.
  QMZ_UMS_Folder(const QMZ_UMS_Device* device, const char* path);
  UINT DownloadProc() override;
  UINT UploadProc() override { return 0; }
  QMZDV_ERROR_TRANS CreateFolderProc(const char* name) override;
  QMZDV_ERROR_TRANS RenameFolderProc(const char* oldName, const char* newName) override;
  QMZDV_ERROR_TRANS DeleteProc(int index) override;

  // Copies one job's file to destination (a file in this folder) through
  // a temporary name; the job's result goes into the folder's result.
  // True when the file is complete on the player.
  bool CopyOne(const QMZ_TransJob& job, const std::string& send_path, const std::string& destination);

  friend class QMZ_UMS_Device;
  friend class QMZ_NDM_Device;
};

// The file-system deletion of a drive-letter player's item; shared by the
// media-device back end for players with a drive.
QMZDV_ERROR_TRANS DeleteDriveItem(QMZ_Folder* folder, char drive, int index);
// Combines a player folder path with a name by the shell's rules: a name
// beginning with a backslash replaces the path, ".." goes up (never above
// the root), "." stays; the result begins with a backslash.
std::string CombinePlayerPath(const std::string& base, const std::string& name);

}  // namespace QMZ::Device

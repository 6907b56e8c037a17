// Players reached as object storage: media (MTP) players through their
// session, and drive-letter models of kinds 8 and 64 through their mount
// point. Each worker (copy in either direction, multi-delete) works on a
// clone of its own; clones share the player's one session.
#pragma once
#include <memory>

#include "QMZ_Device/QMZ_Device.h"

namespace plat::device {
class MediaSession;
}

namespace QMZ::Device {

class QMZ_WMDM_Device : public QMZ_Device {
 public:
  QMZ_WMDM_Device(QMZ_WMDM_Device& other);
  QMZ_WMDM_Device& operator=(const QMZ_WMDM_Device& other);
  ~QMZ_WMDM_Device() override;

  QMZ_DEVICE_TYPE GetDeviceType() override { return QMZ_DEVICE_TYPE_WMDM; }
  DWORD GetAttribute() const override;
  QMZ_Device* CreateClone() override;
  BOOL SetFolder(const char* path) override;
  void Update() override;

  // The PC folder that files read from the player go to (the user's
  // private temporary folder).
  static std::string GetUploadFolder();

  std::shared_ptr<plat::device::MediaSession> m_pSession;
  std::uint32_t m_nStorage = 0;

 private:
  // Throws std::runtime_error when the player or its storage is not found.
  QMZ_WMDM_Device(const char* serial, int row, const char* canonicalName, const char* deviceName,
                  const char* storageName, char drive);

  std::string m_strSerial, m_strCanonical, m_strDeviceName, m_strStorageName;

  friend class QMZ_Manager;
};

class QMZ_WMDM_Folder : public QMZ_Folder {
 public:
  QMZ_WMDM_Folder& operator=(const QMZ_WMDM_Folder& other);
  ~QMZ_WMDM_Folder() override;
  void Update() override;

  std::uint32_t m_nObject = 0;  // the object the path names (the storage's root for "\")

 protected:
  // Throws std::runtime_error("QMZ_WMDM_Folder : Failed to create") when the
  // path cannot be resolved.
  QMZ_WMDM_Folder(const QMZ_WMDM_Device* device, const char* path);
  bool Reset() override;
  UINT DeleteFiles_Func(QMZ_ProgressDialog* dialog) override;
  UINT DownloadProc() override;
  UINT UploadProc() override;
  QMZDV_ERROR_TRANS CreateFolderProc(const char* name) override;
  QMZDV_ERROR_TRANS RenameFolderProc(const char* oldName, const char* newName) override;
  QMZDV_ERROR_TRANS DeleteProc(int index) override;

  QMZ_WMDM_Device* Device() const;
  bool DeletesThroughDrive() const;

  friend class QMZ_WMDM_Device;
};

// The library's code for a seam error; `fallback` for the codes not in the
// table (30003 when the fallback is 0: a failure is never success).
long MapDeviceError(DWORD code, long fallback);

}  // namespace QMZ::Device

// Players served by the player kit: plain drives for listing, folders,
// deletion and sizes; copies onto the player go through the kit, which
// also reads the tags of the player's files.
#pragma once
#include "QMZ_Device/QMZ_UMS.h"

namespace QMZ::Device {

struct QMZ_META_DATA {
  char title[96];
  char artist[64];
  char album[64];
  char genre[32];
};

class QMZ_NDM_Device : public QMZ_UMS_Device {
 public:
  ~QMZ_NDM_Device() override;
  QMZ_NDM_Device& operator=(const QMZ_NDM_Device& other) {
    m_bClone = other.m_bClone;
    return *this;
  }

  QMZ_Device* CreateClone() override;
  BOOL SetFolder(const char* path) override;
  // The tag texts of a file on the player ("E:\MUSIC\a.mp3"); the title is
  // the file name when the file has none. 0 when the kit does not know it.
  BOOL GetMetaData(const char* path, QMZ_META_DATA* data);

 protected:
  // Throws std::runtime_error with "Failed to Initialize NDM Library",
  // "Lomadev.dll open error" or "Failed to find NDM device".
  QMZ_NDM_Device(int row, char drive);

 private:
  QMZ_NDM_Device(const QMZ_NDM_Device& other);  // for CreateClone
  int m_bClone = 0;

  friend class QMZ_Manager;
};

class QMZ_NDM_Folder : public QMZ_UMS_Folder {
 protected:
  QMZ_NDM_Folder(const QMZ_UMS_Device* device, const char* path) : QMZ_UMS_Folder(device, path) {}
  UINT DownloadProc() override;
  // Copies one file through the kit. 1 when the file counts as transferred.
  BOOL InternalDownloadProc(QMZ_TransDialog* dialog, HWND notify, int flag, const char* destinationFolder,
                            const char* source, const char* destination);

  friend class QMZ_NDM_Device;
};

}  // namespace QMZ::Device

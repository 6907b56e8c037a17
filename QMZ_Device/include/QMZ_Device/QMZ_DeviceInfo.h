// The one table of supported player models: USB ids, how each model is
// reached (its kind mask), its picture, names, playlist folder and the
// numbers the store and the video features key on.
//
// The table is built in code on first use (or by Open) and freed by Close.
// Threads: built and read on the user-interface thread; transfer workers
// only read rows of an open table.
#pragma once
#include <string>
#include "plat/types.h"

namespace QMZ::Device {

// How a model is reached; a look-up passes a mask of acceptable kinds.
constexpr DWORD QMZ_KIND_NDM = 1;           // the player kit, through a drive letter
constexpr DWORD QMZ_KIND_UMS = 4;           // plain mass storage, through a drive letter
constexpr DWORD QMZ_KIND_WMDM = 8;          // a media-device entry with a drive letter
constexpr DWORD QMZ_KIND_WMDM_NOTICE = 16;  // a media-device entry shown after a notice
constexpr DWORD QMZ_KIND_MTP = 32;          // a drive-less media-device (MTP) entry
constexpr DWORD QMZ_KIND_WMDM_DRIVE = 64;   // a media-device entry with a drive letter, or a plain drive

struct stSupportDevice {
  int nBitmapID = 0;
  std::string strName;          // model name; also the player's storage label
  std::string strDisplayName;   // the name shown to the user
  std::string strPlaylistFolder;  // relative to the player's root; "" when the model takes no playlists
  DWORD dwVendorID = 0;
  DWORD dwProductID = 0;
  DWORD dwKind = 0;             // QMZ_KIND_*
  DWORD dwCaps = 0;             // feature bits of the device pane
  int nDeviceNo = 0;            // the store's number of the model, 0 = none
  int nVideoIdx = 0;            // 1-based among video models, 0 = no video
};

enum QMZMS_MULTIMEDIA_MEMORYTYPE {
  QMZMS_MULTIMEDIA_MEMORYTYPE_OTHER = 0,
  QMZMS_MULTIMEDIA_MEMORYTYPE_RHB = 1,   // "RH-B5", "RH-B7"
  QMZMS_MULTIMEDIA_MEMORYTYPE_RPG8 = 2,  // "RP-G8", "RP-G8/L1", "RP-L1", "RP-G7B"
};

class QMZ_DeviceInfo {
 public:
  QMZ_DeviceInfo& operator=(const QMZ_DeviceInfo&) { return *this; }

  // Builds (or rebuilds) the table; the file name is not read. Returns 1.
  static int Open(const char* fileName = nullptr);
  static int GetCount();
  // The index is clamped into the table.
  static stSupportDevice& GetItem(int index);
  static void Close();
  static QMZMS_MULTIMEDIA_MEMORYTYPE GetDeviceMemoryType(const char* model);
  // Throws std::out_of_range for a row outside the table.
  static BOOL IsVideoSupported(int row);
  // The model's video index minus 1; -1 for models without video.
  static int GetVideoIdx(const char* model);
  // The store's device number of the last row with exactly that display name.
  static int GetKorvelDeviceNo(const char* model);
};

// The first row from row 1 with these ids whose kind shares a bit with
// kindMask; -1 when none.
int FindSupportDeviceIndex(DWORD vendorId, DWORD productId, DWORD kindMask);
// The row for a volume label (the brand word removed) or a display text.
int FindSupportDeviceIndexFromStorageLabel(const char* label, DWORD kindMask);
int FindSupportDeviceIndexFromDisplayLabel(const char* label, DWORD kindMask);

}  // namespace QMZ::Device

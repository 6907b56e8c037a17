// Detection of attached players: the process-wide tables that one refresh
// rebuilds from the players seam. Used by the device manager on the
// user-interface thread; the manager's enumerating flag keeps refreshes from
// overlapping.
#pragma once
#include <string>
#include <vector>
#include "plat/types.h"

namespace QMZ::Device {

// One mounted USB disk (at most 30).
struct DriveRecord {
  int vendor = 0;
  int product = 0;
  std::string manufacturer, product_name, serial;  // at most 255 bytes each
  int letter = 0;                                  // 'A'..'Z', 0 when none
  int device_type = -1, device_number = -1;        // not used on this system
};

// One media-device entry (at most 26): mounted players with their letter
// (type flags 0) and drive-less media players.
struct MediaEntry {
  int letter = 0;
  DWORD type = 0;
  std::string canonical, storage, name;  // at most 260 bytes each
  // The entry's own USB identity (for drive-less players).
  int vendor = 0, product = 0;
  std::string serial;
};

constexpr size_t kMaxDriveRecords = 30;
constexpr size_t kMaxMediaEntries = 26;

// Rebuilds the tables; media entries only when asked.
void RefreshDetection(bool ask_media);
std::vector<DriveRecord> DriveRecords();
std::vector<MediaEntry> MediaEntries();
// The first record with that letter (upper-cased), or an empty record.
DriveRecord DriveRecordOf(char letter);

}  // namespace QMZ::Device

/*
 * Builds two process-wide tables of attached players, one of USB disks and one of media entries,
 * and answers lookups from them. A refresh asks the backend, fills local lists and then swaps both
 * in under one mutex. Readers get copies, so a result stays valid across a later refresh but does
 * not follow it.
 */
#include "detection.h"

#include <cctype>
#include <mutex>

#include "plat/device.h"

namespace QMZ::Device {

namespace {

struct Tables {
  std::mutex m;
  std::vector<DriveRecord> drives;  // guarded by m
  std::vector<MediaEntry> media;    // guarded by m
};

Tables& TheTables() {
  static auto* t = new Tables();  // process-wide, until exit
  return *t;
}

std::string Cut(const std::string& s, size_t n) { return s.size() > n ? s.substr(0, n) : s; }

}  // namespace

void RefreshDetection(bool ask_media) {
  std::vector<DriveRecord> drives;
  std::vector<MediaEntry> media;
  auto& backend = plat::device::TheBackend();
  const auto disks = backend.Disks();
  // When media is not asked for, the local list stays empty and the swap below clears the media
  // table. Otherwise disks with a letter are entered first and drive-less players share what is
  // left of the 26 places: three such disks leave 23.
  if (ask_media) {
    for (const auto& d : disks) {
      if (media.size() >= kMaxMediaEntries) break;
      if (!d.letter) continue;
      MediaEntry e;
      e.letter = d.letter;
      e.canonical = Cut(d.canonical_name, 260);
      e.storage = Cut(d.label, 260);
      e.name = Cut(d.usb.product_name.empty() ? d.label : d.usb.product_name, 260);
      e.vendor = d.usb.vendor;
      e.product = d.usb.product;
      e.serial = d.usb.serial;
      media.push_back(std::move(e));
    }
    for (const auto& m : backend.MediaPlayers()) {
      if (media.size() >= kMaxMediaEntries) break;
      MediaEntry e;
      e.canonical = Cut(m.canonical_name, 260);
      e.name = Cut(m.name, 260);
      e.vendor = m.usb.vendor;
      e.product = m.usb.product;
      e.serial = m.usb.serial;
      media.push_back(std::move(e));
    }
  }
  for (const auto& d : disks) {
    if (drives.size() >= kMaxDriveRecords) break;
    // Skipped before the record is built, so it uses up none of the 30 places.
    if (d.usb.vendor == 0x0424) continue;  // card readers of this maker are never players
    DriveRecord r;
    r.vendor = d.usb.vendor;
    r.product = d.usb.product;
    r.manufacturer = Cut(d.usb.manufacturer, 255);
    r.product_name = Cut(d.usb.product_name, 255);
    r.serial = Cut(d.usb.serial, 255);
    r.letter = d.letter;
    drives.push_back(std::move(r));
  }
  // Taken only after the backend has answered, so readers neither wait for the hardware nor see
  // one table new and the other old.
  std::lock_guard lock(TheTables().m);
  TheTables().drives = std::move(drives);
  TheTables().media = std::move(media);
}

std::vector<DriveRecord> DriveRecords() {
  std::lock_guard lock(TheTables().m);
  return TheTables().drives;
}

std::vector<MediaEntry> MediaEntries() {
  std::lock_guard lock(TheTables().m);
  return TheTables().media;
}

DriveRecord DriveRecordOf(char letter) {
  // Letters are stored in upper case, so 'e' finds the record of 'E'.
  const int up = std::toupper(static_cast<unsigned char>(letter));
  std::lock_guard lock(TheTables().m);
  for (const auto& r : TheTables().drives)
    if (r.letter == up) return r;
  DriveRecord empty;
  empty.vendor = empty.product = 0;
  return empty;
}

}  // namespace QMZ::Device

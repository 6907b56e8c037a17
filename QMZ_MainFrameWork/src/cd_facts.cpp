/*
 * Translates drive letters into the CD layer's drive indexes and reports a disc's audio tracks:
 * how many, how long and under what name. Drives and tracks are both numbered from 0. Each track
 * query opens the drive again, so no disc state is carried from one call to the next.
 */
#include <cctype>
#include <cstdio>

#include "QMZ_CdFacts.h"
#include "plat/cd.h"

namespace QMZ::Main {

namespace {

// Bytes of CD audio in one second: 44,100 frames of 16-bit stereo.
constexpr std::int64_t kBytesPerSecond = 176400;

}  // namespace

std::string CdDriveRoot(char letter) { return std::string(1, letter) + ":\\"; }

char CdDriveLetterOf(const std::string& path) {
  if (path.size() < 2 || path[1] != ':' || !std::isalpha(static_cast<unsigned char>(path[0]))) return 0;
  // "E:" and "E:\x" go on to the drive search; the drive-relative "E:x" gives 0.
  if (path.size() > 2 && path[2] != '\\' && path[2] != '/') return 0;
  const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(path[0])));
  plat::cd::Backend& backend = plat::cd::TheBackend();
  for (int d = 0; d < backend.DriveCount(); ++d)
    if (auto info = backend.Info(d); info && info->letter == letter) return letter;
  return 0;
}

QMZ_CdDriveFacts::QMZ_CdDriveFacts(plat::cd::Backend* backend) : m_pBackend(backend) {}
QMZ_CdDriveFacts::~QMZ_CdDriveFacts() = default;

plat::cd::Backend& QMZ_CdDriveFacts::Backend() { return m_pBackend ? *m_pBackend : plat::cd::TheBackend(); }

int QMZ_CdDriveFacts::FindCDDrive(const char* path) {
  // A bare letter such as "E" is accepted here too, and nothing after the colon is checked.
  if (!path || !path[0] || (path[1] != ':' && path[1] != 0)) return -1;
  const char wanted = static_cast<char>(std::toupper(static_cast<unsigned char>(path[0])));
  for (int d = 0; d < Backend().DriveCount(); ++d)
    if (auto info = Backend().Info(d); info && info->letter == wanted) return d;
  return -1;
}

int QMZ_CdDriveFacts::GetTrackCount(int drive, BOOL) {
  if (drive < 0 || drive >= Backend().DriveCount()) return 0;
  auto opened = Backend().Open(drive);
  if (!opened.ok()) return 0;
  plat::cd::Drive& d = **opened;
  auto count = d.TrackCount();
  if (!count.ok()) return 0;
  // Up to the first track without a length (a data track ends the audio).
  int t = 0;
  while (t < *count && d.TrackSectors(t).ok()) ++t;
  // Audio tracks behind a data track are not counted.
  return t;
}

int QMZ_CdDriveFacts::GetTrackSeconds(int track, int drive) {
  if (track < 0 || drive < 0 || drive >= Backend().DriveCount()) return -1;
  auto opened = Backend().Open(drive);
  if (!opened.ok()) return -1;
  auto sectors = (*opened)->TrackSectors(track);
  if (!sectors.ok() || *sectors < 0) return -1;
  // Rounded down: with 2352-byte sectors 75 make a second, so 1000 sectors give 13.
  return static_cast<int>(*sectors * plat::cd::kSectorBytes / kBytesPerSecond);
}

std::string QMZ_CdDriveFacts::GetTrackTitle(int track, int drive) {
  // The range check reads the disc, so an empty or unreadable drive gives no title.
  if (track < 0 || track >= GetTrackCount(drive, FALSE)) return {};
  char buf[16];
  // Track 0 becomes "Track01", track 99 "Track100".
  std::snprintf(buf, sizeof buf, "Track%02d", track + 1);
  return buf;
}

}  // namespace QMZ::Main

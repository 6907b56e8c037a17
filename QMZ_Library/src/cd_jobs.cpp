// The library's CD jobs: drives, track names, the disc look-up and items.
#include "cd_jobs.h"

#include <cctype>
#include <cstdio>
#include <unordered_set>

#include "QMZ_Library/QMZ_Ini.h"
#include "audio/audio.h"
#include "plat/cd.h"
#include "plat/debug.h"
#include "plat/settings.h"

namespace QMZ::Library::cdjobs {
namespace {

constexpr char kLog[] = "CD database";
constexpr char kSettingsKey[] = "Software\\Korvel\\Quil Studio";
// The CD calls answer -1 on failure; as a BASS_DWORD that is the largest value, so it must be
// tested before a loop or a division uses the answer.
constexpr BASS_DWORD kNone = static_cast<BASS_DWORD>(-1);

}  // namespace

int CdDriveOfPath(const char* path) {
  if (!path || !std::isalpha(static_cast<unsigned char>(path[0])) || path[1] != ':') return -1;
  const char wanted = static_cast<char>(std::toupper(static_cast<unsigned char>(path[0])));
  // The first number that gives no letter ends the search. Letters count from 0 for A: for "e:" a
  // drive answering 4 gives 'A' + 4 = 'E' and matches.
  for (BASS_DWORD i = 0; i < 26; ++i) {
    const BASS_DWORD letter = BASS_CD_GetDriveLetter(i);
    if (letter == kNone) break;
    if (static_cast<char>('A' + letter) == wanted) return static_cast<int>(i);
  }
  return -1;
}

std::vector<std::string> CdTrackNames(int drive) {
  std::vector<std::string> names;
  if (drive < 0) return names;
  const BASS_DWORD n = BASS_CD_GetTracks(static_cast<BASS_DWORD>(drive));
  const BASS_DWORD letter = BASS_CD_GetDriveLetter(static_cast<BASS_DWORD>(drive));
  if (n == kNone || letter == kNone) return names;
  // The names count tracks from 1 in two digits, so at most 99 are made, whatever the drive
  // reports.
  for (BASS_DWORD t = 1; t <= n && t <= 99; ++t) {
    char name[32];
    std::snprintf(name, sizeof name, "%c:\\Track%02u.CDA", static_cast<char>('A' + letter), static_cast<unsigned>(t));
    names.push_back(name);
  }
  return names;
}

std::unique_ptr<plat::cddb::Service> MakeConfiguredService() {
  plat::cddb::Options options;
  {
    QMZ::Util::QMZ_Ini ini(kSettingsKey);
    options.server = ini.sCDDBServer;
  }
  options.client_name = "QuilStudio";
  options.client_version = QMZ_VERSION_TEXT;
  auto service = plat::cddb::MakeService(options);
  // The registration is the installation's: never logged.
  if (auto st = service->Register({plat::SuiteSetting("CDDB", "ClientId"), plat::SuiteSetting("CDDB", "ClientTag")});
      !st) {
    plat::Log(plat::LogLevel::Warn, kLog, "the CD-database client cannot start: " + st.error().message);
    return nullptr;
  }
  return service;
}

std::optional<FoundDisc> LookUpDisc(int drive) {
  {
    // Tested before the service is made, so that without a server no client is registered and the
    // disc is not opened.
    QMZ::Util::QMZ_Ini ini(kSettingsKey);
    if (ini.sCDDBServer.empty()) {
      plat::Log(plat::LogLevel::Info, kLog, "no disc look-up: no CD-database server is set");
      return std::nullopt;
    }
  }
  auto service = MakeConfiguredService();
  if (!service) return std::nullopt;
  auto opened = plat::cd::TheBackend().Open(drive);
  if (!opened) return std::nullopt;
  auto toc = (*opened)->TableOfContents();
  if (!toc || toc->starts.empty()) {
    plat::Log(plat::LogLevel::Info, kLog, "no table of contents: " + (toc ? std::string("no tracks") : toc.error().message));
    return std::nullopt;
  }
  auto found = service->Lookup(*toc);
  if (!found) {
    plat::Log(plat::LogLevel::Warn, kLog, "the disc look-up failed: " + found.error().message);
    return std::nullopt;
  }
  if (found->answer != plat::cddb::Answer::One && found->answer != plat::cddb::Answer::Several) return std::nullopt;
  auto disc = service->Read(found->candidates.front());
  if (!disc) {
    plat::Log(plat::LogLevel::Warn, kLog, "the disc found cannot be read: " + disc.error().message);
    return std::nullopt;
  }
  // The service leaves together with the disc because FillItemFromDisc needs it later to turn
  // genre ids into names.
  return FoundDisc{std::move(*disc), std::move(service)};
}

// Disc-wide values are set first, and the track's own artist, year and genre then replace them
// where they are not empty, so on a compilation the track's artist wins. For t = 3 of 12 tracks
// m_sTrack becomes "3 / 12". Outside the track list the title is empty and the disc's values
// stand.
void FillItemFromDisc(QMZ_LibraryItem& item, const FoundDisc& found, int t) {
  const plat::cddb::Disc& disc = found.disc;
  const bool has_track = t >= 1 && t <= static_cast<int>(disc.tracks.size());
  item.m_sAlbum = disc.title;
  item.m_sTitle = has_track ? disc.tracks[static_cast<size_t>(t - 1)].title : std::string();
  item.m_sArtist = disc.artist;
  item.m_sYear = disc.year;
  // Without a service the genre id itself is kept as the text.
  item.m_sGenre = found.service ? found.service->GenreName(disc.genre_id) : disc.genre_id;
  item.m_sTrack = std::to_string(t) + " / " + std::to_string(disc.track_count);
  item.m_sDisc = disc.disc_number.empty() ? std::string() : disc.disc_number + " / " + disc.disc_count;
  if (!has_track) return;
  const plat::cddb::Track& track = disc.tracks[static_cast<size_t>(t - 1)];
  if (!track.artist.empty()) item.m_sArtist = track.artist;
  if (!track.year.empty()) item.m_sYear = track.year;
  if (!track.genre_id.empty()) item.m_sGenre = found.service ? found.service->GenreName(track.genre_id) : track.genre_id;
}

void FillCdItem(QMZ_LibraryItem& item, int drive, int i, const FoundDisc* found) {
  item.m_sAlbum.clear();
  item.m_sTitle.clear();
  item.m_sArtist.clear();
  item.m_sYear.clear();
  item.m_sGenre.clear();
  item.m_sTrack.clear();
  item.m_sDisc.clear();
  // The drive counts its tracks from 0, the disc's entry from 1.
  if (found) FillItemFromDisc(item, *found, i + 1);
  const BASS_DWORD length = BASS_CD_GetTrackLength(static_cast<BASS_DWORD>(drive), static_cast<BASS_DWORD>(i));
  // When the drive gives no length, the size, rates and duration stay as they were, though the
  // texts are already replaced.
  if (length == kNone) return;
  item.m_nFileSize = 44;
  item.m_nBitRate = 1411200;
  item.m_nSampleRate = 44100;
  // CD audio takes 44,100 samples x 2 channels x 2 bytes = 176,400 bytes a second. A length of
  // 42,400,000 bytes gives 240 seconds; the part of a second left over is dropped.
  item.m_nDuration = static_cast<std::int32_t>(length / 176400);
}

void RemoveRepeatedIndices(std::vector<unsigned>& indices) {
  std::unordered_set<unsigned> seen;
  std::vector<unsigned> kept;
  kept.reserve(indices.size());
  // insert reports true only for the first sighting of a value: 4, 7, 4, 2 becomes 4, 7, 2.
  for (unsigned i : indices)
    if (seen.insert(i).second) kept.push_back(i);
  indices = std::move(kept);
}

}  // namespace QMZ::Library::cdjobs

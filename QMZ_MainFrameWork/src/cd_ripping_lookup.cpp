// The ripping window's CD-database look-ups: the inserted disc by its table
// of contents, single files by their sound.
#include <cctype>
#include <string_view>

#include "CCDRippingWnd.h"
#include "QMZ_Library/QMZ_Ini.h"
#include "QMZ_Library/QMZ_Recognition.h"
#include "plat/debug.h"
#include "plat/settings.h"
#include "plat/text.h"

namespace {

constexpr char kLog[] = "CD database";
constexpr char kSettingsKey[] = "Software\\Korvel\\Quil Studio";

// The drive of a drive text ("E:\") in the CD layer, -1 when none.
int CdDriveOfText(const char* drive) {
  const char wanted = static_cast<char>(std::toupper(static_cast<unsigned char>(drive[0])));
  auto& backend = plat::cd::TheBackend();
  for (int i = 0; i < backend.DriveCount(); ++i) {
    auto info = backend.Info(i);
    if (info && info->letter == wanted) return i;
  }
  return -1;
}

}  // namespace

// Makes the CD-database client for the server of the settings, and
// registers the installation; a failure leaves none (state 99).
bool CCDRippingWnd::EnsureControl() {
  QMZ::Util::QMZ_Ini ini(kSettingsKey);
  if (m_pControl && ini.sCDDBServer == m_sControlServer) return true;
  if (m_pLookupThread) return m_pControl != nullptr;  // in use by a look-up
  plat::cddb::Options options;
  options.server = ini.sCDDBServer;
  options.client_name = "QuilStudio";
  options.client_version = QMZ_VERSION_TEXT;
  auto control = plat::cddb::MakeService(options);
  // The registration is a setting of the installation; it is never logged.
  plat::cddb::ClientInfo client{plat::SuiteSetting("CDDB", "ClientId"), plat::SuiteSetting("CDDB", "ClientTag")};
  auto st = control->Register(client);
  if (!st) {
    plat::Log(plat::LogLevel::Error, kLog, "the CD-database client cannot start: " + st.error().message);
    m_pControl.reset();
    m_nLookupState = 99;
    return false;
  }
  m_pControl = std::move(control);
  m_sControlServer = ini.sCDDBServer;
  return true;
}

BOOL CCDRippingWnd::StartDiscLookup(const char* drive) {
  {
    QMZ::Util::QMZ_Ini ini(kSettingsKey);
    if (ini.bGraceNoteEnabled != 1) return FALSE;
  }
  if (!drive || !*drive) return FALSE;
  if (m_pLookupThread) {
    plat::Log(plat::LogLevel::Warn, kLog, "a disc look-up is running already");
    return FALSE;
  }
  if (!EnsureControl()) return FALSE;
  // Without a server there is nothing to ask: the names fall back.
  if (std::string_view(m_pControl->name()) == "absent") {
    plat::Log(plat::LogLevel::Info, kLog, "no disc look-up: no CD-database server is set");
    return FALSE;
  }
  const int index = CdDriveOfText(drive);
  if (index < 0) return FALSE;
  auto opened = plat::cd::TheBackend().Open(index);
  if (!opened) return FALSE;
  auto toc = (*opened)->TableOfContents();
  if (!toc || toc->starts.empty()) {
    plat::Log(plat::LogLevel::Info, kLog, std::string("no table of contents in drive ") + drive + ": " +
                                               (toc ? std::string("no tracks") : toc.error().message));
    return FALSE;
  }
  m_Toc = *toc;
  {
    std::lock_guard<std::mutex> lock(m_LookupLock);
    m_Disc.reset();
    m_sDiscGenre.clear();
  }
  m_nLookupState = 1;
  auto thread = std::make_unique<plat::Thread>();
  if (!thread->Create([this] { return LookupMain(); }, true)) {
    m_nLookupState = 99;
    return FALSE;
  }
  m_pLookupThread = std::move(thread);
  m_pLookupThread->Resume();
  return TRUE;
}

DWORD CCDRippingWnd::LookupMain() {
  plat::cddb::Service& control = *m_pControl;
  int state = 1;
  auto found = control.Lookup(m_Toc);
  if (!found) {
    plat::Log(plat::LogLevel::Warn, kLog, "the disc look-up failed: " + found.error().message);
    state = 99;
  } else if (found->answer == plat::cddb::Answer::One || found->answer == plat::cddb::Answer::Several) {
    // Several candidates: the first is taken.
    auto disc = control.Read(found->candidates.front());
    if (disc) {
      std::lock_guard<std::mutex> lock(m_LookupLock);
      m_sDiscGenre = control.GenreName(disc->genre_id);
      m_Disc = std::move(*disc);
      state = 2;
    } else {
      plat::Log(plat::LogLevel::Warn, kLog, "the disc found cannot be read: " + disc.error().message);
      state = 99;
    }
  } else if (found->answer == plat::cddb::Answer::NoMatch) {
    state = 3;
  }
  m_nLookupState = state;
  ::PostMessage(m_hWnd, WM_QMZ_RIP_LOOKUP_DONE, static_cast<WPARAM>(state), 0);
  return 0;
}

LRESULT CCDRippingWnd::OnLookupDone(WPARAM wp, LPARAM) {
  if (m_pLookupThread) {
    m_pLookupThread->Join();
    m_pLookupThread.reset();
  }
  if (m_pOwner) ::SendMessage(m_pOwner->GetSafeHwnd(), m_nNotifyMessage, wp, 0);
  return 0;
}

// Ends a running look-up without waiting for the server, and drops its
// report: the window is going away.
void CCDRippingWnd::EndLookupThread() {
  if (!m_pLookupThread) return;
  if (m_pControl) m_pControl->Cancel();
  m_pLookupThread->Join();
  m_pLookupThread.reset();
  DropLookupReports();
}

void CCDRippingWnd::DropLookupReports() {
  MSG msg;
  while (::PeekMessage(&msg, m_hWnd, WM_QMZ_RIP_LOOKUP_DONE, WM_QMZ_RIP_LOOKUP_DONE, PM_REMOVE)) {
  }
}

std::optional<plat::cddb::Disc> CCDRippingWnd::DiscCopy() const {
  std::lock_guard<std::mutex> lock(m_LookupLock);
  return m_Disc;
}

std::string CCDRippingWnd::DiscText(const plat::cddb::Disc& disc, const std::string& genre, int field, int track) {
  switch (field) {
    case 0:
      return disc.title;
    case 1:
      return disc.artist;
    case 2:
      return track >= 0 && track < static_cast<int>(disc.tracks.size()) ? disc.tracks[static_cast<size_t>(track)].title
                                                                        : std::string();
    case 3:
      return track >= 0 ? plat::Format("%d", track + 1) : std::string();
    case 4:
      return disc.year;
    case 5:
      return genre;
    case 6:
      return disc.extra;
    default:
      return "";
  }
}

std::string CCDRippingWnd::GetDiscInfoText(int field) {
  if (m_nLookupState != 2) return "";
  std::lock_guard<std::mutex> lock(m_LookupLock);
  if (!m_Disc) return "";
  return DiscText(*m_Disc, m_sDiscGenre, field, m_nCurrentTrack);
}

// Identifies one file by its sound. No back end recognises audio: the
// recognizer cannot be had and the answer is -10 (the log says why).
int CCDRippingWnd::LookupFile(const char* path) {
  m_MatchCandidates.clear();
  if (m_pLookupThread || !EnsureControl()) return -10;
  auto recognizer = m_pControl->NewRecognizer();
  if (!recognizer) {
    plat::Log(plat::LogLevel::Info, kLog, "a file cannot be identified: " + recognizer.error().message);
    return -10;
  }
  std::string fingerprint;
  if (!QMZ::Library::RecognizeAudioFile(recognizer->get(), &fingerprint, path)) return -20;
  auto found = m_pControl->LookupRecognized(**recognizer);
  if (!found) return -3;
  if (found->answer == plat::cddb::Answer::NoMatch) {
    m_MatchedAlbum.reset();
    return 0;
  }
  if (found->candidates.empty()) return -2;
  m_MatchCandidates = found->candidates;
  if (SelectMatch(0) != 0) return -1;
  return found->answer == plat::cddb::Answer::One ? 1 : static_cast<int>(m_MatchCandidates.size());
}

int CCDRippingWnd::SelectMatch(int index) {
  if (m_MatchCandidates.empty()) return -3;
  if (index < 0 || index >= static_cast<int>(m_MatchCandidates.size())) return -2;
  if (!m_pControl || m_pLookupThread) return -1;
  auto disc = m_pControl->Read(m_MatchCandidates[static_cast<size_t>(index)]);
  if (!disc) return -1;
  m_sMatchedGenre = m_pControl->GenreName(disc->genre_id);
  m_MatchedAlbum = std::move(*disc);
  return index;
}

std::string CCDRippingWnd::GetMatchedAlbumText(int field) {
  if (!m_MatchedAlbum || field == 3) return "";
  // The matched track of the album is not known: field 2 stays empty.
  return DiscText(*m_MatchedAlbum, m_sMatchedGenre, field, -1);
}

int CCDRippingWnd::GetMatchedTrackNumber() { return 0; }

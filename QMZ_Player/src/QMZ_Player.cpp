/*
 * Plays one media item at a time through the BASS library, holding its own clone of the queue's
 * current item. Open and Move pick an item, OpenItem routes it by media type to OpenLocation or
 * OpenCDA, and these create the stream that Play, Pause, Stop and the volume and position calls
 * act on. State changes go to the parent window as posted messages. The caller's thread, the
 * timer's (UpdatePosition) and the library's (OnSync) meet here, so work on stream and item is
 * done under the engine's lock, which nested calls take again. Engines share one set-up of the
 * library, held by a count.
 */
#include "QMZ_Player/QMZ_Player.h"
#include <algorithm>
#include <atomic>
#include <cctype>
#include <condition_variable>
#include <cstring>
#include <map>
#include "QMZ_Controls/QMZ_MessageBox.h"
#include "audio/audio.h"
#include "periodic_timer.h"
#include "plat/debug.h"
#include "plat/window.h"

namespace QMZ::Player {

using namespace QMZ::Media;

// Number of engines that hold the library: the first one sets it up, and the drop to zero frees
// it.
long QMZ_Player::s_nBassRefCount = 0;

namespace {

using Guard = QMZ_Player::Lock;

// Guards s_nBassRefCount: engines may be made on different threads.
std::mutex& RefCountMutex() {
  static std::mutex* m = new std::mutex;  // lives for the whole process
  return *m;
}

// Atomic because a box may be asked for on one thread while another sets the handler. Null means
// that texts go to the log.
std::atomic<MessageBoxHandler> g_messageBox{nullptr};

// Syncs of the audio library carry an id, not the engine's address: a sync
// of a freed stream may still arrive after its engine is gone. A sync runs
// only while its engine is registered, and an engine waits for its running
// syncs before it goes.
struct SyncRegistry {
  std::mutex m;
  std::condition_variable cv;
  std::map<std::uintptr_t, QMZ_Player*> engines;
  // Number of syncs now inside each engine, by id. The destructor waits for its own entry to reach
  // zero.
  std::map<std::uintptr_t, int> running;
  // Ids count up and are not handed out again, so a late sync of a destroyed engine finds nothing
  // instead of hitting a newer engine.
  std::uintptr_t next = 1;
};

SyncRegistry& Registry() {
  static SyncRegistry* r = new SyncRegistry;  // lives for the whole process
  return *r;
}

constexpr UINT kStrWrongVersion = 6207;
constexpr UINT kStrInitFailed = 6208;
constexpr UINT kStrOldOutput = 6209;

void ShowBox(HWND owner, const std::string& text) {
  if (MessageBoxHandler handler = g_messageBox.load()) {
    handler(owner, text.c_str());
  } else {
    plat::Log(plat::LogLevel::Error, "player", text);
  }
}

// "%s\n(Error Code: %d)" of a resource string and an error code, cut to 259 characters.
std::string ErrorText(UINT id, int code) {
  std::string text = QMZ::Controls::QMZ_MessageBox::QMZ_GetResString(id) + "\n(Error Code: " + std::to_string(code) + ")";
  if (text.size() > 259) text.resize(259);
  return text;
}

bool StartsWithNoCase(const std::string& text, const char* prefix) {
  const size_t n = std::strlen(prefix);
  if (text.size() < n) return false;
  for (size_t i = 0; i < n; ++i)
    if (std::tolower(static_cast<unsigned char>(text[i])) != std::tolower(static_cast<unsigned char>(prefix[i]))) return false;
  return true;
}

bool IsAddress(const std::string& location) {
  std::string lower = location;
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  return lower.find("http://") != std::string::npos || lower.find("mms://") != std::string::npos ||
         lower.find("rtsp://") != std::string::npos;
}

}  // namespace

// Swaps characters that Windows forbids in file names one for one, so the length stays the same:
// a<b>?.mp3 becomes a(b)_.mp3. Slashes, backslashes and colons stay because they structure the
// path, and anything containing "://" is returned untouched, since a question mark there belongs
// to the address.
std::string QMZ_Player::SanitizeFileName(const std::string& path) {
  if (path.find("://") != std::string::npos) return path;
  std::string out = path;
  for (size_t i = 0; i < out.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(out[i]);
    if (c >= 0x80) {
      // The inner bytes of a multi-byte character stay as they are (text is
      // UTF-8 here: continuation bytes follow the lead byte).
      while (i + 1 < out.size() && (static_cast<unsigned char>(out[i + 1]) & 0xC0) == 0x80) ++i;
      continue;
    }
    switch (c) {
      case '*': case '?': case '|': out[i] = '_'; break;
      case '"': out[i] = '\''; break;
      case '<': out[i] = '('; break;
      case '>': out[i] = ')'; break;
      default: break;
    }
  }
  return out;
}

void QMZ_Player::SetMessageBoxHandler(MessageBoxHandler handler) { g_messageBox = handler; }

void QMZ_Player::Error(HWND hwnd, const char* text) { ShowBox(hwnd, text ? text : ""); }

// Turns the LPARAM of WM_QMZ_PLAY_ERROR, as posted by OpenLocation, into text for the window. A
// value of 0, posted when no special cause is known, gives an empty string.
std::string QMZ_Player::PlayErrorText(LPARAM lParam) {
  switch (lParam) {
    case 6200: return ErrorText(6200, BASS_ERROR_WMA_CODEC);
    case 6201: return ErrorText(6201, BASS_ERROR_WMA);
    case 6202: return ErrorText(6202, BASS_ERROR_WMA_DRM);
    default: return {};
  }
}

// Takes one count and sets the library up if this is the first. The mutex is held throughout, so a
// second engine cannot see a count of 1 before the set-up has succeeded or been undone. Each
// failure path gives the count back before it returns.
HRESULT QMZ_Player::BassInit(HWND hwnd) {
  std::lock_guard<std::mutex> lock(RefCountMutex());
  ++s_nBassRefCount;
  if (BASS_GetVersion() != BASSVERSION) {
    // A failed set-up holds no count, so the output is freed with the last working engine.
    --s_nBassRefCount;
    ShowBox(nullptr, QMZ::Controls::QMZ_MessageBox::QMZ_GetResString(kStrWrongVersion));
    return E_FAIL;
  }
  // Another engine has already set the library up; calling BASS_Init again for the same device
  // would fail.
  if (s_nBassRefCount > 1) return S_OK;
  if (BASS_Init(1, 44100, 0, hwnd)) {
    BASS_INFO info{};
    // The library reads the size field to learn how much it may fill in, so it must be set before
    // the call.
    info.size = sizeof(info);
    if (BASS_GetInfo(&info) && info.dsver > 7) return S_OK;
    // The code is read before BASS_Free, because each library call may replace the stored error.
    const int code = BASS_ErrorGetCode();
    if (--s_nBassRefCount <= 0) {
      BASS_Free();
      s_nBassRefCount = 0;
    }
    Error(hwnd, ErrorText(kStrOldOutput, code).c_str());
    return E_FAIL;
  }
  const int code = BASS_ErrorGetCode();
  if (--s_nBassRefCount <= 0) s_nBassRefCount = 0;
  Error(hwnd, ErrorText(kStrInitFailed, code).c_str());
  return E_FAIL;
}

// Gives back one count. The destructor calls it just for engines whose BassInit succeeded; an
// extra call would free the library under the other engines.
HRESULT QMZ_Player::BassFinal() {
  std::lock_guard<std::mutex> lock(RefCountMutex());
  if (--s_nBassRefCount <= 0) {
    BASS_Free();
    s_nBassRefCount = 0;
  }
  return S_OK;
}

bool QMZ_Player::BassEnabled() {
  std::lock_guard<std::mutex> lock(RefCountMutex());
  return s_nBassRefCount > 0;
}

// The timer and the registry entry are made before anything can fail, since the destructor uses
// both even for an engine whose set-up failed. The timer does not tick yet: SetPlayState starts it
// with the first PLAYING state.
QMZ_Player::QMZ_Player(HWND hwnd) : m_hParent(hwnd) {
  m_pTimer = std::make_unique<PeriodicTimer>([this] { UpdatePosition(); });
  {
    SyncRegistry& r = Registry();
    std::lock_guard<std::mutex> lock(r.m);
    m_nSyncId = r.next++;
    r.engines[m_nSyncId] = this;
  }
  Guard guard(this);
  if (FAILED(BassInit(hwnd))) {
    // Without readiness Open refuses all paths, and m_bCounted is not set, so the destructor
    // leaves the count alone.
    m_nReady = 0;
    return;
  }
  m_bCounted = true;
  if (!m_pAutoPlaylist) m_pAutoPlaylist = new QMZ_AutoPlaylist;
  m_pCurrent = nullptr;
  if (!m_pEqualizer) m_pEqualizer = new QMZ_Equalizer(this);
  m_option.SetRepeatType(QMZP_REPEAT_STORE);
  m_option.SetShuffle(false);
}

QMZ_Player::~QMZ_Player() {
  // Syncs and timer ticks take the engine's lock: wait for them without it.
  {
    SyncRegistry& r = Registry();
    std::unique_lock<std::mutex> lock(r.m);
    r.engines.erase(m_nSyncId);
    // The index creates a zero entry if no sync ever ran for this id, so the wait ends at once.
    // With the id already erased from engines no new sync can get in, and the count can only fall.
    r.cv.wait(lock, [&] { return r.running[m_nSyncId] == 0; });
    r.running.erase(m_nSyncId);
  }
  // A tick may still be running and restart the timer: the object stays
  // until its thread has ended.
  m_pTimer->Shutdown();
  Guard guard(this);
  // The stream goes before the library, as BASS_Free may end the library for good and the handle
  // would then mean nothing.
  FreeStream();
  if (m_bCounted) BassFinal();
  delete m_pAutoPlaylist;
  m_pAutoPlaylist = nullptr;
  delete m_pCurrent;
  m_pCurrent = nullptr;
  delete m_pEqualizer;
  m_pEqualizer = nullptr;
}

void QMZ_Player::Post(UINT msg, WPARAM wp, LPARAM lp) {
  if (m_hParent) plat::PostMessage(m_hParent, msg, wp, lp);
}

void QMZ_Player::SetParentHwnd(HWND hwnd) { m_hParent = hwnd; }

// Records the state and tells the window. Only PLAYING starts the timer and only CHANGING stops
// it, so position messages go on through a pause or a stop. The item pointer in the message still
// belongs to the engine; the receiver must not delete it.
void QMZ_Player::SetPlayState(QMZP_PLAYSTATE state) {
  Guard guard(this);
  m_eState = state;
  if (state == QMZP_PLAYSTATE_PLAYING) m_pTimer->Start(200);
  if (state == QMZP_PLAYSTATE_CHANGING) m_pTimer->Kill();
  Post(WM_QMZ_PLAYER_STATE, static_cast<WPARAM>(state), reinterpret_cast<LPARAM>(m_pCurrent));
}

void QMZ_Player::FreeStream() {
  if (m_hStream) BASS_StreamFree(m_hStream);
  m_hStream = 0;
}

// Puts the path into the queue, then opens the queue's current item. For a playlist file that is
// an entry of the list, not the file itself. Playback does not start here: a successful open ends
// in READY and waits for Play.
HRESULT QMZ_Player::Open(const char* path, int id) {
  Guard guard(this);
  if (!BassEnabled() || !m_nReady || !path) return E_FAIL;
  std::string buffer = path;
  if (buffer.size() > 259) buffer.resize(259);
  buffer = SanitizeFileName(buffer);
  const int kind = QMZ_Media::GetFileType(buffer.c_str());
  if (kind == QMZ_FILETYPE_M3U || kind == QMZ_FILETYPE_PLS) {
    HRESULT hr = m_pAutoPlaylist->Open(buffer.c_str(), kind, false);
    if (FAILED(hr)) return hr;
    m_pAutoPlaylist->GenerateShuffleList();
  } else if ((kind >= QMZ_FILETYPE_MP3 && kind <= QMZ_FILETYPE_ASF) || kind == QMZ_FILETYPE_CDA ||
             kind == QMZ_FILETYPE_ASP) {
    HRESULT hr = m_pAutoPlaylist->Open(buffer.c_str(), kind, false);
    if (FAILED(hr)) return hr;
  }
  delete m_pCurrent;
  // The queue hands out a clone, which the engine owns and deletes when the next item replaces it.
  m_pCurrent = m_pAutoPlaylist->GetCurrentMedia();
  if (!m_pCurrent) return E_FAIL;
  // The caller's id goes into the upper 16 bits: 3 becomes 0x30000. With -1 the item keeps the id
  // it has.
  if (id != -1) m_pCurrent->set_ID(static_cast<unsigned>((id & 0xFFFF) << 16));
  return OpenItem(m_pCurrent);
}

HRESULT QMZ_Player::OpenItem(QMZ_Media* media) {
  if (!media) return E_FAIL;
  if (!m_pCurrent) m_pCurrent = media->get_Clone(false, nullptr);
  switch (media->get_MediaType()) {
    case QMZ_MEDIATYPE_CDA:
      m_strLocation = media->get_FilePath();
      return OpenCDA();
    case QMZ_MEDIATYPE_MUSICSTORE: {
      char* token = nullptr;
      const long rc = m_pTokenCB ? m_pTokenCB(media, &token) : static_cast<long>(E_INVALIDARG);
      if (rc >= 0 && token) media->set_StreamingToken(token);
      // The callback allocates the token with new[] and ownership passes to this method, also when
      // the callback reports failure. Without a token the location is opened all the same.
      delete[] token;
      return OpenLocation(media->get_FilePath());
    }
    default:
      // A stream address has nothing to read beforehand: only files are checked.
      if (!IsAddress(media->get_FilePath()) && !media->IsValid()) {
        Post(WM_QMZ_PLAY_ERROR, reinterpret_cast<WPARAM>(m_pCurrent), 0);
        return E_FAIL;
      }
      return OpenLocation(media->get_FilePath());
  }
}

// Replaces the stream by one for the given location. The window sees OPENING, then CREATED and
// READY, or a play error after OPENING; in that case no stream is left, as the old one is freed
// first.
HRESULT QMZ_Player::OpenLocation(const std::string& location) {
  if (!m_pCurrent) return E_FAIL;
  FreeStream();
  std::string loc = location;
  if (loc.size() > 259) loc.resize(259);
  if (!StartsWithNoCase(loc, "http")) loc = SanitizeFileName(loc);
  m_strLocation = loc;
  SetPlayState(QMZP_PLAYSTATE_OPENING);
  // The three openers are tried in turn as local file, address and Windows Media. The error code
  // examined below is therefore that of the last attempt, which is why it is compared with the WMA
  // codes.
  std::uint32_t h = BASS_StreamCreateFile(0, loc.c_str(), 0, 0, 0);
  if (!h) h = BASS_StreamCreateURL(loc.c_str(), 0, 0, nullptr, nullptr);
  if (!h) h = BASS_WMA_StreamCreateFile(0, loc.c_str(), 0, 0, 0);
  if (!h) {
    // Reported to the window thread, which shows the text: no box is shown
    // here, where the timer or the library's thread may hold the lock.
    LPARAM text = 0;
    switch (BASS_ErrorGetCode()) {
      case BASS_ERROR_WMA_CODEC: text = 6200; break;
      case BASS_ERROR_WMA: text = 6201; break;
      case BASS_ERROR_WMA_DRM: text = 6202; break;
      default: break;
    }
    Post(WM_QMZ_PLAY_ERROR, reinterpret_cast<WPARAM>(m_pCurrent), text);
    return E_FAIL;
  }
  m_hStream = h;
  SetPlayState(QMZP_PLAYSTATE_CREATED);
  // The sync carries the engine's id. It is set before READY is announced, so it is in place when
  // playback starts and the end of the stream moves the queue on.
  BASS_ChannelSetSync(h, BASS_SYNC_END, 0, OnSync, reinterpret_cast<void*>(m_nSyncId));
  const BASS_QWORD len = BASS_StreamGetLength(h);
  if (len != static_cast<BASS_QWORD>(-1)) {  // a live stream has no length
    m_pCurrent->set_FileSize(static_cast<unsigned long>(len));
    m_pCurrent->set_Duration(static_cast<int>(BASS_ChannelBytes2Seconds(h, len)));
  }
  SetPlayState(QMZP_PLAYSTATE_READY);
  return S_OK;
}

// Finds drive and track from the fixed positions of a path such as D:\Track01.cda: character 0 is
// the drive letter, characters 8 and 9 hold the track number. The length check keeps both indexes
// inside the string.
HRESULT QMZ_Player::OpenCDA() {
  if (!m_pCurrent || m_pCurrent->get_MediaType() != QMZ_MEDIATYPE_CDA) return E_FAIL;
  const std::string& loc = m_strLocation;
  if (loc.size() < 10) return E_FAIL;
  int drive = -1;
  // The list of drives ends at the first index without a description. Drive letters come as
  // numbers with 0 for A, so 3 matches a path starting with D or d.
  for (std::uint32_t i = 0; BASS_CD_GetDriveDescription(i); ++i) {
    if (static_cast<char>('A' + BASS_CD_GetDriveLetter(i)) == std::toupper(static_cast<unsigned char>(loc[0]))) {
      drive = static_cast<int>(i);
      break;
    }
  }
  if (drive < 0) return E_FAIL;
  if (!std::isdigit(static_cast<unsigned char>(loc[8]))) return E_FAIL;
  int number = loc[8] - '0';
  // Track12 gives 1, then 1 * 10 + 2 = 12. In Track5.cda character 9 is the dot, so the number
  // stays 5.
  if (std::isdigit(static_cast<unsigned char>(loc[9]))) number = number * 10 + (loc[9] - '0');
  // The library counts tracks from 0: Track01 is track 0. A number of 0 becomes -1 and is refused
  // below.
  const int track = number - 1;
  if (track < 0 || track > 99) return E_FAIL;
  FreeStream();
  const std::uint32_t h = BASS_CD_StreamCreate(static_cast<std::uint32_t>(drive), static_cast<std::uint32_t>(track), 0x10000);
  if (!h) return E_FAIL;
  m_hStream = h;
  SetPlayState(QMZP_PLAYSTATE_CREATED);
  const BASS_QWORD len = BASS_StreamGetLength(h);
  m_pCurrent->set_FileSize(static_cast<unsigned long>(len));
  m_pCurrent->set_Duration(static_cast<int>(BASS_ChannelBytes2Seconds(h, len)));
  // -1 and -101 leave frequency and pan as they are. The volume of 50 stands until Play applies
  // m_nVolume.
  BASS_ChannelSetAttributes(h, -1, 50, -101);
  void* user = reinterpret_cast<void*>(m_nSyncId);
  BASS_ChannelSetSync(h, BASS_SYNC_END, 0, OnSync, user);
  // OnSync does not look at the kind of sync, so a read error moves the queue on just as the end
  // of the track does. One time is enough, because the move frees this stream.
  BASS_ChannelSetSync(h, BASS_SYNC_CD_ERROR | BASS_SYNC_ONETIME, 0, OnSync, user);
  BASS_ChannelSetSync(h, BASS_SYNC_SLIDE | BASS_SYNC_ONETIME, 0, OnSync, user);
  SetPlayState(QMZP_PLAYSTATE_READY);
  return S_OK;
}

// Starts or resumes the current item. Calling it while already playing, or after Stop, opens the
// item again and starts from the beginning, since neither state is PAUSED or READY.
HRESULT QMZ_Player::Play() {
  Guard guard(this);
  if (!m_hStream) {
    // Without a stream the engine's clone may be out of step with the queue, so it is fetched
    // anew.
    delete m_pCurrent;
    m_pCurrent = m_pAutoPlaylist ? m_pAutoPlaylist->GetCurrentMedia() : nullptr;
    if (!m_pCurrent) return E_FAIL;
  }
  // A paused stream resumes; one just opened (ready) starts as it is; any
  // other is opened again from the item.
  if (m_eState != QMZP_PLAYSTATE_PAUSED && !(m_hStream && m_eState == QMZP_PLAYSTATE_READY)) {
    HRESULT hr = OpenItem(m_pCurrent);
    if (FAILED(hr)) return hr;
  }
  if (m_eState == QMZP_PLAYSTATE_CLOSED || m_eState == QMZP_PLAYSTATE_READY) {
    if (m_pEqualizer) {
      // The equaliser is prepared for each newly opened stream before any sound is heard. With
      // automatic presets the genre picks one, and the window is told which.
      m_pEqualizer->SetParentHwnd(m_hParent);
      m_pEqualizer->InitEqualizer();
      if (m_pEqualizer->GetAutoPreset()) {
        const QMZP_EQPRESET preset = QMZ_Equalizer::GetAutoEQPreset(m_pCurrent->get_Genre().c_str());
        m_pEqualizer->SetEqualizer(preset);
        Post(WM_QMZ_PLAYER_AUTO_EQ, static_cast<WPARAM>(preset), 0);
      }
    }
    SetVolume(m_nVolume);
    BASS_ChannelPlay(m_hStream, 1);
  } else if (m_eState == QMZP_PLAYSTATE_PAUSED) {
    // The second argument 0 continues at the paused position, where the 1 above restarts the
    // stream.
    BASS_ChannelPlay(m_hStream, 0);
  } else {
    return E_FAIL;
  }
  SetPlayState(QMZP_PLAYSTATE_PLAYING);
  return S_OK;
}

HRESULT QMZ_Player::Pause() {
  Guard guard(this);
  if (!m_hStream) return E_FAIL;
  BASS_ChannelPause(m_hStream);
  SetPlayState(QMZP_PLAYSTATE_PAUSED);
  return S_OK;
}

HRESULT QMZ_Player::Stop() {
  Guard guard(this);
  if (!m_hStream) return E_FAIL;
  if (IsStreaming()) {
    // An address stream is dropped, not rewound, because a live source cannot seek back to its
    // start. Play then opens it again.
    FreeStream();
  } else {
    BASS_ChannelStop(m_hStream);
    BASS_ChannelSetPosition(m_hStream, 0);
  }
  SetPlayState(QMZP_PLAYSTATE_STOPPED);
  return S_OK;
}

HRESULT QMZ_Player::Close() {
  Guard guard(this);
  FreeStream();
  SetPlayState(QMZP_PLAYSTATE_CLOSED);
  return S_OK;
}

// Steps through the queue and opens what it finds. With skipBroken and a queue of four, up to four
// items are tried; Next and Prev try one and report its failure.
HRESULT QMZ_Player::Move(bool forward, bool resumeIfPaused, bool skipBroken) {
  Guard guard(this);
  // An engine whose set-up failed has no queue: refused without a message.
  if (!m_pAutoPlaylist) return E_FAIL;
  // Read before the states below are set, because it decides at the end whether the new item
  // plays. It comes from the library, not from m_eState.
  const QMZP_PLAYSTATE before = GetPlayState();
  SetPlayState(QMZP_PLAYSTATE_STOPPED);
  // After the end of a stream a broken item is passed over, at most once
  // round the queue, so unattended playback goes on.
  const long attempts = skipBroken ? std::max(1L, m_pAutoPlaylist->GetCount()) : 1;
  HRESULT hr = E_FAIL;
  for (long attempt = 0; attempt < attempts; ++attempt) {
    QMZ_Media* next = forward ? m_pAutoPlaylist->GetNextMedia(m_option) : m_pAutoPlaylist->GetPreveMedia(m_option);
    if (attempt == 0) SetPlayState(QMZP_PLAYSTATE_CHANGING);
    if (!next) {
      Stop();
      Close();
      return E_FAIL;
    }
    delete m_pCurrent;
    // The pointer is cleared before Stop and Close, since both post it with their state message
    // and would otherwise send out a deleted item.
    m_pCurrent = nullptr;
    Stop();
    Close();
    m_pCurrent = next;
    hr = OpenItem(m_pCurrent);
    if (SUCCEEDED(hr)) break;
  }
  if (FAILED(hr)) return hr;
  // A paused engine stays silent on the new item unless the caller asked to resume. A nonzero
  // m_nAutoFlag starts playback whatever the state was before.
  if (before == QMZP_PLAYSTATE_PLAYING || (before == QMZP_PLAYSTATE_PAUSED && resumeIfPaused) || m_nAutoFlag)
    return Play();
  return S_OK;
}

HRESULT QMZ_Player::Next(bool resumeIfPaused) { return Move(true, resumeIfPaused, false); }
HRESULT QMZ_Player::Prev(bool resumeIfPaused) { return Move(false, resumeIfPaused, false); }

// Stops playback before the queue is replaced. SetNewMediaList swaps the queue while the present
// stream plays on, so the new list takes effect with the next move.
HRESULT QMZ_Player::SetMediaList(MediaList& list, QMZ_Media* current) {
  Guard guard(this);
  if (!m_pAutoPlaylist) return E_FAIL;
  Stop();
  Close();
  ClearAutoPlaylist();
  return m_pAutoPlaylist->SetMediaList(list, current);
}

HRESULT QMZ_Player::SetNewMediaList(MediaList& list, QMZ_Media* current) {
  Guard guard(this);
  if (!m_pAutoPlaylist) return E_FAIL;
  return m_pAutoPlaylist->SetMediaList(list, current);
}

HRESULT QMZ_Player::ClearAutoPlaylist() {
  Guard guard(this);
  if (!m_pAutoPlaylist) return E_FAIL;
  HRESULT hr = m_pAutoPlaylist->Clear();
  delete m_pCurrent;
  m_pCurrent = nullptr;
  return hr;
}

// Limits the value to 0 to 100, so 150 becomes 100. Without a stream it is just remembered and
// counts as success, because Play applies it to the next stream.
HRESULT QMZ_Player::SetVolume(long volume) {
  Guard guard(this);
  m_nVolume = std::clamp(volume, 0L, 100L);
  if (!m_hStream) return S_OK;
  return BASS_ChannelSetAttributes(m_hStream, -1, static_cast<int>(m_nVolume), -101) ? S_OK : E_FAIL;
}

long QMZ_Player::GetVolume() {
  Guard guard(this);
  return m_nVolume;
}

HRESULT QMZ_Player::SetBalance(long balance) {
  Guard guard(this);
  if (!m_hStream) return E_FAIL;
  if (!BASS_ChannelSetAttributes(m_hStream, -1, -1, static_cast<int>(balance))) return E_FAIL;
  m_nBalance = balance;
  return S_OK;
}

// Asks the stream and falls back on the last known value if that fails. Without a stream the
// answer is -1, which is also a possible balance.
long QMZ_Player::GetBalance() {
  Guard guard(this);
  if (!m_hStream) return -1;
  int pan = 0;
  if (BASS_ChannelGetAttributes(m_hStream, nullptr, nullptr, &pan)) m_nBalance = pan;
  return m_nBalance;
}

// Leaves m_nVolume untouched: at volume 70, muting sends 0 to the stream and unmuting sends 70
// again.
HRESULT QMZ_Player::SetMute(bool mute) {
  Guard guard(this);
  if (!m_hStream) return E_FAIL;
  m_bMute = mute;
  BASS_ChannelSetAttributes(m_hStream, -1, mute ? 0 : static_cast<int>(m_nVolume), -101);
  return S_OK;
}

bool QMZ_Player::GetMute() {
  Guard guard(this);
  return m_bMute;
}

// Reports what the library is doing, which may differ from m_eState: a stream just opened is READY
// there but STOPPED here. A stream waiting for data counts as CREATED.
QMZP_PLAYSTATE QMZ_Player::GetPlayState() {
  Guard guard(this);
  if (!m_hStream) return QMZP_PLAYSTATE_CLOSED;
  switch (BASS_ChannelIsActive(m_hStream)) {
    case BASS_ACTIVE_STOPPED: return QMZP_PLAYSTATE_STOPPED;
    case BASS_ACTIVE_PLAYING: return QMZP_PLAYSTATE_PLAYING;
    case BASS_ACTIVE_STALLED: return QMZP_PLAYSTATE_CREATED;
    case BASS_ACTIVE_PAUSED: return QMZP_PLAYSTATE_PAUSED;
    default: return QMZP_PLAYSTATE_READY;
  }
}

HRESULT QMZ_Player::SetPosition(float seconds) {
  Guard guard(this);
  if (!m_hStream || seconds < 0) return E_FAIL;
  const BASS_QWORD bytes = BASS_ChannelSeconds2Bytes(m_hStream, seconds);
  return BASS_ChannelSetPosition(m_hStream, bytes) ? S_OK : E_FAIL;
}

float QMZ_Player::GetPosition() {
  Guard guard(this);
  if (!m_hStream) return 0;
  return static_cast<float>(BASS_ChannelBytes2Seconds(m_hStream, BASS_ChannelGetPosition(m_hStream)));
}

HRESULT QMZ_Player::SetTimeLimit(bool on, float seconds) {
  Guard guard(this);
  m_bTimeLimit = on;
  m_fTimeLimit = seconds;
  return S_OK;
}

void QMZ_Player::SetAutoFlag(int flag) {
  Guard guard(this);
  m_nAutoFlag = flag;
}

int QMZ_Player::GetAutoFlag() {
  Guard guard(this);
  return m_nAutoFlag;
}

bool QMZ_Player::IsStreaming() {
  Guard guard(this);
  return m_hStream && IsAddress(m_strLocation);
}

HRESULT QMZ_Player::SetRequestWMTSecurityTokenCB(RequestWMTSecurityTokenCB callback) {
  Guard guard(this);
  m_pTokenCB = callback;
  return S_OK;
}

// Runs on the timer's thread every 200 ms once playback has started. With a limit of 30 seconds
// the queue moves on at the first tick past 30.5. That move stops and restarts the timer from
// inside its own callback, which PeriodicTimer allows.
void QMZ_Player::UpdatePosition() {
  Guard guard(this);
  const float position = GetPosition();
  Post(WM_QMZ_PLAYER_POSITION, 0, 0);
  if (m_hStream && m_bTimeLimit && GetPlayState() == QMZP_PLAYSTATE_PLAYING && position > 0 &&
      position > m_fTimeLimit + 0.5f)
    Next(false);
}

void QMZ_Player::LoopSync(std::uint32_t channel) {
  Guard guard(this);
  // A sync of a stream the engine has already left (the user moved on just
  // as it ended) must not move the queue once more.
  if (channel != m_hStream) return;
  Move(true, false, true);
}

void QMZ_Player::OnSync(std::uint32_t, std::uint32_t channel, std::uint32_t, void* user) {
  const auto id = reinterpret_cast<std::uintptr_t>(user);
  SyncRegistry& r = Registry();
  QMZ_Player* engine = nullptr;
  {
    std::lock_guard<std::mutex> lock(r.m);
    auto it = r.engines.find(id);
    if (it == r.engines.end()) return;
    engine = it->second;
    // Counted under the same lock as the lookup, so the destructor either erased the id first or
    // waits for this call. The registry lock is then released, because LoopSync may wait long for
    // the engine's lock and other engines need the registry meanwhile.
    ++r.running[id];
  }
  engine->LoopSync(channel);
  {
    std::lock_guard<std::mutex> lock(r.m);
    --r.running[id];
  }
  r.cv.notify_all();
}

}  // namespace QMZ::Player

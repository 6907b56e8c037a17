// The ripping window: drives and tracks, naming, the encode worker and its
// reports.
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <vector>

#include "CCDRippingWnd.h"
#include "QMZ_Library/QMZ_FileName.h"
#include "plat/debug.h"
#include "plat/file.h"
#include "plat/path.h"
#include "plat/text.h"
#include "rip_encoder.h"

namespace {

constexpr char kLog[] = "Ripping";
constexpr DWORD kReadBytes = 46080;          // about 0.26 s of CD audio
constexpr DWORD kProgressMs = 500;
constexpr DWORD kEmptyReadPauseMs = 30;
// 44100 frames a second, two channels of two bytes each: 44100 * 4 = 176400. GetTrackSeconds
// divides a track's byte length by it.
constexpr int kBytesPerSecond = 176400;
constexpr DWORD kDecodeStreamFlags = 0x200000;  // a decoding stream
constexpr DWORD kCdDecodeStreamFlags = 0x250000;
constexpr UINT kControlId = 323;
constexpr DWORD kExStyleLeft = 0;  // WS_EX_LEFT: the default alignment

// The worker's end reports (lParam of wParam 12).
constexpr LPARAM kEndNormal = 0;
// WorkerMain picks one of these and OnRipThread reads it back; every value but kEndNormal makes it
// drop the output file.
constexpr LPARAM kEndEncoderFailed = 2;
constexpr LPARAM kEndSourceStopped = 99;

}  // namespace

BEGIN_MESSAGE_MAP(CCDRippingWnd, CWnd)
  ON_WM_CREATE()
  ON_WM_DESTROY()
  ON_MESSAGE(WM_QMZ_RIP_THREAD, &CCDRippingWnd::OnRipThread)
  ON_MESSAGE(WM_QMZ_RIP_LOOKUP_DONE, &CCDRippingWnd::OnLookupDone)
END_MESSAGE_MAP()

CCDRippingWnd::CCDRippingWnd(CWnd* owner, UINT notifyMessage) : m_pOwner(owner), m_nNotifyMessage(notifyMessage) {
  LPCSTR cls = AfxRegisterWndClass(0);
  CreateEx(kExStyleLeft, cls, "CDRipping_Management_Windows", WS_CHILD | WS_CLIPSIBLINGS, CRect(0, 0, 0, 0), owner,
           kControlId);
}

// The window must go here and not in the CWnd destructor: by then messages no longer reach this
// class's map, so OnDestroy would not run and the threads would not be ended.
CCDRippingWnd::~CCDRippingWnd() {
  if (m_hWnd) DestroyWindow();
  // A window that was never created still owns no thread: nothing to end.
}

// The window stays hidden; it exists to receive the posted thread reports. Reset brings the job
// fields to their idle values, -1 for the drive, format and track.
int CCDRippingWnd::OnCreate(LPCREATESTRUCT cs) {
  if (CWnd::OnCreate(cs) == -1) return -1;
  EnsureControl();
  Reset();
  ShowWindow(SW_HIDE);
  return 0;
}

// m_bRunning stays 1 after a file has ended, so Stop also runs between two files; with no worker
// left it just clears the job. The worker uses the encoder, the stream and m_hWnd, so it has to be
// joined while the window still exists.
void CCDRippingWnd::OnDestroy() {
  if (m_bRunning) Stop();
  EndLookupThread();
  m_pControl.reset();
  CWnd::OnDestroy();
}

// ---------------------------------------------------------------------------
// Drives and tracks

int CCDRippingWnd::FindCDDrive(const char* drive) {
  if (!drive || !*drive) return -1;
  // Only the first character counts, in either case: "e:" and "E:\" both look for 'E', which BASS
  // gives as letter 4.
  const char wanted = static_cast<char>(std::toupper(static_cast<unsigned char>(drive[0])));
  for (BASS_DWORD i = 0; BASS_CD_GetDriveDescription(i); ++i) {
    // A drive without a letter answers -1 and is passed over, not taken for the end of the list.
    BASS_DWORD letter = BASS_CD_GetDriveLetter(i);
    if (letter != static_cast<BASS_DWORD>(-1) && static_cast<char>('A' + letter) == wanted) return static_cast<int>(i);
  }
  return -1;
}

// With useDisc and a finished lookup the looked-up disc answers, even for a drive of -1. Otherwise
// the drive itself is asked, and no drive or no disc counts as 0 tracks.
int CCDRippingWnd::GetTrackCount(int drive, BOOL useDisc) {
  if (useDisc && m_nLookupState == 2) {
    if (auto disc = DiscCopy()) return disc->track_count;
  }
  if (drive < 0) return 0;
  // The disc is asked afresh (it may have been taken out or changed since);
  // the lengths then come from what was read.
  const BASS_DWORD tracks = BASS_CD_GetTracks(static_cast<BASS_DWORD>(drive));
  if (tracks == static_cast<BASS_DWORD>(-1)) return 0;
  // Counting stops at the first track without a length, so the result can be lower than the number
  // the drive gave.
  int count = 0;
  while (static_cast<BASS_DWORD>(count) < tracks &&
         BASS_CD_GetTrackLength(static_cast<BASS_DWORD>(drive), static_cast<BASS_DWORD>(count)) !=
             static_cast<BASS_DWORD>(-1))
    ++count;
  return count;
}

int CCDRippingWnd::GetTrackSeconds(int track, int drive) {
  // A track at or past the count has no length (-1, never a huge number).
  if (track < 0 || drive < 0 || track >= GetTrackCount(drive, TRUE)) return -1;
  // The count may have come from the looked-up disc, so the drive can still fail to give a length
  // here.
  BASS_DWORD bytes = BASS_CD_GetTrackLength(static_cast<BASS_DWORD>(drive), static_cast<BASS_DWORD>(track));
  if (bytes == static_cast<BASS_DWORD>(-1)) return -1;
  // Part seconds are cut off: 42336000 bytes give 240 s, and so does anything up to one second
  // more.
  return static_cast<int>(bytes / kBytesPerSecond);
}

std::string CCDRippingWnd::GetTrackTitle(int track, int drive) {
  if (m_nLookupState == 2) {
    auto disc = DiscCopy();
    if (disc && track >= 0 && track < disc->track_count && track < static_cast<int>(disc->tracks.size()))
      return disc->tracks[static_cast<size_t>(track)].title;
    // Once a disc is known, a track outside its list gets an empty title and not the numbered name
    // below.
    if (disc) return "";
  }
  if (track < 0 || drive < 0 || track >= GetTrackCount(drive, FALSE)) return "";
  // Tracks count from 0 inside the class and from 1 in names, so track 0 becomes "Track01".
  return plat::Format("Track%02d", track + 1);
}

// ---------------------------------------------------------------------------
// Starting

bool CCDRippingWnd::MakeOutputFolder(const std::string& folder) {
  if (plat::DirectoryExists(folder)) return true;
  auto st = plat::CreateFolders(folder);
  if (!st) plat::Log(plat::LogLevel::Warn, kLog, "cannot make the output folder: " + st.error().message);
  return static_cast<bool>(st);
}

// Compares the path text alone, without asking the disk. With "/music" chosen, "/music/A/B" gives
// "A/B" and passes, while "/music/../x" gives "../x" and is refused.
bool CCDRippingWnd::IsUnderChosenFolder(const std::string& path) const {
  namespace fs = std::filesystem;
  if (m_sChosenFolder.empty()) return false;
  const fs::path root = fs::path(m_sChosenFolder).lexically_normal();
  const fs::path rel = fs::path(path).lexically_normal().lexically_relative(root);
  // An empty result means the two have no common base, such as one absolute and one relative path;
  // "." is the chosen folder itself, which is not under it.
  if (rel.empty() || rel == ".") return false;
  for (const auto& part : rel)
    if (part == "..") return false;
  return true;
}

// Prepares a rip job but starts no track; RipTrack does that for each one. Returns 0 when ready, 4
// when no drive has the letter and 5 when the folder is missing, cannot be made or would lie
// outside the chosen one.
int CCDRippingWnd::StartRip(int format, int rateCode, int jobTotal, const char* drive, const char* folder) {
  const int index = FindCDDrive(drive);
  if (index < 0) return 4;
  if (!folder || !*folder) return 5;
  std::string artist = "Artist", album = "Album";
  if (m_nLookupState == 2) {
    if (auto disc = DiscCopy()) {
      artist = QMZ::Library::SafeFileName("", disc->artist, "Artist");
      album = QMZ::Library::SafeFileName("", disc->title, "Album");
    }
  }
  // Has to be set before the check below, which measures against it. The check in turn comes
  // before MakeOutputFolder, so no folder is made outside the chosen one.
  m_sChosenFolder = folder;
  const std::string output = plat::Join(plat::Join(folder, artist), album);
  if (!IsUnderChosenFolder(output) || !MakeOutputFolder(output)) return 5;
  m_sOutputFolder = output;
  m_nDrive = index;
  m_nFormat = format;
  m_nRateCode = rateCode;
  m_nJobTotal = jobTotal;
  m_nDoneCount = 0;
  return 0;
}

int CCDRippingWnd::SetupConvert(int format, int rateCode, int jobTotal, const char* folder) {
  if (!folder || !*folder || !MakeOutputFolder(folder)) return 5;
  m_sChosenFolder = folder;
  m_sOutputFolder = folder;
  // No drive belongs to a convert job, and with -1 here RipTrack answers 6.
  m_nDrive = -1;
  m_nFormat = format;
  m_nRateCode = rateCode;
  m_nJobTotal = jobTotal;
  m_nDoneCount = 0;
  return 0;
}

std::string CCDRippingWnd::RateSuffix() const {
  // Ogg codes above 999 carry a quality plus 1000: 1005 gives "(5Q)", while 192 gives "(192)" as
  // for the other formats.
  if (m_nFormat == qmz_rip::kFormatOgg && m_nRateCode > 999) return plat::Format("(%dQ)", m_nRateCode - 1000);
  return plat::Format("(%d)", m_nRateCode);
}

// Starts one track and returns at once; 0 means the worker runs and its end comes later as report
// 12. Otherwise 1 is an unreadable track, 2 a busy worker, an unknown format or a failed start, 5
// a path outside the chosen folder and 6 a track that does not exist.
int CCDRippingWnd::RipTrack(int track) {
  // The worker object stays until OnRipThread has handled report 12, so the next file can start
  // only after that, even if the thread has already returned.
  if (m_pWorker) {
    plat::Log(plat::LogLevel::Error, kLog, "a track was started while another one is still being encoded");
    return 2;
  }
  m_sCurrentOutputPath.clear();
  m_sCurrentSourcePath.clear();
  m_nCurrentTrack = track;
  if (track < 0 || m_nDrive < 0 || track >= GetTrackCount(m_nDrive, TRUE)) return 6;
  if (!*qmz_rip::FormatExtension(m_nFormat)) return 2;

  std::string title;
  if (m_nLookupState == 2) {
    if (auto disc = DiscCopy(); disc && track < static_cast<int>(disc->tracks.size()))
      title = disc->tracks[static_cast<size_t>(track)].title;
  }
  const std::string name = QMZ::Library::SafeFileName(plat::Format("%02d. ", track + 1), title, "Track",
                                                      RateSuffix() + "." + qmz_rip::FormatExtension(m_nFormat));
  const std::string path = plat::Join(m_sOutputFolder, name);
  // The title in the name comes from the disc data, so the finished path is checked again and not
  // only the folder.
  if (!IsUnderChosenFolder(path)) return 5;

  // A drive that refuses the lock is still ripped; the flag makes UnlockDoor release only a lock
  // that was taken here.
  if (BASS_CD_Door(static_cast<BASS_DWORD>(m_nDrive), BASS_CD_DOOR_LOCK)) m_bDoorLocked = true;
  FreeStream();
  HSTREAM stream = BASS_CD_StreamCreate(static_cast<BASS_DWORD>(m_nDrive), static_cast<BASS_DWORD>(track),
                                        kCdDecodeStreamFlags);
  if (!stream) {
    plat::LogF(plat::LogLevel::Warn, kLog, "track %d of CD drive %d cannot be read (error %d)", track + 1, m_nDrive,
               BASS_ErrorGetCode());
    // No worker will reach CloseTrack for this track, so the door has to be released here.
    UnlockDoor();
    return 1;
  }
  return StartWorker(stream, path);
}

// Takes the same road as RipTrack with a file as the source. The extra result 98 means the file
// was skipped: no worker runs and no report 12 follows, so it is added to m_nDoneCount here to
// keep the overall progress right.
int CCDRippingWnd::ConvertFile(const char* source, int kind) {
  if (kind > 0) {
    ++m_nDoneCount;
    return 98;
  }
  if (m_pWorker) {
    plat::Log(plat::LogLevel::Error, kLog, "a file was started while another one is still being encoded");
    return 2;
  }
  m_sCurrentOutputPath.clear();
  m_sCurrentSourcePath = source ? source : "";
  if (!source || !plat::FileExists(source) || ::access(source, R_OK) != 0) {
    plat::Log(plat::LogLevel::Warn, kLog, std::string("cannot open the file to convert: ") + (source ? source : "(none)"));
    return 6;
  }
  const std::string file = plat::FileName(source);
  // The last dot splits the name: "Song.One.MP3" gives the title "Song.One" and the extension
  // "mp3", which is then skipped if the target is mp3 too.
  const size_t dot = file.rfind('.');
  const std::string title = dot == std::string::npos ? file : file.substr(0, dot);
  const std::string ext = dot == std::string::npos ? "" : plat::ToLowerAscii(file.substr(dot + 1));
  if (ext == qmz_rip::FormatExtension(m_nFormat)) {
    m_sCurrentSourcePath.clear();
    ++m_nDoneCount;
    return 98;
  }
  if (!*qmz_rip::FormatExtension(m_nFormat)) return 2;
  const std::string name =
      QMZ::Library::SafeFileName("", title, "Track", RateSuffix() + "." + qmz_rip::FormatExtension(m_nFormat));
  const std::string path = plat::Join(m_sOutputFolder, name);
  if (!IsUnderChosenFolder(path)) return 5;
  FreeStream();
  HSTREAM stream = ext == "wma" ? BASS_WMA_StreamCreateFile(FALSE, source, 0, 0, kDecodeStreamFlags)
                                : BASS_StreamCreateFile(FALSE, source, 0, 0, kDecodeStreamFlags);
  if (!stream) {
    plat::LogF(plat::LogLevel::Warn, kLog, "%s cannot be decoded (error %d)", source, BASS_ErrorGetCode());
    return 1;
  }
  return StartWorker(stream, path);
}

// Takes over the stream: on each failure it is freed here, and after a successful start CloseTrack
// frees it.
int CCDRippingWnd::StartWorker(HSTREAM stream, const std::string& outputPath) {
  m_hStream = stream;
  std::string error;
  // Every folder level of the path; a failure shows when the encoder opens.
  if (auto made = plat::CreateFolders(plat::Parent(outputPath)); !made)
    plat::Log(plat::LogLevel::Warn, kLog, "cannot make the folder of " + outputPath + ": " + made.error().message);
  m_sCurrentOutputPath = outputPath;
  m_pEncoder = qmz_rip::OpenRipEncoder(m_nFormat, m_nRateCode, outputPath, &error);
  if (!m_pEncoder) {
    plat::Log(plat::LogLevel::Warn, kLog, "cannot start encoding " + outputPath + ": " + error);
    m_sCurrentOutputPath.clear();
    FreeStream();
    UnlockDoor();
    return 2;
  }
  // The flags and the stream length are set before the thread exists, as its loop tests m_bCancel
  // first.
  m_bRunning = 1;
  m_bCancel = 0;
  m_bFileFailed = false;
  BASS_QWORD length = BASS_StreamGetLength(stream);
  // A source of unknown length is kept as -1, and OnRipThread then reports 0 percent for the file.
  m_nStreamLength = length == static_cast<BASS_QWORD>(-1) ? -1 : static_cast<std::int64_t>(length);
  auto worker = std::make_unique<plat::Thread>();
  if (!worker->Create([this] { return WorkerMain(); }, true)) {
    plat::Log(plat::LogLevel::Error, kLog, "cannot start the encode worker for " + outputPath);
    CloseTrack(false);
    m_sCurrentOutputPath.clear();
    return 2;
  }
  // The thread runs only from Resume on, when m_pWorker already holds it for JoinWorker.
  m_pWorker = std::move(worker);
  m_pWorker->Resume();
  return 0;
}

// ---------------------------------------------------------------------------
// The worker

DWORD CCDRippingWnd::WorkerMain() {
  // Samples of two bytes, so half as many elements as bytes: 46080 / 2 = 23040.
  std::vector<std::int16_t> buffer(kReadBytes / 2);
  int empty_reads = 0;
  DWORD last_progress = plat::GetTickCount();
  LPARAM end = kEndNormal;
  // The flag is looked at once per read, so a cancel waits for the block in hand and not for the
  // whole track.
  while (!m_bCancel) {
    const BASS_DWORD n = BASS_ChannelGetData(m_hStream, buffer.data(), kReadBytes);
    if (n == static_cast<BASS_DWORD>(-1)) {
      // The end of the source, or a source that failed (a read error).
      if (BASS_ErrorGetCode() != BASS_ERROR_ENDED) end = kEndSourceStopped;
      break;
    }
    if (n == 0) {
      // Two empty reads in a row are each given a pause; the third ends the file. Data in between
      // starts the count again.
      if (++empty_reads > 2) {
        end = kEndSourceStopped;
        break;
      }
      plat::Sleep(kEmptyReadPauseMs);
      continue;
    }
    empty_reads = 0;
    // The encoder takes frames, four bytes for a 16-bit stereo pair: a full read of 46080 bytes is
    // 11520 frames.
    if (!m_pEncoder->Encode(buffer.data(), n / 4)) {
      end = kEndEncoderFailed;
      break;
    }
    const DWORD now = plat::GetTickCount();
    if (now - last_progress > kProgressMs && BASS_ChannelIsActive(m_hStream)) {
      last_progress = now;
      // The byte position travels as an unsigned 32-bit value, and OnRipThread reads it back the
      // same way.
      const BASS_QWORD pos = BASS_ChannelGetPosition(m_hStream);
      ::PostMessage(m_hWnd, WM_QMZ_RIP_THREAD, 11, static_cast<LPARAM>(static_cast<std::uint32_t>(pos)));
    }
  }
  // A stopped file reports nothing: Stop removes it.
  if (!m_bCancel) ::PostMessage(m_hWnd, WM_QMZ_RIP_THREAD, 12, end);
  return 0;
}

void CCDRippingWnd::JoinWorker() {
  if (!m_pWorker) return;
  m_pWorker->Join();
  m_pWorker.reset();
}

// Reports the worker posted but the window has not handled belong to the
// file that is being dropped.
void CCDRippingWnd::DropWorkerReports() {
  // Call this after JoinWorker, when nothing more can be posted, and on the window's own thread,
  // since PeekMessage sees only the calling thread's queue.
  MSG msg;
  while (::PeekMessage(&msg, m_hWnd, WM_QMZ_RIP_THREAD, WM_QMZ_RIP_THREAD, PM_REMOVE)) {
  }
}

LRESULT CCDRippingWnd::OnRipThread(WPARAM wp, LPARAM lp) {
  if (!m_pEncoder) return 0;  // a report of a file already dropped
  if (wp == 11) {
    int track = 0;
    if (m_nStreamLength > 0)
      track = static_cast<int>(static_cast<double>(static_cast<std::uint32_t>(lp)) / static_cast<double>(m_nStreamLength) * 100);
    const int total = m_nJobTotal > 0 ? m_nJobTotal : 1;
    // With 4 files, 1 done and this one at 50 percent: 100 / 4 + 50 / 4 = 25 + 12 = 37. The owner
    // gets 37 in the high word and 50 in the low one.
    const int overall = m_nDoneCount * 100 / total + track / total;
    if (m_pOwner)
      ::SendMessage(m_pOwner->GetSafeHwnd(), m_nNotifyMessage, 11,
                    static_cast<LPARAM>((static_cast<std::uint32_t>(overall) << 16) | (static_cast<std::uint32_t>(track) & 0xFFFF)));
    return 0;
  }
  if (wp == 12) {
    // The worker must have returned before CloseTrack destroys the encoder and the stream it uses.
    // The report is its last act, so the wait is short.
    JoinWorker();
    // A failed file counts as done too, or the overall progress would never reach its end.
    ++m_nDoneCount;
    m_bFileFailed = lp != kEndNormal;
    if (lp == kEndSourceStopped)
      plat::Log(plat::LogLevel::Warn, kLog, "the source stopped delivering data: " + m_sCurrentOutputPath + " is dropped");
    else if (lp == kEndEncoderFailed)
      plat::Log(plat::LogLevel::Warn, kLog, "encoding failed: " + m_sCurrentOutputPath + " is dropped");
    const bool in_place = CloseTrack(!m_bFileFailed);
    if (!in_place) m_sCurrentOutputPath.clear();
    // The path is lent only for the length of this SendMessage. The owner must copy it before it
    // starts the next file, because that clears the string.
    if (m_pOwner)
      ::SendMessage(m_pOwner->GetSafeHwnd(), m_nNotifyMessage, 12,
                    in_place ? reinterpret_cast<LPARAM>(m_sCurrentOutputPath.c_str()) : 0);
  }
  return 0;
}

// ---------------------------------------------------------------------------
// Ending

bool CCDRippingWnd::CloseTrack(bool keep) {
  // Needs the worker joined. True comes back only when the encoder finished the file; each step
  // passes over what is not open, so calling it twice does no harm.
  bool in_place = false;
  if (m_pEncoder) {
    if (keep) {
      in_place = m_pEncoder->Finish();
      if (!in_place) plat::Log(plat::LogLevel::Warn, kLog, "cannot finish " + m_sCurrentOutputPath + ": " + m_pEncoder->error());
    } else {
      m_pEncoder->Abort();
    }
    m_pEncoder.reset();
  }
  UnlockDoor();
  FreeStream();
  return in_place;
}

void CCDRippingWnd::UnlockDoor() {
  if (!m_bDoorLocked) return;
  if (!BASS_CD_Door(static_cast<BASS_DWORD>(m_nDrive), BASS_CD_DOOR_UNLOCK))
    plat::LogF(plat::LogLevel::Warn, kLog, "the door of CD drive %d did not unlock (error %d)", m_nDrive,
               BASS_ErrorGetCode());
  // Cleared even when the unlock failed, so it is tried once per lock.
  m_bDoorLocked = false;
}

void CCDRippingWnd::FreeStream() {
  if (!m_hStream) return;
  BASS_ChannelStop(m_hStream);
  BASS_StreamFree(m_hStream);
  m_hStream = 0;
}

void CCDRippingWnd::Stop() {
  if (!m_bRunning) return;
  // Set before the join, which would otherwise wait for the rest of the file.
  m_bCancel = 1;
  JoinWorker();
  DropWorkerReports();
  CloseTrack(false);
  Reset();
}

void CCDRippingWnd::Reset() {
  if (m_pWorker) {
    // Reset while a file is being encoded drops that file.
    m_bCancel = 1;
    JoinWorker();
    DropWorkerReports();
  }
  // UnlockDoor needs m_nDrive, so the track is closed before the fields are cleared.
  CloseTrack(false);
  m_nDrive = m_nFormat = m_nRateCode = m_nCurrentTrack = m_nJobTotal = -1;
  m_nStreamLength = -1;
  m_bCancel = 0;
  m_bRunning = 0;
  m_nDoneCount = 0;
  m_bFileFailed = false;
  m_sChosenFolder.clear();
  m_sOutputFolder.clear();
  m_sCurrentOutputPath.clear();
  m_sCurrentSourcePath.clear();
}

// The engine behind CD ripping and audio-file conversion: a hidden child
// window of the contents pane that reads one CD track or one audio file as
// a decoding stream of the audio library and encodes it on a worker thread
// to MP3, Windows Media Audio or Ogg Vorbis, one file per track or source,
// names the files and makes their folders, and reports to its owner. It is
// also the main program's client of the CD database: it looks the inserted
// disc up (names for the tracks and the rip folders) and identifies single
// files by their sound.
//
// Reports to the owner, by SendMessage of the notify message given at
// creation (4025):
//   wParam 11, lParam overall percent << 16 | track percent: progress of the
//     current file, at most every 500 ms;
//   wParam 12, lParam the output path (a text valid during the call): a file
//     is finished and in place; lParam 0 when the file failed (the source
//     stopped delivering data, an encoder or write failed, a full disk):
//     nothing of it is left on disk;
//   wParam 1, 2, 3 or 99, lParam 0: the disc look-up ended with that state.
//
// Result codes of the operations: 0 success, 1 no decoding stream, 2 the
// encoder could not start, 4 no such drive, 5 the output folder cannot be
// made (or would not lie under the chosen folder), 6 no such track or the
// source cannot be opened, 98 skipped.
//
// Threads: every operation is for the window's own (user-interface)
// thread. The encode worker only reads the stream, encodes and posts
// WM_QMZ_RIP_THREAD to the window; the disc look-up thread only talks to
// the CD database and posts its end. Stopping is request, join, close: the
// encoder is never used from two threads, and a stopped or failed file is
// removed before the call returns.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "audio/audio.h"
#include "plat/cd.h"
#include "plat/cddb.h"
#include "plat/framework.h"
#include "plat/thread.h"

namespace qmz_rip {
class RipEncoder;
}

// The worker's reports to the ripping window.
constexpr UINT WM_QMZ_RIP_THREAD = 1325;
// The disc look-up thread's end (wParam the lookup state), to the window.
constexpr UINT WM_QMZ_RIP_LOOKUP_DONE = 1326;
// The notify message the contents pane gives at creation.
constexpr UINT WM_QMZ_LIBRARY_NOTIFY = 4025;

class CCDRippingWnd : public CWnd {
 public:
  // Creates the hidden child window of owner (control id 323). Check
  // GetSafeHwnd() before keeping the object.
  CCDRippingWnd(CWnd* owner, UINT notifyMessage);
  ~CCDRippingWnd() override;

  // Drives and tracks.
  int FindCDDrive(const char* drive);
  int GetTrackCount(int drive, BOOL useDisc);
  int GetTrackSeconds(int track, int drive);
  std::string GetTrackTitle(int track, int drive);

  // Ripping and converting, one file at a time.
  int StartRip(int format, int rateCode, int jobTotal, const char* drive, const char* folder);
  int RipTrack(int track);
  int SetupConvert(int format, int rateCode, int jobTotal, const char* folder);
  int ConvertFile(const char* source, int kind);
  void Stop();
  void Reset();
  const std::string& GetOutputFolder() const { return m_sOutputFolder; }
  const std::string& GetCurrentOutputPath() const { return m_sCurrentOutputPath; }
  const std::string& GetCurrentSourcePath() const { return m_sCurrentSourcePath; }
  // The track (from 0) of the rip in hand, -1 when none.
  int GetCurrentTrack() const { return m_nCurrentTrack; }
  int IsRunning() const { return m_bRunning; }

  // CD-database look-ups.
  BOOL StartDiscLookup(const char* drive);
  std::string GetDiscInfoText(int field);
  int LookupFile(const char* path);
  int SelectMatch(int index);
  std::string GetMatchedAlbumText(int field);
  int GetMatchedTrackNumber();
  int GetLookupState() const { return m_nLookupState.load(); }

 protected:
  afx_msg int OnCreate(LPCREATESTRUCT cs);
  afx_msg void OnDestroy();
  afx_msg LRESULT OnRipThread(WPARAM wp, LPARAM lp);
  afx_msg LRESULT OnLookupDone(WPARAM wp, LPARAM lp);
  DECLARE_MESSAGE_MAP()

 private:
  // Ripping.
  int StartWorker(HSTREAM stream, const std::string& outputPath);
  DWORD WorkerMain();
  // Ends the current file: finished (renamed into place) when keep and it
  // was all written, else removed; unlocks the door, frees the stream.
  // true when the file is in place.
  bool CloseTrack(bool keep);
  void JoinWorker();
  void DropWorkerReports();
  void FreeStream();
  void UnlockDoor();
  bool MakeOutputFolder(const std::string& folder);
  bool IsUnderChosenFolder(const std::string& path) const;
  std::string RateSuffix() const;

  // Look-ups.
  bool EnsureControl();
  DWORD LookupMain();
  void EndLookupThread();
  std::optional<plat::cddb::Disc> DiscCopy() const;
  void DropLookupReports();
  static std::string DiscText(const plat::cddb::Disc& disc, const std::string& genre, int field, int track);

  CWnd* m_pOwner = nullptr;
  UINT m_nNotifyMessage = 0;

  // Ripping state: user-interface thread only, except as noted.
  std::unique_ptr<qmz_rip::RipEncoder> m_pEncoder;  // the worker's while it runs
  std::unique_ptr<plat::Thread> m_pWorker;
  std::atomic<int> m_bCancel{0};  // read by the worker
  int m_bRunning = 0;
  int m_nDrive = -1;
  int m_nFormat = -1;
  int m_nRateCode = -1;
  int m_nCurrentTrack = -1;
  std::int64_t m_nStreamLength = -1;
  int m_nJobTotal = -1;
  int m_nDoneCount = 0;
  std::string m_sChosenFolder;
  std::string m_sOutputFolder;
  std::string m_sCurrentOutputPath;
  std::string m_sCurrentSourcePath;
  HSTREAM m_hStream = 0;  // read by the worker while it runs
  bool m_bDoorLocked = false;
  bool m_bFileFailed = false;  // the worker reported a failure

  // Look-up state.
  std::atomic<int> m_nLookupState{0};
  std::unique_ptr<plat::Thread> m_pLookupThread;
  std::unique_ptr<plat::cddb::Service> m_pControl;  // the look-up thread's while it runs
  std::string m_sControlServer;                     // the server the control was made for
  plat::cd::Toc m_Toc;
  mutable std::mutex m_LookupLock;                  // guards m_Disc and m_sDiscGenre
  std::optional<plat::cddb::Disc> m_Disc;
  std::string m_sDiscGenre;                         // the name of the disc's genre

  // File look-ups (audio recognition): user-interface thread only.
  std::vector<plat::cddb::Candidate> m_MatchCandidates;
  std::optional<plat::cddb::Disc> m_MatchedAlbum;
  std::string m_sMatchedGenre;
};

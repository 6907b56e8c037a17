// The playback engine: plays one queue of media items through the audio
// library, drives the ten-band equalizer on the playing stream and reports
// its state and position to one notification window with posted messages
// (WM_QMZ_PLAYER_STATE, WM_QMZ_PLAYER_POSITION, WM_QMZ_PLAYER_AUTO_EQ,
// WM_QMZ_PLAY_ERROR, WM_QMZ_EQ_BAND_GAIN).
//
// Threads: the window thread of the client, the engine's 200 ms position
// timer and the audio library's sync thread (end of stream, CD errors) enter
// the engine. Every public operation takes the engine's lock, which is
// re-entrant: operations call each other while holding it. Nothing waits
// for the window thread: messages are posted, and an open failure is
// reported as WM_QMZ_PLAY_ERROR for the window thread to show, never shown
// from inside the engine.
//
// Ownership: the engine owns its queue, equalizer and current item (a clone
// of the queue's item). The media pointer in a message is the engine's
// current item at the time of posting: a receiver uses it only while it is
// still GetCurrentMedia() and never keeps or deletes it.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include "QMZ_Media/QMZ_Media.h"
#include "QMZ_Player/QMZ_AutoPlaylist.h"
#include "QMZ_Player/QMZ_Equalizer.h"
#include "QMZ_Player/QMZ_Lockable.h"
#include "QMZ_Player/QMZ_PlayerTypes.h"
#include "plat/winuser.h"

namespace QMZ::Player {

class PeriodicTimer;

// Asks the store for an access token of a store song: the item and the
// address of a text pointer to fill with a text made with new[]; 0 on success.
using RequestWMTSecurityTokenCB = long (*)(void* media, char** token);
// Shows a notice box (the skinned message box); owner may be null.
using MessageBoxHandler = void (*)(HWND owner, const char* text);

class QMZ_Player : public Loki::ObjectLevelLockable<QMZ_Player, RecursiveMutex> {
 public:
  explicit QMZ_Player(HWND hwnd);
  virtual ~QMZ_Player();
  QMZ_Player(const QMZ_Player&) = delete;
  QMZ_Player& operator=(const QMZ_Player&) = delete;

  void SetParentHwnd(HWND hwnd);
  QMZ_PlayerOption* GetPlayerOption() { return &m_option; }

  // Loads the queue from a file (media file, M3U, PLS, address) and opens its current item.
  HRESULT Open(const char* path, int id);
  HRESULT Play();
  HRESULT Pause();
  HRESULT Stop();
  HRESULT Close();
  HRESULT Next(bool resumeIfPaused);
  HRESULT Prev(bool resumeIfPaused);
  // Stops, empties the queue and hands it the items (the queue owns them).
  HRESULT SetMediaList(MediaList& list, QMZ_Media* current);
  // Hands the items to the queue; what plays goes on playing.
  HRESULT SetNewMediaList(MediaList& list, QMZ_Media* current);
  HRESULT ClearAutoPlaylist();

  HRESULT SetVolume(long volume);  // 0..100
  long GetVolume();
  HRESULT SetBalance(long balance);  // -100..100
  long GetBalance();
  HRESULT SetMute(bool mute);
  bool GetMute();
  QMZP_PLAYSTATE GetPlayState();
  HRESULT SetPosition(float seconds);
  float GetPosition();
  HRESULT SetTimeLimit(bool on, float seconds);
  void SetAutoFlag(int flag);
  int GetAutoFlag();
  bool IsStreaming();
  std::uint32_t GetStreamHandle() const { return m_hStream; }
  HRESULT SetRequestWMTSecurityTokenCB(RequestWMTSecurityTokenCB callback);

  // 1 after a working set-up; 0 when the audio output could not be set up.
  int IsReady() const { return m_nReady; }
  // The engine's current item (its own clone); null when none.
  QMZ_Media* GetCurrentMedia() const { return m_pCurrent; }
  QMZ_AutoPlaylist* GetAutoPlaylist() { return m_pAutoPlaylist; }
  QMZ_Equalizer* GetEqualizer() { return m_pEqualizer; }
  const std::string& GetLocation() const { return m_strLocation; }

  // Audio output set-up shared by every engine of the process.
  static HRESULT BassInit(HWND hwnd);
  static HRESULT BassFinal();
  static bool BassEnabled();
  static void Error(HWND hwnd, const char* text);
  // Where notice boxes go (the main program installs the skinned message
  // box); without one they go to the log.
  static void SetMessageBoxHandler(MessageBoxHandler handler);
  // The text a WM_QMZ_PLAY_ERROR with a non-zero lParam asks the window thread to show.
  static std::string PlayErrorText(LPARAM lParam);
  // Path mode of the file-name clean-up applied before a path reaches the library.
  static std::string SanitizeFileName(const std::string& path);

 private:
  virtual void SetPlayState(QMZP_PLAYSTATE state);
  HRESULT OpenItem(QMZ_Media* media);
  HRESULT OpenLocation(const std::string& location);
  HRESULT OpenCDA();
  void FreeStream();
  HRESULT Move(bool forward, bool resumeIfPaused, bool skipBroken);
  void UpdatePosition();
  void LoopSync(std::uint32_t channel);
  void Post(UINT msg, WPARAM wp, LPARAM lp);
  static void OnSync(std::uint32_t handle, std::uint32_t channel, std::uint32_t data, void* user);

  std::string m_strLocation;
  // Read without the lock: the stream by the spectrum's timer, the window by
  // SetParentHwnd's caller.
  std::atomic<std::uint32_t> m_hStream{0};
  std::atomic<HWND> m_hParent{nullptr};
  QMZP_PLAYSTATE m_eState = QMZP_PLAYSTATE_CLOSED;
  QMZ_PlayerOption m_option;
  QMZ_AutoPlaylist* m_pAutoPlaylist = nullptr;
  QMZ_Media* m_pCurrent = nullptr;
  QMZ_Equalizer* m_pEqualizer = nullptr;
  int m_nReady = 1;
  long m_nVolume = 50;
  long m_nBalance = 0;
  bool m_bMute = false;
  int m_nAutoFlag = 1;
  RequestWMTSecurityTokenCB m_pTokenCB = nullptr;
  bool m_bTimeLimit = false;
  float m_fTimeLimit = 0;
  std::unique_ptr<PeriodicTimer> m_pTimer;
  // Identifies the engine to the library's syncs, which may arrive after it is gone.
  std::uintptr_t m_nSyncId = 0;
  bool m_bCounted = false;  // holds one count of the shared output set-up

  static long s_nBassRefCount;
};

}  // namespace QMZ::Player

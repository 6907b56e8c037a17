// The download engine (namespace QMZ::HttpDown): a base class that owns one
// worker thread, the window it reports to, a stop flag, a pause event and
// the progress of the job; the variants (file queue, texts, forms) run their
// job in Run() on that worker.
//
// This is an internal static library: the music store compiles it in, and so
// do the live-update program and the main program, each with a copy of its
// own (the message-box handler below is per copy).
//
// Threads. The owner creates, starts, stops and deletes an engine on its own
// thread, and sets up the queue or address before Start(). The worker reports
// by SendMessage to the notify window and waits for each handler, which may
// read the engine's progress while the worker waits. Stop(), a second
// Start() and the destructor cancel the transfer under way and join the
// worker, serving the messages it sends to the calling thread meanwhile: no
// worker outlives its object, and two never run at once. Called from inside a
// handler of the engine's own report, Stop() only asks the worker to end (it
// cannot wait for a worker that waits for it) and Start() refuses; an engine
// must never be deleted from inside such a handler.
//
// Messages (numbers fixed): 14025 start, 14026 complete, 14027 stopped,
// 14028 error, 14029 data read, 14030 file start, 14031 file end; every job
// that fails ends with 14028, and a body short of its announced or expected
// size is a failure, never 14031 or 14026.
#pragma once
#include <atomic>
#include <memory>
#include <string>
#include "plat/net.h"
#include "plat/thread.h"
#include "plat/winuser.h"

namespace QMZ::HttpDown {

constexpr UINT WM_QMZ_HTTPDOWN_START = 14025;
constexpr UINT WM_QMZ_HTTPDOWN_COMPLETE = 14026;
constexpr UINT WM_QMZ_HTTPDOWN_STOP = 14027;
constexpr UINT WM_QMZ_HTTPDOWN_ERROR = 14028;
constexpr UINT WM_QMZ_HTTPDOWN_READDATA = 14029;
constexpr UINT WM_QMZ_HTTPDOWN_ONEFILESTART = 14030;
constexpr UINT WM_QMZ_HTTPDOWN_ONEFILEEND = 14031;

// Result codes of the engine.
constexpr HRESULT HTTPDOWN_E_NO_WINDOW = static_cast<HRESULT>(0x87501001u);   // Notify without a window
constexpr HRESULT HTTPDOWN_E_WRITE = static_cast<HRESULT>(0x87501002u);       // writing the local file failed
constexpr HRESULT HTTPDOWN_E_SESSION = static_cast<HRESULT>(0x87502001u);     // no internet session
constexpr HRESULT HTTPDOWN_E_OPEN = static_cast<HRESULT>(0x87502002u);        // an internet error (file variants)
constexpr HRESULT HTTPDOWN_E_QUERY_DATA = static_cast<HRESULT>(0x87502003u);  // reading the answer failed (synchronous)
constexpr HRESULT HTTPDOWN_E_STATUS = static_cast<HRESULT>(0x87502100u);      // status unreadable, or an error status
constexpr HRESULT HTTPDOWN_E_BAD_REQUEST = static_cast<HRESULT>(0x87502101u); // 400
constexpr HRESULT HTTPDOWN_E_NOT_FOUND = static_cast<HRESULT>(0x87502102u);   // 404
constexpr HRESULT HTTPDOWN_E_NOT_ALLOWED = static_cast<HRESULT>(0x87502103u); // 405
constexpr HRESULT HTTPDOWN_E_SERVER = static_cast<HRESULT>(0x87502104u);      // 500
constexpr HRESULT HTTPDOWN_E_BUSY = static_cast<HRESULT>(0x87502105u);        // 503

// Box styles and answers the engine uses (the plain box's values).
constexpr UINT kBoxOk = 0x00;
constexpr UINT kBoxOkCancel = 0x01;
constexpr UINT kBoxIconExclamation = 0x30;
constexpr UINT kBoxIconInformation = 0x40;
constexpr int kIdOk = 1;
constexpr int kIdCancel = 2;

// Where the engine's boxes go: owner (may be null), text, caption and style;
// the answer is the button chosen. Without a handler a box is written to the
// log and answered with its safe button (OK for an OK box, Cancel or No for
// a question), since no plain message box exists yet; the main program
// installs the suite's box. Thread-safe; boxes may come from worker threads.
using MessageBoxHandler = int (*)(HWND owner, const char* text, const char* caption, UINT style);
void SetMessageBoxHandler(MessageBoxHandler handler);
int ShowMessageBox(HWND owner, const char* text, const char* caption, UINT style);

// The result of an HTTP status, with the text the Parts show for it: 0 for
// 2xx; the codes above for 400 to 599 (the protected variant folds 404 into
// HTTPDOWN_E_STATUS with its own text); HTTPDOWN_E_STATUS for every other
// status (1xx, a 3xx that is not followed, 600 and up). url fills the texts
// that name the address.
HRESULT ResultOfStatus(int status, const std::string& url, bool protected_variant, std::string* text);
// HRESULT_FROM_WIN32 of a network error's number (a number that is not
// positive is passed on unchanged).
HRESULT ResultOfNetError(const plat::Error& e);

// Creates a folder and its missing parents; failures are ignored. One
// trailing separator is dropped; an empty path creates nothing.
void EnsureFolder(const std::string& path);
// value with comma thousands groups and decimals digits after the point,
// truncated toward zero: (1234567.891, 2) -> "1,234,567.89".
std::string FormatGroupedNumber(double value, int decimals);

class QMZ_HttpDown {
 public:
  QMZ_HttpDown();
  virtual ~QMZ_HttpDown();
  QMZ_HttpDown(const QMZ_HttpDown&) = delete;
  QMZ_HttpDown& operator=(const QMZ_HttpDown&) = delete;

  // Starts the job on a new worker (ending an earlier one first). 0, or
  // E_FAIL when the worker could not start or the call comes from inside a
  // handler of this engine's report.
  virtual HRESULT Start(HWND notify);
  // Asks the worker to end and waits for it (see above); always E_FAIL.
  virtual HRESULT Stop();
  // A box owned by the notify window, caption "QMZ HttpDown"; none once a
  // stop was asked for. 0.
  virtual HRESULT ShowMessage(const char* text, UINT style);
  // SendMessage to the notify window; HTTPDOWN_E_NO_WINDOW without one.
  virtual LRESULT Notify(UINT message, WPARAM wParam, LPARAM lParam);
  virtual HRESULT Reset();
  virtual HRESULT Run() = 0;
  virtual HRESULT Clear() = 0;

  // The owner holds and releases a protected-file downloader between files.
  void PauseQueue() { m_pause.Reset(); }
  void ResumeQueue() { m_pause.Set(); }

  // Progress, for the handlers (read while the worker waits in a report).
  double GetSecondsSinceStart() const { return m_dSecondsTotal; }
  double GetSecondsOfFile() const { return m_dSecondsFile; }
  DWORD GetBytesOfFile() const { return m_nBytesOfFile; }
  DWORD GetBytesDone() const { return m_nBytesDone; }
  DWORD GetBytesReadThisRun() const { return m_nBytesRead; }
  bool IsBusy() const { return m_bBusy; }
  HWND GetNotifyWindow() const { return m_hNotify; }
  // True while a worker exists that has not ended.
  bool IsRunning() const;

 protected:
  // Cancels the transfer under way and joins the worker; each class that
  // overrides Run calls it first in its destructor.
  void EndWorker();
  // True on the notify window's thread while it handles a report of this
  // engine's worker (the worker waits for it).
  bool InOwnReport() const;
  bool StopRequested() const { return m_bStop; }
  // The cancel token the worker's transfers carry.
  const std::shared_ptr<plat::net::CancelToken>& CancelToken() const { return m_cancel; }
  void ZeroProgress();
  // Progress bookkeeping after a block of n bytes.
  void CountBlock(DWORD n, bool per_file);
  // Shows a network error with its human text (style 0x30).
  void ShowNetError(const plat::Error& e);

  double m_dSecondsTotal = 0.0;
  double m_dSecondsFile = 0.0;
  DWORD m_nBytesOfFile = 0;
  DWORD m_nBytesDone = 0;
  DWORD m_nBytesRead = 0;
  bool m_bBusy = false;
  HWND m_hNotify = nullptr;
  plat::Event m_pause{true, true};
  std::atomic<bool> m_bStop{false};
  DWORD m_nJobTick = 0;
  DWORD m_nFileTick = 0;

 private:
  std::unique_ptr<plat::Thread> m_worker;
  std::shared_ptr<plat::net::CancelToken> m_cancel;
  // The thread of the window the worker is sending to now (0: none).
  std::atomic<DWORD> m_reportThread{0};
};

}  // namespace QMZ::HttpDown

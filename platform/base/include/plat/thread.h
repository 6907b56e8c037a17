// Threads and synchronisation with the semantics the suite relies on:
// threads that can be created suspended, recursive critical sections,
// manual/auto-reset events with timed waits, named mutexes for single-instance
// programs, and a monotonic tick count.
#pragma once
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include "plat/result.h"
#include "plat/types.h"

namespace plat {

constexpr DWORD INFINITE = 0xFFFFFFFFu;
constexpr DWORD WAIT_OBJECT_0 = 0;
constexpr DWORD WAIT_TIMEOUT = 258;

// Milliseconds of a monotonic clock (GetTickCount); wraps at 2^32.
DWORD GetTickCount();
std::uint64_t GetTickCount64();
void Sleep(DWORD ms);
// A small number identifying the calling thread (GetCurrentThreadId).
DWORD GetCurrentThreadId();

// A thread that runs fn once. Created suspended when asked; Resume() starts
// it. Join() waits; the destructor joins a started thread (never detaches)
// and drops a never-started one. Any thread may call Resume/Join/Wait.
class Thread {
 public:
  Thread() = default;
  ~Thread();
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;

  // fn's answer is the thread's exit code.
  bool Create(std::function<DWORD()> fn, bool suspended);
  void Resume();
  // WAIT_OBJECT_0 when the thread has finished within ms, else WAIT_TIMEOUT.
  DWORD Wait(DWORD ms);
  void Join() { Wait(INFINITE); }
  bool started() const;
  bool finished() const;
  DWORD exit_code() const;
  // The id the thread reports from GetCurrentThreadId; 0 before it starts.
  DWORD id() const;

 private:
  struct State;
  std::shared_ptr<State> st_;
  std::thread th_;
};

// A recursive lock (CRITICAL_SECTION).
class CriticalSection {
 public:
  void Enter() { m_.lock(); }
  void Leave() { m_.unlock(); }
  bool TryEnter() { return m_.try_lock(); }
  // std::lock_guard compatibility
  void lock() { m_.lock(); }
  void unlock() { m_.unlock(); }

 private:
  std::recursive_mutex m_;
};

// A manual- or auto-reset event (CreateEvent/SetEvent/ResetEvent/WaitForSingleObject).
class Event {
 public:
  explicit Event(bool manual_reset = true, bool initially_set = false)
      : manual_(manual_reset), set_(initially_set) {}
  void Set();
  void Reset();
  // WAIT_OBJECT_0 or WAIT_TIMEOUT. An auto-reset event is reset by the wait that takes it.
  DWORD Wait(DWORD ms = INFINITE);
  bool IsSet();

 private:
  std::mutex m_;
  std::condition_variable cv_;
  bool manual_;
  bool set_;
};

// An exclusive lock across processes: an flock on a lock file, made (mode
// 0600) when missing. The kernel drops it when the holder dies. Closing the
// file, or destroying the object, releases it.
class LockFile {
 public:
  LockFile() = default;
  ~LockFile();
  LockFile(const LockFile&) = delete;
  LockFile& operator=(const LockFile&) = delete;
  // Opens the lock file (closing one open before): 0, or the errno.
  int Open(std::string_view path);
  // Waits for the lock; a signal does not end the wait. 0, or the errno.
  int Lock();
  // Takes the lock only when it is free now: 0, EWOULDBLOCK while another
  // holder has it, or the errno.
  int TryLock();
  // Releases the lock and closes the file.
  void Close();
  bool is_open() const { return fd_ >= 0; }
  // The open file, for a holder that keeps data in it; -1 when closed.
  int fd() const { return fd_; }

 private:
  int fd_ = -1;
};

// A named mutex across processes of this user, for single-instance programs:
// an flock on a file named after the mutex in RuntimeFolder(). The kernel
// frees it when the holder dies.
class NamedMutex {
 public:
  NamedMutex() = default;
  ~NamedMutex();
  NamedMutex(const NamedMutex&) = delete;
  NamedMutex& operator=(const NamedMutex&) = delete;
  // True when this process now holds it; false when another holder has it
  // (GetLastError() == ERROR_ALREADY_EXISTS) or the lock file cannot be made.
  bool TryAcquire(std::string_view name);
  void Release();
  bool held() const { return lock_.is_open(); }

 private:
  LockFile lock_;
};

}  // namespace plat

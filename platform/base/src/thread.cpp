/*
 * Provides clocks, threads, events and file locks with the behaviour of their Windows
 * counterparts. A Thread and its worker share one State, whose mutex and condition variable carry
 * suspend, cancel and finish between them. Event uses the same pattern for a single flag.
 * NamedMutex is built on LockFile, so exclusion between processes rests on a lock held on a file
 * in the runtime folder.
 */
#include "plat/thread.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <ctime>

#include "plat/locations.h"
#include "plat/path.h"

namespace plat {

// Monotonic time doesn't jump when the wall clock is set. 2 s and 345678901 ns give 2345.
std::uint64_t GetTickCount64() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::uint64_t>(ts.tv_sec) * 1000u + static_cast<std::uint64_t>(ts.tv_nsec) / 1000000u;
}

DWORD GetTickCount() { return static_cast<DWORD>(GetTickCount64()); }

void Sleep(DWORD ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Numbers threads from 1 in the order they first ask. These are not kernel thread ids.
DWORD GetCurrentThreadId() {
  static std::atomic<DWORD> next{1};
  thread_local DWORD id = next.fetch_add(1);
  return id;
}

// Held by shared_ptr in both the Thread and the worker. Apart from fn, which is set before the
// worker exists, the fields are guarded by m.
struct Thread::State {
  std::mutex m;
  std::condition_variable cv;
  bool resumed = false;
  bool cancelled = false;
  bool started = false;
  bool finished = false;
  DWORD exit_code = 0;
  DWORD id = 0;
  std::function<DWORD()> fn;
};

// A worker still suspended is cancelled and never runs fn. One that was resumed is waited for
// until fn returns, so this can block.
Thread::~Thread() {
  if (!st_) return;
  {
    std::lock_guard lock(st_->m);
    if (!st_->resumed) st_->cancelled = true;
  }
  st_->cv.notify_all();
  if (th_.joinable()) th_.join();
}

bool Thread::Create(std::function<DWORD()> fn, bool suspended) {
  if (st_) return false;
  st_ = std::make_shared<State>();
  st_->fn = std::move(fn);
  st_->resumed = !suspended;
  auto st = st_;
  try {
    th_ = std::thread([st] {
      {
        std::unique_lock lock(st->m);
        // The predicate covers a Resume that came before the wait began, so no wake-up is lost.
        st->cv.wait(lock, [&] { return st->resumed || st->cancelled; });
        if (st->cancelled) {
          st->finished = true;
          st->cv.notify_all();
          return;
        }
        st->started = true;
        st->id = GetCurrentThreadId();
      }
      st->cv.notify_all();
      // Runs without the lock, so the state can be queried and timed waits can expire meanwhile.
      const DWORD code = st->fn();
      std::lock_guard lock(st->m);
      st->exit_code = code;
      st->finished = true;
      st->cv.notify_all();
    });
  } catch (const std::system_error&) {
    // Dropping the state lets Create be called again.
    st_.reset();
    return false;
  }
  return true;
}

void Thread::Resume() {
  if (!st_) return;
  {
    std::lock_guard lock(st_->m);
    st_->resumed = true;
  }
  st_->cv.notify_all();
}

// Returns at once if no thread was created. An infinite wait on a suspended thread lasts until
// someone resumes it.
DWORD Thread::Wait(DWORD ms) {
  if (!st_) return WAIT_OBJECT_0;
  std::unique_lock lock(st_->m);
  auto done = [&] { return st_->finished; };
  if (ms == INFINITE) {
    st_->cv.wait(lock, done);
  } else if (!st_->cv.wait_for(lock, std::chrono::milliseconds(ms), done)) {
    return WAIT_TIMEOUT;
  }
  return WAIT_OBJECT_0;
}

bool Thread::started() const {
  if (!st_) return false;
  std::lock_guard lock(st_->m);
  return st_->started;
}

bool Thread::finished() const {
  if (!st_) return false;
  std::lock_guard lock(st_->m);
  return st_->finished;
}

DWORD Thread::exit_code() const {
  if (!st_) return 0;
  std::lock_guard lock(st_->m);
  return st_->exit_code;
}

DWORD Thread::id() const {
  if (!st_) return 0;
  std::unique_lock lock(st_->m);
  return st_->id;
}

// A set flag is remembered when nobody waits. Several calls before a wait count as one.
void Event::Set() {
  {
    std::lock_guard lock(m_);
    set_ = true;
  }
  if (manual_) {
    cv_.notify_all();
  } else {
    cv_.notify_one();
  }
}

void Event::Reset() {
  std::lock_guard lock(m_);
  set_ = false;
}

DWORD Event::Wait(DWORD ms) {
  std::unique_lock lock(m_);
  auto ready = [&] { return set_; };
  if (ms == INFINITE) {
    cv_.wait(lock, ready);
  } else if (!cv_.wait_for(lock, std::chrono::milliseconds(ms), ready)) {
    return WAIT_TIMEOUT;
  }
  // An automatic event lets one waiter through per signal; clearing under the lock stops a second
  // from seeing it.
  if (!manual_) set_ = false;
  return WAIT_OBJECT_0;
}

bool Event::IsSet() {
  std::lock_guard lock(m_);
  return set_;
}

LockFile::~LockFile() { Close(); }

int LockFile::Open(std::string_view path) {
  Close();
  fd_ = ::open(std::string(path).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  return fd_ >= 0 ? 0 : errno;
}

// Blocks until the lock is free, starting over when a signal interrupts the call.
int LockFile::Lock() {
  if (fd_ < 0) return EBADF;
  while (::flock(fd_, LOCK_EX) != 0) {
    if (errno != EINTR) return errno;
  }
  return 0;
}

int LockFile::TryLock() {
  if (fd_ < 0) return EBADF;
  return ::flock(fd_, LOCK_EX | LOCK_NB) == 0 ? 0 : errno;
}

// The file itself stays on disk; only the lock on it matters.
void LockFile::Close() {
  if (fd_ >= 0) {
    ::flock(fd_, LOCK_UN);
    ::close(fd_);
    fd_ = -1;
  }
}

NamedMutex::~NamedMutex() { Release(); }

// Never waits. The lock belongs to the open file, so a second NamedMutex with this name fails even
// within one process, and a file left by a process that has ended doesn't block. The name "a/b"
// uses "mutex-a_b.lock".
bool NamedMutex::TryAcquire(std::string_view name) {
  Release();
  // The name may hold characters that are not safe in a file name.
  std::string safe;
  for (char c : name) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '.';
    safe += ok ? c : '_';
  }
  const std::string path = Join(RuntimeFolder(), "mutex-" + safe + ".lock");
  if (lock_.Open(path) != 0) {
    SetLastError(ERROR_ACCESS_DENIED);
    return false;
  }
  if (lock_.TryLock() != 0) {
    lock_.Close();
    SetLastError(ERROR_ALREADY_EXISTS);
    return false;
  }
  SetLastError(ERROR_SUCCESS);
  return true;
}

void NamedMutex::Release() { lock_.Close(); }

}  // namespace plat

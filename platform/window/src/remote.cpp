// Windows of other processes of the same user.
//
// Each process with a top-level window listens on the Unix-domain socket
// RuntimeFolder()/windows/<pid>.sock (folder 0700, socket 0600). A caller
// connects, sends one record and reads one answer; both sides check the
// peer's user id (SO_PEERCRED) and refuse other users. Records are bounded:
// a look-up carries at most kMaxFindBytes, WM_COPYDATA at most
// kMaxCopyDataBytes; a larger record is refused before its bytes are read.
//
// Record layout (host byte order; both ends run on this machine):
//   Header { u32 magic 'QWIN', u32 kind, u64 target, u64 sender, u32 msg,
//            u32 timeout_ms, u64 wparam, i64 lparam, u32 payload, u32 0 }
//   then `payload` bytes; the answer is
//   Reply  { u32 magic, u32 status (0 or a Win32 error), i64 result, u64 handle }.
//
// Only messages that carry no pointers are taken from other processes:
// WM_NULL, WM_CLOSE, WM_QUIT, WM_COMMAND, WM_SYSCOMMAND, everything from
// WM_USER up, and WM_COPYDATA, whose bytes are copied.
#include <dirent.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>
#include "plat/debug.h"
#include "plat/locations.h"
#include "plat/thread.h"
#include "state.h"

namespace plat::win::remote {
namespace {

constexpr std::uint32_t kMagic = 0x4E495751u;  // "QWIN"
constexpr std::size_t kMaxFindBytes = 1024;
constexpr int kMaxConnections = 32;
constexpr int kReadTimeoutMs = 5000;
constexpr DWORD kQueryTimeoutMs = 2000;

enum Kind : std::uint32_t { kFind = 1, kPost = 2, kSend = 3, kCopyData = 4, kAlive = 5, kShow = 6, kForeground = 7 };

struct Header {
  std::uint32_t magic;
  std::uint32_t kind;
  std::uint64_t target;
  std::uint64_t sender;
  std::uint32_t msg;
  std::uint32_t timeout_ms;
  std::uint64_t wparam;
  std::int64_t lparam;
  std::uint32_t payload;
  std::uint32_t reserved;
};
static_assert(sizeof(Header) == 56);

struct Reply {
  std::uint32_t magic;
  std::uint32_t status;
  std::int64_t result;
  std::uint64_t handle;
};
static_assert(sizeof(Reply) == 24);

// The socket folder; empty when it cannot be made or is not this user's
// own private folder (then no other process is reached or heard).
std::string Dir() {
  std::string d = RuntimeFolder() + "/windows";
  if (mkdir(d.c_str(), 0700) != 0 && errno != EEXIST) {
    LogF(LogLevel::Warn, "window", "cannot make the socket folder %s: %s", d.c_str(), std::strerror(errno));
    return {};
  }
  struct stat st {};
  if (lstat(d.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid() || (st.st_mode & 0022)) {
    LogF(LogLevel::Warn, "window", "socket folder %s is not a private folder of this user; not used", d.c_str());
    return {};
  }
  return d;
}

std::string SocketPath(const std::string& dir, pid_t pid) { return dir + "/" + std::to_string(pid) + ".sock"; }

bool WriteAll(int fd, const void* data, std::size_t n) {
  const char* p = static_cast<const char*>(data);
  while (n) {
    ssize_t w = send(fd, p, n, MSG_NOSIGNAL);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    p += w;
    n -= static_cast<std::size_t>(w);
  }
  return true;
}

// Reads n bytes; waits at most timeout_ms in all (INFINITE: no limit). With
// pump set, messages sent to the calling thread are handled while it waits,
// so a peer that sends back to us while we wait does not dead-lock.
bool ReadAll(int fd, void* data, std::size_t n, DWORD timeout_ms, bool pump) {
  char* p = static_cast<char*>(data);
  std::uint64_t end = timeout_ms == INFINITE ? 0 : GetTickCount64() + timeout_ms;
  std::shared_ptr<Queue> q = pump ? CurrentQueue() : nullptr;
  while (n) {
    int slice = pump ? 10 : 1000;
    if (end) {
      std::uint64_t now = GetTickCount64();
      if (now >= end) return false;
      slice = static_cast<int>(std::min<std::uint64_t>(slice, end - now));
    }
    pollfd pf{fd, POLLIN, 0};
    int r = poll(&pf, 1, slice);
    if (r < 0 && errno != EINTR) return false;
    if (r <= 0) {
      if (q) HandleSentMessages(*q);
      continue;
    }
    ssize_t got = recv(fd, p, n, 0);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (got <= 0) return false;
    p += got;
    n -= static_cast<std::size_t>(got);
  }
  return true;
}

bool PeerIsUs(int fd, pid_t* pid) {
  ucred cr{};
  socklen_t len = sizeof cr;
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cr, &len) != 0) return false;
  if (pid) *pid = cr.pid;
  return cr.uid == geteuid();
}

void SendReply(int fd, DWORD status, LRESULT result = 0, std::uint64_t handle = 0) {
  Reply r{kMagic, status, static_cast<std::int64_t>(result), handle};
  WriteAll(fd, &r, sizeof r);
}

bool AllowedFromOutside(UINT msg) {
  return msg >= WM_USER || msg == WM_NULL || msg == WM_CLOSE || msg == WM_QUIT || msg == WM_COMMAND ||
         msg == WM_SYSCOMMAND;
}

std::map<std::pair<pid_t, std::uint64_t>, HWND>& Proxies() {
  static auto* m = new std::map<std::pair<pid_t, std::uint64_t>, HWND>;
  return *m;
}

bool LocalWindow(HWND h) {
  std::lock_guard lk(S().mu);
  return FindLocal(h) != nullptr;
}

// Serves one connection: one record, one answer.
void Serve(int fd) {
  pid_t peer_pid = 0;
  if (!PeerIsUs(fd, &peer_pid)) {
    Log(LogLevel::Warn, "window", "refused a window record from a process of another user");
    SendReply(fd, ERROR_ACCESS_DENIED);
    return;
  }
  Header h{};
  if (!ReadAll(fd, &h, sizeof h, kReadTimeoutMs, false) || h.magic != kMagic) return;
  std::size_t limit = h.kind == kCopyData ? kMaxCopyDataBytes : h.kind == kFind ? kMaxFindBytes : 0;
  if (h.payload > limit) {
    LogF(LogLevel::Warn, "window", "refused a window record of %u bytes from process %d (at most %zu)",
         h.payload, static_cast<int>(peer_pid), limit);
    SendReply(fd, ERROR_NOT_ENOUGH_QUOTA);
    return;
  }
  std::vector<char> payload(h.payload);
  if (h.payload && !ReadAll(fd, payload.data(), payload.size(), kReadTimeoutMs, false)) return;

  if (h.kind == kFind) {
    if (payload.size() < 1) return SendReply(fd, ERROR_INVALID_PARAMETER);
    unsigned flags = static_cast<unsigned char>(payload[0]);
    std::string body(payload.begin() + 1, payload.end());
    std::size_t z = body.find('\0');
    if (z == std::string::npos) return SendReply(fd, ERROR_INVALID_PARAMETER);
    std::string cls = body.substr(0, z);
    std::string rest = body.substr(z + 1);
    std::string title = rest.substr(0, rest.find('\0'));
    HWND found = FindWindowEx(nullptr, nullptr, (flags & 1) ? cls.c_str() : nullptr, (flags & 2) ? title.c_str() : nullptr);
    return SendReply(fd, found ? 0 : ERROR_INVALID_WINDOW_HANDLE, 0, reinterpret_cast<std::uint64_t>(found));
  }

  HWND target = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(h.target));
  if (!LocalWindow(target)) return SendReply(fd, ERROR_INVALID_WINDOW_HANDLE);
  DWORD wait = h.timeout_ms ? h.timeout_ms : INFINITE;
  switch (h.kind) {
    case kAlive:
      return SendReply(fd, 0, 1);
    case kShow:
      return SendReply(fd, 0, ShowWindow(target, static_cast<int>(h.wparam)));
    case kForeground:
      if (IsIconic(target)) ShowWindow(target, SW_RESTORE);
      return SendReply(fd, 0, SetForegroundWindow(target));
    case kPost: {
      if (!AllowedFromOutside(h.msg)) return SendReply(fd, ERROR_ACCESS_DENIED);
      std::shared_ptr<Queue> q;
      {
        std::lock_guard lk(S().mu);
        if (Window* w = FindLocal(target)) q = w->queue;
      }
      bool open = false;
      if (q) {
        std::lock_guard lk(q->m);
        open = q->alive && q->posted.size() < 10000;
      }
      if (!open) return SendReply(fd, ERROR_NOT_ENOUGH_QUOTA);
      // The answer goes first: the message may end this process (WM_CLOSE,
      // WM_QUIT) before another line of this thread runs. The lock keeps
      // posts in the order their senders were answered: a sender's next post
      // cannot be queued before this one.
      static std::mutex* post_order = new std::mutex;
      std::lock_guard order(*post_order);
      SendReply(fd, 0);
      POINT pt{};
      GetCursorPos(&pt);
      PostToQueue(*q, MSG{target, h.msg, static_cast<WPARAM>(h.wparam), static_cast<LPARAM>(h.lparam), GetTickCount(), pt},
                  true);
      return;
    }
    case kSend: {
      if (!AllowedFromOutside(h.msg)) return SendReply(fd, ERROR_ACCESS_DENIED);
      LRESULT r = 0;
      bool ok = SendInternal(target, h.msg, static_cast<WPARAM>(h.wparam), static_cast<LPARAM>(h.lparam),
                             SMTO_NORMAL, wait, &r, true);
      return SendReply(fd, ok ? 0 : GetLastError(), r);
    }
    case kCopyData: {
      COPYDATASTRUCT cds{static_cast<ULONG_PTR>(h.wparam), static_cast<DWORD>(payload.size()),
                         payload.empty() ? nullptr : payload.data()};
      HWND sender = h.sender ? Proxy(peer_pid, h.sender) : nullptr;
      LRESULT r = 0;
      bool ok = SendInternal(target, WM_COPYDATA, reinterpret_cast<WPARAM>(sender), reinterpret_cast<LPARAM>(&cds),
                             SMTO_NORMAL, wait, &r, true);
      return SendReply(fd, ok ? 0 : GetLastError(), r);
    }
  }
  SendReply(fd, ERROR_INVALID_PARAMETER);
}

// Records being served, each on a thread of its own; at most kMaxConnections.
struct Connections {
  std::mutex m;
  std::condition_variable freed;
  int count = 0;
};
Connections& Conns() {
  static auto* c = new Connections;
  return *c;
}

void AcceptLoop(int lfd) {
  for (;;) {
    // With every slot busy the next sender waits in the backlog (its own
    // wait is bounded) rather than being turned away: a burst of posts from
    // one process must not lose a message because earlier threads of ours
    // have not yet ended.
    {
      std::unique_lock lk(Conns().m);
      Conns().freed.wait(lk, [] { return Conns().count < kMaxConnections; });
    }
    int c = accept4(lfd, nullptr, nullptr, SOCK_CLOEXEC);
    if (c < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      Sleep(50);
      continue;
    }
    {
      std::lock_guard lk(Conns().m);
      ++Conns().count;
    }
    // One short-lived thread per record; the record's handler may wait for
    // the owner thread of its window.
    std::thread([c] {
      Serve(c);
      close(c);
      std::lock_guard lk(Conns().m);
      --Conns().count;
      Conns().freed.notify_one();
    }).detach();
  }
}

std::string& ListenPath() {
  static auto* p = new std::string;
  return *p;
}

// The process that made the socket; a child forked from it inherits the
// exit handler and must not take its parent's socket away.
pid_t g_listen_pid = 0;

void RemoveSocketAtExit() {
  if (!ListenPath().empty() && getpid() == g_listen_pid) unlink(ListenPath().c_str());
}

void StartListener() {
  std::string dir = Dir();
  if (dir.empty()) return;
  std::string path = SocketPath(dir, getpid());
  sockaddr_un addr{};
  if (path.size() >= sizeof addr.sun_path) {
    LogF(LogLevel::Warn, "window", "socket path %s is too long; other processes cannot reach this one", path.c_str());
    return;
  }
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return;
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  unlink(path.c_str());  // a socket left by a dead process of the same pid
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || chmod(path.c_str(), 0600) != 0 ||
      listen(fd, 16) != 0) {
    LogF(LogLevel::Warn, "window", "cannot listen on %s: %s", path.c_str(), std::strerror(errno));
    close(fd);
    return;
  }
  ListenPath() = path;
  g_listen_pid = getpid();
  std::atexit(RemoveSocketAtExit);
  std::thread(AcceptLoop, fd).detach();
}

// When a process started (clock ticks after boot), to tell it from a later
// process with the same id; 0 when it is not running.
std::uint64_t StartTime(pid_t pid) {
  std::string path = "/proc/" + std::to_string(pid) + "/stat";
  FILE* f = std::fopen(path.c_str(), "r");
  if (!f) return 0;
  char buf[1024];
  std::size_t n = std::fread(buf, 1, sizeof buf - 1, f);
  std::fclose(f);
  buf[n] = 0;
  // Fields after the command name (which may hold spaces) start after ')'.
  const char* p = std::strrchr(buf, ')');
  if (!p) return 0;
  int field = 2;
  for (++p; *p && field < 22; ++p)
    if (*p == ' ') ++field;
  return std::strtoull(p, nullptr, 10);
}

// Start times of the processes we hold proxies for. Guarded by S().mu.
std::map<pid_t, std::uint64_t>& Started() {
  static auto* m = new std::map<pid_t, std::uint64_t>;
  return *m;
}

// The process is gone: its proxies stop being windows.
void ForgetProcess(pid_t pid) {
  std::lock_guard lk(S().mu);
  Started().erase(pid);
  auto& px = Proxies();
  for (auto it = px.begin(); it != px.end();) {
    if (it->first.first == pid) {
      S().windows.erase(reinterpret_cast<std::uintptr_t>(it->second));
      it = px.erase(it);
    } else {
      ++it;
    }
  }
}

// Connects to a process's socket; -1 when it is not there (a socket of a
// dead process is removed) or belongs to someone else.
int Connect(const std::string& dir, pid_t pid, DWORD* err) {
  *err = ERROR_INVALID_WINDOW_HANDLE;
  std::string path = SocketPath(dir, pid);
  sockaddr_un addr{};
  if (path.size() >= sizeof addr.sun_path) return -1;
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  // A peer that does not accept (its backlog full) or does not read must
  // not hold us: the wait in connect and in each send is bounded.
  timeval tv{kQueryTimeoutMs / 1000, (kQueryTimeoutMs % 1000) * 1000};
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    int e = errno;
    close(fd);
    if ((e == ECONNREFUSED || e == ENOENT) && kill(pid, 0) != 0 && errno == ESRCH) {
      unlink(path.c_str());
      ForgetProcess(pid);
    }
    return -1;
  }
  pid_t peer = 0;
  if (!PeerIsUs(fd, &peer) || peer != pid) {
    LogF(LogLevel::Warn, "window", "socket %s is not served by process %d of this user; ignored", path.c_str(),
         static_cast<int>(pid));
    close(fd);
    *err = ERROR_ACCESS_DENIED;
    return -1;
  }
  return fd;
}

// One record to a process and its answer. false (with the error set) when
// the process is gone, refuses or does not answer in time.
bool Call(pid_t pid, Header h, const void* payload, Reply* reply, DWORD timeout_ms, bool pump) {
  std::uint64_t known = 0;
  {
    std::lock_guard lk(S().mu);
    if (auto it = Started().find(pid); it != Started().end()) known = it->second;
  }
  if (known && StartTime(pid) != known) {
    // Another process has the id now: the windows we knew are gone.
    ForgetProcess(pid);
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return false;
  }
  DWORD err = ERROR_INVALID_WINDOW_HANDLE;
  std::string dir = Dir();
  int fd = dir.empty() ? -1 : Connect(dir, pid, &err);
  if (fd < 0) {
    SetLastError(err);
    return false;
  }
  h.magic = kMagic;
  bool ok = WriteAll(fd, &h, sizeof h) && (!h.payload || WriteAll(fd, payload, h.payload)) &&
            ReadAll(fd, reply, sizeof *reply, timeout_ms, pump) && reply->magic == kMagic;
  close(fd);
  if (!ok) {
    SetLastError(ERROR_TIMEOUT);
    return false;
  }
  if (reply->status) {
    SetLastError(reply->status);
    return false;
  }
  return true;
}

Header Base(const Window& w, Kind kind) {
  Header h{};
  h.kind = kind;
  h.target = w.remote_handle;
  return h;
}

}  // namespace

void EnsureListener() {
  static std::once_flag once;
  std::call_once(once, StartListener);
}

HWND Proxy(pid_t pid, std::uint64_t handle) {
  State& s = S();
  std::lock_guard lk(s.mu);
  auto key = std::make_pair(pid, handle);
  if (auto it = Proxies().find(key); it != Proxies().end() && win::Find(it->second)) return it->second;
  auto w = std::make_unique<Window>();
  HWND h = reinterpret_cast<HWND>(s.next_handle);
  s.next_handle += 4;
  w->h = h;
  w->remote = true;
  w->pid = pid;
  w->remote_handle = handle;
  s.windows[reinterpret_cast<std::uintptr_t>(h)] = std::move(w);
  Proxies()[key] = h;
  if (!Started().count(pid)) Started()[pid] = StartTime(pid);
  return h;
}

HWND Find(LPCSTR class_name, LPCSTR title) {
  std::string payload(1, static_cast<char>((class_name ? 1 : 0) | (title ? 2 : 0)));
  payload += class_name ? class_name : "";
  payload.push_back('\0');
  payload += title ? title : "";
  payload.push_back('\0');
  if (payload.size() > kMaxFindBytes) return nullptr;
  std::string dir = Dir();
  if (dir.empty()) return nullptr;
  DIR* d = opendir(dir.c_str());
  if (!d) return nullptr;
  std::vector<pid_t> pids;
  while (dirent* e = readdir(d)) {
    std::string name = e->d_name;
    if (name.size() < 6 || name.compare(name.size() - 5, 5, ".sock") != 0) continue;
    std::string digits = name.substr(0, name.size() - 5);
    if (digits.find_first_not_of("0123456789") != std::string::npos) continue;
    pid_t pid = static_cast<pid_t>(std::strtol(digits.c_str(), nullptr, 10));
    if (pid > 0 && pid != getpid()) pids.push_back(pid);
  }
  closedir(d);
  std::sort(pids.begin(), pids.end());
  for (pid_t pid : pids) {
    Header h{};
    h.kind = kFind;
    h.payload = static_cast<std::uint32_t>(payload.size());
    Reply r{};
    if (Call(pid, h, payload.data(), &r, kQueryTimeoutMs, false) && r.handle) return Proxy(pid, r.handle);
  }
  SetLastError(ERROR_FILE_NOT_FOUND);
  return nullptr;
}

bool Post(const Window& w, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_COPYDATA) {
    SetLastError(ERROR_INVALID_PARAMETER);  // WM_COPYDATA is sent, never posted
    return false;
  }
  Header h = Base(w, kPost);
  h.msg = msg;
  h.wparam = wp;
  h.lparam = lp;
  Reply r{};
  return Call(w.pid, h, nullptr, &r, kQueryTimeoutMs, false);
}

bool Send(const Window& w, UINT msg, WPARAM wp, LPARAM lp, UINT timeout_ms, LRESULT* result) {
  Header h = Base(w, kSend);
  h.msg = msg;
  h.timeout_ms = timeout_ms == INFINITE ? 0 : std::max<UINT>(timeout_ms, 1);
  const void* payload = nullptr;
  if (msg == WM_COPYDATA) {
    const auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lp);
    if (!cds || (cds->cbData && !cds->lpData)) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return false;
    }
    if (cds->cbData > kMaxCopyDataBytes) {
      SetLastError(ERROR_NOT_ENOUGH_QUOTA);
      return false;
    }
    h.kind = kCopyData;
    h.wparam = cds->dwData;
    h.payload = cds->cbData;
    payload = cds->lpData;
    HWND sender = reinterpret_cast<HWND>(wp);
    {
      std::lock_guard lk(S().mu);
      if (FindLocal(sender)) h.sender = reinterpret_cast<std::uint64_t>(sender);
    }
    if (h.sender) EnsureListener();  // so that the receiver can answer the sender
  } else {
    h.wparam = wp;
    h.lparam = lp;
  }
  Reply r{};
  DWORD wait = timeout_ms == INFINITE ? INFINITE : timeout_ms + 1000;
  if (!Call(w.pid, h, payload, &r, wait, true)) return false;
  *result = static_cast<LRESULT>(r.result);
  return true;
}

bool Alive(const Window& w) {
  Reply r{};
  return Call(w.pid, Base(w, kAlive), nullptr, &r, kQueryTimeoutMs, false);
}

bool Show(const Window& w, int cmd) {
  Header h = Base(w, kShow);
  h.wparam = static_cast<std::uint64_t>(cmd);
  Reply r{};
  return Call(w.pid, h, nullptr, &r, kQueryTimeoutMs, true) && r.result;
}

bool Foreground(const Window& w) {
  Reply r{};
  return Call(w.pid, Base(w, kForeground), nullptr, &r, kQueryTimeoutMs, true) && r.result;
}

}  // namespace plat::win::remote

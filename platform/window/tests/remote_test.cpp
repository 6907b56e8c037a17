// Windows of other processes: look-up by class, posted and sent numbers,
// WM_COPYDATA records, refused records, dead processes, registered messages.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <random>
#include <filesystem>
#include <fstream>
#include "plat/locations.h"
#include "png_util.h"
#include "test_util.h"

extern char** environ;
using namespace wintest;

namespace {

std::string HereDir() {
  char buf[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  std::string p(buf, n > 0 ? static_cast<std::size_t>(n) : 0);
  return p.substr(0, p.rfind('/'));
}

// Runs window_peer with args; its stdout comes back through a pipe.
class Peer {
 public:
  explicit Peer(std::vector<std::string> args) {
    std::string exe = HereDir() + "/window_peer";
    int fds[2];
    EXPECT_EQ(pipe2(fds, O_CLOEXEC), 0);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
    std::vector<char*> argv{exe.data()};
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    EXPECT_EQ(posix_spawn(&pid_, exe.c_str(), &fa, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&fa);
    close(fds[1]);
    out_ = fds[0];
  }
  ~Peer() {
    if (pid_ > 0 && !reaped_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    close(out_);
  }
  // The next line of output, waiting at most ms.
  std::string Line(int ms = 10000) {
    std::string line;
    std::uint64_t end = plat::GetTickCount64() + ms;
    char c;
    while (plat::GetTickCount64() < end) {
      pollfd pf{out_, POLLIN, 0};
      if (poll(&pf, 1, 50) <= 0) continue;
      if (read(out_, &c, 1) != 1) break;
      if (c == '\n') return line;
      line += c;
    }
    return line;
  }
  // The exit status, waiting at most ms; -1 when still running.
  int Wait(int ms = 10000) {
    std::uint64_t end = plat::GetTickCount64() + ms;
    int st = 0;
    while (plat::GetTickCount64() < end) {
      if (waitpid(pid_, &st, WNOHANG) == pid_) {
        reaped_ = true;
        return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
      }
      plat::Sleep(10);
    }
    return -1;
  }
  void Kill() { kill(pid_, SIGKILL); }
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  bool reaped_ = false;
};

std::string UniqueClass(const char* stem) { return std::string(stem) + std::to_string(getpid()); }

std::uint32_t Fnv(const std::vector<unsigned char>& d) {
  std::uint32_t h = 2166136261u;
  for (unsigned char c : d) {
    h ^= c;
    h *= 16777619u;
  }
  return h;
}

TEST(OtherProcesses, FindByClassPostSendAndCopyData) {
  std::string cls = UniqueClass("QmzPeerA");
  Peer peer({"serve", cls});
  ASSERT_EQ(peer.Line(), "ready");
  HWND h = FindWindow(cls.c_str(), nullptr);
  ASSERT_TRUE(h);
  EXPECT_TRUE(IsWindow(h));
  EXPECT_EQ(FindWindow(cls.c_str(), "peer"), h);  // the same proxy for the same window
  EXPECT_EQ(FindWindow(cls.c_str(), "other title"), nullptr);
  DWORD pid = 0;
  GetWindowThreadProcessId(h, &pid);
  EXPECT_EQ(pid, static_cast<DWORD>(peer.pid()));

  EXPECT_EQ(SendMessage(h, WM_USER + 1, 40, 2), 42);
  for (int i = 0; i < 200; ++i) ASSERT_TRUE(PostMessage(h, WM_APP, 0, i));
  std::uint64_t end = plat::GetTickCount64() + 5000;
  LRESULT posts = 0;
  while ((posts = SendMessage(h, WM_USER + 2, 0, 0)) != 200 && posts != -1 && plat::GetTickCount64() < end)
    plat::Sleep(10);
  EXPECT_EQ(posts, 200);  // all arrived, in order

  // The receiver can tell that a message came from another process.
  EXPECT_EQ(SendMessage(h, WM_USER + 3, 0, 0), 1);
  for (int i = 0; i < 3; ++i) PostMessage(h, WM_APP + 1, 0, 0);
  end = plat::GetTickCount64() + 5000;
  while (SendMessage(h, WM_USER + 4, 0, 0) != 3 && plat::GetTickCount64() < end) plat::Sleep(10);
  EXPECT_EQ(SendMessage(h, WM_USER + 4, 0, 0), 3);

  // A record of 256 KiB arrives intact; the sender's window can be called back.
  std::vector<unsigned char> data(256 * 1024);
  std::mt19937 rng(7);
  for (auto& b : data) b = static_cast<unsigned char>(rng());
  Handler mine;
  mine.handle = [](HWND, UINT m, WPARAM wp, LPARAM) -> std::optional<LRESULT> {
    if (m == WM_USER + 9) return static_cast<LRESULT>(wp * 3);
    return std::nullopt;
  };
  HWND me = Make(&mine, WS_POPUP, 0, 0, 10, 10);
  COPYDATASTRUCT cds{5003, static_cast<DWORD>(data.size()), data.data()};
  EXPECT_EQ(SendMessage(h, WM_COPYDATA, reinterpret_cast<WPARAM>(me), reinterpret_cast<LPARAM>(&cds)),
            static_cast<LRESULT>(Fnv(data) ^ 5003u));
  std::vector<unsigned char> back{'c', 'a', 'l', 'l', ' ', 'b', 'a', 'c', 'k'};
  COPYDATASTRUCT cb{1, 9, back.data()};
  EXPECT_EQ(SendMessage(h, WM_COPYDATA, reinterpret_cast<WPARAM>(me), reinterpret_cast<LPARAM>(&cb)),
            static_cast<LRESULT>(Fnv(back) ^ 1u) + 15);

  // Closing it ends the process; its window is gone for every caller.
  EXPECT_TRUE(PostMessage(h, WM_CLOSE, 0, 0)) << plat::GetLastError();
  EXPECT_EQ(peer.Wait(), 0);
  EXPECT_FALSE(IsWindow(h));
  EXPECT_EQ(FindWindow(cls.c_str(), nullptr), nullptr);
  EXPECT_FALSE(PostMessage(h, WM_APP, 0, 0));
  DestroyWindow(me);
}

// More senders at once than the receiver serves records at a time: each one
// waits its turn, none is turned away.
TEST(OtherProcesses, ABurstOfSendersLosesNoPost) {
  std::string cls = UniqueClass("QmzPeerBurst");
  Peer peer({"serve", cls});
  ASSERT_EQ(peer.Line(), "ready");
  HWND h = FindWindow(cls.c_str(), nullptr);
  ASSERT_TRUE(h);
  constexpr int kSenders = 64, kEach = 4;
  std::promise<void> go;
  std::shared_future<void> start = go.get_future().share();
  std::vector<std::future<int>> sent;
  for (int t = 0; t < kSenders; ++t) {
    sent.push_back(std::async(std::launch::async, [h, start] {
      start.wait();
      int ok = 0;
      for (int i = 0; i < kEach; ++i) ok += PostMessage(h, WM_APP + 1, 0, i) ? 1 : 0;
      return ok;
    }));
  }
  go.set_value();
  int accepted = 0;
  for (auto& f : sent) accepted += f.get();
  EXPECT_EQ(accepted, kSenders * kEach) << "posts refused: " << plat::GetLastError();
  std::uint64_t end = plat::GetTickCount64() + 10000;
  LRESULT arrived = 0;
  while ((arrived = SendMessage(h, WM_USER + 4, 0, 0)) != kSenders * kEach && plat::GetTickCount64() < end)
    plat::Sleep(10);
  EXPECT_EQ(arrived, kSenders * kEach);
  EXPECT_TRUE(PostMessage(h, WM_CLOSE, 0, 0));
  EXPECT_EQ(peer.Wait(), 0);
}

TEST(OtherProcesses, ADeadProcessesWindowDisappears) {
  std::string cls = UniqueClass("QmzPeerDead");
  Peer peer({"serve", cls});
  ASSERT_EQ(peer.Line(), "ready");
  HWND h = FindWindow(cls.c_str(), nullptr);
  ASSERT_TRUE(h);
  peer.Kill();
  EXPECT_NE(peer.Wait(), -1);
  EXPECT_FALSE(IsWindow(h));
  EXPECT_EQ(SendMessage(h, WM_USER + 1, 1, 1), 0);
  EXPECT_EQ(FindWindow(cls.c_str(), nullptr), nullptr);
  // The dead process's socket is cleared away by the look-up.
  std::string sock = plat::RuntimeFolder() + "/windows/" + std::to_string(peer.pid()) + ".sock";
  EXPECT_NE(access(sock.c_str(), F_OK), 0);
}

// The record layout as it travels (see the transport's description).
struct WireHeader {
  std::uint32_t magic, kind;
  std::uint64_t target, sender;
  std::uint32_t msg, timeout_ms;
  std::uint64_t wparam;
  std::int64_t lparam;
  std::uint32_t payload, reserved;
};
struct WireReply {
  std::uint32_t magic, status;
  std::int64_t result;
  std::uint64_t handle;
};

// Connects to a socket path relative to the current folder.
int ConnectTo(const std::string& path) {
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  std::strncpy(a.sun_path, path.c_str(), sizeof a.sun_path - 1);
  if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

TEST(OtherProcesses, OversizedAndPointerRecordsAreRefused) {
  std::string cls = UniqueClass("QmzPeerBig");
  Peer peer({"serve", cls});
  ASSERT_EQ(peer.Line(), "ready");
  HWND h = FindWindow(cls.c_str(), nullptr);
  ASSERT_TRUE(h);

  // The sender refuses to send more than the bound.
  std::vector<unsigned char> big(plat::kMaxCopyDataBytes + 1, 1);
  COPYDATASTRUCT cds{0, static_cast<DWORD>(big.size()), big.data()};
  EXPECT_EQ(SendMessage(h, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds)), 0);
  EXPECT_EQ(plat::GetLastError(), ERROR_NOT_ENOUGH_QUOTA);

  // The receiver refuses a record that announces more, before reading it.
  int fd = ConnectTo(plat::RuntimeFolder() + "/windows/" + std::to_string(peer.pid()) + ".sock");
  ASSERT_GE(fd, 0);
  WireHeader wh{0x4E495751u, 4, 0, 0, WM_COPYDATA, 0, 0, 0, 0xFFFFFFF0u, 0};
  ASSERT_EQ(write(fd, &wh, sizeof wh), static_cast<ssize_t>(sizeof wh));
  WireReply wr{};
  ASSERT_EQ(read(fd, &wr, sizeof wr), static_cast<ssize_t>(sizeof wr));
  EXPECT_EQ(wr.status, ERROR_NOT_ENOUGH_QUOTA);
  close(fd);

  // Messages whose lParam would be a pointer in the receiver are not taken.
  EXPECT_EQ(SendMessage(h, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("x")), 0);
  EXPECT_EQ(plat::GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_FALSE(PostMessage(h, WM_TIMER, 1, 0x1234));

  // The peer is unharmed.
  EXPECT_EQ(SendMessage(h, WM_USER + 1, 1, 2), 3);
  COPYDATASTRUCT ok{9, 0, nullptr};
  EXPECT_EQ(SendMessage(h, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&ok)), static_cast<LRESULT>(2166136261u ^ 9u));
}

TEST(OtherProcesses, ARecordFromAnotherUserIsRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  Handler h;
  HWND w = Make(&h, WS_POPUP, 0, 0, 10, 10);  // makes this process listen
  ASSERT_TRUE(w);
  std::string dir = plat::RuntimeFolder() + "/windows";
  std::string name = std::to_string(getpid()) + ".sock";
  // Let the other user reach the socket itself (and no more): search on the
  // socket folder, write on the socket. The child starts its path there.
  ASSERT_EQ(chmod((dir + "/" + name).c_str(), 0666), 0);
  ASSERT_EQ(chmod(dir.c_str(), 0711), 0);

  WireHeader wh{0x4E495751u, 4, reinterpret_cast<std::uint64_t>(w), 0, WM_COPYDATA, 1000, 0, 0, 4, 0};
  pid_t child = fork();
  if (child == 0) {
    // Only system calls from here on.
    if (chdir(dir.c_str()) != 0 || setegid(65534) != 0 || seteuid(65534) != 0) _exit(10);
    int fd = ConnectTo(name);
    if (fd < 0) _exit(11);
    // A server that closed early has refused too; the reply decides. Its
    // closed end must not end this child by SIGPIPE.
    if (send(fd, &wh, sizeof wh, MSG_NOSIGNAL) != static_cast<ssize_t>(sizeof wh) ||
        send(fd, "evil", 4, MSG_NOSIGNAL) != 4) {
    }
    WireReply wr{};
    ssize_t n = read(fd, &wr, sizeof wr);
    _exit(n == static_cast<ssize_t>(sizeof wr) && wr.status == ERROR_ACCESS_DENIED ? 0 : 12);
  }
  ASSERT_GT(child, 0);
  int st = 0;
  std::uint64_t end = plat::GetTickCount64() + 10000;
  pid_t done = 0;
  while ((done = waitpid(child, &st, WNOHANG)) == 0 && plat::GetTickCount64() < end) {
    PumpPending();
    plat::Sleep(10);
  }
  if (done == 0) {
    kill(child, SIGKILL);
    waitpid(child, &st, 0);
  }
  chmod(dir.c_str(), 0700);
  ASSERT_TRUE(WIFEXITED(st));
  EXPECT_EQ(WEXITSTATUS(st), 0);
  PumpUntil([] { return false; }, 100);
  EXPECT_TRUE(h.Of(WM_COPYDATA).empty());
  DestroyWindow(w);
}

// The transport as this process serves and uses it, driven from raw sockets
// and forked children.
std::string OwnSocket() { return plat::RuntimeFolder() + "/windows/" + std::to_string(getpid()) + ".sock"; }

TEST(Transport, CopyDataOutlivesTheSendersTimeOut) {
  // The handler is still reading the record when the sender has given up:
  // its bytes must stay valid until the handler returns.
  std::vector<unsigned char> data(64 * 1024);
  std::mt19937 rng(11);
  for (auto& b : data) b = static_cast<unsigned char>(rng());
  std::uint32_t seen = 0;
  bool handled = false;
  Handler hd;
  hd.handle = [&](HWND, UINT m, WPARAM, LPARAM lp) -> std::optional<LRESULT> {
    if (m != WM_COPYDATA) return std::nullopt;
    plat::Sleep(400);
    const auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lp);
    const auto* p = static_cast<const unsigned char*>(cds->lpData);
    seen = Fnv(std::vector<unsigned char>(p, p + cds->cbData)) ^ static_cast<std::uint32_t>(cds->dwData);
    handled = true;
    return 1;
  };
  HWND w = Make(&hd, WS_POPUP, 0, 0, 10, 10);
  ASSERT_TRUE(w);
  int fd = ConnectTo(OwnSocket());
  ASSERT_GE(fd, 0);
  WireHeader wh{0x4E495751u, 4, reinterpret_cast<std::uint64_t>(w), 0, WM_COPYDATA, 50, 77, 0,
                static_cast<std::uint32_t>(data.size()), 0};
  ASSERT_EQ(write(fd, &wh, sizeof wh), static_cast<ssize_t>(sizeof wh));
  ASSERT_EQ(write(fd, data.data(), data.size()), static_cast<ssize_t>(data.size()));
  WireReply wr{};
  std::size_t got = 0;
  ASSERT_TRUE(PumpUntil([&] {
    pollfd pf{fd, POLLIN, 0};
    if (poll(&pf, 1, 0) == 1) {
      ssize_t n = read(fd, reinterpret_cast<char*>(&wr) + got, sizeof wr - got);
      if (n > 0) got += static_cast<std::size_t>(n);
    }
    return handled && got == sizeof wr;
  }, 10000));
  close(fd);
  EXPECT_EQ(wr.status, ERROR_TIMEOUT);
  EXPECT_EQ(seen, Fnv(data) ^ 77u);
  DestroyWindow(w);
}

TEST(Transport, AForkedChildLeavesTheSocketAlone) {
  Handler hd;
  HWND w = Make(&hd, WS_POPUP, 0, 0, 10, 10);  // makes this process listen
  ASSERT_TRUE(w);
  std::string sock = OwnSocket();
  ASSERT_EQ(access(sock.c_str(), F_OK), 0);
  pid_t child = fork();
  if (child == 0) std::exit(0);  // runs the handlers registered with atexit
  ASSERT_GT(child, 0);
  int st = 0;
  std::uint64_t end = plat::GetTickCount64() + 10000;
  pid_t done = 0;
  while ((done = waitpid(child, &st, WNOHANG)) == 0 && plat::GetTickCount64() < end) plat::Sleep(10);
  if (done == 0) {
    kill(child, SIGKILL);
    waitpid(child, &st, 0);
  }
  ASSERT_TRUE(WIFEXITED(st));
  EXPECT_EQ(access(sock.c_str(), F_OK), 0) << "the parent can no longer be reached";
  DestroyWindow(w);
}

TEST(Transport, APeerThatNeverAcceptsDoesNotHangLookUps) {
  // A process of this user listens and never accepts; its backlog is full,
  // so a plain connect would wait for ever.
  std::string dir = plat::RuntimeFolder() + "/windows";
  mkdir(dir.c_str(), 0700);
  int ready[2];
  ASSERT_EQ(pipe2(ready, O_CLOEXEC), 0);
  pid_t child = fork();
  if (child == 0) {
    char path[sizeof(sockaddr_un{}.sun_path)];
    int n = std::snprintf(path, sizeof path, "%s/%d.sock", dir.c_str(), static_cast<int>(getpid()));
    if (n <= 0 || static_cast<std::size_t>(n) >= sizeof path) _exit(10);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::memcpy(a.sun_path, path, static_cast<std::size_t>(n) + 1);
    int l = socket(AF_UNIX, SOCK_STREAM, 0);
    if (bind(l, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(l, 0) != 0) _exit(11);
    // Fills the backlog, unless a look-up of another test did already.
    int c = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
    if (connect(c, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 && errno != EAGAIN) _exit(12);
    if (write(ready[1], "r", 1) != 1) _exit(13);
    for (;;) pause();
  }
  ASSERT_GT(child, 0);
  close(ready[1]);
  struct Reap {
    pid_t pid;
    std::string sock;
    ~Reap() {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
      unlink(sock.c_str());
    }
  } reap{child, dir + "/" + std::to_string(child) + ".sock"};
  pollfd pf{ready[0], POLLIN, 0};
  ASSERT_EQ(poll(&pf, 1, 10000), 1);
  char c;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  close(ready[0]);

  std::string cls = UniqueClass("QmzNobody");
  auto look = std::async(std::launch::async, [&] { return FindWindow(cls.c_str(), nullptr); });
  bool answered = look.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
  if (!answered) kill(child, SIGKILL);  // lets the look-up end before the check fails
  EXPECT_TRUE(answered);
  EXPECT_EQ(look.get(), nullptr);
}

TEST(OtherProcesses, RegisteredMessagesAgree) {
  std::string name = "QmzShared" + std::to_string(getpid());
  UINT mine = RegisterWindowMessage(name.c_str());
  Peer peer({"regmsg", name});
  EXPECT_EQ(peer.Line(), std::to_string(mine));
  EXPECT_EQ(peer.Wait(), 0);
}

// A program on the headless display driven by a script through its FIFO:
// each command is done as a user would and answered in order.
TEST(OtherProcesses, ScriptedInputDrivesAHeadlessProgram) {
  const std::string dir = plat::TempFolder() + "/qmz-script-" + std::to_string(getpid());
  ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
  const std::string fifo = dir + "/input";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  ASSERT_EQ(setenv("QMZ_INPUT_SCRIPT", fifo.c_str(), 1), 0);
  std::string cls = UniqueClass("QmzScripted");
  Peer peer({"input", cls});
  unsetenv("QMZ_INPUT_SCRIPT");
  ASSERT_EQ(peer.Line(), "ready");
  HWND h = FindWindow(cls.c_str(), nullptr);
  ASSERT_NE(h, nullptr);

  const int in = open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(in, 0);
  std::size_t answered = 0;
  // Sends one command; its answer line.
  auto command = [&](const std::string& line) {
    const std::string l = line + "\n";
    EXPECT_EQ(write(in, l.data(), l.size()), static_cast<ssize_t>(l.size()));
    for (int i = 0; i < 500; ++i) {
      std::ifstream out(fifo + ".out");
      std::vector<std::string> lines;
      for (std::string a; std::getline(out, a);) lines.push_back(a);
      if (lines.size() > answered) return lines[answered++];
      plat::Sleep(20);
    }
    return std::string("no answer");
  };
  const std::string list = cls + "/7";
  struct Case {
    std::string line;
    std::string answer;  // its start
  } cases[] = {
      {"info " + list, "ok visible=1 enabled=1 rect=0,0,300,120"},
      {"# a comment is skipped", ""},
      {"info NoSuchClass", "error no window NoSuchClass"},
      {"info " + cls + "/99", "error no window"},
      {"wave " + list, "error unknown command wave"},
      {"click " + list, "error click needs x and y"},
      {"dblclick-item " + list + " 9", "error no row 9"},
      {"key 0", "error bad key"},
      {"key 0x10+", "error bad key"},
      {"text", "error text needs something to type"},
      {"click " + cls + " 40 150", "ok"},
      {"dblclick-item " + list + " 2", "ok"},
      {"key 0x10+0x42 B", "ok"},
      {"shot " + cls + " " + dir + "/shot.png", "ok"},
  };
  for (const Case& c : cases) {
    if (c.answer.empty()) {
      const std::string l = c.line + "\n";
      ASSERT_EQ(write(in, l.data(), l.size()), static_cast<ssize_t>(l.size()));
      continue;
    }
    EXPECT_EQ(command(c.line).rfind(c.answer, 0), 0u) << c.line;
  }
  close(in);
  // What the program got: the press below the list at its client point, the
  // third row's double click, Shift+B in the list that has the focus now.
  EXPECT_EQ(SendMessage(h, WM_USER + 5, 0, 0), MAKELPARAM(40, 150));
  EXPECT_EQ(SendMessage(h, WM_USER + 6, 0, 0), 2);
  EXPECT_EQ(SendMessage(h, WM_USER + 7, 0, 0), 0x142) << "B with Shift held";
  int w = 0, ht = 0;
  std::vector<unsigned char> rgb;
  ASSERT_TRUE(ReadPng(dir + "/shot.png", &w, &ht, &rgb));
  EXPECT_EQ(w, 300);
  EXPECT_EQ(ht, 200);
  EXPECT_FALSE(std::filesystem::exists(dir + "/shot.png.part"));
  PostMessage(h, WM_CLOSE, 0, 0);
  EXPECT_EQ(peer.Wait(), 0);
  std::filesystem::remove_all(dir);
}

}  // namespace

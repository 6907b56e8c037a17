// Network streams through a loopback HTTP server run by the test.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <atomic>
#include <fstream>
#include <iterator>
#include <thread>
#include "QMZ_Player/QMZ_Player.h"
#include "player_test_util.h"
#include "sine_fixture.h"

using namespace QMZ::Player;
using namespace QMZ::Media;
using qmz_player_test::Receiver;
using qmz_player_test::TempDir;

namespace {

// Serves one body to every GET on 127.0.0.1 until destroyed; stops by itself
// after 200 requests.
class LoopbackServer {
 public:
  // Binding and listening finish before the thread starts, so a client may connect as soon as the
  // constructor returns. If either fails, port_ stays 0 and no thread runs, which the test checks
  // through port().
  explicit LoopbackServer(std::string body) : body_(std::move(body)) {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system pick a free one; getsockname reads back which.
    addr.sin_port = 0;
    if (bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd_, 8) != 0) return;
    socklen_t len = sizeof addr;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] { Run(); });
  }
  ~LoopbackServer() {
    stop_ = true;
    // Joined before the socket is closed, since Run still polls and accepts on it. The thread is
    // not joinable when the set-up failed.
    if (thread_.joinable()) thread_.join();
    close(fd_);
  }
  int port() const { return port_; }
  int requests() const { return requests_; }

 private:
  void Run() {
    while (!stop_ && requests_ < 200) {
      pollfd p{fd_, POLLIN, 0};
      // The 50 ms limit lets the loop notice stop_ even when no client comes; a bare accept would
      // block the join.
      if (poll(&p, 1, 50) <= 0) continue;
      int c = accept(fd_, nullptr, nullptr);
      if (c < 0) continue;
      std::string request;
      char buf[1024];
      pollfd q{c, POLLIN, 0};
      // A request may arrive in pieces, so reading goes on until the blank line that ends the
      // headers. A client that closes or stays silent for 2 s is still counted and answered.
      while (request.find("\r\n\r\n") == std::string::npos && poll(&q, 1, 2000) > 0) {
        ssize_t n = read(c, buf, sizeof buf);
        if (n <= 0) break;
        request.append(buf, static_cast<size_t>(n));
      }
      ++requests_;
      std::string head = "HTTP/1.0 200 OK\r\nContent-Type: audio/wav\r\nContent-Length: " + std::to_string(body_.size()) + "\r\n\r\n";
      std::string all = head + body_;
      size_t sent = 0;
      while (sent < all.size() && !stop_) {
        // send may take only part of the data, hence the loop. Without MSG_NOSIGNAL, a client that
        // hangs up midway would raise SIGPIPE and end the test process; with it, send returns -1
        // and the loop stops.
        ssize_t n = send(c, all.data() + sent, all.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += static_cast<size_t>(n);
      }
      close(c);
    }
  }

  std::string body_;
  int fd_ = -1;
  int port_ = 0;
  // Both atomics are shared between the server thread and the test's thread.
  std::atomic<bool> stop_{false};
  std::atomic<int> requests_{0};
  std::thread thread_;
};

TEST(EngineNetwork, StopFreesANetworkStreamAndPlayOpensItAgain) {
  qaudio_test::UseTestAudioDriver();
  TempDir dir;
  ASSERT_EQ(qaudio_test::WriteSineFile(dir / "s.wav", "wav", {440.0}, 3.0), "");
  std::ifstream in(dir / "s.wav", std::ios::binary);
  LoopbackServer server(std::string(std::istreambuf_iterator<char>(in), {}));
  ASSERT_NE(server.port(), 0);
  const std::string url = "http://127.0.0.1:" + std::to_string(server.port()) + "/s.wav";

  Receiver rx;
  QMZ_Player player(rx.hwnd());
  MediaList list{QMZ_Media::Instance(url.c_str(), true, nullptr)};
  ASSERT_NE(list[0], nullptr);
  ASSERT_EQ(player.SetMediaList(list, nullptr), S_OK);
  ASSERT_EQ(player.Play(), S_OK);
  EXPECT_TRUE(player.IsStreaming());
  EXPECT_EQ(player.GetLocation(), url);
  ASSERT_TRUE(rx.PumpUntil([&] { return player.GetPosition() > 0.1f; }, 5000));
  // Taken as a baseline, so the test need not assume how many requests one open makes.
  const int before = server.requests();

  ASSERT_EQ(player.Stop(), S_OK);
  // Unlike a file stream, which keeps its handle after Stop, a network stream gives it up, so the
  // next Play has to ask the server again.
  EXPECT_EQ(player.GetStreamHandle(), 0u);
  EXPECT_FALSE(player.IsStreaming());
  ASSERT_EQ(player.Play(), S_OK);
  EXPECT_GT(server.requests(), before);
  EXPECT_NE(player.GetStreamHandle(), 0u);
  ASSERT_TRUE(rx.PumpUntil([&] { return player.GetPosition() > 0.1f; }, 5000));
  player.Close();
}

}  // namespace

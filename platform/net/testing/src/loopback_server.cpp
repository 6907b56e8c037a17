#include "plat/loopback_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <set>
#include <thread>

#include "plat/text.h"

namespace plat::net::testing {

namespace {

// Tested before each read, so a head can pass this limit by one read of 16 KiB before the
// connection is dropped.
constexpr std::size_t kMaxRequestHead = 64 * 1024;
constexpr std::size_t kMaxRequestBody = 16u << 20;

const char* ReasonOf(int status) {
  switch (status) {
    case 200: return "OK";
    case 204: return "No Content";
    case 206: return "Partial Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 304: return "Not Modified";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 416: return "Range Not Satisfiable";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    default: return "Status";
  }
}

std::string_view TrimView(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// One accepted connection, plain or TLS.
class Conn {
 public:
  // Takes over fd and ssl, which the destructor closes and frees; stop_fd still belongs to the
  // server. A null ssl means a plain connection.
  Conn(int fd, SSL* ssl, int stop_fd) : fd_(fd), ssl_(ssl), stop_fd_(stop_fd) {}
  ~Conn() {
    if (ssl_) {
      SSL_shutdown(ssl_);
      SSL_free(ssl_);
    }
    ::close(fd_);
  }
  // Bytes read, 0 at the peer's close, -1 on an error or a stop.
  ssize_t Read(char* buf, std::size_t n) {
    // Bytes that OpenSSL has already decrypted do not show up in poll, so waiting for the socket
    // then could hang.
    if (!ssl_ || SSL_pending(ssl_) == 0) {
      if (!WaitReadable(-1)) return -1;
    }
    if (ssl_) {
      const int r = SSL_read(ssl_, buf, static_cast<int>(std::min<std::size_t>(n, 1 << 30)));
      if (r > 0) return r;
      return SSL_get_error(ssl_, r) == SSL_ERROR_ZERO_RETURN ? 0 : -1;
    }
    for (;;) {
      const ssize_t r = ::recv(fd_, buf, n, 0);
      if (r < 0 && errno == EINTR) continue;
      return r;
    }
  }
  // Loops because a send may take part of the data. It does not watch the stop pipe: a write
  // blocked by a peer that does not read is ended by the shutdown in Stop.
  bool WriteAll(const char* data, std::size_t n) {
    while (n > 0) {
      ssize_t w;
      if (ssl_) {
        const int r = SSL_write(ssl_, data, static_cast<int>(std::min<std::size_t>(n, 1 << 20)));
        if (r <= 0) return false;
        w = r;
      } else {
        w = ::send(fd_, data, n, MSG_NOSIGNAL);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
      }
      data += w;
      n -= static_cast<std::size_t>(w);
    }
    return true;
  }
  bool WriteAll(std::string_view s) { return WriteAll(s.data(), s.size()); }
  // True when data (or the peer's close) can be read; false on a stop or
  // after ms (-1: no limit).
  bool WaitReadable(int ms) {
    pollfd p[2] = {{fd_, POLLIN, 0}, {stop_fd_, POLLIN, 0}};
    for (;;) {
      const int r = ::poll(p, 2, ms);
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) return false;
      // The stop is tested before the data, so it wins when both are there.
      if (p[1].revents) return false;
      return true;
    }
  }
  // Waits until the peer closes or the server stops, reading and dropping
  // whatever arrives.
  void WaitForClose() {
    char sink[4096];
    while (WaitReadable(-1)) {
      const ssize_t r = ssl_ ? SSL_read(ssl_, sink, sizeof sink) : ::recv(fd_, sink, sizeof sink, 0);
      if (r <= 0) return;
    }
  }
  // Sleeps ms unless the server stops first (then false).
  bool Pause(unsigned ms) {
    pollfd p = {stop_fd_, POLLIN, 0};
    return ::poll(&p, 1, static_cast<int>(ms)) == 0;
  }
  int fd() const { return fd_; }

 private:
  int fd_;
  SSL* ssl_;
  int stop_fd_;
};

struct Route {
  std::function<Reply(const Recorded&)> fn;
};

}  // namespace

Reply Reply::Text(std::string text, int status) {
  Reply r;
  r.status = status;
  r.body = std::make_shared<const std::string>(std::move(text));
  r.headers.push_back("Content-Type: text/plain; charset=utf-8");
  return r;
}

Reply Reply::Redirect(int status, std::string location) {
  Reply r;
  r.status = status;
  r.headers.push_back("Location: " + location);
  r.body = std::make_shared<const std::string>("moved");
  return r;
}

std::optional<std::string> Recorded::Header(std::string_view name) const {
  std::optional<std::string> found;
  for (const auto& [k, v] : headers)
    if (EqualsNoCaseAscii(k, name)) found = v;
  return found;
}

struct LoopbackServer::Impl {
  Options options;
  int listen_fd = -1;
  int stop_pipe[2] = {-1, -1};
  std::uint16_t port = 0;
  SSL_CTX* ctx = nullptr;
  std::thread acceptor;

  // Guards routes, records, workers, live_fds and connections, which the acceptor, the workers and
  // the callers' threads share.
  mutable std::mutex m;
  std::map<std::string, Route> routes;
  std::vector<Recorded> records;
  std::vector<std::thread> workers;
  std::set<int> live_fds;
  int connections = 0;
  bool running = false;

  // Ends on a stop or a failed poll; a failed accept is passed over. Handshakes and requests are
  // left to the workers, so a slow client does not hold up the others.
  void AcceptLoop() {
    for (;;) {
      pollfd p[2] = {{listen_fd, POLLIN, 0}, {stop_pipe[0], POLLIN, 0}};
      const int r = ::poll(p, 2, -1);
      if (r < 0 && errno == EINTR) continue;
      if (r < 0 || p[1].revents) return;
      const int fd = ::accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      // Head and body go out in separate writes; without TCP_NODELAY the second could wait for the
      // peer's acknowledgement of the first.
      const int one = 1;
      ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      std::lock_guard lk(m);
      const int number = ++connections;
      live_fds.insert(fd);
      workers.emplace_back([this, fd, number] { Serve(fd, number); });
    }
  }

  // A peer that goes away must not end the test program: writes to it fail
  // with EPIPE on these threads instead of raising SIGPIPE.
  static void BlockSigpipe() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
  }

  // Owns fd. The TLS handshake runs here without watching the stop pipe; Stop ends a hanging one
  // by shutting the socket down.
  void Serve(int fd, int number) {
    BlockSigpipe();
    SSL* ssl = nullptr;
    if (ctx) {
      ssl = SSL_new(ctx);
      SSL_set_fd(ssl, fd);
      if (SSL_accept(ssl) != 1) {
        SSL_free(ssl);
        ssl = nullptr;
        Forget(fd);
        ::close(fd);
        return;
      }
    }
    {
      Conn conn(fd, ssl, stop_pipe[0]);
      // Carries bytes read past the end of one request over to the next, so pipelined requests are
      // answered in turn.
      std::string pending;
      while (ServeOne(conn, pending, number)) {
      }
      // Must stay inside the block: conn closes fd at the brace below, and the set has to let go
      // of it before that.
      Forget(fd);
    }
  }

  // Comes before the close of fd, because the system may give the number to another file at once,
  // and Stop would then shut that one down.
  void Forget(int fd) {
    std::lock_guard lk(m);
    live_fds.erase(fd);
  }

  // Reads one request and answers it; false when the connection should end.
  bool ServeOne(Conn& conn, std::string& pending, int number) {
    size_t head_end;
    char buf[16384];
    while ((head_end = pending.find("\r\n\r\n")) == std::string::npos) {
      if (pending.size() > kMaxRequestHead) return false;
      const ssize_t n = conn.Read(buf, sizeof buf);
      if (n <= 0) return false;
      pending.append(buf, static_cast<size_t>(n));
    }
    Recorded rec;
    rec.connection = number;
    rec.tls = ctx != nullptr;
    std::string_view head(pending.data(), head_end);
    const size_t first_eol = head.find("\r\n");
    std::string_view request_line = head.substr(0, first_eol);
    // In "GET /a?x=1 HTTP/1.1" the blanks are at 3 and 10, which gives the target "/a?x=1". A line
    // with one blank or none ends the connection.
    const size_t sp1 = request_line.find(' '), sp2 = request_line.rfind(' ');
    if (sp1 == std::string_view::npos || sp2 == sp1) return false;
    rec.method = std::string(request_line.substr(0, sp1));
    rec.target = std::string(request_line.substr(sp1 + 1, sp2 - sp1 - 1));
    const bool http10 = request_line.substr(sp2 + 1) == "HTTP/1.0";
    size_t pos = first_eol == std::string_view::npos ? head.size() : first_eol + 2;
    while (pos < head.size()) {
      size_t eol = head.find("\r\n", pos);
      if (eol == std::string_view::npos) eol = head.size();
      std::string_view line = head.substr(pos, eol - pos);
      pos = eol + 2;
      const size_t colon = line.find(':');
      if (colon == std::string_view::npos) continue;
      rec.headers.emplace_back(std::string(TrimView(line.substr(0, colon))),
                               std::string(TrimView(line.substr(colon + 1))));
    }
    // From here pending starts with the body. head and the views cut from it point into pending
    // and must not be used any more; rec holds copies.
    pending.erase(0, head_end + 4);
    std::uint64_t body_len = 0;
    if (auto cl = rec.Header("Content-Length")) body_len = std::strtoull(cl->c_str(), nullptr, 10);
    if (body_len > kMaxRequestBody) return false;
    while (pending.size() < body_len) {
      const ssize_t n = conn.Read(buf, sizeof buf);
      if (n <= 0) return false;
      pending.append(buf, static_cast<size_t>(n));
    }
    rec.body = pending.substr(0, body_len);
    pending.erase(0, body_len);

    std::string path = rec.target;
    if (path.rfind("http://", 0) == 0 || path.rfind("https://", 0) == 0) {
      rec.absolute_form = true;
      // The search starts behind the "//" of the scheme, so it finds the slash after the host.
      // What is left, such as "/p?q=1", is split into path and query below.
      const size_t slash = path.find('/', path.find("//") + 2);
      path = slash == std::string::npos ? "/" : path.substr(slash);
    }
    if (const size_t q = path.find('?'); q != std::string::npos) {
      rec.query = path.substr(q + 1);
      path.resize(q);
    }
    rec.path = path;

    std::function<Reply(const Recorded&)> fn;
    {
      // The record is made before the answer, so requests that get a stalled or broken reply count
      // too. fn is copied here and called without the lock: it may use the server's own methods,
      // except Stop, which would join the calling thread.
      std::lock_guard lk(m);
      records.push_back(rec);
      if (auto it = routes.find(path); it != routes.end()) fn = it->second.fn;
    }
    Reply reply = fn ? fn(rec) : Reply::Text("not found", 404);
    const bool keep_alive =
        !http10 && !EqualsNoCaseAscii(rec.Header("Connection").value_or(""), "close");
    // Answer stands on the left so that the reply goes out even when the connection ends after it.
    return Answer(conn, rec, reply) && keep_alive;
  }

  // Sends the answer; false when the connection must end after it.
  bool Answer(Conn& conn, const Recorded& rec, const Reply& reply) {
    if (reply.stall_before_headers) {
      conn.WaitForClose();
      return false;
    }
    // The conditional makes a temporary copy, which the reference keeps alive until the function
    // returns; data points into it below.
    const std::string& full = reply.body ? *reply.body : std::string();
    int status = reply.status;
    // from and to form a half-open range, while a and b below include the last byte. For a body of
    // 10 bytes, "bytes=4-" gives a = 4, b = 9 and to = 10, so the answer carries "bytes 4-9/10"
    // and a length of 6.
    std::uint64_t from = 0, to = full.size();
    std::vector<std::string> extra = reply.headers;
    const auto range = rec.Header("Range");
    const auto if_range = rec.Header("If-Range");
    // If one of these conditions fails, the 200 with the whole body stands. If-Range is compared
    // with etag as exact text, so a changed etag makes a resuming client start over.
    if (range && status == 200 && !reply.ignore_range && (!if_range || *if_range == reply.etag) &&
        range->rfind("bytes=", 0) == 0) {
      const std::string spec = range->substr(6);
      const size_t dash = spec.find('-');
      const std::uint64_t a = std::strtoull(spec.substr(0, dash).c_str(), nullptr, 10);
      std::uint64_t b = full.size() ? full.size() - 1 : 0;
      if (dash != std::string::npos && dash + 1 < spec.size())
        b = std::min<std::uint64_t>(b, std::strtoull(spec.substr(dash + 1).c_str(), nullptr, 10));
      // Meets a client that already holds everything: "bytes=10-" on a body of 10 bytes gets 416
      // and the total size. An empty body has no byte to start at and ends here too.
      if (a >= full.size()) {
        status = 416;
        from = to = 0;
        extra.push_back("Content-Range: bytes */" + std::to_string(full.size()));
      } else {
        status = 206;
        from = a;
        to = b + 1;
        extra.push_back("Content-Range: bytes " + std::to_string(a) + "-" + std::to_string(b) + "/" +
                        std::to_string(full.size()));
      }
    }
    const bool no_body = rec.method == "HEAD" || status == 204 || status == 304;
    const bool closes = reply.until_close || reply.cut_after.has_value();
    std::string head = "HTTP/1.1 " + std::to_string(status) + " " + ReasonOf(status) + "\r\n";
    for (const std::string& h : extra) head += h + "\r\n";
    if (!reply.etag.empty()) head += "ETag: " + reply.etag + "\r\n";
    if (reply.chunked) {
      head += "Transfer-Encoding: chunked\r\n";
    } else if (!reply.until_close) {
      // The full length is announced even when cut_after or stall_after will send less; the gap
      // shows the client that the body is incomplete.
      head += "Content-Length: " + std::to_string(to - from) + "\r\n";
    }
    if (closes) head += "Connection: close\r\n";
    head += "\r\n";
    if (!conn.WriteAll(head)) return false;
    if (no_body) return !closes;

    std::uint64_t limit = to - from;
    bool cut = false, stall = false;
    // Both limits can apply. With a cut at 8 and a stall at 5 the peer gets 5 bytes and then the
    // stall; a stall at or past the cut has no effect.
    if (reply.cut_after && *reply.cut_after < limit) {
      limit = *reply.cut_after;
      cut = true;
    }
    if (reply.stall_after && *reply.stall_after < limit) {
      limit = *reply.stall_after;
      stall = true;
    }
    const char* data = full.data() + from;
    std::uint64_t sent = 0;
    // With slow_bytes 4, slow_ms 50 and 10 bytes to send, the pieces are 4, 4 and 2 with a pause
    // after the first two; none follows the last.
    const std::size_t piece = reply.slow_bytes ? reply.slow_bytes : (1u << 20);
    while (sent < limit) {
      const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(piece, limit - sent));
      if (reply.chunked) {
        char size_line[32];
        std::snprintf(size_line, sizeof size_line, "%zx\r\n", n);
        if (!conn.WriteAll(size_line) || !conn.WriteAll(data + sent, n) || !conn.WriteAll("\r\n")) return false;
      } else if (!conn.WriteAll(data + sent, n)) {
        return false;
      }
      sent += n;
      if (reply.slow_ms && sent < limit && !conn.Pause(reply.slow_ms)) return false;
    }
    if (stall) {
      conn.WaitForClose();
      return false;
    }
    // Leaves before the closing zero chunk, so that a chunked body is seen to be cut short.
    if (cut) return false;
    if (reply.chunked && !conn.WriteAll("0\r\n\r\n")) return false;
    return !closes;
  }
};

LoopbackServer::LoopbackServer() : impl_(std::make_unique<Impl>()) {}

LoopbackServer::~LoopbackServer() { Stop(); }

Status LoopbackServer::Start() { return Start(Options{}); }

// When this returns without an error the socket is already listening, so a client may connect at
// once: its connection waits in the queue until the acceptor takes it.
Status LoopbackServer::Start(const Options& options) {
  Impl& s = *impl_;
  if (s.running) return MakeError(ERROR_ALREADY_EXISTS, "the loopback server is running");
  s.options = options;
  if (options.tls) {
    s.ctx = SSL_CTX_new(TLS_server_method());
    if (!s.ctx || SSL_CTX_use_certificate_chain_file(s.ctx, options.cert_file.c_str()) != 1 ||
        SSL_CTX_use_PrivateKey_file(s.ctx, options.key_file.c_str(), SSL_FILETYPE_PEM) != 1) {
      if (s.ctx) SSL_CTX_free(s.ctx);
      s.ctx = nullptr;
      return MakeError(ERROR_INVALID_DATA, "cannot use the certificate '" + options.cert_file + "' and key '" +
                                               options.key_file + "'");
    }
  }
  if (::pipe2(s.stop_pipe, O_CLOEXEC) != 0) return MakeError(ERROR_NOT_ENOUGH_MEMORY, "no pipe");
  s.listen_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // The port stays 0, so the system picks a free one, and getsockname reads it back.
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  if (s.listen_fd < 0 || ::bind(s.listen_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(s.listen_fd, 64) != 0 || ::getsockname(s.listen_fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    // Saved first, because the calls in Stop can change errno.
    const int e = errno;
    Stop();
    return MakeError(Win32ErrorFromErrno(e), std::string("cannot listen on 127.0.0.1: ") + std::strerror(e));
  }
  s.port = ntohs(addr.sin_port);
  s.running = true;
  s.acceptor = std::thread([&s] { s.AcceptLoop(); });
  return {};
}

// The order matters. The acceptor is joined first, so no connection is added afterwards; shutting
// the sockets down then frees workers blocked in a read, a write or a handshake; the pipe is
// closed when no thread polls it any more. Routes, records and the connection count stay for a
// later Start.
void LoopbackServer::Stop() {
  Impl& s = *impl_;
  if (s.stop_pipe[1] >= 0) {
    const char c = 1;
    [[maybe_unused]] auto w = ::write(s.stop_pipe[1], &c, 1);
  }
  if (s.acceptor.joinable()) s.acceptor.join();
  std::vector<std::thread> workers;
  {
    std::lock_guard lk(s.m);
    for (int fd : s.live_fds) ::shutdown(fd, SHUT_RDWR);
    workers.swap(s.workers);
  }
  // Joined without the lock, since a worker needs m in Forget before it can end.
  for (auto& t : workers) t.join();
  if (s.listen_fd >= 0) ::close(s.listen_fd);
  s.listen_fd = -1;
  for (int& fd : s.stop_pipe) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
  if (s.ctx) SSL_CTX_free(s.ctx);
  s.ctx = nullptr;
  s.running = false;
}

std::uint16_t LoopbackServer::port() const { return impl_->port; }

// Needs a successful Start for a usable address: before that the port is 0 and a TLS context has
// not been loaded.
std::string LoopbackServer::Url(std::string_view path) const {
  return std::string(impl_->ctx ? "https" : "http") + "://127.0.0.1:" + std::to_string(impl_->port) +
         std::string(path);
}

void LoopbackServer::Serve(std::string path, Reply reply) {
  Serve(std::move(path), [reply](const Recorded&) { return reply; });
}

void LoopbackServer::Serve(std::string path, std::function<Reply(const Recorded&)> fn) {
  std::lock_guard lk(impl_->m);
  // Replaces an earlier route for the path; a request already past the lookup still gets the old
  // one. Paths are matched exactly and without their query.
  impl_->routes[std::move(path)] = Route{std::move(fn)};
}

std::vector<Recorded> LoopbackServer::Requests() const {
  std::lock_guard lk(impl_->m);
  return impl_->records;
}

int LoopbackServer::RequestCount(std::string_view path) const {
  std::lock_guard lk(impl_->m);
  return static_cast<int>(std::count_if(impl_->records.begin(), impl_->records.end(),
                                        [&](const Recorded& r) { return path.empty() || r.path == path; }));
}

// Counts accepted connections, failed TLS handshakes included. ClearRecords does not reset it.
int LoopbackServer::ConnectionCount() const {
  std::lock_guard lk(impl_->m);
  return impl_->connections;
}

void LoopbackServer::ClearRecords() {
  std::lock_guard lk(impl_->m);
  impl_->records.clear();
}

// ---- HangingListener ----

HangingListener::HangingListener() {
  listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  if (listen_fd_ < 0 || ::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(listen_fd_, 0) != 0 || ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
    return;
  // Fill the queue: connections that are never accepted, until one hangs.
  for (int i = 0; i < 16; ++i) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return;
    fillers_.push_back(fd);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) continue;
    if (errno != EINPROGRESS) return;
    pollfd p = {fd, POLLOUT, 0};
    // No outcome within 300 ms means that the queue is full and the handshake hangs. Only then is
    // port_ set, so ok() stays false on every other way out.
    if (::poll(&p, 1, 300) == 0) {
      port_ = ntohs(addr.sin_port);
      return;
    }
  }
}

HangingListener::~HangingListener() {
  // The fillers are kept open until now because they are what keeps the queue full.
  for (int fd : fillers_) ::close(fd);
  if (listen_fd_ >= 0) ::close(listen_fd_);
}

std::string HangingListener::Url(std::string_view path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

}  // namespace plat::net::testing

// A loopback HTTP/1.1 server for tests: scripted answers on 127.0.0.1, in
// plain HTTP or TLS, recorded requests, and the misbehaviours a client must
// survive (bodies cut short, slow and stalled peers, servers that ignore
// Range, connections that never complete).
//
//   plat::net::testing::LoopbackServer server;
//   ASSERT_TRUE(server.Start());
//   server.Serve("/a.txt", Reply::Text("hello"));
//   ... fetch server.Url("/a.txt") ...
//   EXPECT_EQ(server.RequestCount("/a.txt"), 1);
//
// Each connection is served on a thread of its own, with keep-alive. Paths
// without an answer get 404. A request in absolute form ("GET http://host/p")
// is answered like one for "/p" and recorded with absolute_form set: the
// server then stands for a proxy. Stop() (and the destructor) ends every
// connection, stalled ones included, and joins their threads.
// Threads: every call may be made from any thread.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>
#include "plat/result.h"

namespace plat::net::testing {

struct Reply {
  int status = 200;
  std::vector<std::string> headers;            // extra "Name: value" lines
  std::shared_ptr<const std::string> body = std::make_shared<const std::string>();
  std::string etag;                            // sent as ETag; If-Range is compared with it
  bool chunked = false;                        // Transfer-Encoding: chunked
  bool until_close = false;                    // no length at all: the body ends at the close
  bool ignore_range = false;                   // answer 200 with the whole body to a Range
  std::optional<std::uint64_t> cut_after;      // close after this many body bytes (no last chunk)
  std::optional<std::uint64_t> stall_after;    // send this many body bytes, then nothing
  bool stall_before_headers = false;           // read the request, answer nothing
  std::size_t slow_bytes = 0;                  // slow peer: this many bytes ...
  unsigned slow_ms = 0;                        // ... every slow_ms

  static Reply Text(std::string text, int status = 200);
  static Reply Redirect(int status, std::string location);
};

struct Recorded {
  std::string method;
  std::string target;   // as it appeared on the request line
  std::string path;     // without query, and without scheme and host for the absolute form
  std::string query;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  int connection = 0;   // 1-based number of the connection it came on
  bool absolute_form = false;
  bool tls = false;
  std::optional<std::string> Header(std::string_view name) const;
};

class LoopbackServer {
 public:
  struct Options {
    bool tls = false;
    std::string cert_file;  // PEM certificate chain (TLS)
    std::string key_file;   // PEM private key (TLS)
  };
  LoopbackServer();
  ~LoopbackServer();
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  Status Start();
  Status Start(const Options& options);
  void Stop();
  std::uint16_t port() const;
  // "http://127.0.0.1:<port>" (https for TLS) followed by path.
  std::string Url(std::string_view path = "") const;

  // Answers requests for path (the query is ignored) with reply, or with
  // what fn answers for each request.
  void Serve(std::string path, Reply reply);
  void Serve(std::string path, std::function<Reply(const Recorded&)> fn);

  std::vector<Recorded> Requests() const;
  // Requests for path (all when empty).
  int RequestCount(std::string_view path = {}) const;
  int ConnectionCount() const;
  void ClearRecords();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// A listening socket whose queue is full: a connection to it hangs in the
// connect phase until the client gives up.
class HangingListener {
 public:
  HangingListener();
  ~HangingListener();
  HangingListener(const HangingListener&) = delete;
  HangingListener& operator=(const HangingListener&) = delete;
  bool ok() const { return port_ != 0; }
  std::uint16_t port() const { return port_; }
  std::string Url(std::string_view path = "/") const;

 private:
  int listen_fd_ = -1;
  std::vector<int> fillers_;
  std::uint16_t port_ = 0;
};

// Certificates made for a test with the openssl command line: a CA the test
// trusts, a server certificate it signed for 127.0.0.1 and localhost, one it
// signed for another name, and a server certificate of a CA nobody trusts.
struct TestCertificates {
  std::string ca_file;
  std::string cert_file, key_file;                 // 127.0.0.1 / localhost, by the trusted CA
  std::string wrong_host_cert, wrong_host_key;     // other.invalid, by the trusted CA
  std::string untrusted_cert, untrusted_key;       // 127.0.0.1, by another CA
};
Result<TestCertificates> MakeTestCertificates(const std::string& folder);

}  // namespace plat::net::testing

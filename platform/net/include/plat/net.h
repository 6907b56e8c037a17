// HTTP and HTTPS: the seam between the suite and the network.
//
// One back end provides it, libcurl. What every caller may rely on:
//   - A Session carries an agent name (User-Agent), a proxy mode, time-outs
//     and the connections it keeps open for reuse. A Transfer is one request
//     and its answer, made on a session: Open() sends the request and waits
//     for the status and headers of the final answer, Read() pulls the body.
//   - Only http:// and https:// addresses are fetched. Certificates and host
//     names are always checked, against the system's trust store, or against
//     the PEM file named by SessionOptions::ca_file or the environment
//     variable QMZ_NET_CA_FILE (tests trust the CA they made themselves).
//   - Redirects (301, 302, 303, 307, 308 with a Location) are followed, at
//     most kMaxRedirects in a row, never from https to http; 303, and 301 or
//     302 after a POST, continue as GET. Any other status, 3xx included, is
//     the caller's to judge.
//   - Proxies: ProxyMode::System uses the environment's proxies (http_proxy,
//     https_proxy, no_proxy, as the desktop exports them); ProxyMode::Direct
//     never uses one.
//   - Nothing is cached. Request::reload adds "Cache-Control: no-cache" and
//     "Pragma: no-cache".
//   - Cookies: one jar for the process, shared by every session (and by the
//     HTML views, which fetch through this layer). Persistent cookies are
//     kept in the file "cookies.txt" in ConfigFolder(), mode 0600, rewritten
//     when an answer set a cookie; session cookies are never written.
//   - Read() answers 0 only at the whole end of the body: a body cut short of
//     its Content-Length, or a chunked body without its last chunk, is an
//     error, never an end.
//   - Time-outs: connecting (TLS handshake included) may take
//     connect_timeout_ms; once the request is under way, waiting longer than
//     stall_timeout_ms for the next byte fails with ERROR_INTERNET_TIMEOUT.
//     Defaults come from the suite's configuration, section [Network],
//     ConnectTimeoutMs and StallTimeoutMs.
//   - Cancel() (or the request's CancelToken) may be called from any thread
//     and ends a transfer within milliseconds, also while it is connecting:
//     the transfer then fails with ERROR_INTERNET_OPERATION_CANCELLED.
//
// Threads: a Session and its Transfers are used by one thread at a time
// (make a session per worker); Cancel() and CancelToken may be used from any
// thread. The cookie functions are thread-safe.
//
// Failures are plat::Error values whose code is a WinINet error number (the
// ERROR_INTERNET_* and ERROR_HTTP_* values below, 12001 and up), or a Win32
// one for local trouble (a file that cannot be written); the message says
// which address failed and why. HRESULT_FROM_WIN32(code) gives the 0x8007xxxx
// form the suite's result codes carry; ErrorText(code) a human text.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>
#include "plat/result.h"
#include "plat/types.h"

namespace plat::net {

// WinINet error numbers (the values the suite's 0x8007xxxx codes carry).
constexpr DWORD ERROR_INTERNET_OUT_OF_HANDLES = 12001;
constexpr DWORD ERROR_INTERNET_TIMEOUT = 12002;
constexpr DWORD ERROR_INTERNET_INTERNAL_ERROR = 12004;
constexpr DWORD ERROR_INTERNET_INVALID_URL = 12005;
constexpr DWORD ERROR_INTERNET_UNRECOGNIZED_SCHEME = 12006;
constexpr DWORD ERROR_INTERNET_NAME_NOT_RESOLVED = 12007;
constexpr DWORD ERROR_INTERNET_OPERATION_CANCELLED = 12017;
constexpr DWORD ERROR_INTERNET_CANNOT_CONNECT = 12029;
constexpr DWORD ERROR_INTERNET_CONNECTION_ABORTED = 12030;
constexpr DWORD ERROR_INTERNET_CONNECTION_RESET = 12031;
constexpr DWORD ERROR_INTERNET_SEC_CERT_DATE_INVALID = 12037;
constexpr DWORD ERROR_INTERNET_SEC_CERT_CN_INVALID = 12038;
constexpr DWORD ERROR_INTERNET_INVALID_CA = 12045;
constexpr DWORD ERROR_HTTP_HEADER_NOT_FOUND = 12150;
constexpr DWORD ERROR_HTTP_INVALID_SERVER_RESPONSE = 12152;
constexpr DWORD ERROR_HTTP_REDIRECT_FAILED = 12156;
constexpr DWORD ERROR_INTERNET_SECURITY_CHANNEL_ERROR = 12157;
constexpr DWORD ERROR_INTERNET_DECODING_FAILED = 12175;
// Local errors this layer reports besides them.
constexpr DWORD ERROR_FILE_TOO_LARGE = 223;

// A human text for a WinINet error number ("" for a number this layer
// never reports).
std::string ErrorText(DWORD code);

constexpr int kMaxRedirects = 5;
// The most bytes ReadAll keeps by default: answers held in memory (pages,
// lists, small documents) are capped so a hostile server cannot exhaust it.
constexpr std::size_t kMaxMemoryAnswer = 32u << 20;

enum class ProxyMode { System, Direct };

struct SessionOptions {
  std::string agent;                 // the User-Agent header; empty sends none
  ProxyMode proxy = ProxyMode::System;
  DWORD connect_timeout_ms = 0;      // 0: the setting (20,000 when unset)
  DWORD stall_timeout_ms = 0;        // 0: the setting (30,000 when unset)
  std::string ca_file;               // empty: QMZ_NET_CA_FILE, else the system's store
  std::size_t receive_buffer = 0;    // bytes read ahead of Read(); 0: 1 MiB
};

// A cancel request that several transfers (one job's) can share. Cancel()
// wakes every transfer that uses the token; Reset() makes it usable again
// for the next job. Thread-safe.
class CancelToken {
 public:
  CancelToken() = default;
  CancelToken(const CancelToken&) = delete;
  CancelToken& operator=(const CancelToken&) = delete;
  void Cancel();
  void Reset() { cancelled_ = false; }
  bool cancelled() const { return cancelled_; }

  // For transfers: a wake-up called by Cancel() while registered.
  void Attach(void* key, std::function<void()> wake);
  void Detach(void* key);

 private:
  std::atomic<bool> cancelled_{false};
  std::mutex m_;
  std::vector<std::pair<void*, std::function<void()>>> waiters_;
};

struct Request {
  std::string method = "GET";        // "GET", "POST" or "HEAD"
  std::string url;
  std::vector<std::string> headers;  // extra "Name: value" lines
  std::string body;                  // sent with POST, as is
  bool reload = false;               // ask every cache on the way for a fresh answer
  std::uint64_t range_from = 0;      // > 0: ask for the body from this byte ("Range: bytes=N-")
  std::string if_range;              // with range_from: a validator (ETag or date) sent as If-Range
  std::shared_ptr<CancelToken> cancel;
};

class Transfer;

class Session {
 public:
  explicit Session(SessionOptions options = {});
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;
  const SessionOptions& options() const;

 private:
  friend class Transfer;
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// One request and its answer. The session must outlive the transfer.
class Transfer {
 public:
  Transfer(Session& session, Request request);
  ~Transfer();
  Transfer(const Transfer&) = delete;
  Transfer& operator=(const Transfer&) = delete;

  // Sends the request (following redirects) and waits for the final answer's
  // status and headers. Errors: the WinINet numbers above. A 206 answer to a
  // range request must start at range_from (ERROR_HTTP_INVALID_SERVER_RESPONSE
  // otherwise).
  Status Open();
  // The final answer, after a successful Open().
  int status() const;
  const std::string& url() const;  // the address answered, after redirects
  // The last value of a header of the final answer (names compare without case).
  std::optional<std::string> Header(std::string_view name) const;
  // Body bytes the answer announced (Content-Length); nullopt when it did not.
  std::optional<std::uint64_t> content_length() const;
  // Where the body starts in the whole resource: range_from for a 206, else 0.
  std::uint64_t body_offset() const;
  // The whole resource's size: the total of a 206's Content-Range, else the
  // Content-Length; nullopt when unknown.
  std::optional<std::uint64_t> resource_size() const;
  // The ETag of the answer, else its Last-Modified, else "": what a later
  // request sends as If-Range to resume only the same resource.
  std::string validator() const;

  // Up to max bytes of the body; 0 only at the whole end. Errors are sticky.
  Result<std::size_t> Read(void* buf, std::size_t max);
  // The rest of the body; more than cap bytes is ERROR_NOT_ENOUGH_MEMORY.
  Result<std::string> ReadAll(std::size_t cap = kMaxMemoryAnswer);
  // Any thread. Ends Open() or Read() with ERROR_INTERNET_OPERATION_CANCELLED.
  void Cancel();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// A download into "<target>.part" beside its target, renamed over the target
// only once it is whole. The validator of the answer that began the partial
// file is kept beside it ("<target>.part.etag"), so that a later run resumes
// only the same resource. Used by one thread at a time. No fsync: a partial
// file that a crash damaged is caught by the size (and hash) check.
class PartFile {
 public:
  PartFile() = default;
  ~PartFile();
  PartFile(const PartFile&) = delete;
  PartFile& operator=(const PartFile&) = delete;

  static std::string PartPath(std::string_view target);
  // Opens (creating when missing) the partial file of target, keeping what
  // it holds; the target's folder must exist.
  Status Open(std::string_view target);
  std::uint64_t size() const { return size_; }
  // The validator stored with the partial file, "" when none.
  const std::string& validator() const { return validator_; }
  // Empties the partial file and stores a new validator.
  Status Restart(std::string_view validator);
  Status Append(const void* data, std::size_t n);
  // Closes the partial file; it stays for a later resume.
  void Close();
  // Checks the partial file's size against expected (when given) and its
  // SHA-256 against sha256_hex (64 hex digits, when given), then renames it
  // over the target. A wrong size leaves it for a resume (ERROR_INVALID_DATA);
  // a wrong hash deletes it (ERROR_CRC).
  Status Commit(std::optional<std::uint64_t> expected, std::string_view sha256_hex);
  // Deletes the partial file and its validator.
  void Discard();
  const std::string& target() const { return target_; }

 private:
  int fd_ = -1;
  std::string target_;
  std::uint64_t size_ = 0;
  std::string validator_;
};

// The SHA-256 of a file as 64 lower-case hex digits.
Result<std::string> FileSha256(std::string_view path);
// True when the file exists with that size and, when sha256_hex is given,
// that SHA-256 (hex digits compared without case).
bool FileMatches(std::string_view path, std::uint64_t size, std::string_view sha256_hex);

struct DownloadOptions {
  std::optional<std::uint64_t> expected_size;  // the whole file's size, when known
  std::string sha256;                          // 64 hex digits, or empty
  std::shared_ptr<CancelToken> cancel;
  // Called after each block with (bytes present locally, whole size or 0).
  std::function<void(std::uint64_t, std::uint64_t)> progress;
  std::size_t block = 256u << 10;
};

// Downloads url to target through "<target>.part": resumes a partial file
// with Range and If-Range (from the start when the server answers 200), and
// renames it into place once size and hash match. A target that already
// matches is left alone (no request). Any status but 200 or 206 is an error
// (ERROR_HTTP_INVALID_SERVER_RESPONSE with the status in the message); a
// resource of 4 GiB or more is ERROR_FILE_TOO_LARGE. A partial file stays
// for the next attempt after any failure but a wrong hash.
Status DownloadFile(Session& session, std::string_view url, std::string_view target,
                    const DownloadOptions& options = {});

// The process's cookie jar.
// Writes the persistent cookies to ConfigFolder()/cookies.txt (mode 0600).
Status SaveCookies();
// Drops every cookie in memory and reads the file again: what a fresh
// process of the suite starts with.
Status ReloadCookies();
// Drops every cookie in memory (the file is left as it is).
void ClearCookies();
// The cookies in memory, one Netscape cookie-file line each
// (domain, subdomains, path, secure, expiry, name, value; tab-separated).
std::vector<std::string> CookieLines();

}  // namespace plat::net

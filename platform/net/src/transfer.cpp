// Sessions and transfers on libcurl's multi interface. A transfer is driven
// only while its owner waits in Open() or Read(): libcurl's write callback
// fills a read-ahead buffer, and pauses the transfer when the buffer is full
// until Read() has taken from it. Redirects are followed here, not by
// libcurl, so that the final answer's headers are known as soon as they
// arrive and the https-to-http rule is ours.
#include <algorithm>
#include <cstring>
#include <string>

#include "net_internal.h"
#include "plat/settings.h"
#include "plat/text.h"

namespace plat::net {

using internal::NowMs;

namespace {

constexpr DWORD kDefaultConnectMs = 20000;
constexpr DWORD kDefaultStallMs = 30000;
constexpr std::size_t kDefaultBuffer = 1u << 20;
constexpr long kCurlBuffer = 256 * 1024;
// The longest a wait for the network sleeps before it looks at the clock.
constexpr int kPollSliceMs = 100;

DWORD SettingMs(const char* key, DWORD fallback) {
  const int v = SuiteSettingInt("Network", key, static_cast<int>(fallback));
  return v > 0 ? static_cast<DWORD>(v) : fallback;
}

bool IsRedirect(int status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
    s.remove_suffix(1);
  return s;
}

// Accepts digits only; signs, blanks and the "*" of an unknown size give no value. The limit of 19
// digits rules out overflow: 9999999999999999999 is below 2^64, while a number of 20 digits may
// not be.
std::optional<std::uint64_t> ParseNumber(std::string_view s) {
  if (s.empty() || s.size() > 19) return std::nullopt;
  std::uint64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return v;
}

std::string SchemeOf(std::string_view url) {
  const size_t colon = url.find(':');
  return colon == std::string_view::npos ? std::string() : ToLowerAscii(url.substr(0, colon));
}

}  // namespace

// ---- CancelToken ----

void CancelToken::Cancel() {
  cancelled_ = true;
  std::lock_guard lk(m_);
  for (auto& [key, wake] : waiters_) wake();
}

void CancelToken::Attach(void* key, std::function<void()> wake) {
  std::lock_guard lk(m_);
  waiters_.emplace_back(key, std::move(wake));
}

void CancelToken::Detach(void* key) {
  std::lock_guard lk(m_);
  std::erase_if(waiters_, [key](const auto& w) { return w.first == key; });
}

// ---- Session ----

struct Session::Impl {
  SessionOptions options;
  // Shared by the session's transfers: performing on it moves each of them and runs their
  // callbacks on the calling thread. libcurl allows one thread at a time on it, curl_multi_wakeup
  // excepted.
  CURLM* multi = nullptr;
  DWORD connect_ms = 0;
  DWORD stall_ms = 0;
  std::size_t buffer_limit = 0;
  std::string ca_file;
};

// Fills in what the options leave at zero or empty: timeouts from the settings and then the
// constants, the buffer from its constant, the CA file from the environment. GlobalInit comes
// first because curl_multi_init needs an initialised libcurl.
Session::Session(SessionOptions options) : impl_(std::make_unique<Impl>()) {
  internal::GlobalInit();
  impl_->options = std::move(options);
  impl_->connect_ms = impl_->options.connect_timeout_ms ? impl_->options.connect_timeout_ms
                                                        : SettingMs("ConnectTimeoutMs", kDefaultConnectMs);
  impl_->stall_ms = impl_->options.stall_timeout_ms ? impl_->options.stall_timeout_ms
                                                    : SettingMs("StallTimeoutMs", kDefaultStallMs);
  impl_->buffer_limit = impl_->options.receive_buffer ? impl_->options.receive_buffer : kDefaultBuffer;
  impl_->ca_file = impl_->options.ca_file;
  if (impl_->ca_file.empty()) {
    const char* env = std::getenv("QMZ_NET_CA_FILE");
    if (env && *env) impl_->ca_file = env;
  }
  impl_->multi = curl_multi_init();
}

// Transfers hold a reference to this Impl and take their handles off multi when destroyed, so they
// must be gone before the session.
Session::~Session() {
  if (impl_->multi) curl_multi_cleanup(impl_->multi);
}

const SessionOptions& Session::options() const { return impl_->options; }

// ---- Transfer ----

struct Transfer::Impl {
  Session::Impl& s;
  Request req;
  CURL* easy = nullptr;
  curl_slist* header_list = nullptr;
  bool in_multi = false;
  bool opened = false;
  std::string url;
  std::string method;

  // The answer being received.
  int status = 0;
  std::vector<std::pair<std::string, std::string>> headers;
  bool headers_done = false;
  bool redirecting = false;
  bool under_way = false;  // the request has gone out (after connect and TLS)
  std::optional<std::uint64_t> content_length;
  std::uint64_t body_offset = 0;
  std::optional<std::uint64_t> resource_size;
  // ResetAnswer leaves this alone, so a cookie set by a redirect on the way still makes the
  // destructor write the cookie file.
  bool cookie_set = false;

  // Read-ahead.
  std::string buf;
  std::size_t rpos = 0;
  bool paused = false;
  bool done = false;
  CURLcode result = CURLE_OK;
  std::optional<Error> error;
  std::atomic<bool> cancelled{false};
  std::uint64_t last_activity = 0;
  char errbuf[CURL_ERROR_SIZE] = {};

  Impl(Session::Impl& session, Request r) : s(session), req(std::move(r)) {}

  std::size_t Buffered() const { return buf.size() - rpos; }

  void ResetAnswer() {
    status = 0;
    headers.clear();
    headers_done = redirecting = under_way = false;
    buf.clear();
    rpos = 0;
    paused = done = false;
    result = CURLE_OK;
    errbuf[0] = 0;
  }

  std::optional<std::string> Header(std::string_view name) const {
    std::optional<std::string> found;
    for (const auto& [k, v] : headers)
      if (EqualsNoCaseAscii(k, name)) found = v;
    return found;
  }

  // Called for each header line; returning anything but len would make libcurl abort the transfer.
  static size_t OnHeader(char* data, size_t size, size_t count, void* self) {
    auto* t = static_cast<Impl*>(self);
    const size_t len = size * count;
    t->last_activity = NowMs();
    std::string_view line(data, len);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    if (line.rfind("HTTP/", 0) == 0) {
      // A new block: an interim answer, a redirect, or the final one.
      t->headers.clear();
      t->headers_done = false;
      return len;
    }
    if (line.empty()) {
      long code = 0;
      curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &code);
      // An interim answer such as 100 ends with an empty line too. Leaving headers_done false
      // keeps Pump waiting for the block that follows.
      if (code >= 200) {
        t->status = static_cast<int>(code);
        t->headers_done = true;
        t->redirecting = IsRedirect(t->status) && t->Header("Location").has_value();
      }
      return len;
    }
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos) return len;
    std::string name(Trim(line.substr(0, colon)));
    if (EqualsNoCaseAscii(name, "Set-Cookie")) t->cookie_set = true;
    t->headers.emplace_back(std::move(name), std::string(Trim(line.substr(colon + 1))));
    return len;
  }

  static size_t OnBody(char* data, size_t size, size_t count, void* self) {
    auto* t = static_cast<Impl*>(self);
    const size_t len = size * count;
    t->last_activity = NowMs();
    if (t->redirecting) return len;  // the body of a redirect is not wanted
    // The test comes before the append, so the buffer can pass the limit by one delivery. On a
    // pause libcurl keeps this block and hands it over again after the resume, so nothing is lost.
    if (t->Buffered() >= t->s.buffer_limit) {
      t->paused = true;
      return CURL_WRITEFUNC_PAUSE;
    }
    // Drops bytes already read. The second case waits until they make up at least 64 KiB and half
    // the buffer, so an erase moves no more than it frees: with rpos at 64 KiB of 100 KiB, 36 KiB
    // move.
    if (t->rpos == t->buf.size()) {
      t->buf.clear();
      t->rpos = 0;
    } else if (t->rpos >= (64u << 10) && t->rpos * 2 >= t->buf.size()) {
      t->buf.erase(0, t->rpos);
      t->rpos = 0;
    }
    t->buf.append(data, len);
    return len;
  }

  // The first failure sticks, so later calls report the cause and not its consequences. Detaching
  // keeps other transfers' waits from driving a failed one.
  Status Fail(DWORD code, std::string message) {
    if (!error) error = MakeError(code, "'" + url + "': " + ErrorText(code) + (message.empty() ? "" : " (" + message + ")"));
    Detach();
    return *error;
  }

  void Detach() {
    if (in_multi) {
      curl_multi_remove_handle(s.multi, easy);
      in_multi = false;
    }
  }

  // Sets up the easy handle for the current address and method and hands
  // it to the session's multi handle.
  Status Begin() {
    ResetAnswer();
    // A fresh handle for every hop: a reset one keeps some of the last
    // request's state (the cookie engine's list of files among it).
    Detach();
    if (easy) curl_easy_cleanup(easy);
    easy = curl_easy_init();
    if (!easy) return Fail(ERROR_INTERNET_OUT_OF_HANDLES, "");
    const std::string scheme = SchemeOf(url);
    if (scheme != "http" && scheme != "https") return Fail(ERROR_INTERNET_UNRECOGNIZED_SCHEME, "");
    curl_easy_setopt(easy, CURLOPT_PRIVATE, this);
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    if (!s.options.agent.empty()) curl_easy_setopt(easy, CURLOPT_USERAGENT, s.options.agent.c_str());
    // An empty proxy switches off the environment's proxies too.
    if (s.options.proxy == ProxyMode::Direct) curl_easy_setopt(easy, CURLOPT_PROXY, "");
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(s.connect_ms));
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!s.ca_file.empty()) curl_easy_setopt(easy, CURLOPT_CAINFO, s.ca_file.c_str());
    curl_easy_setopt(easy, CURLOPT_SHARE, internal::Share());
    // An empty name turns the cookie engine on without reading a file; the cookies themselves live
    // in the share object.
    curl_easy_setopt(easy, CURLOPT_COOKIEFILE, "");
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Impl::OnHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Impl::OnBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errbuf);
    curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, kCurlBuffer);
    // Without this a proxy's answer to CONNECT would reach OnHeader and begin a header block of
    // its own.
    curl_easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);

    // libcurl does not copy the list, so the old one is freed here, after the handle that used it
    // has been cleaned up.
    if (header_list) curl_slist_free_all(header_list);
    header_list = nullptr;
    auto add = [this](const std::string& h) {
      if (curl_slist* n = curl_slist_append(header_list, h.c_str())) header_list = n;
    };
    for (const std::string& h : req.headers) add(h);
    if (req.reload) {
      add("Cache-Control: no-cache");
      add("Pragma: no-cache");
    }
    // A range_from of 500 asks for "500-", everything from there on. If-Range makes the server
    // send the whole body when the resource no longer matches the validator, so old and new bytes
    // are not mixed.
    if (req.range_from > 0) {
      curl_easy_setopt(easy, CURLOPT_RANGE, (std::to_string(req.range_from) + "-").c_str());
      if (!req.if_range.empty()) add("If-Range: " + req.if_range);
    }
    // An empty value removes the "Expect: 100-continue" that libcurl may add to a larger POST,
    // which costs a wait when the server ignores it.
    add("Expect:");
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, header_list);

    if (method == "POST") {
      curl_easy_setopt(easy, CURLOPT_POST, 1L);
      // The explicit size lets the body hold zero bytes. libcurl keeps just the pointer, so
      // req.body must not change while the request is being sent.
      curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(req.body.size()));
      curl_easy_setopt(easy, CURLOPT_POSTFIELDS, req.body.data());
    } else if (method == "HEAD") {
      curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    } else {
      curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    }
    if (curl_multi_add_handle(s.multi, easy) != CURLM_OK) return Fail(ERROR_INTERNET_INTERNAL_ERROR, "");
    in_multi = true;
    return {};
  }

  bool Cancelled() const { return cancelled || (req.cancel && req.cancel->cancelled()); }

  // Takes the end reports of finished transfers off the session's handle.
  void Collect() {
    int left = 0;
    // A report can belong to another transfer of the session, since they share the handle, so the
    // result goes to its owner. It is copied before Detach, because removing the handle
    // invalidates m.
    while (CURLMsg* m = curl_multi_info_read(s.multi, &left)) {
      if (m->msg != CURLMSG_DONE) continue;
      Impl* owner = nullptr;
      curl_easy_getinfo(m->easy_handle, CURLINFO_PRIVATE, reinterpret_cast<char**>(&owner));
      if (!owner) continue;
      owner->done = true;
      owner->result = m->data.result;
      owner->Detach();
    }
  }

  enum class Want { Headers, Data, End };

  // An ended or failed transfer satisfies every want, or Pump would wait for something that cannot
  // come. The caller has to tell success from failure afterwards.
  bool Satisfied(Want w) const {
    if (done || error) return true;
    if (w == Want::End) return false;
    return w == Want::Headers ? headers_done : Buffered() > 0;
  }

  // Drives the transfer until what is wanted has arrived, it ended, it was
  // cancelled, or it stalled.
  Status Pump(Want want) {
    // The time the owner spent away from the network does not count as a stall.
    last_activity = NowMs();
    for (;;) {
      if (Cancelled()) return Fail(ERROR_INTERNET_OPERATION_CANCELLED, "");
      if (Satisfied(want)) break;
      if (paused) {
        // Cleared before the resume, because curl_easy_pause can call OnBody at once and that may
        // set paused again. The same call may deliver what is wanted, hence the second test.
        paused = false;
        curl_easy_pause(easy, CURLPAUSE_CONT);
        if (Satisfied(want)) break;
      }
      int running = 0;
      const CURLMcode mc = curl_multi_perform(s.multi, &running);
      if (mc != CURLM_OK) return Fail(ERROR_INTERNET_INTERNAL_ERROR, curl_multi_strerror(mc));
      Collect();
      if (Satisfied(want)) break;
      if (!under_way) {
        curl_off_t pre = 0;
        // Connecting has its own limit, CURLOPT_CONNECTTIMEOUT_MS. The stall clock starts afresh
        // once libcurl is ready to send the request, so a slow name lookup or TLS handshake does
        // not count against it.
        if (curl_easy_getinfo(easy, CURLINFO_PRETRANSFER_TIME_T, &pre) == CURLE_OK && pre > 0) {
          under_way = true;
          last_activity = NowMs();
        }
      }
      int slice = kPollSliceMs;
      if (under_way && s.stall_ms) {
        const std::uint64_t idle = NowMs() - last_activity;
        if (idle >= s.stall_ms)
          return Fail(ERROR_INTERNET_TIMEOUT, "nothing received for " + std::to_string(s.stall_ms) + " ms");
        // Shortens the last sleep to what is left: with a limit of 30000 ms and 29960 ms idle, the
        // poll lasts at most 40 ms, not 100.
        slice = static_cast<int>(std::min<std::uint64_t>(slice, s.stall_ms - idle));
      }
      curl_multi_poll(s.multi, nullptr, 0, std::max(slice, 1), nullptr);
    }
    if (error) return *error;
    // Complete headers count as success even if the transfer has failed since. Likewise, a failure
    // with bytes still buffered is left for Read to report after it has handed them out.
    if (want == Want::Headers && headers_done) return {};
    if (done && result != CURLE_OK && Buffered() == 0) {
      error = internal::CurlError(result, errbuf, url);
      return *error;
    }
    return {};
  }

  // Works out where the body starts and how large the whole resource is. A 200 to a range request
  // leaves body_offset at 0, which tells the caller that the body starts over; a 206 has to begin
  // at range_from.
  Status CheckRange() {
    content_length.reset();
    curl_off_t cl = -1;
    if (curl_easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &cl) == CURLE_OK && cl >= 0)
      content_length = static_cast<std::uint64_t>(cl);
    body_offset = 0;
    resource_size = content_length;
    if (req.range_from == 0 || status != 206) return {};
    // "bytes first-last/total": the body must start where we asked.
    const std::string cr = Header("Content-Range").value_or("");
    const size_t sp = cr.find(' '), dash = cr.find('-'), slash = cr.find('/');
    if (cr.rfind("bytes ", 0) != 0 || dash == std::string::npos || slash == std::string::npos || dash < sp)
      return Fail(ERROR_HTTP_INVALID_SERVER_RESPONSE, "a partial answer without a usable Content-Range");
    // In "bytes 100-199/500" the blank is at 5, the dash at 9 and the slash at 13, so first is 100
    // and resource_size 500. A total of "*" leaves resource_size empty.
    const auto first = ParseNumber(std::string_view(cr).substr(sp + 1, dash - sp - 1));
    if (!first || *first != req.range_from)
      return Fail(ERROR_HTTP_INVALID_SERVER_RESPONSE,
                  "asked for the body from byte " + std::to_string(req.range_from) + ", got '" + cr + "'");
    body_offset = *first;
    resource_size = ParseNumber(std::string_view(cr).substr(slash + 1));
    return {};
  }

  // The address a redirect leads to, resolved against the current one.
  Result<std::string> RedirectTarget() {
    const std::string location = Header("Location").value_or("");
    CURLU* u = curl_url();
    if (!u) return MakeError(ERROR_NOT_ENOUGH_MEMORY, "");
    std::string next;
    char* text = nullptr;
    // Setting a second address on a handle that holds one resolves it against the first: "../b"
    // seen from "/x/a" leads to "/b".
    if (curl_url_set(u, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK &&
        curl_url_set(u, CURLUPART_URL, location.c_str(), 0) == CURLUE_OK &&
        curl_url_get(u, CURLUPART_URL, &text, 0) == CURLUE_OK) {
      next = text;
      curl_free(text);
    }
    curl_url_cleanup(u);
    if (next.empty()) return MakeError(ERROR_HTTP_REDIRECT_FAILED, "a redirect to '" + location + "'");
    return next;
  }

  // opened stays set after a failure too, so a retry needs a new Transfer. Each round of the loop
  // sends one request and ends in the final answer, a failure or the next address.
  Status Open() {
    if (opened) return MakeError(ERROR_INVALID_PARAMETER, "'" + req.url + "': opened twice");
    opened = true;
    url = req.url;
    method = req.method.empty() ? "GET" : req.method;
    if (req.cancel) {
      CURLM* multi = s.multi;
      // The callback does no more than wake the poll in Pump, which then finds the token's flag.
      // The destructor detaches with the same key.
      req.cancel->Attach(this, [multi] { curl_multi_wakeup(multi); });
    }
    for (int redirects = 0;; ++redirects) {
      PLAT_TRY(Begin());
      PLAT_TRY(Pump(Want::Headers));
      if (!headers_done) {
        if (done) return error ? *error : Fail(ERROR_HTTP_INVALID_SERVER_RESPONSE, "no answer");
        return Fail(ERROR_HTTP_INVALID_SERVER_RESPONSE, "no answer");
      }
      if (!redirecting) return CheckRange();
      auto next = RedirectTarget();
      if (!next) return Fail(ERROR_HTTP_REDIRECT_FAILED, next.error().message);
      const std::string from = SchemeOf(url), to = SchemeOf(*next);
      if (to != "http" && to != "https") return Fail(ERROR_HTTP_REDIRECT_FAILED, "a redirect to '" + *next + "'");
      if (from == "https" && to == "http")
        return Fail(ERROR_HTTP_REDIRECT_FAILED, "refusing a redirect from https to '" + *next + "'");
      // redirects is 0 at the first one, so kMaxRedirects of them are followed and the next one
      // fails.
      if (redirects + 1 > kMaxRedirects)
        return Fail(ERROR_HTTP_REDIRECT_FAILED, "more than " + std::to_string(kMaxRedirects) + " redirects");
      // A short redirect body is read to its end, so that the connection
      // can carry the next request.
      curl_off_t length = -1;
      if (curl_easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK && length >= 0 &&
          length <= 64 * 1024)
        (void)Pump(Want::End);
      // A failure while reading the redirect's body is forgotten, since the next address is
      // already known. A cancellation is not lost: its flag stays set and the next Pump fails on
      // it again.
      error.reset();
      // After a 301, 302 or 303 a POST becomes a GET without a body; 307 and 308 repeat the method
      // and the body.
      if (status == 303 || ((status == 301 || status == 302) && method == "POST")) {
        method = "GET";
        req.body.clear();
      }
      Detach();
      url = *next;
    }
  }
};

Transfer::Transfer(Session& session, Request request)
    : impl_(std::make_unique<Impl>(*session.impl_, std::move(request))) {}

// Leaves the token first, so that no wake-up comes for an object being destroyed. The easy handle
// must be off the multi handle before its cleanup, and the header list is freed after the handle
// that points to it.
Transfer::~Transfer() {
  if (impl_->req.cancel) impl_->req.cancel->Detach(impl_.get());
  impl_->Detach();
  if (impl_->easy) curl_easy_cleanup(impl_->easy);
  if (impl_->header_list) curl_slist_free_all(impl_->header_list);
  if (impl_->cookie_set) internal::PersistCookies();
}

Status Transfer::Open() { return impl_->Open(); }
int Transfer::status() const { return impl_->status; }
const std::string& Transfer::url() const { return impl_->url; }
std::optional<std::string> Transfer::Header(std::string_view name) const { return impl_->Header(name); }
std::optional<std::uint64_t> Transfer::content_length() const { return impl_->content_length; }
std::uint64_t Transfer::body_offset() const { return impl_->body_offset; }
std::optional<std::uint64_t> Transfer::resource_size() const { return impl_->resource_size; }

std::string Transfer::validator() const {
  if (auto etag = impl_->Header("ETag"); etag && !etag->empty()) return *etag;
  return impl_->Header("Last-Modified").value_or("");
}

// Hands out buffered bytes, waits only when there are none, and may return fewer than max. 0 means
// the end of the body, which is why a max of 0 is refused. Bytes received before a broken
// connection come before its error; a cancellation is reported at once.
Result<std::size_t> Transfer::Read(void* out, std::size_t max) {
  Impl& t = *impl_;
  if (!t.opened || !t.headers_done)
    return t.error ? *t.error : MakeError(ERROR_INVALID_HANDLE, "'" + t.req.url + "': read before a successful open");
  if (max == 0) return MakeError(ERROR_INVALID_PARAMETER, "'" + t.url + "': a read of 0 bytes");
  if (t.Cancelled()) return t.Fail(ERROR_INTERNET_OPERATION_CANCELLED, "").take_error();
  while (t.Buffered() == 0) {
    if (t.error) return *t.error;
    if (t.done) {
      if (t.result == CURLE_OK) return std::size_t{0};
      t.error = internal::CurlError(t.result, t.errbuf, t.url);
      return *t.error;
    }
    PLAT_TRY(t.Pump(Impl::Want::Data));
  }
  const std::size_t n = std::min(max, t.Buffered());
  std::memcpy(out, t.buf.data() + t.rpos, n);
  t.rpos += n;
  return n;
}

// The cap is tested before a block is added: a body of exactly cap bytes is returned, one byte
// more is an error.
Result<std::string> Transfer::ReadAll(std::size_t cap) {
  std::string out;
  char block[64 * 1024];
  for (;;) {
    auto n = Read(block, sizeof block);
    if (!n) return n.take_error();
    if (*n == 0) return out;
    if (out.size() + *n > cap)
      return MakeError(ERROR_NOT_ENOUGH_MEMORY,
                       "'" + impl_->url + "': the answer is larger than " + std::to_string(cap) + " bytes");
    out.append(block, *n);
  }
}

// May come from another thread: the flag is atomic and curl_multi_wakeup is made for such calls.
// The flag goes first, so that the woken Pump finds it.
void Transfer::Cancel() {
  impl_->cancelled = true;
  curl_multi_wakeup(impl_->s.multi);
}

}  // namespace plat::net

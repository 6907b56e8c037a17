// The "cddb" back end: the CDDB protocol over HTTP (the freedb CGI form,
// "<server>?cmd=...&hello=...&proto=6").
#include <atomic>
#include <chrono>
#include <cstring>

#include "cddb_protocol.h"
#include "plat/cddb.h"
#include "plat/debug.h"
#include "plat/net.h"
#include "plat/settings.h"
#include "plat/text.h"

namespace plat::cddb {
namespace {

// Carries each disc look-up or read to a CDDB server as one HTTP request and turns the reply into
// a result. Register has to succeed first, because Command sends nothing until registered_ is set.
// Lookup and Read check their argument and build a command text; Command puts it into a URL, opens
// a new session and collects the body within a size and a time limit, and the protocol functions
// parse that body. All requests of a service share one cancel token, which is never reset, so a
// cancelled service stays cancelled.
constexpr char kLog[] = "CDDB";
constexpr int kProtocolLevel = 6;

// Form encoding of one word: letters, digits and "-._~" as they are, a
// blank as "+", everything else as %XX.
std::string FormWord(std::string_view text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  // The bytes are taken as unsigned so that one above 0x7F gives a valid index into kHex: 0xC3
  // becomes "%C3". As a signed char it would shift to a negative index.
  for (unsigned char c : text) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
        c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else if (c == ' ') {
      out += '+';
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

bool IsHttpAddress(std::string_view address) {
  const std::string lower = ToLowerAscii(address.substr(0, 8));
  const bool scheme = lower.rfind("http://", 0) == 0 || lower.rfind("https://", 0) == 0;
  if (!scheme) return false;
  // A blank or control character would break the request, and a '#' would turn the query appended
  // later into a fragment, which is not sent to a server.
  for (unsigned char c : address)
    if (c <= 0x20 || c == 0x7F || c == '#') return false;
  return address.size() > (lower[4] == 's' ? 8u : 7u);
}

bool IsDigits(std::string_view text, std::size_t n) {
  if (text.size() != n) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

bool IsUpperHex(std::string_view text, std::size_t n) {
  if (text.size() != n) return false;
  for (char c : text)
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
  return true;
}

class CddbService : public Service {
 public:
  explicit CddbService(const Options& options) : options_(options) {
    // A non-zero caller's value wins over the setting. A setting of 0 falls back to the default
    // too, because a time-out of 0 would put Command's deadline at the start of the request.
    timeout_ms_ = options.timeout_ms
                      ? options.timeout_ms
                      : static_cast<DWORD>(SuiteSettingInt("CDDB", "TimeoutMs", static_cast<int>(kDefaultTimeoutMs)));
    if (timeout_ms_ == 0) timeout_ms_ = kDefaultTimeoutMs;
    cancel_ = std::make_shared<net::CancelToken>();
  }

  const char* name() const override { return "cddb"; }

  Status Register(const ClientInfo& client) override {
    // The id and tag are the installation's: checked for their form only,
    // never logged, never sent (the protocol has no place for them).
    if (!IsDigits(client.id, 6) || !IsUpperHex(client.tag, 32))
      return MakeError(ERROR_INVALID_PARAMETER,
                       "the CD-database client id or tag (settings [CDDB] ClientId, ClientTag) is not of the "
                       "expected form (6 decimal digits, 32 upper-case hexadecimal digits)");
    // The address is checked here once; since registered_ stays false on failure, Command never
    // builds a URL from an address that was refused.
    if (!IsHttpAddress(options_.server))
      return MakeError(ERROR_INVALID_PARAMETER,
                       "the CD-database server '" + ValidServerText() + "' is not an http or https address");
    registered_ = true;
    return {};
  }

  Result<LookupResult> Lookup(const cd::Toc& toc) override {
    // The protocol functions rely on these bounds: 1 to 99 tracks, and a lead-out not before the
    // last start. This also keeps front() and back() away from an empty list.
    if (toc.starts.empty() || toc.starts.size() > 99 || toc.leadout < toc.starts.back())
      return MakeError(ERROR_INVALID_PARAMETER, "a table of contents of " + std::to_string(toc.starts.size()) + " tracks");
    auto body = Command(protocol::QueryCommand(toc));
    // Errors from Command already name the server and the command. Only parse errors, which know
    // neither, go through Failure.
    if (!body) return body.take_error();
    auto result = protocol::ParseQueryAnswer(*body, static_cast<int>(toc.starts.size()));
    if (!result) return Failure("cddb query", result.take_error());
    return result;
  }

  Result<Disc> Read(const Candidate& candidate) override {
    // Both texts go into the command as single words, so a blank in either would change what the
    // server is asked.
    if (!protocol::IsCategory(candidate.category) || !protocol::IsDiscId(candidate.id))
      return MakeError(ERROR_INVALID_PARAMETER, "a candidate without a valid category and disc id");
    auto body = Command("cddb read " + candidate.category + " " + candidate.id);
    if (!body) return body.take_error();
    auto disc = protocol::ParseReadAnswer(*body, candidate);
    if (!disc) return Failure("cddb read", disc.take_error());
    return disc;
  }

  std::string GenreName(std::string_view genre_id) const override {
    static const std::pair<const char*, const char*> kCategories[] = {
        {"blues", "Blues"},   {"classical", "Classical"}, {"country", "Country"}, {"data", "Data"},
        {"folk", "Folk"},     {"jazz", "Jazz"},           {"misc", "Misc"},       {"newage", "New Age"},
        {"reggae", "Reggae"}, {"rock", "Rock"},           {"soundtrack", "Soundtrack"},
    };
    for (const auto& [id, name] : kCategories)
      if (genre_id == id) return name;
    return std::string(genre_id);
  }

  Result<std::unique_ptr<Recognizer>> NewRecognizer() override {
    return MakeError(ERROR_NOT_SUPPORTED, "audio recognition is not available: the CDDB protocol has none");
  }
  Result<LookupResult> LookupRecognized(const Recognizer&) override {
    return MakeError(ERROR_NOT_SUPPORTED, "audio recognition is not available: the CDDB protocol has none");
  }

  // Touches nothing but the token, which is why it can run while another thread is inside Command.
  void Cancel() override { cancel_->Cancel(); }

 private:
  std::string ValidServerText() const { return protocol::ValidUtf8(options_.server.substr(0, 200)); }

  Error Failure(const std::string& command, Error e) const {
    e.message = ValidServerText() + ", " + command + ": " + e.message;
    return e;
  }

  // Sends one command and answers the body of a 200 answer, at most
  // kMaxAnswerBytes, within the time-out.
  Result<std::string> Command(const std::string& command) {
    if (!registered_) return MakeError(ERROR_INVALID_PARAMETER, "the CD-database client is not registered");
    if (cancel_->cancelled()) return MakeError(ERROR_CANCELLED, ValidServerText() + ": the look-up was cancelled");
    // The search starts at 5 to step over the blank after "cddb": "cddb read rock 0c025803" gives
    // "cddb read", the part that messages show.
    const std::string verb = command.substr(0, command.find(' ', 5));
    std::string url = options_.server;
    // An address that already carries a query gets the fields added to it instead of a second '?'.
    url += url.find('?') == std::string::npos ? '?' : '&';
    // The greeting names the program and its version only.
    url += "cmd=" + FormWord(command) + "&hello=anonymous+localhost+" + FormWord(options_.client_name) + "+" +
           FormWord(options_.client_version) + "&proto=" + std::to_string(kProtocolLevel);

    net::SessionOptions so;
    so.agent = options_.client_name + "/" + options_.client_version;
    so.connect_timeout_ms = timeout_ms_;
    so.stall_timeout_ms = timeout_ms_;
    so.ca_file = options_.ca_file;
    so.receive_buffer = 64u << 10;
    net::Session session(so);
    net::Request request;
    request.url = url;
    request.cancel = cancel_;
    net::Transfer transfer(session, request);
    // Set before Open, so the time spent connecting and waiting for headers counts against the
    // same limit as the body.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms_);
    auto opened = transfer.Open();
    if (!opened) return Failed(verb, opened.take_error());
    if (transfer.status() != 200)
      return MakeError(net::ERROR_HTTP_INVALID_SERVER_RESPONSE,
                       ValidServerText() + ", " + verb + ": HTTP status " + std::to_string(transfer.status()));
    // A declared length allows refusal before anything is read. The length may be absent, so the
    // loop below counts the bytes as well.
    if (auto length = transfer.content_length(); length && *length > kMaxAnswerBytes)
      return TooBig(verb);
    std::string body;
    char block[16384];
    for (;;) {
      auto n = transfer.Read(block, sizeof block);
      if (!n) return Failed(verb, n.take_error());
      if (*n == 0) break;
      // Tested before the append, so body never grows past kMaxAnswerBytes; an answer of exactly
      // that size still passes.
      if (body.size() + *n > kMaxAnswerBytes) return TooBig(verb);
      body.append(block, *n);
      // A server that drips its answer slowly is cut off at the deadline.
      if (std::chrono::steady_clock::now() > deadline) {
        transfer.Cancel();
        return MakeError(net::ERROR_INTERNET_TIMEOUT, ValidServerText() + ", " + verb + ": no whole answer within " +
                                                          std::to_string(timeout_ms_) + " ms");
      }
    }
    return body;
  }

  Error Failed(const std::string& verb, Error e) const {
    // The token is asked first because a cancelled transfer also comes back as a failed call. The
    // caller then gets ERROR_CANCELLED whatever the HTTP layer reported, and nothing is logged for
    // it.
    if (cancel_->cancelled()) return MakeError(ERROR_CANCELLED, ValidServerText() + ", " + verb + ": cancelled");
    Log(LogLevel::Info, kLog, ValidServerText() + ", " + verb + ": " + e.message);
    e.message = ValidServerText() + ", " + verb + ": " + e.message;
    return e;
  }

  Error TooBig(const std::string& verb) const {
    return MakeError(ERROR_NOT_ENOUGH_MEMORY, ValidServerText() + ", " + verb + ": the answer is larger than " +
                                                  std::to_string(kMaxAnswerBytes) + " bytes");
  }

  Options options_;
  DWORD timeout_ms_ = kDefaultTimeoutMs;
  std::shared_ptr<net::CancelToken> cancel_;
  bool registered_ = false;
};

}  // namespace

std::unique_ptr<Service> MakeCddbService(const Options& options) { return std::make_unique<CddbService>(options); }

}  // namespace plat::cddb

// libcurl's one-time set-up, the process's share object and its cookie jar.
// Persistent cookies live in ConfigFolder()/cookies.txt (Netscape format,
// mode 0600); session cookies stay in memory only.
#include <ctime>
#include <mutex>
#include <string>
#include <vector>

#include "net_internal.h"
#include "plat/debug.h"
#include "plat/file.h"
#include "plat/locations.h"
#include "plat/path.h"

namespace plat::net {
namespace internal {
namespace {

constexpr char kCookieFile[] = "cookies.txt";

std::once_flag g_once;
CURLSH* g_share = nullptr;
// One mutex per kind of shared data, indexed by curl_lock_data, so a cookie access does not wait
// for a DNS lookup's lock.
std::mutex g_locks[CURL_LOCK_DATA_LAST];
// Serialises reading and writing the cookie file.
std::mutex g_file_mutex;

// libcurl calls this pair around each use of shared data, possibly from different threads. The
// access mode is ignored: readers exclude each other too.
void LockShare(CURL*, curl_lock_data data, curl_lock_access, void*) { g_locks[data].lock(); }
void UnlockShare(CURL*, curl_lock_data data, void*) { g_locks[data].unlock(); }

std::string CookiePath() { return Join(ConfigFolder(), kCookieFile); }

// An easy handle on the share, for the cookie operations.
struct JarHandle {
  // May be null when libcurl cannot create a handle, so users check easy first. Attached to the
  // share, the handle works on the process's cookies and not on a private set; destroying it
  // leaves them in place.
  CURL* easy = curl_easy_init();
  JarHandle() {
    if (easy) {
      curl_easy_setopt(easy, CURLOPT_SHARE, g_share);
      curl_easy_setopt(easy, CURLOPT_COOKIEFILE, "");
    }
  }
  ~JarHandle() {
    if (easy) curl_easy_cleanup(easy);
  }
};

// Keeps empty fields, so positions stay fixed: "a\t\tb" gives "a", "" and "b", and an empty line
// gives one empty field.
std::vector<std::string> Split(std::string_view line, char sep) {
  std::vector<std::string> out;
  size_t i = 0;
  for (;;) {
    const size_t j = line.find(sep, i);
    out.emplace_back(line.substr(i, j == std::string_view::npos ? std::string_view::npos : j - i));
    if (j == std::string_view::npos) break;
    i = j + 1;
  }
  return out;
}

// A cookie line that outlives the session: an expiry in the future.
bool IsPersistent(std::string_view line) {
  // A Netscape line has seven fields with the expiry at index 4. A "#HttpOnly_" prefix belongs to
  // field 0 and shifts nothing.
  const auto fields = Split(line, '\t');
  if (fields.size() < 7) return false;
  char* end = nullptr;
  const long long expiry = std::strtoll(fields[4].c_str(), &end, 10);
  // Session cookies carry expiry 0, which is never later than now, so this one comparison drops
  // both them and expired cookies. A field without digits leaves end at its start and is refused.
  return end != fields[4].c_str() && expiry > static_cast<long long>(std::time(nullptr));
}

// Adds the file's live cookies to the jar without clearing it first. The caller holds g_file_mutex
// and g_share must exist. It must not call GlobalInit(), since it also runs inside that function's
// call_once.
void LoadFileLocked() {
  auto text = ReadFile(CookiePath());
  if (!text) return;  // no file yet
  JarHandle jar;
  if (!jar.easy) return;
  size_t pos = 0;
  int loaded = 0;
  while (pos < text->size()) {
    size_t end = text->find('\n', pos);
    // The last line may lack a newline; pos then moves past the size and ends the loop.
    if (end == std::string::npos) end = text->size();
    std::string line = text->substr(pos, end - pos);
    pos = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // "#HttpOnly_" marks a cookie line; other '#' lines are comments.
    if (line.empty() || (line[0] == '#' && line.rfind("#HttpOnly_", 0) != 0)) continue;
    if (!IsPersistent(line)) continue;
    curl_easy_setopt(jar.easy, CURLOPT_COOKIELIST, line.c_str());
    ++loaded;
  }
  LogF(LogLevel::Debug, "net", "%d cookies read from '%s'", loaded, CookiePath().c_str());
}

}  // namespace

void GlobalInit() {
  // Concurrent first callers wait here until the cookies are loaded, so none sees a half-built
  // share.
  std::call_once(g_once, [] {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    g_share = curl_share_init();
    // The lock callbacks and shared kinds are set before LoadFileLocked() attaches a handle,
    // because libcurl refuses to change a share that is in use.
    curl_share_setopt(g_share, CURLSHOPT_LOCKFUNC, LockShare);
    curl_share_setopt(g_share, CURLSHOPT_UNLOCKFUNC, UnlockShare);
    curl_share_setopt(g_share, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
    curl_share_setopt(g_share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    curl_share_setopt(g_share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
    std::lock_guard lk(g_file_mutex);
    LoadFileLocked();
  });
}

// Null until GlobalInit() has run.
CURLSH* Share() { return g_share; }

// For callers that have nobody to report to: a failed save becomes a warning in the log.
void PersistCookies() {
  const Status s = SaveCookies();
  if (!s) LogF(LogLevel::Warn, "net", "cookies not saved: %s", s.error().message.c_str());
}

}  // namespace internal

std::vector<std::string> CookieLines() {
  internal::GlobalInit();
  internal::JarHandle jar;
  std::vector<std::string> out;
  if (!jar.easy) return out;
  curl_slist* list = nullptr;
  if (curl_easy_getinfo(jar.easy, CURLINFO_COOKIELIST, &list) != CURLE_OK) return out;
  // Each string is copied, as the list belongs to this function and is freed just below.
  for (curl_slist* p = list; p; p = p->next) out.emplace_back(p->data);
  curl_slist_free_all(list);
  return out;
}

Status SaveCookies() {
  // Has to come before g_file_mutex is taken: the first GlobalInit() locks that mutex itself and
  // would deadlock.
  internal::GlobalInit();
  std::string text = "# Netscape HTTP Cookie File\n# Written by Quil Studio: persistent cookies only.\n";
  for (const std::string& line : CookieLines())
    if (internal::IsPersistent(line)) text += line + "\n";
  std::lock_guard lk(internal::g_file_mutex);
  AtomicFile file;
  PLAT_TRY(file.Open(internal::CookiePath()));
  // Set before Commit() so that the cookies do not appear under their final name with wider
  // permissions.
  file.SetMode(0600);
  PLAT_TRY(file.Write(text));
  return file.Commit();
}

void ClearCookies() {
  internal::GlobalInit();
  internal::JarHandle jar;
  if (jar.easy) curl_easy_setopt(jar.easy, CURLOPT_COOKIELIST, "ALL");
}

Status ReloadCookies() {
  // Also runs GlobalInit(), which must happen before the lock below. With no file to read, the jar
  // stays empty and the result is still success.
  ClearCookies();
  std::lock_guard lk(internal::g_file_mutex);
  internal::LoadFileLocked();
  return {};
}

}  // namespace plat::net

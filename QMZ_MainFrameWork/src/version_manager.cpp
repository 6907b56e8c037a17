/*
 * Asks the update server on a worker thread whether a newer version exists, and offers to open the
 * address it returns. Creating the object creates a zero-sized child window, whose WM_CREATE
 * starts Check; Check stores the answer and posts a message, and OnChecked shows the prompt on the
 * window's own thread. m_sAnswer has no lock: the worker writes it before posting, and OnChecked
 * reads it after joining the thread. Destruction cancels a running request and waits for the
 * thread.
 */
#include "QMZ_VersionManager.h"

#include <algorithm>

#include "QMZ_Controls/QMZ_MessageBox.h"
#include "QMZ_HttpDown/QMZ_HttpDown.h"
#include "QMZ_Library/QMZ_Ini.h"
#include "plat/debug.h"
#include "plat/ini.h"
#include "plat/locations.h"
#include "plat/path.h"
#include "plat/settings.h"
#include "plat/shell.h"
#include "plat/text.h"
#include "plat/version_stamp.h"
#include "plat/window.h"

namespace QMZ::Main {

namespace {

constexpr char kClassName[] = "QMZ_VersionManager";
constexpr char kTitle[] = "Version_Management_Windows";
constexpr char kAgent[] = "Quil Studio/" QMZ_VERSION_TEXT;

// Returns a view into the caller's text, not a copy, so that text must outlive the result.
std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r' || s.front() == '\n'))
    s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
    s.remove_suffix(1);
  return s;
}

// The host of "host[:port]" or of "scheme://host[:port]/...", lower-cased;
// "" when there is none or it carries user information.
std::string HostOf(std::string_view text) {
  if (const size_t scheme = text.find("://"); scheme != std::string_view::npos) text.remove_prefix(scheme + 3);
  const size_t end = text.find_first_of("/?#");
  std::string_view authority = text.substr(0, end);
  // With user information, the part before the first colon could be a user name instead of the
  // host, so such text yields no host. Bracketed IPv6 addresses are turned down too, as their
  // colons would break the port cut.
  if (authority.find('@') != std::string_view::npos || authority.find('[') != std::string_view::npos) return "";
  return plat::ToLowerAscii(authority.substr(0, authority.find(':')));
}

// The language the check names: [TESTMODE] LANGID of the last-state file
// when its MODE is not 0, else the user's.
LANGID CheckLanguage() {
  const std::string last_state = plat::Join(plat::DataFolder(), "UserLastInfo.ini");
  if (plat::GetPrivateProfileInt("TESTMODE", "MODE", 0, last_state) != 0) {
    const int lang = plat::GetPrivateProfileInt("TESTMODE", "LANGID", 0, last_state);
    // A LANGID has 16 bits; without the upper bound, 65536 would be cut to 0 by the cast. Values
    // outside the range fall through to the user's language.
    if (lang > 0 && lang <= 0xFFFF) return static_cast<LANGID>(lang);
  }
  return QMZ::Util::GetUserDefaultLangID();
}

}  // namespace

// Returns the trimmed answer only if it is an http or https address made of printable ASCII
// without blanks, and its host equals one of the configured hosts. Ports play no part in that
// comparison, since HostOf drops them on both sides.
std::optional<std::string> OfferableAddress(std::string_view answer) {
  const std::string_view address = TrimBlanks(answer);
  const std::string head = plat::ToLowerAscii(address.substr(0, 8));
  if (head.rfind("http://", 0) != 0 && head.rfind("https://", 0) != 0) return std::nullopt;
  for (unsigned char c : address)
    if (c <= 0x20 || c >= 0x7F) return std::nullopt;
  const std::string host = HostOf(address);
  if (host.empty()) return std::nullopt;
  for (const std::string& configured : {plat::SuiteSetting("Update", "UpdateHost"),
                                        plat::SuiteSetting("MusicStore", "StoreServer"),
                                        plat::SuiteSetting("MusicStore", "PictureServer")}) {
    if (!configured.empty() && HostOf(configured) == host) return std::string(address);
  }
  return std::nullopt;
}

QMZ_VersionManager::QMZ_VersionManager(HWND parent) {
  // The static initializer registers the class once per process, and later objects reuse the
  // result. If it failed, the object stays without a window and no check starts.
  static const bool registered = [] {
    WNDCLASSEX wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = &QMZ_VersionManager::Proc;
    wc.lpszClassName = kClassName;
    return plat::RegisterClassEx(&wc) != 0;
  }();
  if (!registered) return;
  m_hWnd = plat::CreateWindowEx(0, kClassName, kTitle, WS_CHILD | WS_CLIPSIBLINGS, 0, 0, 0, 0, parent,
                                reinterpret_cast<HMENU>(static_cast<INT_PTR>(kVersionManagerId)), nullptr, this);
  m_bCreated = m_hWnd != nullptr;
}

QMZ_VersionManager::~QMZ_VersionManager() {
  if (m_hWnd && plat::IsWindow(m_hWnd)) plat::DestroyWindow(m_hWnd);
  OnDestroy();  // also when the window went with its parent
}

bool QMZ_VersionManager::IsChecking() const { return m_pThread && !m_pThread->finished(); }

LRESULT QMZ_VersionManager::Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_NCCREATE) {
    auto* cs = reinterpret_cast<CREATESTRUCT*>(lp);
    auto* self = static_cast<QMZ_VersionManager*>(cs->lpCreateParams);
    // Set here, not only from CreateWindowEx's result, because WM_CREATE starts the worker before
    // that call returns, and the worker needs the handle to post its message.
    self->m_hWnd = hwnd;
    plat::SetWindowLongPtr(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  }
  auto* self = reinterpret_cast<QMZ_VersionManager*>(plat::GetWindowLongPtr(hwnd, GWLP_USERDATA));
  if (self) {
    switch (msg) {
      case WM_CREATE:
        self->OnCreate();
        return 0;
      case WM_QMZ_VERSION_CHECKED:
        self->OnChecked();
        return 0;
      case WM_DESTROY:
        self->OnDestroy();
        // Later messages for this window find no object and go to the default handler, so they
        // can't reach one already destroyed.
        plat::SetWindowLongPtr(hwnd, GWLP_USERDATA, 0);
        self->m_hWnd = nullptr;
        break;
      default:
        break;
    }
  }
  return plat::DefWindowProc(hwnd, msg, wp, lp);
}

void QMZ_VersionManager::OnCreate() {
  m_sAnswer.clear();
  auto thread = std::make_unique<plat::Thread>();
  if (!thread->Create([this] { return Check(); }, true)) {
    plat::Log(plat::LogLevel::Warn, "update", "the version check could not be started");
    return;
  }
  // The thread is stored before it is resumed, so m_pThread is already set when Check runs and
  // posts its message.
  m_pThread = std::move(thread);
  m_pThread->Resume();
}

// Runs from WM_DESTROY and again from the destructor; the second call finds no thread and returns.
// Cancel must come before Join, which would otherwise wait for the server.
void QMZ_VersionManager::OnDestroy() {
  if (!m_pThread) return;
  // Closing the program ends a check still waiting for the server.
  m_pCancel->Cancel();
  m_pThread->Join();
  m_pThread.reset();
}

std::string QMZ_VersionManager::GetProductVersion(const char* path) {
  // Besides the version, this sets m_sLangCode, so Check has to call it before building the
  // address. Language 0x0409 gives "040904B0", and a stamp of 1, 2, 3, 4 gives "1_2_3_4". A file
  // without a stamp returns "" but still sets the language.
  m_sLangCode = plat::Format("%04X04B0", static_cast<unsigned>(CheckLanguage()));
  const std::string file = (path && *path) ? std::string(path) : plat::RunningProgramPath();
  auto stamp = plat::ReadVersionStamp(file);
  if (!stamp) return "";
  const auto [a, b, c, d] = *stamp;
  return plat::Format("%u_%u_%u_%u", a, b, c, d);
}

DWORD QMZ_VersionManager::Check() {
  DWORD exit_code = 0;
  std::string answer;
  const std::string version = GetProductVersion(nullptr);
  const std::string host = plat::SuiteSetting("Update", "UpdateHost");
  if (host.empty()) {
    plat::LogF(plat::LogLevel::Info, "update", "no version check: the setting [Update] UpdateHost in %s is empty",
               plat::kSuiteConfigFile);
  } else {
    plat::net::SessionOptions options;
    options.agent = kAgent;
    options.proxy = plat::net::ProxyMode::System;
    plat::net::Session session(options);
    plat::net::Request request;
    request.url = "https://" + host + "/version/version_check.asp?lang=" + m_sLangCode + "&ver=" + version;
    request.headers.push_back("Accept: text/*");
    request.cancel = m_pCancel;
    plat::net::Transfer transfer(session, request);
    auto fail = [&](const plat::Error& e) {
      plat::Log(plat::LogLevel::Warn, "update", e.message);
      answer.clear();  // a cut address must not be offered
      exit_code = e.code;
    };
    if (auto opened = transfer.Open(); !opened) {
      fail(opened.error());
    } else if (transfer.status() == 200) {
      char block[1024];
      for (;;) {
        auto n = transfer.Read(block, sizeof block);
        if (!n) {
          fail(n.error());
          break;
        }
        if (*n == 0) break;
        // Tested before appending, so the answer never grows past kMaxAnswer; a total of exactly
        // that size is still accepted.
        if (answer.size() + *n > kMaxAnswer) {
          fail(plat::MakeError(ERROR_NOT_ENOUGH_MEMORY, "the version check's answer is too large"));
          break;
        }
        answer.append(block, *n);
      }
    } else {
      plat::LogF(plat::LogLevel::Info, "update", "the version check was answered with status %d", transfer.status());
    }
  }
  // The answer must be in place before the message is posted. The message also goes out after a
  // failure or with no host set, so that OnChecked can join and release the thread.
  m_sAnswer = std::move(answer);
  if (m_hWnd) plat::PostMessage(m_hWnd, WM_QMZ_VERSION_CHECKED, 0, 0);
  return exit_code;
}

void QMZ_VersionManager::OnChecked() {
  if (m_pThread) {
    m_pThread->Join();  // it posted last: the answer is complete
    m_pThread.reset();
  }
  // An empty answer, which failed checks also leave, and "OK" both end here without a prompt.
  if (m_sAnswer.empty() || m_sAnswer == "OK") return;
  const auto address = OfferableAddress(m_sAnswer);
  if (!address) {
    plat::Log(plat::LogLevel::Warn, "update",
              "the update server's answer is not an address on a configured host; it is not offered");
    return;
  }
  const std::string text = QMZ::Controls::QMZ_MessageBox::QMZ_GetResString(kStrNewVersionText);
  const std::string caption = QMZ::Controls::QMZ_MessageBox::QMZ_GetResString(kStrNewVersionCaption);
  const int choice = QMZ::HttpDown::ShowMessageBox(m_hWnd, text.c_str(), caption.c_str(),
                                                   QMZ::HttpDown::kBoxOkCancel | QMZ::HttpDown::kBoxIconInformation);
  if (choice != QMZ::HttpDown::kIdOk) return;
  if (auto opened = plat::ShellOpen(*address); !opened) {
    plat::Log(plat::LogLevel::Error, "update", "the new version's page could not be opened: " + opened.error().message);
    return;
  }
  // The program is asked to close only after the page has opened. Posting lets this handler return
  // before the close destroys its window.
  if (HWND main = plat::GetAncestor(m_hWnd, GA_ROOT); main && main != m_hWnd)
    plat::PostMessage(main, WM_CLOSE, 0, 0);
}

}  // namespace QMZ::Main

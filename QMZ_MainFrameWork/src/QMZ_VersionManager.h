// The version check of the international edition: a hidden child window of
// the main window that asks the update server once, on a worker, whether the
// running version is current. The server answers "OK", or the address of the
// page of a newer version; then the user is asked (strings 1320 and 1321)
// whether to get it, and on OK the page opens in the browser and the program
// closes (WM_CLOSE posted to the main window).
//
// The request is GET https://<update host>/version/version_check.asp?lang=<L>&ver=<V>
// where the host is the setting [Update] UpdateHost (unset: no check, the
// log names the setting), L is "%04X04B0" of the user's language (or the
// LANGID of [TESTMODE] in UserLastInfo.ini when its MODE is not 0), and V
// the program's version stamp with "_" for ".". Only an http(s) address on a
// configured host (the update host, the store's web or picture server) is
// offered and opened; when it cannot be opened the program stays open.
// Destroying the window cancels a check still under way and waits for it.
//
// Threads: created, answered and destroyed on the main window's thread; the
// worker writes the answer and posts WM_QMZ_VERSION_CHECKED (1341) when it
// ends, whatever happened.
#pragma once
#include <memory>
#include <optional>
#include <string>
#include "plat/net.h"
#include "plat/thread.h"
#include "plat/winuser.h"

namespace QMZ::Main {

constexpr UINT WM_QMZ_VERSION_CHECKED = 1341;  // WM_USER + 317
constexpr int kVersionManagerId = 317;
constexpr UINT kStrNewVersionText = 1320;
constexpr UINT kStrNewVersionCaption = 1321;

class QMZ_VersionManager {
 public:
  // Creates the window (title "Version_Management_Windows", id 317, never
  // visible) under parent; its creation starts the check.
  explicit QMZ_VersionManager(HWND parent);
  // Destroys the window (see above).
  ~QMZ_VersionManager();
  QMZ_VersionManager(const QMZ_VersionManager&) = delete;
  QMZ_VersionManager& operator=(const QMZ_VersionManager&) = delete;

  HWND GetSafeHwnd() const { return m_hWnd; }
  bool IsCreated() const { return m_bCreated; }
  // The version stamp of the file at path (the running program's when null
  // or empty) with "." replaced by "_" (2.1.0.5 -> "2_1_0_5"); "" when it has
  // none. Sets the language code text.
  std::string GetProductVersion(const char* path);
  const std::string& GetLanguageCode() const { return m_sLangCode; }
  // What the server answered; read after WM_QMZ_VERSION_CHECKED.
  const std::string& GetAnswer() const { return m_sAnswer; }
  bool IsChecking() const;

  // The most bytes of an answer: an address, not a document.
  static constexpr std::size_t kMaxAnswer = 64 * 1024;

 private:
  static LRESULT Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
  void OnCreate();
  void OnChecked();
  void OnDestroy();
  DWORD Check();

  HWND m_hWnd = nullptr;
  bool m_bCreated = false;
  std::string m_sLangCode;
  std::string m_sAnswer;
  std::unique_ptr<plat::Thread> m_pThread;
  std::shared_ptr<plat::net::CancelToken> m_pCancel = std::make_shared<plat::net::CancelToken>();
};

// The address of a server's answer when it may be offered: an http or https
// address without user information whose host is one of the configured
// hosts (compared without case); nullopt otherwise.
std::optional<std::string> OfferableAddress(std::string_view answer);

}  // namespace QMZ::Main

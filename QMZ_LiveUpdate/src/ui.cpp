/*
 * Routes messages and questions to whichever object is installed, or to a built-in one that only
 * logs. Callers reach it through Current.
 */
#include "ui.h"

#include <atomic>

#include "plat/debug.h"

namespace QMZ::LiveUpdate {

namespace {
// Not owned: installing another object or null never deletes the earlier one.
std::atomic<QMZ_LiveUpdateUi*> g_ui{nullptr};
}

void QMZ_LiveUpdateUi::Message(HWND, const std::string& text, const std::string& caption, UINT kind) {
  plat::LogF(kind == kBoxInformation ? plat::LogLevel::Info : plat::LogLevel::Error, "liveupdate", "%s: %s",
             caption.c_str(), text.c_str());
}

bool QMZ_LiveUpdateUi::Ask(HWND, const std::string& text, const std::string& caption) {
  plat::LogF(plat::LogLevel::Warn, "liveupdate", "%s: %s (answered No: nobody to ask)", caption.c_str(),
             text.c_str());
  return false;
}

QMZ_LiveUpdateUi& QMZ_LiveUpdateUi::Current() {
  static QMZ_LiveUpdateUi fallback;
  // Loaded once, so the test and the use see the same pointer even if another thread installs
  // meanwhile.
  QMZ_LiveUpdateUi* ui = g_ui.load();
  return ui ? *ui : fallback;
}

void QMZ_LiveUpdateUi::Install(QMZ_LiveUpdateUi* ui) { g_ui.store(ui); }

}  // namespace QMZ::LiveUpdate

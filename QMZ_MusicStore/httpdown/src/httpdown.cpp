// The engine base: the worker's life, reports, boxes, and the helpers every
// variant shares.
#include "QMZ_HttpDown/QMZ_HttpDown.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "plat/debug.h"
#include "plat/file.h"
#include "plat/text.h"
#include "plat/window.h"

namespace QMZ::HttpDown {

namespace {

std::atomic<MessageBoxHandler> g_box{nullptr};

// No plain message box exists on this platform yet: the box goes to the log
// and takes the answer that changes nothing.
int LogBox(HWND, const char* text, const char* caption, UINT style) {
  plat::LogF(plat::LogLevel::Warn, "httpdown", "[%s] %s", caption ? caption : "", text ? text : "");
  if (style >= 8000) return kIdOk;  // the suite's own box styles: notices with one button
  switch (style & 0xF) {
    case 0: return kIdOk;
    case 2: return 3;  // abort
    case 4: return 7;  // no
    default: return kIdCancel;
  }
}

}  // namespace

void SetMessageBoxHandler(MessageBoxHandler handler) { g_box = handler; }

int ShowMessageBox(HWND owner, const char* text, const char* caption, UINT style) {
  MessageBoxHandler h = g_box.load();
  return (h ? h : LogBox)(owner, text, caption, style);
}

HRESULT ResultOfStatus(int status, const std::string& url, bool protected_variant, std::string* text) {
  std::string t;
  HRESULT r = 0;
  if (status >= 200 && status < 300) {
    r = 0;
  } else if (status == 400) {
    r = HTTPDOWN_E_BAD_REQUEST;
    t = "URL요청을 처리할 수 없습니다.";
  } else if (status == 404 && !protected_variant) {
    r = HTTPDOWN_E_NOT_FOUND;
    t = "URL경로를 찾을 수 없습니다.";
  } else if (status == 405) {
    r = HTTPDOWN_E_NOT_ALLOWED;
    t = "IIS서버가 해당요청을 처리할 수 없습니다.";
  } else if (status == 500) {
    r = HTTPDOWN_E_SERVER;
    t = "서버에서 알수없는 에러가 발생하였습니다.";
  } else if (status == 503) {
    r = HTTPDOWN_E_BUSY;
    t = "서버의 처리용량을 초과하였습니다.";
  } else if (status >= 400 && status < 600) {
    r = HTTPDOWN_E_STATUS;
    t = protected_variant ? "파일을 찾을 수 없습니다." : plat::Format("%s 파일을 찾을 수 없습니다.", url.c_str());
  } else {
    // An informational status as the final answer, a 3xx that is not a
    // redirect to follow, or one beyond the range: the answer is not the file.
    r = HTTPDOWN_E_STATUS;
    t = plat::Format("%d 에러: 서버에 접근할 수 없습니다.", status);
  }
  if (text) *text = t;
  return r;
}

HRESULT ResultOfNetError(const plat::Error& e) {
  const auto code = static_cast<std::int32_t>(e.code);
  return code > 0 ? HRESULT_FROM_WIN32(e.code) : static_cast<HRESULT>(code);
}

void EnsureFolder(const std::string& path) {
  std::string p = path;
  if (!p.empty() && (p.back() == '/' || p.back() == '\\')) p.pop_back();
  if (p.empty() || plat::GetFileAttributes(p) != plat::INVALID_FILE_ATTRIBUTES) return;
  (void)plat::CreateFolders(p);
}

std::string FormatGroupedNumber(double value, int decimals) {
  if (!(value >= 0)) value = 0;
  if (value > 4294967295.0) value = 4294967295.0;
  const auto whole = static_cast<DWORD>(value);
  std::string out;
  if (whole >= 1000000000u)
    out = plat::Format("%u,%03u,%03u,%03u", whole / 1000000000u, whole / 1000000u % 1000u, whole / 1000u % 1000u,
                       whole % 1000u);
  else if (whole >= 1000000u)
    out = plat::Format("%u,%03u,%03u", whole / 1000000u, whole / 1000u % 1000u, whole % 1000u);
  else if (whole >= 1000u)
    out = plat::Format("%u,%03u", whole / 1000u, whole % 1000u);
  else
    out = plat::Format("%u", whole);
  if (decimals > 0) {
    const double fraction = (value - whole) * std::pow(10.0, decimals);
    // The fraction is truncated, never rounded (12.3456 with 2 gives 12.34);
    // a hair is added against binary representation (0.89 * 100 = 88.999...).
    const double limit = std::pow(10.0, decimals) - 1;
    const auto digits = static_cast<unsigned long long>(std::min(fraction + 1e-6, limit));
    out += plat::Format(".%0*llu", decimals, digits);
  }
  return out;
}

// ---- QMZ_HttpDown ----

QMZ_HttpDown::QMZ_HttpDown() : m_cancel(std::make_shared<plat::net::CancelToken>()) {}

QMZ_HttpDown::~QMZ_HttpDown() { EndWorker(); }

bool QMZ_HttpDown::IsRunning() const { return m_worker && !m_worker->finished(); }

void QMZ_HttpDown::EndWorker() {
  if (!m_worker) return;
  m_bStop = true;
  m_cancel->Cancel();
  // A protected-file worker held between files is let go.
  m_pause.Set();
  if (InOwnReport()) {
    // The worker waits for this very thread to answer its report: it ends
    // at its next check point, after the handler returns.
    return;
  }
  // The worker may be sending to a window of this thread: serve those
  // messages while waiting, so that it can reach its end.
  while (m_worker->Wait(0) != plat::WAIT_OBJECT_0) plat::MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, 0);
  m_worker.reset();
}

bool QMZ_HttpDown::InOwnReport() const {
  return m_reportThread == plat::GetCurrentThreadId() && plat::InSendMessage();
}

HRESULT QMZ_HttpDown::Start(HWND notify) {
  if (InOwnReport()) {
    plat::Log(plat::LogLevel::Error, "httpdown", "Start called from inside a handler of the engine's own report");
    return E_FAIL;
  }
  EndWorker();
  if (m_worker) return E_FAIL;
  m_hNotify = notify;
  Reset();
  m_bStop = false;
  m_cancel->Reset();
  auto worker = std::make_unique<plat::Thread>();
  if (!worker->Create(
          [this]() -> DWORD {
            Run();
            return 0;
          },
          false)) {
    plat::Log(plat::LogLevel::Error, "httpdown", "the download worker could not be started");
    return E_FAIL;
  }
  m_worker = std::move(worker);
  return S_OK;
}

HRESULT QMZ_HttpDown::Stop() {
  EndWorker();
  return E_FAIL;
}

HRESULT QMZ_HttpDown::ShowMessage(const char* text, UINT style) {
  if (m_bStop) return 0;
  ShowMessageBox(m_hNotify, text, "QMZ HttpDown", style);
  return 0;
}

LRESULT QMZ_HttpDown::Notify(UINT message, WPARAM wParam, LPARAM lParam) {
  if (!m_hNotify) return HTTPDOWN_E_NO_WINDOW;
  m_reportThread = plat::GetWindowThreadProcessId(m_hNotify, nullptr);
  const LRESULT answer = plat::SendMessage(m_hNotify, message, wParam, lParam);
  m_reportThread = 0;
  return answer;
}

HRESULT QMZ_HttpDown::Reset() { return E_FAIL; }

void QMZ_HttpDown::ZeroProgress() {
  m_dSecondsTotal = m_dSecondsFile = 0.0;
  m_nBytesOfFile = m_nBytesDone = m_nBytesRead = 0;
  m_bStop = false;
}

void QMZ_HttpDown::CountBlock(DWORD n, bool per_file) {
  const DWORD now = plat::GetTickCount();
  // Unsigned differences: a wrapped tick count still gives the elapsed time.
  m_dSecondsTotal = static_cast<double>(static_cast<DWORD>(now - m_nJobTick)) / 1000.0;
  if (per_file) m_dSecondsFile = static_cast<double>(static_cast<DWORD>(now - m_nFileTick)) / 1000.0;
  m_nBytesRead += n;
  m_nBytesOfFile += n;
  m_nBytesDone += n;
}

void QMZ_HttpDown::ShowNetError(const plat::Error& e) {
  plat::Log(plat::LogLevel::Warn, "httpdown", e.message);
  std::string text = plat::net::ErrorText(e.code);
  if (text.empty()) text = e.message;
  ShowMessage(text.c_str(), kBoxIconExclamation);
}

}  // namespace QMZ::HttpDown

/*
 * Downloads the content of a URL into memory and reports each stage to a window by message. SetURL
 * comes first, then Run, which appends the blocks it reads to m_Item.m_Bytes; Reset empties them
 * before another run. A run ends with a complete, stop or error message.
 */
#include <memory>

#include "QMZ_HttpDown_Text.h"
#include "plat/debug.h"
#include "plat/text.h"
#include "plat/window.h"

namespace QMZ::HttpDown {

namespace {
// The pointer is converted as a QMZ_HttpDown*, so a receiver must cast it back to that type.
WPARAM Self(QMZ_HttpDown* d) { return reinterpret_cast<WPARAM>(d); }
}  // namespace

// The worker is ended here because this class's own members are already gone when a base
// destructor runs.
QMZ_HttpDown_Text::~QMZ_HttpDown_Text() { EndWorker(); }

HRESULT QMZ_HttpDown_Text::Reset() {
  ZeroProgress();
  m_Item.m_Bytes.clear();
  m_Item.m_Bytes.shrink_to_fit();
  return 0;
}

HRESULT QMZ_HttpDown_Text::Clear() {
  Reset();
  m_Item.Clear();
  return 0;
}

std::string QMZ_HttpDown_Text::GetCountText() const { return plat::Format("%u", m_nBytesRead); }

HRESULT QMZ_HttpDown_Text::SetURL(const char* url) {
  if (url) m_Item.SetURL(url);
  return 0;
}

HRESULT QMZ_HttpDown_Text::Run() {
  m_nJobTick = plat::GetTickCount();
  Notify(WM_QMZ_HTTPDOWN_START, Self(this), 0);
  const std::string url = m_Item.GetURL();
  // Common exit for failures. If a stop was requested, the error is reported as a stop and the
  // result is 0.
  auto failed = [&](HRESULT code, const plat::Error* e) {
    if (e) plat::Log(plat::LogLevel::Warn, "httpdown", e->message);
    if (StopRequested()) {
      Notify(WM_QMZ_HTTPDOWN_STOP, 0, 0);
      return HRESULT{0};
    }
    Notify(WM_QMZ_HTTPDOWN_ERROR, Self(this), 0);
    return code;
  };
  // The session is kept for later runs.
  if (!m_pSession) {
    plat::net::SessionOptions options;
    options.agent = kAgent;
    options.proxy = plat::net::ProxyMode::Direct;
    m_pSession = std::make_unique<plat::net::Session>(options);
  }
  plat::net::Request request;
  request.url = url;
  request.cancel = CancelToken();
  plat::net::Transfer transfer(*m_pSession, request);
  if (auto opened = transfer.Open(); !opened) return failed(ResultOfNetError(opened.error()), &opened.error());
  if (const HRESULT r = ResultOfStatus(transfer.status(), url, false, nullptr); r != 0) return failed(r, nullptr);
  std::unique_ptr<BYTE[]> block(new BYTE[kBlock]);
  for (;;) {
    if (StopRequested()) {
      Notify(WM_QMZ_HTTPDOWN_STOP, 0, 0);
      return 0;
    }
    auto n = transfer.Read(block.get(), kBlock);
    if (!n) return failed(ResultOfNetError(n.error()), &n.error());
    if (*n == 0) break;
    // Checked before appending, so the stored bytes never exceed the limit.
    if (m_Item.m_Bytes.size() + *n > plat::net::kMaxMemoryAnswer) return failed(E_OUTOFMEMORY, nullptr);
    m_Item.m_Bytes.insert(m_Item.m_Bytes.end(), block.get(), block.get() + *n);
    CountBlock(static_cast<DWORD>(*n), false);
    m_dSecondsFile = plat::GetTickCount() * 0.001;  // the current time, as this build keeps it
    Notify(WM_QMZ_HTTPDOWN_READDATA, Self(this), 1);
  }
  if (m_hNotify) plat::PostMessage(m_hNotify, WM_QMZ_HTTPDOWN_COMPLETE, Self(this), 0);
  return 0;
}

}  // namespace QMZ::HttpDown

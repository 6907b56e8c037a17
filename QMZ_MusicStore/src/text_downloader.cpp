/*
 * Downloads the text behind a URL into memory, in two forms. One reports its progress by
 * notifications and can be stopped between or during transfers; the other is a plain blocking call
 * that returns a result code. Both open a transfer, check the HTTP status, then append blocks
 * until a read returns zero bytes, and both cap the size of the answer.
 */
#include "QMZ_HttpDown_Text.h"

#include <memory>

#include "plat/debug.h"
#include "plat/text.h"

namespace QMZ::HttpDown {

namespace {

WPARAM Self(QMZ_HttpDown* d) { return reinterpret_cast<WPARAM>(d); }

plat::net::SessionOptions Options(plat::net::ProxyMode proxy) {
  plat::net::SessionOptions o;
  o.agent = QMZ_HttpDown_Text::kAgent;
  o.proxy = proxy;
  return o;
}

}  // namespace

// The worker is ended here because a base destructor would run only after this class's part of the
// object is gone.
QMZ_HttpDown_Text::~QMZ_HttpDown_Text() { EndWorker(); }

// Keeps the URL, so the same item can be fetched again; Clear goes on to clear the item too.
HRESULT QMZ_HttpDown_Text::Reset() {
  ZeroProgress();
  m_Item.GetText().clear();
  return 0;
}

HRESULT QMZ_HttpDown_Text::Clear() {
  Reset();
  m_Item.Clear();
  return 0;
}

std::string QMZ_HttpDown_Text::GetReceivedSizeText() const { return plat::Format("%u", m_nBytesRead); }

HRESULT QMZ_HttpDown_Text::SetURL(const char* url) {
  // A null URL leaves the earlier one in place and still returns 0.
  if (url) m_Item.SetURL(url);
  return 0;
}

HRESULT QMZ_HttpDown_Text::Run() {
  m_nJobTick = plat::GetTickCount();
  Notify(WM_QMZ_HTTPDOWN_START, Self(this), 0);
  const std::string url = m_Item.GetURL();
  // A stop request can itself make an open or a read fail through the cancel token. Such a failure
  // is therefore reported as a stop with result 0, and only the others as an error with their
  // code.
  auto failed = [&](HRESULT code) {
    if (StopRequested()) {
      Notify(WM_QMZ_HTTPDOWN_STOP, 0, 0);
      return HRESULT{0};
    }
    Notify(WM_QMZ_HTTPDOWN_ERROR, Self(this), 0);
    return code;
  };
  plat::net::Session session(Options(plat::net::ProxyMode::Direct));
  plat::net::Request request;
  request.url = url;
  request.reload = true;
  request.cancel = CancelToken();
  plat::net::Transfer transfer(session, request);
  if (auto opened = transfer.Open(); !opened) {
    plat::Log(plat::LogLevel::Warn, "httpdown", opened.error().message);
    return failed(ResultOfNetError(opened.error()));
  }
  std::string text;
  if (const HRESULT r = ResultOfStatus(transfer.status(), url, false, &text); r != 0) {
    ShowMessage(text.c_str(), kBoxIconExclamation);
    return failed(r);
  }
  std::unique_ptr<char[]> block(new char[kBlock]);
  // A reference, so each block lands directly in the item's text. Run does not empty that text
  // first; Reset does.
  std::string& received = m_Item.GetText();
  for (;;) {
    if (StopRequested()) {
      Notify(WM_QMZ_HTTPDOWN_STOP, 0, 0);
      return 0;
    }
    auto n = transfer.Read(block.get(), kBlock);
    if (!n) {
      plat::Log(plat::LogLevel::Warn, "httpdown", n.error().message);
      return failed(ResultOfNetError(n.error()));
    }
    if (*n == 0) break;
    // Tested before appending, so the text never passes the limit; an answer of exactly that size
    // is still accepted.
    if (received.size() + *n > plat::net::kMaxMemoryAnswer) {
      plat::LogF(plat::LogLevel::Warn, "httpdown", "'%s': the answer is larger than %zu bytes", url.c_str(),
                 plat::net::kMaxMemoryAnswer);
      return failed(E_OUTOFMEMORY);
    }
    received.append(block.get(), *n);
    CountBlock(static_cast<DWORD>(*n), false);
    Notify(WM_QMZ_HTTPDOWN_READDATA, Self(this), 1);
  }
  Notify(WM_QMZ_HTTPDOWN_COMPLETE, Self(this), 0);
  return 0;
}

// Differs from Run in using the system proxy, sending no notifications and having no cancel token,
// so it blocks until the transfer ends or fails.
HRESULT QMZ_HttpDown_Text_ST::Download() {
  m_sText.clear();
  plat::net::Session session(Options(plat::net::ProxyMode::System));
  plat::net::Request request;
  request.url = m_sURL;
  request.reload = true;
  plat::net::Transfer transfer(session, request);
  if (auto opened = transfer.Open(); !opened) {
    plat::Log(plat::LogLevel::Warn, "httpdown", opened.error().message);
    return ResultOfNetError(opened.error());
  }
  if (const HRESULT r = ResultOfStatus(transfer.status(), m_sURL, false, nullptr); r != 0) return r;
  std::unique_ptr<char[]> block(new char[QMZ_HttpDown_Text::kBlock]);
  for (;;) {
    auto n = transfer.Read(block.get(), QMZ_HttpDown_Text::kBlock);
    if (!n) {
      plat::Log(plat::LogLevel::Warn, "httpdown", n.error().message);
      // Every read failure gives this one code, while a failed open is translated from the network
      // error.
      return HTTPDOWN_E_QUERY_DATA;
    }
    if (*n == 0) return 0;
    // The blocks received so far stay in m_sText, so the result code must be checked before the
    // text is used.
    if (m_sText.size() + *n > plat::net::kMaxMemoryAnswer) return E_OUTOFMEMORY;
    m_sText.append(block.get(), *n);
  }
}

}  // namespace QMZ::HttpDown

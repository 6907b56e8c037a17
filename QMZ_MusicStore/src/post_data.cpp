/*
 * Sends a form to the store and turns the answer into the id and price lists, the total and the
 * account values that the owner reads afterwards. Run splits the address with ParseURL, collects
 * the answer in m_sAnswer, has QMZ_XMLParser fill a QMZ_XMLData and then picks the songs that
 * count. Notices tell the owner about a stop, an error or completion. Run appends to m_sAnswer
 * without clearing it, so Reset belongs before another request.
 */
#include "QMZ_HttpPostData.h"

#include <cctype>
#include <memory>

#include "QMZ_XMLParser.h"
#include "plat/debug.h"
#include "plat/text.h"

namespace QMZ::HttpDown {

namespace {
WPARAM Self(QMZ_HttpDown* d) { return reinterpret_cast<WPARAM>(d); }
}  // namespace

// Scheme and host are cut from an upper-case copy, but the path comes from the original text
// because its case matters. Text without a colon counts as HTTP.
ParsedURL ParseURL(std::string_view url) {
  ParsedURL out;
  const std::string upper = plat::ToUpperAscii(url);
  std::string_view rest = upper;
  size_t rest_at = 0;
  if (const size_t colon = upper.find(':'); colon != std::string::npos) {
    out.scheme = upper.substr(0, std::min<size_t>(colon, 19));
    rest_at = colon + 1;
  } else {
    out.scheme = "HTTP";
  }
  rest = std::string_view(upper).substr(rest_at);
  if (rest.rfind("//", 0) == 0) {
    rest.remove_prefix(2);
    rest_at += 2;
  }
  size_t n = 0;
  while (n < rest.size() && (std::isalnum(static_cast<unsigned char>(rest[n])) || rest[n] == '-' || rest[n] == '.' ||
                             rest[n] == ':'))
    ++n;
  out.host = std::string(rest.substr(0, std::min<size_t>(n, 255)));
  out.path = std::string(url.substr(std::min(url.size(), rest_at + n)).substr(0, 1023));
  out.port = out.scheme == "HTTPS" ? 443 : 80;
  // The host scan lets colons through so that the port arrives here: "SHOP:8080" becomes host
  // "SHOP" and port 8080.
  if (const size_t colon = out.host.find(':'); colon != std::string::npos) {
    out.port = std::atoi(out.host.c_str() + colon + 1);
    out.host.resize(colon);
  }
  return out;
}

QMZ_HttpPostData::~QMZ_HttpPostData() { EndWorker(); }

HRESULT QMZ_HttpPostData::Reset() {
  m_sAnswer.clear();
  return 0;
}

HRESULT QMZ_HttpPostData::Run() {
  const ParsedURL parsed = ParseURL(m_sRequestURL);
  if (parsed.scheme != "HTTP" && parsed.scheme != "HTTPS") {
    plat::LogF(plat::LogLevel::Warn, "store", "form not sent: '%s' is not an http or https address",
               m_sRequestURL.c_str());
    return E_FAIL;
  }
  std::string url;
  // An address that starts with a slash, such as "/list", has no host and goes to the configured
  // store server.
  if (parsed.host.empty()) {
    const std::string server = QMZ::Util::StoreServer();
    if (server.empty()) {
      Notify(WM_QMZ_HTTPDOWN_ERROR, Self(this), E_FAIL);
      return E_FAIL;
    }
    url = server + (parsed.path.empty() || parsed.path[0] == '/' ? "" : "/") + parsed.path;
  } else {
    url = plat::ToLowerAscii(parsed.scheme) + "://" + plat::ToLowerAscii(parsed.host) + ":" +
          std::to_string(parsed.port) + parsed.path;
  }

  plat::net::SessionOptions options;
  options.agent = kAgent;
  options.proxy = plat::net::ProxyMode::System;
  plat::net::Session session(options);
  plat::net::Request request;
  request.method = "POST";
  request.url = url;
  request.headers.push_back("Content-Type: application/x-www-form-urlencoded");
  request.body = m_sFormData;
  request.cancel = CancelToken();
  plat::net::Transfer transfer(session, request);
  if (auto sent = transfer.Open(); !sent) {
    plat::Log(plat::LogLevel::Warn, "store", sent.error().message);
    if (StopRequested()) {
      Notify(WM_QMZ_HTTPDOWN_STOP, 0, 0);
      return E_FAIL;
    }
    Notify(WM_QMZ_HTTPDOWN_ERROR, Self(this), ResultOfNetError(sent.error()));
    return E_FAIL;
  }
  // The answer is read whatever the status; what could not be read is not there.
  std::unique_ptr<char[]> block(new char[100000]);
  for (;;) {
    auto n = transfer.Read(block.get(), 100000);
    if (!n) {
      plat::Log(plat::LogLevel::Warn, "store", n.error().message);
      break;
    }
    // A block that would pass the limit is dropped whole, and what was read before it is still
    // parsed.
    if (*n == 0 || m_sAnswer.size() + *n > plat::net::kMaxMemoryAnswer) break;
    m_sAnswer.append(block.get(), *n);
  }

  QMZ::XML::QMZ_XMLData data;
  {
    QMZ::XML::QMZ_XMLParser parser;
    // Parse cuts its text in place, so it works on a copy and m_sAnswer keeps the full answer.
    std::string text = m_sAnswer;
    (void)parser.Parse(text, data);  // an answer that does not parse leaves the data empty
  }
  m_sIDs.clear();
  m_sPrices.clear();
  m_nItemCount = 0;
  m_nTotalPrice = 0;
  m_bPending = false;
  m_nCash = data.m_Head.m_User.m_nCash;
  const auto& songs = data.m_Body.m_Songs;
  // An answer without songs still sends COMPLETE; only the return value differs. The cash value
  // has been taken over by then, but m_bLogin has not.
  if (songs.empty()) {
    Notify(WM_QMZ_HTTPDOWN_COMPLETE, Self(this), 2);
    return E_FAIL;
  }
  const LRESULT kind = Notify(WM_QMZ_POSTDATA_GETKIND, 0, 0);
  for (const auto& song : songs) {
    // Kind 4 or a downloadable song is listed, and its price is added unless already charged. Any
    // other song is listed only if charged. For kind 3, a downloadable uncharged song at 500 and a
    // charged one at 300 that is not downloadable are both listed, with a total of 500.
    if (kind == 4 || song.m_bDownloadable) {
      if (!song.m_bCharged) m_nTotalPrice += song.m_nPrice;
    } else if (!song.m_bCharged) {
      continue;
    }
    // The lists have no separators, so each entry needs its fixed width: id 1234 becomes
    // "00001234" and price 500 becomes "0500".
    m_sIDs += QMZ::Util::FormatString("%08d", song.m_nID);
    m_sPrices += QMZ::Util::FormatString("%04d", song.m_nPrice);
    m_nLastSize = song.m_nFileSize;
    m_sLastFileName = QMZ::Util::FormatString("%s_%s.%s", QMZ::Util::CleanName(song.m_sTitle, 0).c_str(),
                                              QMZ::Util::CleanName(song.m_sArtistName, 0).c_str(),
                                              QMZ::Util::CleanName(song.m_sFileType, 0).c_str());
    ++m_nItemCount;
  }
  m_bLogin = data.m_Head.m_User.m_bLogin ? 1 : 0;
  Notify(WM_QMZ_HTTPDOWN_COMPLETE, Self(this), 2);
  return 0;
}

}  // namespace QMZ::HttpDown

// The form POST client of the buy-and-download wizard: sends a URL-encoded
// form on the engine's worker, reads the store's answer, parses it and keeps
// a summary of the listed songs. Reports (no 14025): 5447 to ask the owner
// its purchase kind, 14026 (lParam 2) when an answer was read, 14028
// (lParam the failure code) when the form could not be sent.
//
// The request address is http or https, on the port it names; an address
// without a host goes to the store's web server (the setting [MusicStore]
// StoreServer; unset, the request fails and the log names it).
#pragma once
#include <string>
#include "QMZ_HttpDown/QMZ_HttpDown.h"
#include "QMZ_StoreUtil.h"

namespace QMZ::HttpDown {

constexpr UINT WM_QMZ_POSTDATA_GETKIND = 5447;

// An address split as the form POST client reads it. scheme and host are
// upper-cased; path keeps the case it was given in. port: the number after
// the host's colon, else 443 for HTTPS and 80 otherwise.
struct ParsedURL {
  std::string scheme;
  std::string host;
  std::string path;
  int port = 80;
};
ParsedURL ParseURL(std::string_view url);

class QMZ_HttpPostData : public QMZ_HttpDown {
 public:
  QMZ_HttpPostData() = default;
  ~QMZ_HttpPostData() override;

  // Empties the answer text, so that each request's answer stands alone.
  HRESULT Reset() override;
  HRESULT Run() override;
  HRESULT Clear() override { return 0; }
  virtual std::string GetReceivedSizeText() const { return ""; }
  virtual HRESULT SetURL(const char*) { return 0; }

  void SetRequestURL(const char* url) { m_sRequestURL = url ? url : ""; }
  void SetFormData(const char* form) { m_sFormData = form ? form : ""; }
  const std::string& GetAnswerText() const { return m_sAnswer; }
  // Always null: every request opens and closes its own connection.
  void* GetConnectHandle() const { return nullptr; }

  static constexpr char kAgent[] = "QuilAgent";

  // The summary of the last answer (read in the handler of 14026).
  LONG m_bLogin = 0;         // "user_login"; kept when the answer lists no song
  std::string m_sRequestURL;
  std::string m_sFormData;
  LONG m_nCash = 0;          // "user_cash"
  LONG m_nTotalPrice = 0;    // prices of the taken songs still to be paid
  LONG m_nItemCount = 0;
  std::string m_sIDs;        // "%08d" of each taken song's id
  std::string m_sPrices;     // "%04d" of each taken song's price
  LONG m_nLastSize = 0;      // "file_size" of the last taken song
  std::string m_sLastFileName;  // "<title>_<artist>.<file type>" of the last taken song, cleaned
  bool m_bPending = false;   // set by the owner before Start; cleared when an answer was read

 private:
  std::string m_sAnswer;
  QMZ::Util::QMZ_Log m_Log;
};

}  // namespace QMZ::HttpDown

// The main program's own text downloader (the player bar fetches a store
// song's lyrics with it). Unlike the store's, it keeps one session, and so
// its connections, for its whole life; reuses connections instead of asking
// for a fresh answer; collects raw bytes; posts its completion; and shows no
// box: failures reach the owner only as 14028.
//
// Reports: 14025 (sent), 14029 per block (sent), 14027 when stopped (sent,
// wParam 0), 14028 on any failure (sent), and 14026 (posted, only with a
// notify window) when the whole answer has arrived. Redirects are followed;
// any other status but 2xx is a failure; a body cut short is a failure.
#pragma once
#include <memory>
#include <vector>
#include "QMZ_HttpDown/QMZ_HttpDown.h"
#include "QMZ_HttpDown/QMZ_HttpDownItem.h"

namespace QMZ::HttpDown {

class QMZ_HttpDownItem_Text : public QMZ_HttpDownItem {
 public:
  HRESULT Clear() override {
    QMZ_HttpDownItem::Clear();
    m_Bytes.clear();
    m_Bytes.shrink_to_fit();
    return 0;
  }
  // The received bytes; the owner reads and empties them after completion.
  std::vector<BYTE> m_Bytes;
};

class QMZ_HttpDown_Text : public QMZ_HttpDown {
 public:
  QMZ_HttpDown_Text() = default;
  ~QMZ_HttpDown_Text() override;

  // Times and counters to 0, the stop flag cleared, the bytes freed (the address stays).
  HRESULT Reset() override;
  HRESULT Run() override;
  // As Reset, and the address is emptied.
  HRESULT Clear() override;
  // Bytes read this run as "%d".
  virtual std::string GetCountText() const;
  // Stores the address; null is ignored. 0.
  virtual HRESULT SetURL(const char* url);

  QMZ_HttpDownItem_Text& GetItem() { return m_Item; }

  static constexpr char kAgent[] = "QMZ_HttpDown_Text Session";
  static constexpr std::size_t kBlock = 100000;

 private:
  QMZ_HttpDownItem_Text m_Item;
  // Opened by the first transfer, kept for the next ones (connection reuse).
  std::unique_ptr<plat::net::Session> m_pSession;
};

}  // namespace QMZ::HttpDown

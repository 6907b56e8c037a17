// The store's text clients.
//   QMZ_HttpDown_Text: fetches one address into a text on the engine's
//   worker (every store page fetches its answer with one). Reports 14025,
//   14029 per block, then 14026 with the whole answer; 14028 when it fails
//   (after a box for an error status), 14027 when stopped.
//   QMZ_HttpDown_Text_ST: the same fetch on the caller's thread, without
//   messages or boxes.
// Both ask every cache for a fresh answer, follow redirects, treat a status
// other than 2xx as a failure, and keep at most plat::net::kMaxMemoryAnswer
// bytes.
#pragma once
#include <string>
#include "QMZ_HttpDown/QMZ_HttpDown.h"
#include "QMZ_HttpDown/QMZ_HttpDownItem.h"

namespace QMZ::HttpDown {

class QMZ_HttpDownItem_Text : public QMZ_HttpDownItem {
 public:
  HRESULT Clear() override {
    QMZ_HttpDownItem::Clear();
    m_sText.clear();
    return 0;
  }
  // The received text, to which the downloader appends.
  virtual std::string& GetText() { return m_sText; }

 private:
  std::string m_sText;
};

class QMZ_HttpDown_Text : public QMZ_HttpDown {
 public:
  QMZ_HttpDown_Text() = default;
  ~QMZ_HttpDown_Text() override;

  // Zero the progress, clear the stop flag, empty the received text (the address stays).
  HRESULT Reset() override;
  HRESULT Run() override;
  // As Reset, and the address is emptied too.
  HRESULT Clear() override;
  // Bytes read this run as "%d".
  virtual std::string GetReceivedSizeText() const;
  // Stores the address; a null text is ignored. 0.
  virtual HRESULT SetURL(const char* url);

  QMZ_HttpDownItem_Text& GetItem() { return m_Item; }

  static constexpr char kAgent[] = "QMZ_HttpDown_Text Session";
  static constexpr std::size_t kBlock = 100000;

 private:
  QMZ_HttpDownItem_Text m_Item;
};

class QMZ_HttpDown_Text_ST {
 public:
  explicit QMZ_HttpDown_Text_ST(std::string url) : m_sURL(std::move(url)) {}
  virtual ~QMZ_HttpDown_Text_ST() = default;
  // Fills the received text: 0, or a result code of the engine (the text
  // then holds what arrived before the failure).
  HRESULT Download();
  const std::string& GetText() const { return m_sText; }

 private:
  std::string m_sURL;
  std::string m_sText;
};

}  // namespace QMZ::HttpDown

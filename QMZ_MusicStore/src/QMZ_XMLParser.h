// The store answer reader: turns the text of a store answer into a
// QMZ_XMLData. Each user makes a parser and a fresh data object per answer.
//
// Parse(text, data): text is cut in place before its first "<?" (what comes
// before, such as a status line, is dropped); the document must have the
// root "qmz" (exactly); head and body are read by element names (exact, case
// matters), every value converted by its type, enciphered values deciphered
// through the cipher service (an undecipherable one becomes empty, 0 or
// false), and the doubled escapes "&amp;" and "&#8211;" undone in texts.
// An answer whose song, album or artist ids do not fit eight digits, or whose
// prices lie outside 0 to 9,999, is refused whole. 0, or E_FAIL (the data
// then keeps its constructed, empty state). A parser serves one answer: after
// a successful Parse every later one answers E_FAIL and touches nothing.
//
// Threads: a parser and its data belong to the thread that made them.
#pragma once
#include <string>
#include "QMZ_StoreUtil.h"
#include "QMZ_XMLData.h"
#include "plat/xml.h"

namespace QMZ::XML {

class QMZ_XMLParser {
 public:
  QMZ_XMLParser() = default;
  virtual ~QMZ_XMLParser() = default;
  QMZ_XMLParser(const QMZ_XMLParser&) = delete;
  QMZ_XMLParser& operator=(const QMZ_XMLParser&) = delete;

  HRESULT Parse(std::string& text, QMZ_XMLData& data);

  // The session cipher's method and key, from the last session element read.
  LONG GetSessionMethod() const { return m_nSessionMethod; }
  const std::string& GetSessionKey() const { return m_sSessionKey; }

 private:
  template <typename T, typename Fields>
  HRESULT ReadRecord(const plat::xml::Node& node, T& record, const Fields& fields, bool is_session = false);
  template <typename T, typename Reader>
  void ReadCollection(const plat::xml::Node& node, QMZ_Collections<T>& list, const char* element, Reader read);
  void ReadHead(const plat::xml::Node& node, QMZ_Head& head);
  void ReadBody(const plat::xml::Node& node, QMZ_Body& body);
  // The text of a value in its mode: plain, simple cipher, session cipher.
  std::string Decipher(const std::string& value, int mode);

  LONG m_nSessionMethod = 0;
  std::string m_sSessionKey;
  QMZ::Util::QMZ_Crypto m_Crypto;
  bool m_bSpent = false;  // a successful Parse has been made
};

}  // namespace QMZ::XML

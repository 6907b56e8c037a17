/*
 * Turns a store answer into head and body records. Parse loads the XML and walks the root's
 * children, handing them to the head and body readers, which fill most records through the field
 * tables, deciphering values on the way. The session's key and method are kept in the parser as
 * they are read, so later values can depend on them. At the end the ids and prices are checked,
 * and one bad value discards the whole answer.
 */
#include "QMZ_XMLParser.h"

#include <cstdlib>

#include "plat/debug.h"
#include "plat/text.h"
#include "xml_fields.h"

namespace QMZ::XML {

namespace {

using plat::xml::Node;

void ReplaceAll(std::string& s, std::string_view from, std::string_view to) {
  // The search resumes behind the inserted text, so one pass undoes one level only: "&amp;amp;"
  // becomes "&amp;" and not "&".
  for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
    s.replace(at, from.size(), to);
}

// Fits "%08d": the ids travel as eight-digit texts.
bool FitsEightDigits(LONG id) { return id >= -9999999 && id <= 99999999; }

// Why an answer cannot be taken ("" when it can).
std::string Refusal(const QMZ_XMLData& data) {
  // Returns the first offence found, checking songs, then albums, then artists. Prices must lie
  // between 0 and 9999, both included.
  for (const QMZ_Song& s : data.m_Body.m_Songs) {
    for (LONG id : {s.m_nID, s.m_nAlbumID, s.m_nArtistID, s.m_nMusicVideoID})
      if (!FitsEightDigits(id)) return "song " + std::to_string(s.m_nID) + " has the id " + std::to_string(id);
    if (s.m_nPrice < 0 || s.m_nPrice > 9999)
      return "song " + std::to_string(s.m_nID) + " has the price " + std::to_string(s.m_nPrice);
  }
  for (const QMZ_Album& a : data.m_Body.m_Albums)
    for (LONG id : {a.m_nID, a.m_nArtistID, a.m_nRepresentativeSongID})
      if (!FitsEightDigits(id)) return "album " + std::to_string(a.m_nID) + " has the id " + std::to_string(id);
  for (const QMZ_Artist& a : data.m_Body.m_Artists)
    if (!FitsEightDigits(a.m_nID)) return "artist id " + std::to_string(a.m_nID);
  return "";
}

}  // namespace

// A value that cannot be deciphered comes back as an empty text, which the caller's atoi then
// reads as 0 or false. The failure itself is not passed on.
std::string QMZ_XMLParser::Decipher(const std::string& value, int mode) {
  if (mode == detail::kPlain) return value;
  std::unique_ptr<char[]> plain;
  if (mode == detail::kSimple) {
    plain = m_Crypto.DecryptSimple(value.c_str());
  } else if (m_sSessionKey.size() == 16 && SUCCEEDED(m_Crypto.CreateObject())) {
    plain = m_Crypto.Decrypt(value.c_str(), m_nSessionMethod, m_sSessionKey.c_str());
  }
  return plain ? std::string(plain.get()) : std::string();
}

template <typename T, typename Fields>
HRESULT QMZ_XMLParser::ReadRecord(const Node& node, T& record, const Fields& fields, bool is_session) {
  // A node with another name leaves the record untouched.
  if (node.name() != record.GetTagName()) return E_FAIL;
  // Compiled only for record types that have an m_nID; without the attribute the id keeps its
  // value.
  if constexpr (requires { record.m_nID; }) {
    if (auto id = node.attribute("id")) record.m_nID = std::atoi(id->c_str());
  }
  bool method_seen = false;
  for (Node child = node.first_child(); child; child = child.next_sibling()) {
    const std::string name = child.name();
    for (const auto& f : fields) {
      // The first matching table row takes the child. If an element occurs twice, the later one
      // overwrites the earlier.
      if (name != f.element) continue;
      const std::string value = Decipher(child.text(), f.mode);
      using Rec = T;
      if (auto* s = std::get_if<std::string Rec::*>(&f.member)) {
        std::string text = value;
        if (f.repair) {
          // The order matters for doubly escaped dashes: "&amp;#8211;" first becomes "&#8211;" and
          // then "-".
          ReplaceAll(text, "&amp;", "&");
          ReplaceAll(text, "&#8211;", "-");
        }
        record.*(*s) = std::move(text);
      } else if (auto* n = std::get_if<LONG Rec::*>(&f.member)) {
        record.*(*n) = std::atoi(value.c_str());
      } else {
        // Flags arrive as numbers: "1" is true, while "0" or an empty text is false.
        record.*std::get<bool Rec::*>(f.member) = std::atoi(value.c_str()) != 0;
      }
      if (is_session && std::string_view(f.element) == "session_method") method_seen = true;
      break;
    }
    if constexpr (std::is_same_v<T, QMZ_Session>) {
      if (is_session) {
        // Until session_method has been seen the method is 0, whatever the record held before.
        m_nSessionMethod = method_seen ? record.m_nMethod : 0;
        m_sSessionKey = record.m_sKey;
      }
    }
  }
  return 0;
}

template <typename T, typename Reader>
void QMZ_XMLParser::ReadCollection(const Node& node, QMZ_Collections<T>& list, const char* element, Reader read) {
  // Children with other names are skipped. Each match starts from a fresh record, so nothing
  // carries over from its neighbour, and it is added even when the reader set nothing, as for a
  // genre whose code has the wrong length.
  for (Node child = node.first_child(); child; child = child.next_sibling()) {
    if (child.name() != element) continue;
    T record;
    read(child, record);
    list.push_back(record);
  }
}

void QMZ_XMLParser::ReadHead(const Node& node, QMZ_Head& head) {
  for (Node child = node.first_child(); child; child = child.next_sibling()) {
    const std::string name = child.name();
    if (name == "session") {
      // The session's key and method are set after every child of it.
      m_nSessionMethod = 0;
      ReadRecord(child, head.m_Session, detail::SessionFields(), true);
    } else if (name == "user") {
      ReadRecord(child, head.m_User, detail::UserFields());
    } else if (name == "page") {
      ReadRecord(child, head.m_Page, detail::PageFields());
    }
  }
}

// Sections are matched by the collections' own tag names and unknown ones are ignored. A section
// that occurs twice adds to the same list.
void QMZ_XMLParser::ReadBody(const Node& node, QMZ_Body& body) {
  for (Node child = node.first_child(); child; child = child.next_sibling()) {
    const std::string name = child.name();
    if (name == body.m_Genres.GetTagName()) {
      ReadCollection(child, body.m_Genres, "genre", [](const Node& n, QMZ_Genre& g) {
        // The code is kept only when it has exactly five characters.
        const std::string code = n.attribute("id").value_or("");
        if (code.size() == 5) g.m_sCode = code;
      });
    } else if (name == body.m_Artists.GetTagName()) {
      ReadCollection(child, body.m_Artists, "artist",
                     [this](const Node& n, QMZ_Artist& a) { ReadRecord(n, a, detail::ArtistFields()); });
    } else if (name == body.m_Albums.GetTagName()) {
      ReadCollection(child, body.m_Albums, "album",
                     [this](const Node& n, QMZ_Album& a) { ReadRecord(n, a, detail::AlbumFields()); });
    } else if (name == body.m_Songs.GetTagName()) {
      ReadCollection(child, body.m_Songs, "song",
                     [this](const Node& n, QMZ_Song& s) { ReadRecord(n, s, detail::SongFields()); });
    }
  }
}

HRESULT QMZ_XMLParser::Parse(std::string& text, QMZ_XMLData& data) {
  // A parser takes one good answer only. Failed attempts do not set the flag, so it may be tried
  // again after them.
  if (m_bSpent) return E_FAIL;
  const size_t pos = text.find("<?");
  if (pos == std::string::npos) return E_FAIL;
  // Anything before the XML declaration, such as a byte order mark, is cut off; this changes the
  // caller's string.
  if (pos > 0) text.erase(0, pos);
  auto doc = plat::xml::Document::Parse(text);
  if (!doc) {
    plat::Log(plat::LogLevel::Warn, "store", "store answer not read: " + doc.error().message);
    return E_FAIL;
  }
  const Node root = doc->root();
  if (root.name() != data.GetTagName()) {
    plat::Log(plat::LogLevel::Warn, "store", "store answer not read: its root is '" + root.name() + "', not 'qmz'");
    return E_FAIL;
  }
  for (Node child = root.first_child(); child; child = child.next_sibling()) {
    const std::string name = child.name();
    if (name == data.m_Head.GetTagName()) ReadHead(child, data.m_Head);
    else if (name == data.m_Body.GetTagName()) ReadBody(child, data.m_Body);
  }
  if (const std::string why = Refusal(data); !why.empty()) {
    plat::Log(plat::LogLevel::Warn, "store", "store answer refused: " + why);
    // The records were filled before the check, so they are reset here and the caller never sees
    // part of a refused answer.
    data = QMZ_XMLData();
    return E_FAIL;
  }
  m_bSpent = true;
  return 0;
}

}  // namespace QMZ::XML

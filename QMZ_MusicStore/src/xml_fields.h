// The element tables of the store answer's records: which child element
// fills which field, as what type, and whether it arrives enciphered. The
// reader walks them in order (the first match takes a child); Dump prints
// them.
#pragma once
#include <string>
#include <variant>
#include <vector>
#include "QMZ_XMLData.h"

namespace QMZ::XML::detail {

// How a value arrives: as is, in the cipher service's simple cipher, or in
// the session cipher of the answer's head.
enum Mode { kPlain = 0, kSimple = 1, kSession = 2 };

template <typename T>
struct Field {
  const char* element;
  Mode mode;
  std::variant<std::string T::*, LONG T::*, bool T::*> member;
  bool repair = true;  // texts: undo the doubled escapes "&amp;" and "&#8211;"
};

const std::vector<Field<QMZ_Session>>& SessionFields();
const std::vector<Field<QMZ_User>>& UserFields();
const std::vector<Field<QMZ_Page>>& PageFields();
const std::vector<Field<QMZ_Artist>>& ArtistFields();
const std::vector<Field<QMZ_Album>>& AlbumFields();
const std::vector<Field<QMZ_Song>>& SongFields();
const std::vector<Field<QMZ_Lecture>>& LectureFields();

// "[tag: <tag>]\r\n", "id: <id>\r\n" when given, then "<element>: <value>\r\n"
// for each field of the table.
template <typename T>
std::string DumpFields(const T& record, const std::vector<Field<T>>& fields, const LONG* id) {
  std::string out = "[tag: " + record.GetTagName() + "]\r\n";
  if (id) out += "id: " + std::to_string(*id) + "\r\n";
  for (const Field<T>& f : fields) {
    out += f.element;
    out += ": ";
    if (auto* s = std::get_if<std::string T::*>(&f.member)) out += record.*(*s);
    else if (auto* n = std::get_if<LONG T::*>(&f.member)) out += std::to_string(record.*(*n));
    else out += (record.*std::get<bool T::*>(f.member)) ? "1" : "0";
    out += "\r\n";
  }
  return out;
}

}  // namespace QMZ::XML::detail

// The process-wide table of file extensions that the library's folder scans
// and the main program treat as media files.
//
// Threads: the table is not locked; the main program sets it up on its
// user-interface thread before any scan runs.
#pragma once
#include <string>
#include <vector>

namespace QMZ::Library {

class QMZ_LibrarySupportFormatSet {
 public:
  struct QMZ_LibrarySupportFormat {
    std::string m_sExtension;    // with its leading dot, upper case: ".MP3"
    std::string m_sDescription;
  };
  // 1: audio formats only; any other value: audio, video and picture formats.
  enum eType { TYPE_ALL = 0, TYPE_AUDIO = 1 };

  QMZ_LibrarySupportFormatSet() = default;
  QMZ_LibrarySupportFormatSet(const QMZ_LibrarySupportFormatSet&) = default;
  QMZ_LibrarySupportFormatSet& operator=(const QMZ_LibrarySupportFormatSet&) = default;

  // The process-wide table; filled with all formats whenever it is found empty.
  static QMZ_LibrarySupportFormatSet& GetInstance();

  // Empties the table and fills it with the formats of the type.
  void SetType(int type);
  // Appends a record; always 1.
  int AddItem(const char* extension, const char* description);
  // The index of the first record whose extension equals the text without
  // regard to case, or -1.
  int FindItem(const char* extension) const;
  // Removes a record; 1 when it was there, 0 for an index out of range.
  int RemoveItem(int index);
  unsigned GetCount() const { return static_cast<unsigned>(m_formats.size()); }
  QMZ_LibrarySupportFormat& operator[](int index) { return m_formats[index]; }

 private:
  std::vector<QMZ_LibrarySupportFormat> m_formats;
};

}  // namespace QMZ::Library

/*
 * Keeps one shared list of file extensions, each with a description. SetType refills it from two
 * fixed tables through AddItem, and FindItem turns an extension into the index that RemoveItem
 * takes. An index holds only until the next removal or refill, because later entries move down.
 */
#include "QMZ_Library/QMZ_LibrarySupportFormatSet.h"
#include "plat/text.h"

namespace QMZ::Library {

// The object is created on first use and never destroyed. An empty list is refilled on each call,
// so removing the last entry brings the whole set back next time.
QMZ_LibrarySupportFormatSet& QMZ_LibrarySupportFormatSet::GetInstance() {
  static QMZ_LibrarySupportFormatSet* instance = new QMZ_LibrarySupportFormatSet();
  if (instance->m_formats.empty()) instance->SetType(TYPE_ALL);
  return *instance;
}

void QMZ_LibrarySupportFormatSet::SetType(int type) {
  static const struct {
    const char* ext;
    const char* description;
  } kAudio[] = {{".MP3", "MPEG Audio Format"},      {".WMA", "Windows Media Audio Format"},
                {".OGG", "OggVobis Format"},        {".ASF", "Advanced Streaming Format"},
                {".CDA", "CD Audio Format"},        {".QVX", "QVX Format"}},
    kOther[] = {{".AVI", "AVI Format"}, {".MPG", "MPEG Format"},  {".MPEG", "MPEG Format"},
                {".WMV", "WMV Format"}, {".JPG", "JPG Format"},   {".JPEG", "JPEG Format"},
                {".BMP", "BMP Format"}, {".GIF", "GIF Format"}};
  // Entries added by hand are dropped here as well.
  m_formats.clear();
  for (const auto& f : kAudio) AddItem(f.ext, f.description);
  // Any type but TYPE_AUDIO gets both tables, 6 + 8 = 14 entries.
  if (type != TYPE_AUDIO)
    for (const auto& f : kOther) AddItem(f.ext, f.description);
}

int QMZ_LibrarySupportFormatSet::AddItem(const char* extension, const char* description) {
  m_formats.push_back({extension ? extension : "", description ? description : ""});
  return 1;
}

// The dot belongs to the extension: ".mp3" matches ".MP3", "mp3" gives -1. With duplicates, which
// AddItem accepts, the first one is found.
int QMZ_LibrarySupportFormatSet::FindItem(const char* extension) const {
  if (!extension) return -1;
  for (size_t i = 0; i < m_formats.size(); ++i)
    if (plat::EqualsNoCaseAscii(m_formats[i].m_sExtension, extension)) return static_cast<int>(i);
  return -1;
}

int QMZ_LibrarySupportFormatSet::RemoveItem(int index) {
  // The -1 of a failed FindItem is refused too, so its result can be passed on untested.
  if (index < 0 || static_cast<size_t>(index) >= m_formats.size()) return 0;
  m_formats.erase(m_formats.begin() + index);
  return 1;
}

}  // namespace QMZ::Library

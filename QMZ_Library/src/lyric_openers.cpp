// The library manager's lyrics dialogs for one playlist entry.
#include <string>

#include "QMZ_Controls/QMZ_MessageBox.h"
#include "QMZ_Library/QMZ_Dialog_Lyric.h"
#include "QMZ_Library/QMZ_Library.h"
#include "plat/path.h"
#include "res_text.h"

namespace QMZ::Library {

namespace {

constexpr UINT IDS_HAS_LYRICS = 5241;
constexpr UINT IDS_HAS_LYRICS_CAPTION = 5243;
constexpr size_t kNameMax = 255;

// The entry's item, or null for an unknown playlist, position or item.
QMZ_LibraryItem* EntryItem(QMZ_Manager& manager, unsigned playlist, unsigned position) {
  const unsigned index = manager.GetLibraryIndex(playlist, position);
  if (index == QMZ_NONE || index >= manager.m_Library.Count()) return nullptr;
  return &manager.m_Library[index];
}

// Reads the item's file again, only when one complete read succeeds (a file
// gone or a damaged tag keeps the item's fields); 1 when a field changed.
int Refresh(QMZ_LibraryItem& item) {
  QMZ_LibraryItem probe(item);
  if (!probe.ReadWhole()) return 0;
  return item.Update();
}

}  // namespace

int QMZ_Manager::ShowLyricDialog(CWnd* parent, unsigned playlist, unsigned position) {
  QMZ_LibraryItem* item = EntryItem(*this, playlist, position);
  if (!item) return 0;
  QMZ::Dialog::QMZ_Dialog_LyricPopup dialog(parent);
  std::string name = plat::FileName(item->m_sPath);
  if (name.size() > kNameMax) {
    size_t n = kNameMax;
    while (n > 0 && (static_cast<unsigned char>(name[n]) & 0xC0) == 0x80) --n;
    name.resize(n);
  }
  dialog.m_strName = name.c_str();
  if (!dialog.SetFile(item->m_sPath.c_str())) return 0;
  dialog.DoModal();
  return 1;
}

int QMZ_Manager::ShowLyricSearchDialog(CWnd* parent, unsigned playlist, unsigned position) {
  QMZ_LibraryItem* item = EntryItem(*this, playlist, position);
  if (!item) return 0;
  if (item->m_bLyrics) {
    QMZ::Controls::QMZ_MessageBox::Show(parent, ResString(IDS_HAS_LYRICS).c_str(),
                                        ResString(IDS_HAS_LYRICS_CAPTION).c_str(), 8001, 0);
    return 0;
  }
  const std::string path = item->m_sPath;
  QMZ::Dialog::QMZ_Dialog_LyricSearch dialog(parent);
  dialog.m_strPath = path.c_str();
  dialog.m_strArtist = item->m_sArtist.c_str();
  dialog.m_strTitle = item->m_sTitle.c_str();
  dialog.m_nDuration = item->m_nDuration;
  if (dialog.DoModal() != IDOK) return 0;
  // The dialog may have let the library change; the entry is looked up again.
  item = EntryItem(*this, playlist, position);
  return item && item->m_sPath == path ? Refresh(*item) : 0;
}

}  // namespace QMZ::Library

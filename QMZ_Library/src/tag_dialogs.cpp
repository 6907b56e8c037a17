// The tag editor and file properties opened for one playlist entry, and the
// forwarding of the contents pane's answers into an open tag editor.
#include <tuple>

#include "QMZ_Library/QMZ_Dialog_FileID3Edit.h"
#include "QMZ_Library/QMZ_Dialog_FileProperty.h"
#include "QMZ_Library/QMZ_Library.h"

namespace QMZ::Library {

namespace {

using QMZ::Dialog::QMZ_Dialog_FileID3Edit;
using QMZ::Dialog::QMZ_Dialog_FileProperty;

// The fields a read gives, for telling whether it changed the item.
auto Fields(const QMZ_LibraryItem& i) {
  return std::tie(i.m_sTitle, i.m_sArtist, i.m_sAlbum, i.m_sComposer, i.m_sGenre, i.m_sYear, i.m_sComment,
                  i.m_sCopyright, i.m_sTrack, i.m_sDisc, i.m_nFileSize, i.m_sChannel, i.m_nBitRate, i.m_nSampleRate,
                  i.m_nDuration, i.m_bLyrics, i.m_bMissing, i.m_sResolution);
}

// One complete read of the item's file, taken whole; 1 when it changed a
// field. A read that fails midway leaves the item as it was.
int RefreshWhole(QMZ_LibraryItem& item) {
  QMZ_LibraryItem read(item);
  if (!read.ReadWhole()) return 0;
  const bool changed = Fields(read) != Fields(item);
  item.TakeRead(read);
  return changed ? 1 : 0;
}

// The library item of a playlist entry, or null.
QMZ_LibraryItem* EntryItem(QMZ_Manager& m, unsigned playlist, unsigned position) {
  if (playlist >= m.m_PlaylistSet.Count()) return nullptr;
  QMZ_Playlist& list = m.m_PlaylistSet[playlist];
  if (position >= list.Count()) return nullptr;
  const unsigned index = list[position].m_nLibraryIndex;
  if (index == QMZ_NONE || index >= m.m_Library.Count()) return nullptr;
  return &m.m_Library[index];
}

}  // namespace

int QMZ_Manager::ShowID3EditDialog(CWnd* parent, unsigned playlist, unsigned position) {
  QMZ_LibraryItem* item = EntryItem(*this, playlist, position);
  if (!item) return 0;
  QMZ_Dialog_FileID3Edit dialog(parent);
  dialog.SetFile(item->m_sPath.c_str());
  const INT_PTR result = dialog.DoModal();
  dialog.UpdateFile(static_cast<int>(result));
  return RefreshWhole(*item);
}

int QMZ_Manager::ShowPropertyDialog(CWnd* parent, unsigned playlist, unsigned position) {
  QMZ_LibraryItem* item = EntryItem(*this, playlist, position);
  if (!item) return 0;
  QMZ_Dialog_FileProperty dialog(parent);
  dialog.SetFile(item->m_sPath.c_str());
  dialog.DoModal();
  return RefreshWhole(*item);
}

void QMZ_Manager::ID3EditDialog_ADDItem(CDialog* dialog, const char* text, int clearFirst) {
  QMZ_Dialog_FileID3Edit::WithOpen(dialog, [&](QMZ_Dialog_FileID3Edit& d) { d.ADDItem(text ? text : "", clearFirst); });
}

int QMZ_Manager::SetID3EditDialogItem(CDialog* dialog, int field, const char* text) {
  QMZ_Dialog_FileID3Edit::WithOpen(dialog,
                                   [&](QMZ_Dialog_FileID3Edit& d) { d.SetID3EditDialogItem(field, text ? text : ""); });
  return 0;
}

std::string QMZ_Manager::GetFilePath(CDialog* dialog) {
  std::string path;
  QMZ_Dialog_FileID3Edit::WithOpen(dialog, [&](QMZ_Dialog_FileID3Edit& d) { path = d.GetFilePath().str(); });
  return path;
}

}  // namespace QMZ::Library

/*
 * Fills playlist 0 with an audio CD's tracks, writes looked-up tags into library files, tags a
 * finished rip and serves a tag editor's search. What is known of the disc or a file comes through
 * QMZ_CdFacts, which holds a current match: LookupFile or SelectMatch has to come before the
 * GetMatched calls that read it. LoadCdTracks and LookUpTrackInfo are the long jobs; they call
 * Step as they go, stop when it returns 0 and report their end once on every path, as the dialog
 * waits for it.
 */
#include <cstdio>
#include <memory>

#include "QMZ_CdViewJobs.h"
#include "QMZ_Controls/QMZ_MessageBox.h"
#include "QMZ_Library/QMZ_Library.h"
#include "QMZ_Media/QMZ_Media.h"

namespace QMZ::Main {

using QMZ::Library::QMZ_LibraryItem;
using QMZ::Library::QMZ_Manager;
using QMZ::Library::QMZ_NONE;
using QMZ::Media::QMZ_Media;

namespace {

constexpr UINT kNoCandidateText = 9260;

// The media item model's "do not read the file" marker.
QMZ_Media* const kDoNotRead = reinterpret_cast<QMZ_Media*>(1);

struct MediaDeleter {
  void operator()(QMZ_Media* m) const { delete m; }
};
using MediaPtr = std::unique_ptr<QMZ_Media, MediaDeleter>;

// The caller owns the item, and a null result means the file could not be opened; the HRESULT is
// not passed on.
MediaPtr OpenMedia(const std::string& path) {
  HRESULT hr = 0;
  return MediaPtr(QMZ_Media::Instance(path.c_str(), false, &hr));
}

}  // namespace

int QMZ_ProgressDialogReport::Step(const char* name, int index, int total, int mode) {
  return QMZ_Manager::ShowPlaylist_CDFiles(m_pProgress, name, index, total, mode);
}

void QMZ_ProgressDialogReport::EndLoad(int count) { QMZ_Manager::ShowPlaylist_CDFiles(m_pProgress, m_pEvent, count); }

void QMZ_ProgressDialogReport::EndLookup(int total, int notFound) {
  QMZ_Manager::ShowPlaylist_CDFiles(m_pProgress, m_pEvent, total, notFound);
}

int LoadCdTracks(QMZ_CdFacts& facts, QMZ_Manager& manager, const std::string& cdPath, QMZ_CdJobReport& report) {
  const int drive = facts.FindCDDrive(cdPath.c_str());
  const int total = drive < 0 ? 0 : facts.GetTrackCount(drive, TRUE);
  int listed = 0;
  // With no drive or no tracks the playlist keeps its entries, and only the end is reported.
  if (total >= 1) {
    manager.RemovePlaylist(0, 1);
    const std::string artist = facts.GetDiscInfoText(1), album = facts.GetDiscInfoText(0),
                      genre = facts.GetDiscInfoText(5);
    for (int i = 0; i < total; ++i) {
      const std::string title = facts.GetTrackTitle(i, drive);
      const int seconds = facts.GetTrackSeconds(i, drive);
      // A track without a length ends the list, but the tracks already added stay.
      if (seconds == -1) break;
      char name[32];
      std::snprintf(name, sizeof name, "Track%02d.cda", i + 1);
      // The name is joined on directly, so cdPath has to end with its own separator.
      const std::string path = cdPath + name;
      const unsigned position = manager.InsertPlaylistItem(0, path.c_str(), kDoNotRead);
      // The position can be valid and still have no library entry, so both are checked before the
      // item is written.
      if (position != QMZ_NONE && manager.GetLibraryIndex(0, position) != QMZ_NONE) {
        QMZ_LibraryItem& item = manager.GetLibraryItem(0, position);
        item.m_sTitle = title;
        item.m_nDuration = seconds;
        item.m_nFileSize = kCdTrackSize;
        item.m_nBitRate = kCdTrackBitRate;
        item.m_nSampleRate = kCdTrackSampleRate;
        item.m_sArtist = artist;
        item.m_sAlbum = album;
        item.m_sGenre = genre;
        ++listed;
      }
      if (report.Step(path.c_str(), i, total, 1) == 0) {
        // A cancel leaves an empty playlist and not half a disc.
        manager.RemovePlaylist(0, 1);
        listed = 0;
        break;
      }
    }
  }
  // The progress dialog waits for this end, whatever happened before.
  report.EndLoad(total);
  // This can be lower than the total given to EndLoad, when an insert failed or the loop ended
  // early.
  return listed;
}

int LookUpTrackInfo(QMZ_CdFacts& facts, QMZ_Manager& manager, const std::vector<QMZ_LookupRow>& rows,
                    QMZ_CdJobReport& report, const std::function<void(int key)>& refreshRow) {
  const int n = static_cast<int>(rows.size());
  // Starts at all rows and drops only after a file was saved, so skipped, failed and cancelled
  // rows stay counted: 5 rows with 2 saved before a cancel give 3.
  int notFound = n;
  for (int a = 0; a < n; ++a) {
    const QMZ_LookupRow& row = rows[static_cast<std::size_t>(a)];
    // The row holds an index taken earlier, so it is checked against the library's present size,
    // and once more before the entry is updated.
    if (row.libraryIndex >= manager.m_Library.Count()) continue;
    const std::string path = manager.m_Library[row.libraryIndex].m_sPath;
    if (report.Step(path.c_str(), a, n, 2) == 0) break;
    if (facts.LookupFile(path.c_str()) <= 0) continue;
    MediaPtr media = OpenMedia(path);
    if (!media) continue;
    media->set_Title(facts.GetMatchedAlbumText(2).c_str());
    media->set_Album(facts.GetMatchedAlbumText(0).c_str());
    media->set_Artist(facts.GetMatchedAlbumText(1).c_str());
    media->set_TrackNumber(facts.GetMatchedTrackNumber(), 0);
    // The composer is the user's: a disc's artist is not its composer.
    media->set_Genre(facts.GetMatchedAlbumText(5).c_str());
    media->set_Year(facts.GetMatchedAlbumText(4).c_str());
    if (FAILED(media->Update())) continue;
    --notFound;
    // Lets go of the file before the library entry for it is updated.
    media.reset();
    if (row.libraryIndex < manager.m_Library.Count()) manager.m_Library[row.libraryIndex].Update();
    if (refreshRow) refreshRow(row.key);
  }
  report.EndLookup(n, notFound);
  return notFound;
}

// Mode 0 tags a ripped track from the disc information, mode 1 copies the tags of the converted
// source file. False means nothing was saved.
bool TagRipOutput(QMZ_CdFacts& facts, int mode, const std::string& output) {
  if (mode != 0 && mode != 1) return false;
  MediaPtr out = OpenMedia(output);
  if (!out) return false;
  if (mode == 0) {
    out->set_Title(facts.GetDiscInfoText(2).c_str());
    out->set_Album(facts.GetDiscInfoText(0).c_str());
    out->set_Artist(facts.GetDiscInfoText(1).c_str());
    out->set_TrackNumber(facts.GetRippedTrack() + 1, 0);
    out->set_Genre(facts.GetDiscInfoText(5).c_str());
    out->set_Year(facts.GetDiscInfoText(4).c_str());
    out->set_Copyright(facts.GetDiscInfoText(6).c_str());
  } else {
    const std::string sourcePath = facts.GetSourcePath();
    MediaPtr source = sourcePath.empty() ? nullptr : OpenMedia(sourcePath);
    // Leaves before any field is set, so the output keeps the tags it has.
    if (!source) return false;
    out->set_Title(source->get_Title().c_str());
    out->set_Album(source->get_Album().c_str());
    out->set_Artist(source->get_Artist().c_str());
    out->set_TrackNumber(source->get_TrackNumber(), 0);
    out->set_Composer(source->get_Composer().c_str());
    out->set_Genre(source->get_Genre().c_str());
    out->set_Year(source->get_Year().c_str());
  }
  return SUCCEEDED(out->Update());
}

// Lists the matches as numbered lines, the first one selected; the third starts with "03. ".
// Without a match the one line is a message text.
LRESULT OnTagEditorSearch(QMZ_CdFacts& facts, QMZ_TagEditorTarget& editor, bool databaseEnabled) {
  if (!databaseEnabled) return E_FAIL;
  const std::string path = editor.GetFilePath();
  const int m = facts.LookupFile(path.c_str());
  if (m <= 0) {
    editor.AddCandidate(QMZ::Controls::QMZ_MessageBox::QMZ_GetResString(kNoCandidateText), true);
    return 0;
  }
  for (int i = 1; i <= m; ++i) {
    facts.SelectMatch(i);
    char number[16];
    std::snprintf(number, sizeof number, "%02d. ", i);
    editor.AddCandidate(std::string(number) + facts.GetMatchedAlbumText(1) + " / " + facts.GetMatchedAlbumText(0) +
                            " / " + facts.GetMatchedAlbumText(2) + " ",
                        i == 1);
  }
  return 0;
}

// Candidates count from 1, as in the list built by OnTagEditorSearch; a choice that selects no
// match leaves the editor's fields alone.
LRESULT OnTagEditorChoose(QMZ_CdFacts& facts, QMZ_TagEditorTarget* editor, int candidate) {
  if (!editor || facts.SelectMatch(candidate) < 1) return 0;
  // The editor's item numbers and the text numbers of the match are two separate schemes: item 1
  // takes text 2, item 3 takes text 0.
  editor->SetItem(1, facts.GetMatchedAlbumText(2));
  editor->SetItem(2, facts.GetMatchedAlbumText(1));
  editor->SetItem(3, facts.GetMatchedAlbumText(0));
  editor->SetItem(4, facts.GetMatchedAlbumText(6));
  editor->SetItem(6, std::to_string(facts.GetMatchedTrackNumber()));
  editor->SetItem(5, facts.GetMatchedAlbumText(4));
  editor->SetItem(8, facts.GetMatchedAlbumText(5));
  return 0;
}

}  // namespace QMZ::Main

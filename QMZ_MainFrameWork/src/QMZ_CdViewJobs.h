// The work of the CD view that does not depend on the contents pane's
// windows: listing a CD's tracks into playlist 0, looking selected files up
// in the CD database and writing the found tags, and the tag editor's
// search (message 4025 codes 102 and 103). The pane runs the first two on
// its worker thread under the library's progress dialog and handles the
// rest on its user-interface thread.
//
// Threads: LoadCdTracks and LookUpTrackInfo on the pane's worker (one at a
// time, while the pane's user-interface thread runs the progress dialog);
// the tag editor exchange on the user-interface thread.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "QMZ_CdFacts.h"
#include "plat/types.h"

class CDialog;
namespace QMZ::Library {
class QMZ_Manager;
}

namespace QMZ::Main {

// Values the CD view writes into each track's library entry.
constexpr int kCdTrackSize = 44;
constexpr int kCdTrackBitRate = 1411200;
constexpr int kCdTrackSampleRate = 44100;

// How a CD job reports to its progress dialog.
class QMZ_CdJobReport {
 public:
  virtual ~QMZ_CdJobReport() = default;
  // One item (index from 0 of total); 0 when the user cancelled.
  virtual int Step(const char* name, int index, int total, int mode) = 0;
  // The end of a track load (count entries) or of a look-up; each ends the
  // dialog, also after a cancel.
  virtual void EndLoad(int count) = 0;
  virtual void EndLookup(int total, int notFound) = 0;
};

// Over the library manager's progress dialog (the lParam of codes 100 and
// 101) and the pane's CD event (a plat::Event).
class QMZ_ProgressDialogReport : public QMZ_CdJobReport {
 public:
  QMZ_ProgressDialogReport(CDialog* progress, void* doneEvent) : m_pProgress(progress), m_pEvent(doneEvent) {}
  int Step(const char* name, int index, int total, int mode) override;
  void EndLoad(int count) override;
  void EndLookup(int total, int notFound) override;

 private:
  CDialog* m_pProgress;
  void* m_pEvent;
};

// The CD path's tracks into playlist 0: d = FindCDDrive(cdPath), t =
// GetTrackCount(d, TRUE); when t >= 1 playlist 0 is emptied and each track
// up to the first without a length becomes "<cdPath>TrackNN.cda" with its
// title, length, size 44, bit rate 1,411,200, sample rate 44,100 and the
// disc's artist, album and genre, reported one by one (mode 1). A cancel
// empties playlist 0 again. The load is always ended (EndLoad(t)). The
// number of entries listed.
int LoadCdTracks(QMZ_CdFacts& facts, QMZ::Library::QMZ_Manager& manager, const std::string& cdPath,
                 QMZ_CdJobReport& report);

// One selected row of the shown playlist.
struct QMZ_LookupRow {
  int key = 0;                   // the row's key (its position in the playlist)
  unsigned libraryIndex = 0;     // its library entry
};
// Looks each row's file up (reported with mode 2; a cancel stops after the
// file in hand). A file with a match gets title, album, artist, track
// number, genre and year of the selected candidate written into its tags
// (the composer is left alone); its library entry is read again and
// refreshRow(key) called. A file counts as found only once its tags were
// written. The look-up is always ended (EndLookup(n, not found)). The number
// not found.
int LookUpTrackInfo(QMZ_CdFacts& facts, QMZ::Library::QMZ_Manager& manager, const std::vector<QMZ_LookupRow>& rows,
                    QMZ_CdJobReport& report, const std::function<void(int key)>& refreshRow);

// Code 12 of the ripping window, a file finished at output: its tags. Mode 0
// (a CD track ripped): title (the disc's title of the ripped track), album,
// artist, track number (the ripped track + 1), genre, year and copyright
// from the looked-up disc. Mode 1 (a file converted): title, album, artist,
// track number, composer, genre and year copied from the source file. Any
// other mode: nothing. A rip leaves the composer alone: a disc's artist is
// not its composer. true when the tags were written.
bool TagRipOutput(QMZ_CdFacts& facts, int mode, const std::string& output);

// The tag editor as the CD view sees it.
class QMZ_TagEditorTarget {
 public:
  virtual ~QMZ_TagEditorTarget() = default;
  virtual std::string GetFilePath() = 0;
  // A candidate line for its list; select marks the one shown selected.
  virtual void AddCandidate(const std::string& text, bool select) = 0;
  // Item 1 title, 2 artist, 3 album, 4 copyright, 5 year, 6 track number, 8 genre.
  virtual void SetItem(int item, const std::string& text) = 0;
};

// Code 102, the search button. With the CD-database option off: E_FAIL and
// nothing else (the caller shows string 5249 with caption 5231). Otherwise
// the file is looked up: "%02d. %s / %s / %s " (number, artist, album,
// title) for each candidate, the first selected, or string 9260 when there
// is none; 0.
LRESULT OnTagEditorSearch(QMZ_CdFacts& facts, QMZ_TagEditorTarget& editor, bool databaseEnabled);
// Code 103, a candidate chosen (number from 1): the editor's fields are
// filled from it in the order 1, 2, 3, 4, 6, 5, 8; nothing when the
// candidate does not exist or there is no editor. 0.
LRESULT OnTagEditorChoose(QMZ_CdFacts& facts, QMZ_TagEditorTarget* editor, int candidate);

}  // namespace QMZ::Main

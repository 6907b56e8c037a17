// What the contents pane asks about audio CDs and the CD database: the
// tracks of a drive, their lengths and titles, the looked-up disc's texts,
// and the look-up of single files with its candidates. The CD ripping
// window answers it once it is hosted by the pane; until then
// QMZ_CdDriveFacts answers from the CD drive seam alone (tracks, lengths,
// "TrackNN" titles) and looks nothing up.
//
// Drives are numbered as the CD seam numbers them (0 the first drive, the
// one with the first drive-table letter); tracks from 0. Text fields of
// GetDiscInfoText and GetMatchedAlbumText: 0 album, 1 artist, 2 the track's
// title, 4 year, 5 genre, 6 the seventh disc field (stored as copyright);
// both give "" when nothing was looked up.
//
// Threads: one thread at a time. The pane calls it on its user-interface
// thread and from its one running worker, never both at once (the worker
// runs under the modal progress dialog).
#pragma once
#include <memory>
#include <string>

#include "plat/types.h"

namespace plat::cd {
class Backend;
}

namespace QMZ::Main {

class QMZ_CdFacts {
 public:
  virtual ~QMZ_CdFacts() = default;

  // The drive of a path on a CD drive ("E:\", "E:", "E:\Track01.cda", the
  // letter ignoring case); -1 when the letter is no CD drive's.
  virtual int FindCDDrive(const char* path) = 0;
  // With useDisc and a found disc: the disc's track count; otherwise the
  // drive's tracks up to the first without a length. 0 without a disc.
  virtual int GetTrackCount(int drive, BOOL useDisc) = 0;
  // A track's length in whole seconds (bytes / 176,400); -1 when it has none.
  virtual int GetTrackSeconds(int track, int drive) = 0;
  // The found disc's title of the track, else "Track%02d" (track + 1) when
  // the track exists, else "".
  virtual std::string GetTrackTitle(int track, int drive) = 0;

  // Starts a look-up of the disc in the drive of path; TRUE when one runs
  // (its end comes as WM_QMZ_LIBRARY_NOTIFY with the end state).
  virtual BOOL StartDiscLookup(const char* path) = 0;
  virtual std::string GetDiscInfoText(int field) = 0;
  // Looks a file up by its sound: the number of candidates (the first is
  // selected), 0 none, below 0 failed.
  virtual int LookupFile(const char* path) = 0;
  // Selects candidate index (from 1): its number, below 1 when there is none.
  virtual int SelectMatch(int index) = 0;
  virtual std::string GetMatchedAlbumText(int field) = 0;
  virtual int GetMatchedTrackNumber() = 0;
  // The source file of the conversion in hand, "" when none.
  virtual std::string GetSourcePath() = 0;
  // The track (from 0) of the rip in hand, -1 when none.
  virtual int GetRippedTrack() { return -1; }
};

// Over the CD drive seam: no CD database. backend null: the process's.
class QMZ_CdDriveFacts : public QMZ_CdFacts {
 public:
  explicit QMZ_CdDriveFacts(plat::cd::Backend* backend = nullptr);
  ~QMZ_CdDriveFacts() override;

  int FindCDDrive(const char* path) override;
  int GetTrackCount(int drive, BOOL useDisc) override;
  int GetTrackSeconds(int track, int drive) override;
  std::string GetTrackTitle(int track, int drive) override;
  BOOL StartDiscLookup(const char*) override { return FALSE; }
  std::string GetDiscInfoText(int) override { return {}; }
  int LookupFile(const char*) override { return 0; }
  int SelectMatch(int) override { return 0; }
  std::string GetMatchedAlbumText(int) override { return {}; }
  int GetMatchedTrackNumber() override { return 0; }
  std::string GetSourcePath() override { return {}; }

 private:
  plat::cd::Backend& Backend();
  plat::cd::Backend* m_pBackend;
};

// The drive-table root of a CD drive letter: "E:\".
std::string CdDriveRoot(char letter);
// The letter of a path on a CD drive of the drive table ("E:\...", "E:"),
// upper case; 0 when it is none.
char CdDriveLetterOf(const std::string& path);

}  // namespace QMZ::Main

// The play road between the contents pane, the main window and the player
// bar: what each side asks of the other when a list is played, stopped or
// marked as playing. The main window implements QMZ_PlayRoadHost; the
// contents pane implements QMZ_PlayRoadPane and is handed to the main
// window with SetPlayRoadPane (null while there is none: every use checks).
//
// Ownership: a list given to PlayMediaList or SetNewMediaList belongs to the
// callee from the call on (items it does not play are deleted); the pane
// never touches those items again. The current item answered by
// GetPlayingMedia is the engine's own; it is read, never kept or deleted.
//
// Threads: the user-interface thread only, on both sides.
#pragma once
#include <string>
#include <vector>

#include "QMZ_Media/QMZ_Media.h"
#include "plat/types.h"

namespace QMZ::Main {

using MediaItems = std::vector<QMZ::Media::QMZ_Media*>;

// The panes that report WM_QMZ_PANE_FOCUS (wParam); 0 and 1 are the trees.
enum QMZ_PaneKind : int {
  kPaneFolderTree = 0,
  kPanePlaylistTree = 1,
  kPaneLibraryList = 2,
  kPaneDevice = 3,
};

// What the last device event was, kept by the main window and read by the
// contents pane's folder view: a CD's arrival or removal (cdArrival, set at
// start) or another device's (deviceChange). The folder view shows a CD
// drive only while cdArrival is set, and shows playlist 0 as it is (no new
// listing) while deviceChange is set.
struct QMZ_DeviceEventFlags {
  bool cdArrival = true;
  bool deviceChange = false;
};

// The contents pane, as the main window and the player bar see it.
class QMZ_PlayRoadPane {
 public:
  virtual ~QMZ_PlayRoadPane() = default;

  // Plays the shown list from the start row (the handler of the list's
  // double click; the play commands call it in the library view). Reads the
  // host's play-from-top flag.
  virtual void OnPlayList(int row, int column) = 0;
  // Moves the now-playing mark to the row of media (E_INVALIDARG for null).
  virtual HRESULT UpdateNowPlayingMark(QMZ::Media::QMZ_Media* media, int state) = 0;
  // The library (PC) view shows; false for the store view.
  virtual bool IsLibraryViewShown() = 0;
  // The caption of the node selected in the folder tree, empty for none.
  virtual std::string GetSelectedFolderCaption() = 0;
  // The folder view shows a folder (or a CD) rather than a playlist.
  virtual bool IsFolderShown() = 0;
  // The rows of the library list as displayed, and the text of a cell
  // (empty outside the list).
  virtual int GetListRowCount() = 0;
  virtual std::string GetListText(int row, int column) = 0;
  // Title and artist of the library entry of the first selected row; false
  // when no row is selected.
  virtual bool GetSelectedSongTexts(std::string& title, std::string& artist) = 0;
  // Hands the items' paths to the video popup (deletes nothing: the caller
  // keeps the items).
  virtual void PlayVideoMedia(const MediaItems& list) = 0;
};

// The main window, as the contents pane sees it on the play road.
class QMZ_PlayRoadHost {
 public:
  virtual ~QMZ_PlayRoadHost() = default;

  virtual void SetPlayRoadPane(QMZ_PlayRoadPane* pane) = 0;
  // The playback engine set up its audio output.
  virtual bool IsPlayerAvailable() = 0;
  // Stops and closes what plays (the stop command).
  virtual void OnStop() = 0;
  // Classifies and plays the list (audio to the player bar, pictures to the
  // image viewer, videos to the popup); current may be null (the first
  // item). Takes the items over.
  virtual void PlayMediaList(MediaItems& list, QMZ::Media::QMZ_Media* current) = 0;
  // Replaces the engine's queue without interrupting the playing item;
  // takes the items over.
  virtual void SetNewMediaList(MediaItems& list, QMZ::Media::QMZ_Media* current) = 0;
  // The engine's current item, null when none.
  virtual QMZ::Media::QMZ_Media* GetPlayingMedia() = 0;
  // The engine's play state (QMZP_PLAYSTATE), 0 without a player.
  virtual int GetPlayState() = 0;
  // The player bar plays or pauses the file at path (paths compare byte
  // for byte; Windows-form paths fold doubled backslashes).
  virtual bool IsNowPlaying(const std::string& path) = 0;
  // The window flags the play road reads and clears.
  virtual bool IsPlayFromTop() = 0;
  virtual void SetPlayFromTop(bool on) = 0;
  virtual bool IsDevicePlay() = 0;
  virtual void SetDevicePlay(bool on) = 0;
  // The tree that took the focus last (kPaneFolderTree, kPanePlaylistTree,
  // -1 before any) and the pane that has it now.
  virtual int GetLastTree() = 0;
  virtual int GetFocusPane() = 0;
};

}  // namespace QMZ::Main

// The player side of the main window as the library panes see it: the
// contents pane builds a list of items from the shown list and hands it
// over here; the player bar implements it and the contents pane is given
// it with QMZ_MainFrame_ContentsWnd::SetPlayRoad. Without one, nothing
// plays (IsPlayerAvailable is false for the pane).
//
// Item ids: every item handed over carries, through set_ID, the row key of
// its list row in the high 16 bits and the playlist index in the low 16
// bits (QMZ_MakeMediaId); the player bar hands the items back with the same
// ids (GetCurrentMedia, the now-playing message), and the pane finds the row
// again by them.
//
// Threads: the user-interface thread only.
#pragma once
#include <memory>
#include <vector>

namespace QMZ::Media {
class QMZ_Media;
}

namespace QMZ::Main {

using QMZ_MediaList = std::vector<std::unique_ptr<QMZ::Media::QMZ_Media>>;

// Engine states as the panes read them.
enum QMZ_PLAYSTATE : int { QMZ_PLAYSTATE_STOPPED = 0, QMZ_PLAYSTATE_PAUSED = 2, QMZ_PLAYSTATE_PLAYING = 3 };

constexpr unsigned QMZ_MakeMediaId(unsigned key, unsigned playlist) { return (key << 16) | (playlist & 0xFFFFu); }
constexpr unsigned QMZ_MediaIdKey(unsigned id) { return id >> 16; }
constexpr unsigned QMZ_MediaIdPlaylist(unsigned id) { return id & 0xFFFFu; }

class QMZ_PlayRoad {
 public:
  virtual ~QMZ_PlayRoad() = default;
  // Whether the engine started its audio output.
  virtual bool IsPlayerAvailable() = 0;
  // Stops playback. When the library list was touched since the last play,
  // the engine's list is dropped too (touched: the pane's flag, passed in).
  virtual void OnStop(bool list_touched) = 0;
  // Takes the whole list; first is one of its items and plays first. The
  // list is classified as audio, video or pictures and played accordingly.
  virtual void PlayMediaList(QMZ_MediaList list, QMZ::Media::QMZ_Media* first) = 0;
  // Replaces the engine's queue without interrupting the playing item;
  // current is one of the list's items (the one that is playing).
  virtual void SetNewMediaList(QMZ_MediaList list, QMZ::Media::QMZ_Media* current) = 0;
  // The engine's current item (owned by the engine), null when none.
  virtual QMZ::Media::QMZ_Media* GetCurrentMedia() = 0;
  virtual QMZ_PLAYSTATE GetPlayState() = 0;
};

}  // namespace QMZ::Main

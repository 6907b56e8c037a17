// Values shared by the playback engine and its client (the player bar):
// play states, repeat modes, sort keys, equalizer presets, the engine's
// options and the window messages it posts. The numbers are a contract
// between the two libraries and must not change.
#pragma once
#include "plat/types.h"

namespace QMZ::Player {

enum QMZP_PLAYSTATE : std::int32_t {
  QMZP_PLAYSTATE_CLOSED = 0,
  QMZP_PLAYSTATE_STOPPED = 1,
  QMZP_PLAYSTATE_PAUSED = 2,
  QMZP_PLAYSTATE_PLAYING = 3,
  QMZP_PLAYSTATE_OPENING = 6,
  QMZP_PLAYSTATE_CREATED = 7,
  QMZP_PLAYSTATE_CHANGING = 8,
  QMZP_PLAYSTATE_READY = 10,
};

enum QMZP_REPEATTYPES : std::int32_t {
  QMZP_REPEAT_NONE = 0,
  QMZP_REPEAT_ONE = 1,
  QMZP_REPEAT_ALL = 2,
  QMZP_REPEAT_STORE = 3,  // navigates as QMZP_REPEAT_NONE
};

enum QMZP_SORTTYPE : std::int32_t {
  QMZP_SORT_TITLE = 0,
  QMZP_SORT_ARTIST = 1,
  QMZP_SORT_ALBUM = 2,
  QMZP_SORT_BITRATE = 3,
  QMZP_SORT_FILETYPE = 4,
  QMZP_SORT_GENRE = 5,
  QMZP_SORT_DURATION = 6,
};

// Equalizer presets 0 (the user's custom row) to 18.
using QMZP_EQPRESET = std::int32_t;
constexpr QMZP_EQPRESET QMZP_EQPRESET_CUSTOM = 0;
constexpr QMZP_EQPRESET QMZP_EQPRESET_LAST = 18;

// Messages posted to the notification window.
constexpr UINT WM_QMZ_EQ_BAND_GAIN = 1029;      // wParam band 0..9, lParam the applied gain negated (dB)
constexpr UINT WM_QMZ_PLAYER_STATE = 3026;      // wParam QMZP_PLAYSTATE, lParam current item (QMZ_Media*) or 0
constexpr UINT WM_QMZ_PLAYER_POSITION = 3027;   // every 200 ms while playing; 0, 0
constexpr UINT WM_QMZ_PLAYER_AUTO_EQ = 3124;    // wParam the preset chosen from the genre
// wParam the current item (QMZ_Media*); lParam 0 when the item could not be
// opened, or the id of a resource string (6200-6202) whose message the
// window thread shows (QMZ_Player::PlayErrorText gives the text).
constexpr UINT WM_QMZ_PLAY_ERROR = 3134;

// Shuffle and repeat of the engine; a plain value.
class QMZ_PlayerOption {
 public:
  QMZ_PlayerOption() = default;
  void SetShuffle(bool on) { m_bShuffle = on; }
  bool GetShuffle() const { return m_bShuffle; }
  void SetRepeatType(QMZP_REPEATTYPES type) { m_eRepeatType = type; }
  QMZP_REPEATTYPES GetRepeatType() const { return m_eRepeatType; }

 private:
  bool m_bShuffle = false;
  QMZP_REPEATTYPES m_eRepeatType = QMZP_REPEAT_STORE;
};

}  // namespace QMZ::Player

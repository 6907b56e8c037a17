// System volume levels through the mixer calls: finds, on mixer device 0,
// the speakers and wave-in destinations and the microphone source under
// each, and sets a line's volume by step. The video popup moves the
// speakers' level (every program's) with its volume slider.
//
// Threads: one thread at a time (the popup's).
#pragma once
#include "plat/mixer.h"

namespace QMZ::Main {

class QMZ_MixerVolume {
 public:
  // Line kinds, the argument of the level operations.
  enum LineKind {
    kWaveInMic = 0,
    kSpeakersMic = 1,
    kWaveIn = 2,
    kSpeakers = 3,
  };
  static constexpr int kKinds = 4;

  QMZ_MixerVolume() = default;
  virtual ~QMZ_MixerVolume();
  QMZ_MixerVolume(const QMZ_MixerVolume&) = delete;
  QMZ_MixerVolume& operator=(const QMZ_MixerVolume&) = delete;

  // true when both destinations were found; the microphones are optional.
  bool Init();
  // Sets the line's volume to step (0..GetMaxStep); false for another
  // kind, a line without a volume control, one with a single step, or a
  // mixer error.
  bool SetLevel(int kind, int step);
  // The line's highest step; -1 for another kind.
  int GetMaxStep(int kind) const;
  // The value SetLevel sends for step of highest (0..65535).
  static DWORD LevelValue(int step, int highest);

 private:
  struct LineRecord {
    DWORD index = 0;
    DWORD line_id = 0;
    int highest = 0;
    DWORD connections = 0;
    char name[64] = {};
    bool has_volume = false;
    MIXERCONTROL volume{};
    bool has_mute = false;
    MIXERCONTROL mute{};
  };
  void ReadControls(LineRecord& rec);

  HMIXER m_hMixer = nullptr;
  LineRecord m_Lines[kKinds];
};

}  // namespace QMZ::Main

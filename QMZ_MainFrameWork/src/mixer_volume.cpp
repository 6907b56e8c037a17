/*
 * Opens mixer device 0, looks up its speaker and wave-in destinations with a microphone source
 * under both, and sets a line's volume by whole steps. Init comes first: it opens the handle and
 * fills the shared line records, reading the controls of a line as soon as that line is found.
 * SetLevel then works from those records alone and asks the mixer nothing about the line again.
 * The handle stays open between calls and is closed by the destructor.
 */
#include "QMZ_MixerVolume.h"

#include <cstring>
#include <vector>

namespace QMZ::Main {

QMZ_MixerVolume::~QMZ_MixerVolume() {
  if (m_hMixer) mixerClose(m_hMixer);
}

// Maps 0..highest onto 0..65535, rounding to the nearest value by adding half the divisor first.
// Step 5 of 10 gives (327675 + 5) / 10 = 32768, and the highest step lands exactly on 65535.
DWORD QMZ_MixerVolume::LevelValue(int step, int highest) {
  if (highest <= 0) return 0;
  return static_cast<DWORD>((static_cast<unsigned long long>(step) * 65535u + static_cast<unsigned>(highest) / 2) /
                            static_cast<unsigned>(highest));
}

// Asks twice: the line info gives the number of controls, which sizes the array for the second
// call. On a failure or a line without controls it returns with the record's control fields
// untouched, so has_volume stays false after Init's reset.
void QMZ_MixerVolume::ReadControls(LineRecord& rec) {
  MIXERLINE line{};
  line.cbStruct = sizeof line;
  line.dwLineID = rec.line_id;
  auto* obj = reinterpret_cast<HMIXEROBJ>(m_hMixer);
  if (mixerGetLineInfo(obj, &line, MIXER_OBJECTF_HMIXER | MIXER_GETLINEINFOF_LINEID) != MMSYSERR_NOERROR) return;
  if (line.cControls == 0) return;
  std::vector<MIXERCONTROL> controls(line.cControls);
  MIXERLINECONTROLS lc{};
  lc.cbStruct = sizeof lc;
  lc.dwLineID = rec.line_id;
  lc.cControls = line.cControls;
  lc.cbmxctrl = sizeof(MIXERCONTROL);
  lc.pamxctrl = controls.data();
  if (mixerGetLineControls(obj, &lc, MIXER_OBJECTF_HMIXER | MIXER_GETLINECONTROLSF_ALL) != MMSYSERR_NOERROR) return;
  for (const MIXERCONTROL& c : controls) {
    // The first volume control wins, while a later mute control replaces an earlier one.
    if (c.dwControlType == MIXERCONTROL_CONTROLTYPE_VOLUME && !rec.has_volume) {
      rec.volume = c;
      rec.has_volume = true;
      const DWORD steps = c.Metrics.cSteps;
      // Steps count from 0, so 16 steps give a highest step of 15. A count of 0 or 1 gives 0,
      // which SetLevel refuses.
      rec.highest = steps == 0 ? 0 : static_cast<int>(std::min<DWORD>(steps - 1, 0x7FFF));
    } else if (c.dwControlType == MIXERCONTROL_CONTROLTYPE_MUTE) {
      rec.mute = c;
      rec.has_mute = true;
    }
  }
}

bool QMZ_MixerVolume::Init() {
  MIXERCAPS caps{};
  if (mixerGetDevCaps(0, &caps, sizeof caps) != MMSYSERR_NOERROR) return false;
  // A second Init reuses the open handle. If a later check fails, the handle stays open for the
  // next try or the destructor.
  if (!m_hMixer && mixerOpen(&m_hMixer, 0, 0, 0, CALLBACK_NULL) != MMSYSERR_NOERROR) return false;
  if (mixerGetDevCaps(reinterpret_cast<UINT_PTR>(m_hMixer), &caps, sizeof caps) != MMSYSERR_NOERROR) return false;
  auto* obj = reinterpret_cast<HMIXEROBJ>(m_hMixer);
  // Clears what an earlier Init found, so a line that is gone does not keep its old ids.
  for (auto& rec : m_Lines) rec = LineRecord{};
  bool speakers = false, wavein = false;
  for (DWORD d = 0; d < caps.cDestinations; ++d) {
    MIXERLINE line{};
    line.cbStruct = sizeof line;
    line.dwDestination = d;
    if (mixerGetLineInfo(obj, &line, MIXER_OBJECTF_HMIXER | MIXER_GETLINEINFOF_DESTINATION) != MMSYSERR_NOERROR)
      continue;
    LineRecord* rec = nullptr;
    if (line.dwComponentType == MIXERLINE_COMPONENTTYPE_DST_SPEAKERS) {
      rec = &m_Lines[kSpeakers];
      speakers = true;
    } else if (line.dwComponentType == MIXERLINE_COMPONENTTYPE_DST_WAVEIN) {
      rec = &m_Lines[kWaveIn];
      wavein = true;
    }
    if (!rec) continue;
    rec->index = d;
    rec->line_id = line.dwLineID;
    rec->connections = line.cConnections;
    // The length is that of the record's own field, so that field must not be larger than szName.
    std::memcpy(rec->name, line.szName, sizeof rec->name);
    ReadControls(*rec);
  }
  // Both destinations are required, but a missing microphone is not an error: its record just
  // stays blank.
  if (!speakers || !wavein) return false;

  // Walks the sources of a destination found above and takes the first microphone. The
  // destination's index and connection count must already be stored.
  auto find_mic = [&](int dest_kind, int mic_kind) {
    const LineRecord& dest = m_Lines[dest_kind];
    for (DWORD s = 0; s < dest.connections; ++s) {
      MIXERLINE line{};
      line.cbStruct = sizeof line;
      line.dwDestination = dest.index;
      line.dwSource = s;
      if (mixerGetLineInfo(obj, &line, MIXER_OBJECTF_HMIXER | MIXER_GETLINEINFOF_SOURCE) != MMSYSERR_NOERROR) continue;
      if (line.dwComponentType != MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE) continue;
      m_Lines[mic_kind].index = s;
      m_Lines[mic_kind].line_id = line.dwLineID;
      ReadControls(m_Lines[mic_kind]);
      return;
    }
  };
  find_mic(kSpeakers, kSpeakersMic);
  find_mic(kWaveIn, kWaveInMic);
  return true;
}

// Gives -1 for a kind out of range and 0 for a line with no steps to choose from.
int QMZ_MixerVolume::GetMaxStep(int kind) const {
  if (kind < 0 || kind >= kKinds) return -1;
  return m_Lines[kind].highest;
}

bool QMZ_MixerVolume::SetLevel(int kind, int step) {
  if (kind < 0 || kind >= kKinds || !m_hMixer) return false;
  const LineRecord& rec = m_Lines[kind];
  // A control of a single step has no level to choose (and would divide by zero).
  if (!rec.has_volume || rec.highest <= 0) return false;
  // The mixer refuses values past its maximum: so are steps outside the line's.
  if (step < 0 || step > rec.highest) return false;
  MIXERCONTROLDETAILS_UNSIGNED value{LevelValue(step, rec.highest)};
  MIXERCONTROLDETAILS d{};
  d.cbStruct = sizeof d;
  d.dwControlID = rec.volume.dwControlID;
  // One channel makes the mixer apply the same value to every channel of the line.
  d.cChannels = 1;
  d.cbDetails = sizeof value;
  d.paDetails = &value;
  return mixerSetControlDetails(reinterpret_cast<HMIXEROBJ>(m_hMixer), &d,
                                MIXER_OBJECTF_HMIXER | MIXER_SETCONTROLDETAILSF_VALUE) == MMSYSERR_NOERROR;
}

}  // namespace QMZ::Main

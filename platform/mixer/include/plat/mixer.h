// The system mixer: the seam between the suite and whatever sets the sound
// levels every program hears, and the mixer calls of the Windows
// vocabulary (mixerOpen, mixerGetLineInfo, mixerGetLineControls,
// mixerGetControlDetails, mixerSetControlDetails) built over it.
//
// Two back ends provide the seam:
//   - "alsa": ALSA's simple mixer on the control device "default" (which
//     also reaches PipeWire's or PulseAudio's sink volume through their ALSA
//     plug-ins). Mixer device 0 has up to two destinations: the speakers
//     (element "Master", else "PCM", playback volume and switch) and the
//     wave-in destination (element "Capture", capture volume and switch);
//     element "Mic" is a microphone source under the speakers (its playback
//     volume) and under wave-in (its capture volume). Lines the card lacks
//     are left out.
//   - "memory": a mixer held in memory, no hardware: a card with both
//     destinations and a microphone under each until Memory().SetLines
//     replaces them. Values are kept as set.
// The back end is chosen once per process: QMZ_MIXER=memory or alsa
// (default alsa).
//
// Every back end must provide all calls of Backend. Lines and controls are
// a snapshot taken by Lines(); ids are stable for the process. Control
// values run from the control's minimum to its maximum (0..65535 for
// volumes, 0..1 for switches); a back end maps them onto its own range.
//
// Threads: any thread; the back ends lock themselves. "Failed" means there
// is no mixer (no card, no control device) or the control is gone; the
// mixer calls turn that into MMSYSERR_* and MIXERR_* results.
#pragma once
#include <memory>
#include <string>
#include <vector>
#include "plat/result.h"
#include "plat/types.h"

namespace plat::mixer {

// Component types and control types of the Windows vocabulary.
constexpr DWORD kDestSpeakers = 4;
constexpr DWORD kDestWaveIn = 7;
constexpr DWORD kSrcMicrophone = 0x1003;
constexpr DWORD kControlVolume = 0x50030001;
constexpr DWORD kControlMute = 0x20010002;

struct Control {
  DWORD id = 0;
  DWORD type = kControlVolume;
  std::string name;
  DWORD minimum = 0;
  DWORD maximum = 65535;
  DWORD steps = 65536;  // the number of distinct values
};

struct Line {
  DWORD id = 0;
  DWORD component_type = 0;
  std::string name;
  std::vector<Control> controls;
  std::vector<Line> sources;  // destinations only
};

class Backend {
 public:
  virtual ~Backend() = default;
  virtual const char* Name() const = 0;
  // The destinations of mixer device 0 with their sources; an error when
  // there is no mixer.
  virtual Result<std::vector<Line>> Lines() = 0;
  virtual Result<DWORD> GetValue(DWORD control_id) = 0;
  // value within the control's bounds; an error for an unknown control.
  virtual Status SetValue(DWORD control_id, DWORD value) = 0;
};

// The memory back end's own calls (tests shape the card with them).
class MemoryBackend : public Backend {
 public:
  // Replaces the card; every value starts at the control's minimum.
  virtual void SetLines(std::vector<Line> lines) = 0;
  // No mixer at all: Lines() fails until SetLines.
  virtual void RemoveCard() = 0;
  // The last value set on a control (its minimum before any).
  virtual DWORD ValueOf(DWORD control_id) = 0;
  // How many SetValue calls reached the card.
  virtual int SetCount() = 0;
};

Backend& TheBackend();
// The memory back end, also when another one serves TheBackend().
MemoryBackend& Memory();
// The card the memory back end starts with: speakers (volume, mute),
// wave-in (volume, mute), a microphone under each (volume).
std::vector<Line> DefaultMemoryCard();
// Made by TheBackend; exposed for the tests that probe the machine.
std::unique_ptr<Backend> MakeAlsaBackend();

}  // namespace plat::mixer

// ---- the mixer calls ---------------------------------------------------------

using MMRESULT = UINT;
struct HMIXER__;
using HMIXER = HMIXER__*;
using HMIXEROBJ = void*;

constexpr MMRESULT MMSYSERR_NOERROR = 0;
constexpr MMRESULT MMSYSERR_ERROR = 1;
constexpr MMRESULT MMSYSERR_BADDEVICEID = 2;
constexpr MMRESULT MMSYSERR_INVALHANDLE = 5;
constexpr MMRESULT MMSYSERR_INVALFLAG = 10;
constexpr MMRESULT MMSYSERR_INVALPARAM = 11;
constexpr MMRESULT MIXERR_INVALLINE = 1024;
constexpr MMRESULT MIXERR_INVALCONTROL = 1025;

constexpr DWORD MIXER_OBJECTF_HMIXER = 0x80000000;
constexpr DWORD MIXER_OBJECTF_MIXER = 0;
constexpr DWORD MIXER_GETLINEINFOF_DESTINATION = 0;
constexpr DWORD MIXER_GETLINEINFOF_SOURCE = 1;
constexpr DWORD MIXER_GETLINEINFOF_LINEID = 2;
constexpr DWORD MIXER_GETLINEINFOF_COMPONENTTYPE = 3;
constexpr DWORD MIXER_GETLINECONTROLSF_ALL = 0;
constexpr DWORD MIXER_GETLINECONTROLSF_ONEBYID = 1;
constexpr DWORD MIXER_GETLINECONTROLSF_ONEBYTYPE = 2;
constexpr DWORD MIXER_GETCONTROLDETAILSF_VALUE = 0;
constexpr DWORD MIXER_SETCONTROLDETAILSF_VALUE = 0;
constexpr DWORD CALLBACK_NULL = 0;

constexpr DWORD MIXERLINE_COMPONENTTYPE_DST_SPEAKERS = plat::mixer::kDestSpeakers;
constexpr DWORD MIXERLINE_COMPONENTTYPE_DST_WAVEIN = plat::mixer::kDestWaveIn;
constexpr DWORD MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE = plat::mixer::kSrcMicrophone;
constexpr DWORD MIXERCONTROL_CONTROLTYPE_VOLUME = plat::mixer::kControlVolume;
constexpr DWORD MIXERCONTROL_CONTROLTYPE_MUTE = plat::mixer::kControlMute;

struct MIXERCAPS {
  WORD wMid;
  WORD wPid;
  DWORD vDriverVersion;
  char szPname[32];
  DWORD fdwSupport;
  DWORD cDestinations;
};

struct MIXERLINE {
  DWORD cbStruct;
  DWORD dwDestination;
  DWORD dwSource;
  DWORD dwLineID;
  DWORD fdwLine;
  DWORD_PTR dwUser;
  DWORD dwComponentType;
  DWORD cChannels;
  DWORD cConnections;
  DWORD cControls;
  char szShortName[16];
  char szName[64];
};

struct MIXERCONTROL {
  DWORD cbStruct;
  DWORD dwControlID;
  DWORD dwControlType;
  DWORD fdwControl;
  DWORD cMultipleItems;
  char szShortName[16];
  char szName[64];
  struct {
    DWORD dwMinimum;
    DWORD dwMaximum;
  } Bounds;
  struct {
    DWORD cSteps;
  } Metrics;
};

struct MIXERLINECONTROLS {
  DWORD cbStruct;
  DWORD dwLineID;
  union {
    DWORD dwControlID;
    DWORD dwControlType;
  };
  DWORD cControls;
  DWORD cbmxctrl;
  MIXERCONTROL* pamxctrl;
};

struct MIXERCONTROLDETAILS {
  DWORD cbStruct;
  DWORD dwControlID;
  DWORD cChannels;
  DWORD cMultipleItems;
  DWORD cbDetails;
  void* paDetails;
};

struct MIXERCONTROLDETAILS_UNSIGNED {
  DWORD dwValue;
};

// Mixer devices: 1 when the back end answers with a mixer, else 0.
UINT mixerGetNumDevs();
// By device number (0) or, with MIXER_OBJECTF_HMIXER, by handle.
MMRESULT mixerGetDevCaps(UINT_PTR device, MIXERCAPS* caps, UINT size);
// Only device 0 and CALLBACK_NULL; the handle is closed by mixerClose.
MMRESULT mixerOpen(HMIXER* out, UINT device, DWORD_PTR callback, DWORD_PTR instance, DWORD flags);
MMRESULT mixerClose(HMIXER mixer);
// Fills line from line->dwDestination (and dwSource), dwLineID or
// dwComponentType as the flag asks.
MMRESULT mixerGetLineInfo(HMIXEROBJ mixer, MIXERLINE* line, DWORD flags);
// ALL fills cControls entries of pamxctrl (cControls must be the line's
// count); ONEBYID and ONEBYTYPE fill one.
MMRESULT mixerGetLineControls(HMIXEROBJ mixer, MIXERLINECONTROLS* controls, DWORD flags);
// Unsigned values only; a uniform value (cChannels 1) or one per channel,
// of which the first counts.
MMRESULT mixerGetControlDetails(HMIXEROBJ mixer, MIXERCONTROLDETAILS* details, DWORD flags);
MMRESULT mixerSetControlDetails(HMIXEROBJ mixer, MIXERCONTROLDETAILS* details, DWORD flags);

// The mixer seam over ALSA's simple mixer on the control device "default".
#include <alsa/asoundlib.h>

#include <cmath>
#include <mutex>
#include <string>
#include "plat/debug.h"
#include "plat/mixer.h"

namespace plat::mixer {
namespace {

// Control ids: fixed per element and direction, so they stay stable while
// the card is there.
enum : DWORD {
  kSpeakersVolume = 1,
  kSpeakersMute = 2,
  kSpeakersMic = 3,
  kWaveInVolume = 4,
  kWaveInMute = 5,
  kWaveInMic = 6,
};

// Puts the ALSA text for a negative result code into the message. Every failure made here carries
// the same error number, so only the text tells them apart.
Error AlsaError(int err, const std::string& what) {
  return MakeError(ERROR_NOT_SUPPORTED, "ALSA mixer \"default\": " + what + ": " + snd_strerror(err));
}

// What a control id stands for: an element, a direction, and whether its switch or its volume is
// meant. A null elem means that the id is unknown or the card lacks the element. Targets are
// looked up anew in each call, because the elements belong to mixer_.
struct Target {
  snd_mixer_elem_t* elem = nullptr;
  bool capture = false;
  bool is_switch = false;
};

// Opens the ALSA mixer at the first call that needs it. The public calls that touch mixer_ take
// mutex_ first, since an snd_mixer_t has no locking of its own; the private helpers expect the
// lock to be held already, and Find needs mixer_ open.
class AlsaMixer final : public Backend {
 public:
  ~AlsaMixer() override {
    if (mixer_) snd_mixer_close(mixer_);
  }
  const char* Name() const override { return "alsa"; }

  Result<std::vector<Line>> Lines() override {
    std::lock_guard lock(mutex_);
    PLAT_TRY(Open());
    // Takes in changes that other programs have made since the last call; without it the simple
    // mixer would go on reporting its cached values.
    snd_mixer_handle_events(mixer_);
    std::vector<Line> out;
    snd_mixer_elem_t* master = Find("Master");
    // TargetOf makes the same choice between the two elements. They have to agree, or a control
    // would be listed for one element and set on the other.
    if (!master || !snd_mixer_selem_has_playback_volume(master)) master = Find("PCM");
    snd_mixer_elem_t* capture = Find("Capture");
    snd_mixer_elem_t* mic = Find("Mic");
    if (master && snd_mixer_selem_has_playback_volume(master)) {
      // The low word of a line id is the destination, 0 or 1, and the high word is 1 for the
      // microphone, as in 0x00010001 under wave-in. Without speakers, wave-in becomes the first
      // entry of the result but keeps its id.
      Line l{0x00000000, kDestSpeakers, snd_mixer_selem_get_name(master), {}, {}};
      l.controls.push_back(VolumeControl(master, false, kSpeakersVolume));
      if (snd_mixer_selem_has_playback_switch(master)) l.controls.push_back(Control{kSpeakersMute, kControlMute, "Mute", 0, 1, 2});
      if (mic && snd_mixer_selem_has_playback_volume(mic))
        l.sources.push_back(Line{0x00010000, kSrcMicrophone, "Mic", {VolumeControl(mic, false, kSpeakersMic)}, {}});
      out.push_back(std::move(l));
    }
    if (capture && snd_mixer_selem_has_capture_volume(capture)) {
      Line l{0x00000001, kDestWaveIn, snd_mixer_selem_get_name(capture), {}, {}};
      l.controls.push_back(VolumeControl(capture, true, kWaveInVolume));
      if (snd_mixer_selem_has_capture_switch(capture)) l.controls.push_back(Control{kWaveInMute, kControlMute, "Mute", 0, 1, 2});
      if (mic && snd_mixer_selem_has_capture_volume(mic))
        l.sources.push_back(Line{0x00010001, kSrcMicrophone, "Mic", {VolumeControl(mic, true, kWaveInMic)}, {}});
      out.push_back(std::move(l));
    }
    return out;
  }

  Result<DWORD> GetValue(DWORD id) override {
    std::lock_guard lock(mutex_);
    PLAT_TRY(Open());
    snd_mixer_handle_events(mixer_);
    Target t = TargetOf(id);
    if (!t.elem) return MakeError(ERROR_INVALID_PARAMETER, "ALSA mixer: no control " + std::to_string(id));
    if (t.is_switch) {
      int on = 1;
      // Reads the front left channel alone as the value for the whole control; SetValue writes all
      // channels alike.
      int err = t.capture ? snd_mixer_selem_get_capture_switch(t.elem, SND_MIXER_SCHN_FRONT_LEFT, &on)
                          : snd_mixer_selem_get_playback_switch(t.elem, SND_MIXER_SCHN_FRONT_LEFT, &on);
      if (err < 0) return AlsaError(err, "reading a switch");
      return static_cast<DWORD>(on ? 0 : 1);  // the control is "mute"
    }
    long lo = 0, hi = 0, v = 0;
    Range(t, lo, hi);
    int err = t.capture ? snd_mixer_selem_get_capture_volume(t.elem, SND_MIXER_SCHN_FRONT_LEFT, &v)
                        : snd_mixer_selem_get_playback_volume(t.elem, SND_MIXER_SCHN_FRONT_LEFT, &v);
    if (err < 0) return AlsaError(err, "reading a volume");
    // A range without extent would divide by zero below.
    if (hi <= lo) return DWORD{0};
    // Measured from lo, as a card's range need not start at 0. With a range of 0..64, a card value
    // of 32 gives 32767.5, rounded to 32768, and SetValue turns 32768 back into 32.
    return static_cast<DWORD>(std::lround(double(v - lo) * 65535.0 / double(hi - lo)));
  }

  Status SetValue(DWORD id, DWORD value) override {
    std::lock_guard lock(mutex_);
    PLAT_TRY(Open());
    Target t = TargetOf(id);
    if (!t.elem) return MakeError(ERROR_INVALID_PARAMETER, "ALSA mixer: no control " + std::to_string(id));
    int err;
    if (t.is_switch) {
      // Inverted like the read: an ALSA switch that is on lets sound through, so mute 1 becomes
      // switch 0.
      const int on = value ? 0 : 1;
      err = t.capture ? snd_mixer_selem_set_capture_switch_all(t.elem, on)
                      : snd_mixer_selem_set_playback_switch_all(t.elem, on);
    } else {
      long lo = 0, hi = 0;
      Range(t, lo, hi);
      // Rounds to the nearest step of the card, so a value may read back changed: with a range of
      // 0..64, 1000 becomes step 1, which GetValue reports as 1024. Capping at 65535 keeps the
      // result from passing hi.
      const long v = lo + std::lround(double(std::min<DWORD>(value, 65535)) * double(hi - lo) / 65535.0);
      err = t.capture ? snd_mixer_selem_set_capture_volume_all(t.elem, v)
                      : snd_mixer_selem_set_playback_volume_all(t.elem, v);
    }
    if (err < 0) return AlsaError(err, "setting control " + std::to_string(id));
    return {};
  }

 private:
  // Does nothing once the mixer is open. mixer_ is set only after every step has succeeded, so a
  // failure leaves it null and the next call tries again.
  Status Open() {
    if (mixer_) return {};
    snd_mixer_t* m = nullptr;
    int err = snd_mixer_open(&m, 0);
    if (err < 0) return AlsaError(err, "opening");
    // The order matters: the simple element class must be registered before the load, which
    // creates the elements that Find looks for.
    if ((err = snd_mixer_attach(m, "default")) < 0 || (err = snd_mixer_selem_register(m, nullptr, nullptr)) < 0 ||
        (err = snd_mixer_load(m)) < 0) {
      snd_mixer_close(m);
      return AlsaError(err, "attaching");
    }
    mixer_ = m;
    return {};
  }

  snd_mixer_elem_t* Find(const char* name) {
    snd_mixer_selem_id_t* sid = nullptr;
    // Stack memory, gone when Find returns, so there is nothing to free. The element found belongs
    // to mixer_, and the result is null when the card has none of that name.
    snd_mixer_selem_id_alloca(&sid);
    snd_mixer_selem_id_set_index(sid, 0);
    snd_mixer_selem_id_set_name(sid, name);
    return snd_mixer_find_selem(mixer_, sid);
  }

  static void Range(const Target& t, long& lo, long& hi) {
    if (t.capture)
      snd_mixer_selem_get_capture_volume_range(t.elem, &lo, &hi);
    else
      snd_mixer_selem_get_playback_volume_range(t.elem, &lo, &hi);
  }

  static Control VolumeControl(snd_mixer_elem_t* elem, bool capture, DWORD id) {
    long lo = 0, hi = 0;
    Range(Target{elem, capture, false}, lo, hi);
    // Counts both ends, so a range of 0..64 has 65 steps. A range without extent counts as one
    // step, and a finer one than the control's own scale is capped at 65536.
    const long steps = hi > lo ? hi - lo + 1 : 1;
    return Control{id, kControlVolume, "Volume", 0, 65535, static_cast<DWORD>(std::min<long>(steps, 65536))};
  }

  // Turns an id from Lines() back into its element. An element that is absent comes back as a null
  // elem, which callers must test before use.
  Target TargetOf(DWORD id) {
    snd_mixer_elem_t* master = Find("Master");
    if (!master || !snd_mixer_selem_has_playback_volume(master)) master = Find("PCM");
    switch (id) {
      case kSpeakersVolume: return {master, false, false};
      case kSpeakersMute: return {master, false, true};
      case kSpeakersMic: return {Find("Mic"), false, false};
      case kWaveInVolume: return {Find("Capture"), true, false};
      case kWaveInMute: return {Find("Capture"), true, true};
      case kWaveInMic: return {Find("Mic"), true, false};
      default: return {};
    }
  }

  std::mutex mutex_;
  snd_mixer_t* mixer_ = nullptr;
};

}  // namespace

// Touches no hardware; a missing card shows at the first call that opens the mixer.
std::unique_ptr<Backend> MakeAlsaBackend() { return std::make_unique<AlsaMixer>(); }

}  // namespace plat::mixer

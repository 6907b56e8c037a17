// Chooses the process's mixer back end from the environment, once, and
// holds the memory back end.
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include "plat/mixer.h"

namespace plat::mixer {
namespace {

// Keeps the card's description in lines_ and its values apart in values_, keyed by control id
// alone. Ids therefore have to be unique across the whole card: two controls with the same id
// would share one value.
class MemoryMixer final : public MemoryBackend {
 public:
  MemoryMixer() { SetLines(DefaultMemoryCard()); }
  const char* Name() const override { return "memory"; }

  Result<std::vector<Line>> Lines() override {
    std::lock_guard lock(mutex_);
    if (!card_) return MakeError(ERROR_NO_MORE_ITEMS, "memory mixer: no card");
    return lines_;
  }
  Result<DWORD> GetValue(DWORD id) override {
    std::lock_guard lock(mutex_);
    auto it = values_.find(id);
    // RemoveCard leaves values_ as it was, so card_ must be tested as well. ValueOf skips that
    // test and still answers after the card has gone.
    if (!card_ || it == values_.end()) return MakeError(ERROR_NO_MORE_ITEMS, "memory mixer: no control " + std::to_string(id));
    return it->second;
  }
  Status SetValue(DWORD id, DWORD value) override {
    std::lock_guard lock(mutex_);
    auto it = values_.find(id);
    if (!card_ || it == values_.end()) return MakeError(ERROR_NO_MORE_ITEMS, "memory mixer: no control " + std::to_string(id));
    // Stored without a bounds check; mixerSetControlDetails compares the value with the control's
    // bounds before it calls here.
    it->second = value;
    // Refused calls return earlier and are not counted.
    ++sets_;
    return {};
  }
  void SetLines(std::vector<Line> lines) override {
    std::lock_guard lock(mutex_);
    lines_ = std::move(lines);
    // Starts from nothing, so an id that was also on the former card loses its value and goes back
    // to its minimum.
    values_.clear();
    auto add = [&](const Line& l) {
      for (const Control& c : l.controls) values_[c.id] = c.minimum;
    };
    for (const Line& d : lines_) {
      add(d);
      for (const Line& s : d.sources) add(s);
    }
    card_ = true;
    sets_ = 0;
  }
  void RemoveCard() override {
    std::lock_guard lock(mutex_);
    card_ = false;
  }
  DWORD ValueOf(DWORD id) override {
    std::lock_guard lock(mutex_);
    auto it = values_.find(id);
    return it == values_.end() ? 0 : it->second;
  }
  int SetCount() override {
    std::lock_guard lock(mutex_);
    return sets_;
  }

 private:
  std::mutex mutex_;
  bool card_ = true;
  std::vector<Line> lines_;
  std::map<DWORD, DWORD> values_;
  int sets_ = 0;
};

}  // namespace

// Control ids 1 to 6 have the same meanings as in the ALSA back end, but the line ids differ. The
// step counts only describe the controls, as stored values are not rounded to them.
std::vector<Line> DefaultMemoryCard() {
  auto volume = [](DWORD id, DWORD steps) { return Control{id, kControlVolume, "Volume", 0, 65535, steps}; };
  auto mute = [](DWORD id) { return Control{id, kControlMute, "Mute", 0, 1, 2}; };
  Line speakers{0xFFFF0000, kDestSpeakers, "Master", {volume(1, 101), mute(2)}, {}};
  speakers.sources.push_back(Line{0xFFFF0001, kSrcMicrophone, "Mic", {volume(3, 32)}, {}});
  Line wavein{0xFFFF0100, kDestWaveIn, "Capture", {volume(4, 64), mute(5)}, {}};
  wavein.sources.push_back(Line{0xFFFF0101, kSrcMicrophone, "Mic", {volume(6, 32)}, {}});
  return {speakers, wavein};
}

MemoryBackend& Memory() {
  static MemoryMixer* memory = new MemoryMixer;  // lives for the whole process
  return *memory;
}

// The environment is read at the first call only, so QMZ_MIXER has to be set before that. A
// variable that is unset or holds anything but "memory" selects ALSA.
Backend& TheBackend() {
  static std::once_flag once;
  static Backend* backend = nullptr;  // lives for the whole process
  std::call_once(once, [] {
    const char* kind = std::getenv("QMZ_MIXER");
    // Shares the object that Memory() returns, so a card shaped through Memory() is what the mixer
    // calls see.
    if (kind && std::string(kind) == "memory")
      backend = &Memory();
    else
      backend = MakeAlsaBackend().release();
  });
  return *backend;
}

}  // namespace plat::mixer

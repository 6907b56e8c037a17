/*
 * Exercises the WinMM mixer calls (mixerOpen, mixerGetLineInfo, mixerGetLineControls,
 * mixerSetControlDetails and the rest) against an in-memory card, and an ALSA back end directly.
 * The memory tests go top down, as a client would: open a device, find a line, use its ID to list
 * controls, then use a control's ID to set or get a value. Each step feeds the next, so an ASSERT
 * guards results that later steps depend on. The memory card is shared by the whole process, which
 * is why the fixture puts it back around each of its tests.
 */
#include <gtest/gtest.h>

#include "plat/mixer.h"

namespace pm = plat::mixer;

namespace {

class MixerCalls : public ::testing::Test {
 protected:
  // Values and set counts live in the shared card, so a test that expects SetCount() to be 0
  // relies on starting from a fresh one.
  void SetUp() override { pm::Memory().SetLines(pm::DefaultMemoryCard()); }
  // RefusesWhatIsNotThere ends with the card removed; this gives later code in the same process a
  // device again.
  void TearDown() override { pm::Memory().SetLines(pm::DefaultMemoryCard()); }
};

// Looks a line up by destination index. The line comes back whatever the outcome, so check *r
// before using its fields.
MIXERLINE LineByDestination(HMIXER h, DWORD dest, MMRESULT* r) {
  MIXERLINE line{};
  line.cbStruct = sizeof line;
  line.dwDestination = dest;
  *r = mixerGetLineInfo(reinterpret_cast<HMIXEROBJ>(h), &line, MIXER_OBJECTF_HMIXER | MIXER_GETLINEINFOF_DESTINATION);
  return line;
}

}  // namespace

TEST_F(MixerCalls, WalksTheCardAndSetsAValue) {
  // The counts, names and IDs below describe the memory card, so the test stops here on any other
  // back end.
  ASSERT_STREQ(pm::TheBackend().Name(), "memory");
  EXPECT_EQ(mixerGetNumDevs(), 1u);
  HMIXER h = nullptr;
  ASSERT_EQ(mixerOpen(&h, 0, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
  MIXERCAPS caps{};
  ASSERT_EQ(mixerGetDevCaps(reinterpret_cast<UINT_PTR>(h), &caps, sizeof caps), MMSYSERR_NOERROR);
  EXPECT_EQ(caps.cDestinations, 2u);

  MMRESULT r;
  MIXERLINE speakers = LineByDestination(h, 0, &r);
  ASSERT_EQ(r, MMSYSERR_NOERROR);
  EXPECT_EQ(speakers.dwComponentType, MIXERLINE_COMPONENTTYPE_DST_SPEAKERS);
  EXPECT_EQ(speakers.cConnections, 1u);
  EXPECT_EQ(speakers.cControls, 2u);
  EXPECT_STREQ(speakers.szName, "Master");

  MIXERLINE mic{};
  mic.cbStruct = sizeof mic;
  mic.dwDestination = 0;
  mic.dwSource = 0;
  ASSERT_EQ(mixerGetLineInfo(reinterpret_cast<HMIXEROBJ>(h), &mic, MIXER_OBJECTF_HMIXER | MIXER_GETLINEINFOF_SOURCE),
            MMSYSERR_NOERROR);
  EXPECT_EQ(mic.dwComponentType, MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE);

  MIXERCONTROL controls[2]{};
  MIXERLINECONTROLS lc{};
  lc.cbStruct = sizeof lc;
  // Controls are asked for by line ID, not by destination index, so this needs the successful
  // lookup above.
  lc.dwLineID = speakers.dwLineID;
  lc.cControls = 2;
  lc.cbmxctrl = sizeof(MIXERCONTROL);
  lc.pamxctrl = controls;
  ASSERT_EQ(mixerGetLineControls(reinterpret_cast<HMIXEROBJ>(h), &lc, MIXER_OBJECTF_HMIXER | MIXER_GETLINECONTROLSF_ALL),
            MMSYSERR_NOERROR);
  EXPECT_EQ(controls[0].dwControlType, MIXERCONTROL_CONTROLTYPE_VOLUME);
  EXPECT_EQ(controls[0].Metrics.cSteps, 101u);
  EXPECT_EQ(controls[1].dwControlType, MIXERCONTROL_CONTROLTYPE_MUTE);

  MIXERCONTROLDETAILS_UNSIGNED value{40000};
  MIXERCONTROLDETAILS d{};
  d.cbStruct = sizeof d;
  d.dwControlID = controls[0].dwControlID;
  d.cChannels = 1;
  d.cbDetails = sizeof value;
  d.paDetails = &value;
  ASSERT_EQ(mixerSetControlDetails(reinterpret_cast<HMIXEROBJ>(h), &d, MIXER_OBJECTF_HMIXER), MMSYSERR_NOERROR);
  // Looks behind the API first: the value must have reached the card, not just been accepted by
  // the call.
  EXPECT_EQ(pm::Memory().ValueOf(controls[0].dwControlID), 40000u);
  // Cleared so that reading 40000 back proves the get call wrote into the buffer d.paDetails still
  // points to.
  value.dwValue = 0;
  ASSERT_EQ(mixerGetControlDetails(reinterpret_cast<HMIXEROBJ>(h), &d, MIXER_OBJECTF_HMIXER), MMSYSERR_NOERROR);
  EXPECT_EQ(value.dwValue, 40000u);
  EXPECT_EQ(mixerClose(h), MMSYSERR_NOERROR);
}

TEST_F(MixerCalls, RefusesWhatIsNotThere) {
  HMIXER h = nullptr;
  EXPECT_EQ(mixerOpen(&h, 1, 0, 0, CALLBACK_NULL), MMSYSERR_BADDEVICEID);
  ASSERT_EQ(mixerOpen(&h, 0, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
  auto* obj = reinterpret_cast<HMIXEROBJ>(h);
  MMRESULT r;
  // The card has destinations 0 and 1, so 2 is the first index out of range.
  LineByDestination(h, 2, &r);
  EXPECT_EQ(r, MMSYSERR_INVALPARAM);

  MIXERLINE line{};
  line.cbStruct = sizeof line;
  line.dwLineID = 0x12345678;
  EXPECT_EQ(mixerGetLineInfo(obj, &line, MIXER_OBJECTF_HMIXER | MIXER_GETLINEINFOF_LINEID), MIXERR_INVALLINE);

  // A wrong control count for "all", and a value past the control's maximum.
  MIXERCONTROL one{};
  MIXERLINECONTROLS lc{};
  lc.cbStruct = sizeof lc;
  lc.dwLineID = LineByDestination(h, 0, &r).dwLineID;
  lc.cControls = 1;
  lc.cbmxctrl = sizeof one;
  lc.pamxctrl = &one;
  EXPECT_EQ(mixerGetLineControls(obj, &lc, MIXER_OBJECTF_HMIXER | MIXER_GETLINECONTROLSF_ALL), MMSYSERR_INVALPARAM);
  // The same request now selects by type, so one slot is enough, and it leaves the mute control's
  // ID in `one`.
  lc.dwControlType = MIXERCONTROL_CONTROLTYPE_MUTE;
  ASSERT_EQ(mixerGetLineControls(obj, &lc, MIXER_OBJECTF_HMIXER | MIXER_GETLINECONTROLSF_ONEBYTYPE), MMSYSERR_NOERROR);
  MIXERCONTROLDETAILS_UNSIGNED value{2};
  MIXERCONTROLDETAILS d{};
  d.cbStruct = sizeof d;
  d.dwControlID = one.dwControlID;
  d.cChannels = 1;
  d.cbDetails = sizeof value;
  d.paDetails = &value;
  EXPECT_EQ(mixerSetControlDetails(obj, &d, MIXER_OBJECTF_HMIXER), MMSYSERR_INVALPARAM);
  // Refused values must not reach the card at all.
  EXPECT_EQ(pm::Memory().SetCount(), 0);

  // A closed handle is refused, not used.
  EXPECT_EQ(mixerClose(h), MMSYSERR_NOERROR);
  EXPECT_EQ(mixerClose(h), MMSYSERR_INVALHANDLE);
  // 1 is within the mute control's range, so the closed handle is the reason left for a refusal.
  value.dwValue = 1;
  EXPECT_EQ(mixerSetControlDetails(obj, &d, MIXER_OBJECTF_HMIXER), MMSYSERR_INVALHANDLE);

  // Without a card there is no device.
  pm::Memory().RemoveCard();
  EXPECT_EQ(mixerGetNumDevs(), 0u);
  EXPECT_EQ(mixerOpen(&h, 0, 0, 0, CALLBACK_NULL), MMSYSERR_BADDEVICEID);
  // h still held the closed handle before this call, so the failed open must have cleared it.
  EXPECT_EQ(h, nullptr);
}

// The machine's own mixer, where it has one: a volume set reads back (and
// the level is put back as it was).
TEST(AlsaMixer, SpeakersVolumeReadsBackWhereTheMachineHasAMixer) {
  auto alsa = pm::MakeAlsaBackend();
  auto lines = alsa->Lines();
  if (!lines) GTEST_SKIP() << "no ALSA mixer here: " << lines.error().message;
  // Points into *lines, which therefore has to stay alive for as long as volume is used. With
  // several matches the last one wins.
  const pm::Control* volume = nullptr;
  for (const pm::Line& l : *lines)
    if (l.component_type == pm::kDestSpeakers)
      for (const pm::Control& c : l.controls)
        if (c.type == pm::kControlVolume) volume = &c;
  if (!volume) GTEST_SKIP() << "the ALSA mixer has no Master or PCM playback volume";
  auto before = alsa->GetValue(volume->id);
  ASSERT_TRUE(before) << before.error().message;
  ASSERT_TRUE(alsa->SetValue(volume->id, 65535).ok());
  EXPECT_EQ(*alsa->GetValue(volume->id), 65535u);
  ASSERT_TRUE(alsa->SetValue(volume->id, 0).ok());
  EXPECT_EQ(*alsa->GetValue(volume->id), 0u);
  EXPECT_TRUE(alsa->SetValue(volume->id, *before).ok());
}

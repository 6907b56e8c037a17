// The mixer volume control on the mixer's memory back end: the level
// arithmetic, which lines Init finds, and what reaches the mixer.
#include <gtest/gtest.h>

#include "QMZ_MixerVolume.h"

namespace {

using QMZ::Main::QMZ_MixerVolume;
namespace pm = plat::mixer;

class MixerVolume : public ::testing::Test {
 protected:
  // The memory mixer is shared by the whole process and the tests replace its lines, so the
  // default card is put back both before and after each test.
  void SetUp() override { pm::Memory().SetLines(pm::DefaultMemoryCard()); }
  void TearDown() override { pm::Memory().SetLines(pm::DefaultMemoryCard()); }
};

TEST_F(MixerVolume, LevelArithmetic) {
  struct Case {
    int step, highest;
    // The expected value is step * 65535 / highest, rounded to nearest: 50 of 100 gives 32767.5
    // and so 32768, and 16 of 31 gives 33824.5 and so 33825.
    DWORD value;
  } const cases[] = {
      {100, 100, 65535}, {0, 100, 0}, {50, 100, 32768}, {1, 3, 21845}, {2, 3, 43690}, {31, 31, 65535}, {16, 31, 33825},
  };
  for (const Case& c : cases) EXPECT_EQ(QMZ_MixerVolume::LevelValue(c.step, c.highest), c.value) << c.step << "/" << c.highest;
}

TEST_F(MixerVolume, InitFindsTheFourLinesAndSetLevelReachesTheMixer) {
  QMZ_MixerVolume mixer;
  ASSERT_TRUE(mixer.Init());
  EXPECT_EQ(mixer.GetMaxStep(QMZ_MixerVolume::kSpeakers), 100);
  EXPECT_EQ(mixer.GetMaxStep(QMZ_MixerVolume::kWaveIn), 63);
  EXPECT_EQ(mixer.GetMaxStep(QMZ_MixerVolume::kSpeakersMic), 31);
  EXPECT_EQ(mixer.GetMaxStep(QMZ_MixerVolume::kWaveInMic), 31);
  // A kind outside the four lines gives -1, which keeps it apart from 0, the answer for a volume
  // control of a single step.
  EXPECT_EQ(mixer.GetMaxStep(4), -1);
  EXPECT_EQ(mixer.GetMaxStep(-1), -1);
  // The rows run in order on one mixer. The two refused rows at the end expect control 1 to still
  // hold 32768 from the third row, so moving rows can break them.
  struct Set {
    int kind, step;
    bool ok;
    DWORD control;
    DWORD value;
  } const sets[] = {
      {QMZ_MixerVolume::kSpeakers, 100, true, 1, 65535},
      {QMZ_MixerVolume::kSpeakers, 0, true, 1, 0},
      {QMZ_MixerVolume::kSpeakers, 50, true, 1, 32768},
      {QMZ_MixerVolume::kWaveIn, 63, true, 4, 65535},
      {QMZ_MixerVolume::kWaveInMic, 16, true, 6, 33825},
      {QMZ_MixerVolume::kSpeakers, 101, false, 1, 32768},  // past the highest step: refused, nothing sent
      {4, 1, false, 1, 32768},
  };
  for (const Set& s : sets) {
    SCOPED_TRACE(testing::Message() << s.kind << " " << s.step);
    EXPECT_EQ(mixer.SetLevel(s.kind, s.step), s.ok);
    EXPECT_EQ(pm::Memory().ValueOf(s.control), s.value);
  }
}

TEST_F(MixerVolume, InitRulesOnOtherCards) {
  auto card = pm::DefaultMemoryCard();
  {
    SCOPED_TRACE("no wave-in destination");
    // Only the speakers destination is left; Init needs both destinations and fails without the
    // wave-in one.
    pm::Memory().SetLines({card[0]});
    QMZ_MixerVolume mixer;
    EXPECT_FALSE(mixer.Init());
  }
  {
    SCOPED_TRACE("no card at all");
    pm::Memory().RemoveCard();
    QMZ_MixerVolume mixer;
    EXPECT_FALSE(mixer.Init());
    EXPECT_FALSE(mixer.SetLevel(QMZ_MixerVolume::kSpeakers, 1));
  }
  {
    SCOPED_TRACE("no microphones: the destinations still serve");
    auto plain = card;
    // Each block edits its own copy, so card stays intact for the blocks that follow.
    plain[0].sources.clear();
    plain[1].sources.clear();
    pm::Memory().SetLines(plain);
    QMZ_MixerVolume mixer;
    EXPECT_TRUE(mixer.Init());
    EXPECT_FALSE(mixer.SetLevel(QMZ_MixerVolume::kWaveInMic, 0));
    EXPECT_TRUE(mixer.SetLevel(QMZ_MixerVolume::kSpeakers, 10));
  }
  {
    // A volume control of a single step has no levels: refused, where the
    // plain formula would divide by zero.
    SCOPED_TRACE("a single-step speakers volume");
    auto single = card;
    single[0].controls[0].steps = 1;
    pm::Memory().SetLines(single);
    QMZ_MixerVolume mixer;
    ASSERT_TRUE(mixer.Init());
    EXPECT_EQ(mixer.GetMaxStep(QMZ_MixerVolume::kSpeakers), 0);
    EXPECT_FALSE(mixer.SetLevel(QMZ_MixerVolume::kSpeakers, 0));
    // The block before this one did send a level, so a count of zero also relies on SetLines
    // starting the count afresh.
    EXPECT_EQ(pm::Memory().SetCount(), 0);
  }
  {
    SCOPED_TRACE("speakers without a volume control, destinations in the other order");
    auto odd = card;
    // The erase must come before the swap, while index 0 is still the speakers. Init still
    // succeeds, and only the line that lost its volume control refuses levels.
    odd[0].controls.erase(odd[0].controls.begin());
    std::swap(odd[0], odd[1]);
    pm::Memory().SetLines(odd);
    QMZ_MixerVolume mixer;
    ASSERT_TRUE(mixer.Init());
    EXPECT_FALSE(mixer.SetLevel(QMZ_MixerVolume::kSpeakers, 0));
    EXPECT_TRUE(mixer.SetLevel(QMZ_MixerVolume::kWaveIn, 63));
  }
}

}  // namespace

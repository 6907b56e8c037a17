// QMZ_Picture and the animated GIF control QMZ_PictureEx on pictures written
// at test time by other programs (Pillow through Debian's python3, gifsicle,
// ImageMagick's convert): still pictures, frame splitting, delays, each
// disposal method, stopping, and cut and hostile GIFs.
#include <gtest/gtest.h>
#include <unistd.h>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>
#include "QMZ_Controls/QMZ_Picture.h"
#include "QMZ_Controls/QMZ_PictureEx.h"
#include "plat/gdi_surface.h"
#include "qmz_outside_tools.h"

namespace {

using QMZ::Controls::QMZ_Picture;
using QMZ::Controls::QMZ_PictureEx;

constexpr COLORREF kRed = RGB(255, 0, 0), kBlue = RGB(0, 0, 255), kGreen = RGB(0, 255, 0);

std::string Dir() {
  static const std::string dir = [] {
    std::string d = std::filesystem::temp_directory_path() / ("qmzgifctl" + std::to_string(getpid()));
    std::filesystem::create_directories(d);
    return d;
  }();
  return dir;
}

void Run(const std::string& cmd) {
  auto r = qmz_test::RunCommand(cmd);
  ASSERT_EQ(r.status, 0) << cmd << "\n" << r.err;
}

// Pillow writes the frames: an 8 x 8 red square, a 4 x 4 blue one, a 2 x 2
// green one, eight 4 x 4 shades and a 16 x 8 still picture; gifsicle and
// ImageMagick put animations together from them.
void MakeFixtures() {
  static bool done = false;
  if (done) return;
  done = true;
  const char* script = R"PY(
import sys
from PIL import Image
d = sys.argv[1]
def solid(w, h, rgb, name):
    Image.new('RGB', (w, h), rgb).convert('P', palette=Image.ADAPTIVE).save(d + '/' + name)
solid(8, 8, (255, 0, 0), 'red.gif')
solid(4, 4, (0, 0, 255), 'blue.gif')
solid(2, 2, (0, 255, 0), 'green.gif')
im = Image.new('RGB', (16, 8), (255, 0, 0))
for x in range(8, 16):
    for y in range(8):
        im.putpixel((x, y), (0, 0, 255))
im.convert('P', palette=Image.ADAPTIVE).save(d + '/still.gif')
im.save(d + '/still.png')
im.save(d + '/still.jpg', quality=95)
for i in range(8):
    solid(4, 4, (i * 30, 0, 0), 'frame%d.gif' % i)
)PY";
  std::ofstream(Dir() + "/make.py") << script;
  Run(std::string(qmz_test::kDebianPython) + " " + Dir() + "/make.py " + Dir());
  const std::string g = "/usr/bin/gifsicle ", d = Dir() + "/";
  // The blue square over the red one with each disposal, then a green dot.
  const char* names[] = {"none", "asis", "background", "previous"};
  for (const char* n : names)
    Run(g + "-S 8x8 -d 10 " + d + "red.gif -D " + n + " -p 2,2 " + d + "blue.gif -D none -p 0,0 " + d +
        "green.gif -o " + d + "dispose_" + n + ".gif");
  // Eight frames with the delays 0 to 7 hundredths (ImageMagick writes an
  // extension for each, also for delay 0).
  std::string delays = "/usr/bin/convert";
  for (int i = 0; i < 8; ++i) delays += " -delay " + std::to_string(i) + " " + d + "frame" + std::to_string(i) + ".gif";
  Run(delays + " " + d + "delays.gif");
  // Frames without a graphic control extension (no delay, no disposal, no
  // transparency: gifsicle writes none).
  Run(g + "-S 8x8 " + d + "red.gif -p 2,2 " + d + "blue.gif -o " + d + "nogce.gif");
}

std::string Fixture(const std::string& name) {
  MakeFixtures();
  return Dir() + "/" + name;
}

std::vector<std::uint8_t> Bytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(f), {});
}

// Reaches the control's off-screen bitmap and its animation steps.
class Probe : public QMZ_PictureEx {
 public:
  COLORREF At(int x, int y) { return GetPixel(m_hMemDC, x, y); }
  const std::vector<TFrame>& Frames() const { return m_arrFrames; }
  bool Step(UINT i) { return DrawFrame(i); }
  void Dispose(UINT i) { CleanupFrame(i); }
  void Next() { AdvanceFrame(); }
  UINT Current() const { return m_nCurrFrame; }
  bool ThreadLive() const { return m_hThread != nullptr; }
  BOOL LoadBytes(const std::vector<std::uint8_t>& b) {
    HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, b.size());
    if (!b.empty()) std::memcpy(GlobalLock(mem), b.data(), b.size());
    GlobalUnlock(mem);
    BOOL ok = Load(mem, static_cast<DWORD>(b.size()));
    GlobalFree(mem);
    return ok;
  }
};

// A top-level window holding the control.
struct Host {
  CWnd frame;
  Host() {
    frame.CreateEx(0, AfxRegisterWndClass(0), "host", WS_POPUP | WS_VISIBLE, 0, 0, 200, 120, nullptr, nullptr);
  }
  ~Host() { frame.DestroyWindow(); }
  void Add(QMZ_PictureEx& p) {
    ASSERT_TRUE(p.Create("", WS_CHILD | WS_VISIBLE, CRect(4, 4, 104, 104), &frame, 1000));
  }
};

void Pump(int ms) {
  std::uint64_t end = plat::GetTickCount64() + static_cast<std::uint64_t>(ms);
  MSG m;
  while (plat::GetTickCount64() < end) {
    while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&m);
    plat::WaitForMessage(5);
  }
}

TEST(QMZ_Picture, LoadsDrawsAndCopies) {
  QMZ_Picture missing;
  EXPECT_EQ(missing.LoadFromFile((Dir() + "/no such file.png").c_str()), S_OK);
  EXPECT_EQ(missing.Width(), 0u);
  CDC dc;
  dc.CreateCompatibleDC(nullptr);
  CBitmap bm;
  bm.CreateBitmap(32, 16, 1, 32, nullptr);
  dc.SelectObject(&bm);
  dc.FillSolidRect(0, 0, 32, 16, RGB(7, 7, 7));
  missing.Draw(&dc, 0, 0);  // draws nothing
  EXPECT_EQ(dc.GetPixel(1, 1), RGB(7, 7, 7));

  for (const char* f : {"still.png", "still.gif", "still.jpg"}) {
    SCOPED_TRACE(f);
    QMZ_Picture p;
    ASSERT_EQ(p.LoadFromFile(Fixture(f).c_str()), S_OK);
    EXPECT_EQ(p.Width(), 16u);
    EXPECT_EQ(p.Height(), 8u);
    QMZ_Picture copy(p), assigned;
    assigned = copy;
    p.Reset();
    EXPECT_EQ(p.Width(), 0u);
    assigned.Draw(&dc, 0, 0, 32, 16);  // twice the size
    COLORREF left = dc.GetPixel(3, 8), right = dc.GetPixel(28, 8);
    EXPECT_GT(GetRValue(left), 200);
    EXPECT_LT(GetBValue(left), 60);
    EXPECT_GT(GetBValue(right), 200);
    EXPECT_LT(GetRValue(right), 60);
  }
  QMZ_Picture junk;
  std::ofstream(Dir() + "/junk.png") << "not a picture";
  EXPECT_EQ(junk.LoadFromFile((Dir() + "/junk.png").c_str()), CTL_E_INVALIDPICTURE);
  EXPECT_EQ(junk.LoadFromFile(Dir().c_str()), E_ACCESSDENIED);  // a folder
}

TEST(QMZ_PictureEx, StillPicturesAndOneFrameGifs) {
  Host host;
  struct Case {
    const char* file;
    BOOL gif;
  } cases[] = {{"still.gif", TRUE}, {"still.png", FALSE}, {"still.jpg", FALSE}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    Probe p;
    host.Add(p);
    EXPECT_FALSE(p.Draw());  // not initialised
    ASSERT_TRUE(p.Load(Fixture(c.file).c_str()));
    EXPECT_EQ(p.IsGIF(), c.gif);
    EXPECT_FALSE(p.IsAnimatedGIF());
    EXPECT_EQ(p.GetFrameCount(), 0);
    EXPECT_EQ(p.GetSize().cx, 16);
    EXPECT_EQ(p.GetSize().cy, 8);
    CRect wr;
    p.GetWindowRect(&wr);
    EXPECT_EQ(wr.Width(), 16);  // the window takes the picture's size
    EXPECT_EQ(p.GetBkColor(), GetSysColor(COLOR_BTNFACE));
    EXPECT_TRUE(p.Draw());
    EXPECT_GT(GetRValue(p.At(2, 2)), 200);
    EXPECT_GT(GetBValue(p.At(12, 2)), 200);
    // The background fills the whole picture until something is drawn again.
    p.SetBkColor(RGB(1, 2, 3));
    EXPECT_EQ(p.At(12, 2), RGB(1, 2, 3));
    p.DestroyWindow();
  }
  Probe unloaded;
  unloaded.SetBkColor(RGB(9, 9, 9));  // before a load: nothing changes
  EXPECT_EQ(unloaded.GetBkColor(), 0xFFFFFFu);
}

TEST(QMZ_PictureEx, FramesCarryTheirDelaysAndWaits) {
  Host host;
  Probe p;
  host.Add(p);
  ASSERT_TRUE(p.Load(Fixture("delays.gif").c_str()));
  EXPECT_TRUE(p.IsAnimatedGIF());
  ASSERT_EQ(p.GetFrameCount(), 8);
  for (UINT i = 0; i < 8; ++i) EXPECT_EQ(p.Frames()[i].m_nDelay, i) << "frame " << i;
  struct Wait {
    UINT delay;
    DWORD ms;
  } waits[] = {{0, 100}, {1, 100}, {4, 100}, {5, 50}, {7, 70}, {10, 100}, {250, 2500},
               {QMZ_PictureEx::kNoDelay, 100}};
  for (const Wait& w : waits) EXPECT_EQ(QMZ_PictureEx::FrameWaitMs(w.delay), w.ms) << w.delay;

  // Played for real: a whole round of the eight frames takes at least
  // 5 × 100 + 50 + 60 + 70 ms.
  std::uint64_t start = plat::GetTickCount64();
  EXPECT_FALSE(p.Draw());  // an animation answers 0
  Pump(50);
  EXPECT_TRUE(p.IsPlaying());
  UINT last = p.Current();
  int laps = 0;
  std::uint64_t lap_end = 0;
  while (plat::GetTickCount64() - start < 5000) {
    Pump(5);
    UINT now = p.Current();
    if (now < last) {
      lap_end = plat::GetTickCount64();
      ++laps;
      break;
    }
    last = now;
  }
  ASSERT_EQ(laps, 1) << "the animation came round to frame 0";
  EXPECT_GE(lap_end - start, 680u);
  p.Stop();
  EXPECT_FALSE(p.IsPlaying());
  EXPECT_FALSE(p.ThreadLive());
  // Stop keeps the frame; Draw goes on from it.
  UINT at = p.Current();
  EXPECT_FALSE(p.Draw());
  Pump(20);
  EXPECT_TRUE(p.IsPlaying());
  p.Stop();
  EXPECT_GE(p.Current(), at == 7 ? 0u : at);
}

TEST(QMZ_PictureEx, EachDisposalLeavesItsArea) {
  Host host;
  struct Case {
    const char* file;
    UINT disposal;
    COLORREF under_dot;  // where the blue square was, once the green dot is drawn
  } cases[] = {
      {"dispose_none.gif", 0, kBlue},
      {"dispose_asis.gif", 1, kBlue},
      {"dispose_background.gif", 2, RGB(1, 2, 3)},
      {"dispose_previous.gif", 3, kRed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    Probe p;
    host.Add(p);
    ASSERT_TRUE(p.Load(Fixture(c.file).c_str()));
    ASSERT_EQ(p.GetFrameCount(), 3);
    EXPECT_EQ(p.Frames()[1].m_nDisposal, c.disposal);
    EXPECT_EQ(p.Frames()[1].m_frameOffset.cx, 2);
    EXPECT_EQ(p.Frames()[1].m_frameSize.cx, 4);
    p.SetBkColor(RGB(1, 2, 3));
    // The thread's steps, one by one.
    ASSERT_TRUE(p.Step(0));
    EXPECT_EQ(p.At(0, 0), kRed);
    p.Dispose(0);
    p.Next();
    ASSERT_TRUE(p.Step(1));
    EXPECT_EQ(p.At(3, 3), kBlue);
    EXPECT_EQ(p.At(1, 1), kRed);
    p.Dispose(1);
    p.Next();
    ASSERT_TRUE(p.Step(2));
    EXPECT_EQ(p.At(0, 0), kGreen);
    EXPECT_EQ(p.At(4, 4), c.under_dot);
    EXPECT_EQ(p.At(7, 7), kRed);
    // After the last frame the round starts on the background.
    p.Dispose(2);
    p.Next();
    EXPECT_EQ(p.Current(), 0u);
    EXPECT_EQ(p.At(7, 7), RGB(1, 2, 3));
    p.DestroyWindow();
  }
}

TEST(QMZ_PictureEx, FramesWithoutControlExtensionShowAShortWhile) {
  Host host;
  Probe p;
  host.Add(p);
  ASSERT_TRUE(p.Load(Fixture("nogce.gif").c_str()));
  ASSERT_EQ(p.GetFrameCount(), 2);
  EXPECT_EQ(p.Frames()[0].m_nDelay, QMZ_PictureEx::kNoDelay);
  EXPECT_EQ(p.Frames()[0].m_nDisposal, 0u);
  // It moves on (after 100 ms) instead of staying on the first frame.
  p.Draw();
  std::uint64_t end = plat::GetTickCount64() + 3000;
  while (p.Current() == 0 && plat::GetTickCount64() < end) Pump(5);
  EXPECT_EQ(p.Current(), 1u);
  p.Stop();
}

TEST(QMZ_PictureEx, StopWithoutAnimationAndUnload) {
  Probe p;
  std::uint64_t t = plat::GetTickCount64();
  p.Stop();
  EXPECT_LT(plat::GetTickCount64() - t, 100u);
  EXPECT_FALSE(p.IsPlaying());
  Host host;
  host.Add(p);
  ASSERT_TRUE(p.Load(Fixture("delays.gif").c_str()));
  p.Draw();
  Pump(30);
  RECT r{1, 1, 3, 3};
  p.SetPaintRect(&r);
  p.UnLoad();  // stops the thread first
  EXPECT_FALSE(p.IsPlaying());
  EXPECT_FALSE(p.IsGIF());
  EXPECT_EQ(p.GetFrameCount(), 0);
  EXPECT_EQ(p.GetBkColor(), 0xFFFFFFu);
  RECT back{};
  p.GetPaintRect(&back);
  EXPECT_TRUE(IsRectEmpty(&back));
  EXPECT_FALSE(p.Draw());
}

TEST(QMZ_PictureEx, CutAndHostileGifsAreRefusedOrShownSafely) {
  auto whole = Bytes(Fixture("dispose_previous.gif"));
  ASSERT_GT(whole.size(), 40u);
  // Every cut: the loader answers without reading past the data.
  for (std::size_t n = 0; n < whole.size(); ++n) {
    Probe p;
    std::vector<std::uint8_t> part(whole.begin(), whole.begin() + static_cast<long>(n));
    BOOL ok = p.LoadBytes(part);
    if (n < 13) {
      EXPECT_FALSE(ok) << n;
    }
    if (ok && p.IsAnimatedGIF()) {
      for (UINT i = 0; i < static_cast<UINT>(p.GetFrameCount()); ++i) {
        p.Step(i);
        p.Dispose(i);
      }
    }
  }
  // Damaged lengths and sizes (a fixed seed).
  std::mt19937 rng(23);
  for (int round = 0; round < 500; ++round) {
    auto bad = whole;
    for (int k = 0; k < 3; ++k) bad[13 + rng() % (bad.size() - 13)] = static_cast<std::uint8_t>(rng());
    Probe p;
    if (p.LoadBytes(bad) && p.IsAnimatedGIF()) {
      p.Step(0);
      p.Dispose(0);
    }
  }
  // Made by hand: a sub-block longer than the data, an image descriptor cut
  // inside its fields, a colour table past the end.
  std::vector<std::uint8_t> head = {'G', 'I', 'F', '8', '9', 'a', 4, 0, 4, 0, 0x80, 0, 0, 0, 0, 0, 255, 255, 255};
  struct Hostile {
    const char* what;
    std::vector<std::uint8_t> tail;
  } hostile[] = {
      {"comment sub-block past the end", {0x21, 0xFE, 200, 'x', 'y', 0}},
      {"image descriptor cut", {0x2C, 0, 0, 0, 0, 4}},
      {"local table past the end", {0x2C, 0, 0, 0, 0, 4, 0, 4, 0, 0x87, 2, 1, 0}},
      {"control extension cut", {0x21, 0xF9, 4, 0}},
      {"no blocks", {}},
  };
  for (const Hostile& h : hostile) {
    SCOPED_TRACE(h.what);
    auto b = head;
    b.insert(b.end(), h.tail.begin(), h.tail.end());
    Probe p;
    EXPECT_FALSE(p.LoadBytes(b));
  }
  std::vector<std::uint8_t> table_past = {'G', 'I', 'F', '8', '9', 'a', 4, 0, 4, 0, 0x87, 0, 0, 0x3B};
  Probe p;
  EXPECT_FALSE(p.LoadBytes(table_past));
}

}  // namespace

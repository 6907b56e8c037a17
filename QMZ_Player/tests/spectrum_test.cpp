// The spectrum view: folding the FFT into bars, bar and peak motion, cells
// and colours, and drawing into a window on its timer.
#include <cmath>
#include "QMZ_Player/QMZ_Spectrum.h"
#include "audio/audio.h"
#include "plat/gdi.h"
#include "plat/gdi_surface.h"
#include "plat/window.h"
#include "player_test_util.h"
#include "sine_fixture.h"

using namespace QMZ::Player;
using qmz_player_test::Receiver;
using qmz_player_test::TempDir;

namespace {

// A 32-bit bitmap in a memory DC to draw into.
struct Canvas {
  Canvas(int w, int h) {
    dc = CreateCompatibleDC(nullptr);
    bm = CreateBitmap(w, h, 1, 32, nullptr);
    old = SelectObject(dc, bm);
  }
  ~Canvas() {
    SelectObject(dc, old);
    DeleteObject(bm);
    DeleteDC(dc);
  }
  COLORREF At(int x, int y) const { return plat::gdi::BitmapPixel(bm, x, y); }
  HDC dc;
  HBITMAP bm;
  HGDIOBJ old;
};

TEST(Spectrum, SizeOfTheDrawingArea) {
  struct Case {
    long ew, eh, cols, rows, cx, cy;
  };
  const Case cases[] = {{3, 1, 18, 16, 71, 22}, {2, 2, 10, 8, 29, 22}, {3, 1, 0, 16, 0, 0}, {3, 1, 18, -1, 0, 0}};
  for (const auto& c : cases) {
    SIZE s = QMZ_Spectrum::GetSpectrumSize(c.ew, c.eh, c.cols, c.rows);
    EXPECT_EQ(s.cx, c.cx);
    EXPECT_EQ(s.cy, c.cy);
  }
  QMZ_Spectrum spectrum;
  EXPECT_EQ(spectrum.GetWidth(), 71);
  EXPECT_EQ(spectrum.GetHeight(), 22);
  EXPECT_EQ(spectrum.GetBars().size(), 18u);
  EXPECT_EQ(QMZ_Spectrum::RowColour(15), 0x775509u);
  EXPECT_EQ(QMZ_Spectrum::RowColour(17), 0u);
}

TEST(Spectrum, FoldsTheFftIntoLogarithmicBars) {
  qaudio_test::UseTestAudioDriver();
  TempDir dir;
  ASSERT_EQ(qaudio_test::WriteSineFile(dir / "k.wav", "wav", {1000.0}, 1.0, 0.5), "");
  Receiver rx;
  QMZ_Player player(rx.hwnd());
  QMZ_Spectrum spectrum;
  spectrum.FinalTimer();
  std::vector<long> levels{7};
  // Without a stream: zeros.
  EXPECT_EQ(spectrum.GetSpectrumData(0, levels), S_OK);
  EXPECT_EQ(levels, std::vector<long>(18, 0));
  HSTREAM s = BASS_StreamCreateFile(0, (dir / "k.wav").c_str(), 0, 0, BASS_STREAM_DECODE);
  ASSERT_NE(s, 0u);
  EXPECT_EQ(spectrum.GetSpectrumData(s, levels), E_FAIL);  // no player
  spectrum.SetPlayer(&player);
  char pcm[16384];
  ASSERT_EQ(BASS_ChannelGetData(s, pcm, sizeof pcm), sizeof pcm);
  ASSERT_EQ(spectrum.GetSpectrumData(s, levels), S_OK);
  ASSERT_EQ(levels.size(), 18u);
  // 1 kHz is bin 46, which bar 10 (bins 32 to 46) covers.
  const auto top = std::max_element(levels.begin(), levels.end()) - levels.begin();
  EXPECT_EQ(top, 9);
  EXPECT_GE(levels[9], 8);
  EXPECT_EQ(levels[0], 1);  // the lowest level is 1
  for (long v : levels) EXPECT_GE(v, 1);
  const long top_level = levels[9];
  BASS_StreamFree(s);
  // A freed stream: the library's error code as an HRESULT, levels kept.
  EXPECT_EQ(spectrum.GetSpectrumData(s, levels), static_cast<HRESULT>(0x80070000u | BASS_ERROR_HANDLE));
  EXPECT_EQ(levels[9], top_level);
}

TEST(Spectrum, BarsFallAfterAHoldAndPeaksAfterFifteenFrames) {
  Receiver rx;
  QMZ_Spectrum spectrum;
  spectrum.FinalTimer();
  spectrum.SetSpectrumHwnd(rx.hwnd());
  Canvas canvas(71, 22);
  std::vector<long> full(18, 16), zero(18, 0);

  spectrum.DrawSpectrum(canvas.dc, full);
  EXPECT_EQ(spectrum.GetBars()[0], 16);
  EXPECT_EQ(spectrum.GetPeaks()[0], 0);
  // Level 16 of 16 rows: cells 1 to 15 drawn, row 16 left to the peak.
  EXPECT_EQ(canvas.At(0, 22 - 1 - 5), QMZ_Spectrum::RowColour(1));
  EXPECT_EQ(canvas.At(2, 22 - 15 - 5), QMZ_Spectrum::RowColour(15));
  EXPECT_EQ(canvas.At(0, 1), 0u);
  EXPECT_EQ(canvas.At(3, 16), 0u);  // the gap between bars

  std::vector<long> bars, peaks;
  for (int frame = 0; frame < 24; ++frame) {
    spectrum.DrawSpectrum(canvas.dc, zero);
    bars.push_back(spectrum.GetBars()[0]);
    peaks.push_back(spectrum.GetPeaks()[0]);
  }
  EXPECT_EQ(std::vector<long>(bars.begin(), bars.begin() + 8), (std::vector<long>{16, 13, 10, 7, 4, 1, -2, 0}));
  // The peak takes the bar's 16, holds for 15 frames, then falls a cell a frame.
  EXPECT_EQ(peaks[0], 16);
  EXPECT_EQ(peaks[15], 16);
  EXPECT_EQ(peaks[16], 15);
  EXPECT_EQ(peaks[17], 14);
  // The last frame drew the peak cell at the row it had before it fell.
  const long row = peaks[22];
  EXPECT_EQ(canvas.At(0, static_cast<int>(22 - row - 5)), QMZ_Spectrum::RowColour(row));
  EXPECT_EQ(canvas.At(0, static_cast<int>(22 - row - 5 - 1)), 0u);
}

TEST(Spectrum, DrawsNothingWithoutAWindowOrLevels) {
  Receiver rx;
  QMZ_Spectrum spectrum;
  spectrum.FinalTimer();
  Canvas canvas(71, 22);
  RECT all{0, 0, 71, 22};
  HBRUSH white = CreateSolidBrush(0xFFFFFF);
  FillRect(canvas.dc, &all, white);
  DeleteObject(white);
  spectrum.DrawSpectrum(canvas.dc, std::vector<long>(18, 16));  // no window
  plat::EnableWindow(rx.hwnd(), FALSE);
  spectrum.SetSpectrumHwnd(rx.hwnd());  // disabled: stored as none
  spectrum.DrawSpectrum(canvas.dc, std::vector<long>(18, 16));
  EXPECT_EQ(canvas.At(0, 16), 0xFFFFFFu);
  plat::EnableWindow(rx.hwnd(), TRUE);
  spectrum.SetSpectrumHwnd(rx.hwnd());
  spectrum.DrawSpectrum(canvas.dc, {});
  EXPECT_EQ(canvas.At(0, 16), 0xFFFFFFu);
  spectrum.DrawSpectrum(canvas.dc, std::vector<long>(18, 16));
  EXPECT_EQ(canvas.At(0, 16), QMZ_Spectrum::RowColour(1));
  EXPECT_EQ(canvas.At(0, 1), 0u);  // black background without a bitmap
}

TEST(Spectrum, TimerDrawsThePlayingStreamIntoTheWindow) {
  qaudio_test::UseTestAudioDriver();
  TempDir dir;
  ASSERT_EQ(qaudio_test::WriteSineFile(dir / "k.wav", "wav", {1000.0}, 3.0, 0.5), "");
  Receiver rx;
  plat::MoveWindow(rx.hwnd(), 0, 0, 71, 22, FALSE);
  plat::ShowWindow(rx.hwnd(), SW_SHOW);
  QMZ_Player player(rx.hwnd());
  QMZ_Spectrum spectrum;
  spectrum.SetPlayer(&player);
  spectrum.SetSpectrumHwnd(rx.hwnd());
  ASSERT_EQ(player.Open((dir / "k.wav").c_str(), -1), S_OK);
  ASSERT_EQ(player.Play(), S_OK);
  HBITMAP surface = plat::GetWindowSurface(rx.hwnd());
  ASSERT_NE(surface, nullptr);
  // Bar 10 lights up; bar 1 stays dark above its first cell.
  EXPECT_TRUE(rx.PumpUntil([&] { return plat::gdi::BitmapPixel(surface, 9 * 4, 22 - 5 - 5) == QMZ_Spectrum::RowColour(5); }, 3000));
  EXPECT_EQ(plat::gdi::BitmapPixel(surface, 0, 22 - 10 - 5), 0u);
  // Cleared window: no more drawing; then the timer goes.
  spectrum.SetSpectrumHwnd(nullptr);
  spectrum.FinalTimer();
  player.Stop();
}

}  // namespace

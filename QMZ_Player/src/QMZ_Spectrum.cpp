/*
 * Draws a bar spectrum with falling peaks into a window, 20 times a second. A timer thread runs
 * Tick, which takes the player's stream handle, has GetSpectrumData turn the stream's frequency
 * data into one level per column, lets DrawSpectrum move bars and peaks towards these levels and
 * copies the finished picture to the window. Window, player and background are atomics that may
 * change between ticks; the level, bar and peak arrays are shared under the view's lock. Without a
 * window or a player a tick does nothing.
 */
#include "QMZ_Player/QMZ_Spectrum.h"
#include <cmath>
#include "audio/audio.h"
#include "periodic_timer.h"
#include "plat/gdi.h"
#include "plat/window.h"

namespace QMZ::Player {

namespace {
using Guard = QMZ_Spectrum::Lock;
}

// Rows count from 1 at the bottom. Outside 1 to 16 the result is 0, which is black.
COLORREF QMZ_Spectrum::RowColour(long row) {
  static const COLORREF kRows[16] = {0xFFFFE7, 0xFFFFFF, 0xFFFFCE, 0xFFFFFF, 0xFFFFB5, 0xFFFFFF, 0xFFE7A5, 0xFFFFFF,
                                     0xFFDE94, 0xFFFFFF, 0xEEBF56, 0xFFFFFF, 0xBD8811, 0xFFFFFF, 0x775509, 0xFFFFFF};
  return row >= 1 && row <= 16 ? kRows[row - 1] : 0;
}

// Columns have a gap of one pixel between them and none after the last. Cells of 4 by 3 in 20
// columns and 16 rows give 20 * 5 - 1 = 99 by 3 * 16 + 6 = 54.
SIZE QMZ_Spectrum::GetSpectrumSize(long elementWidth, long elementHeight, long columns, long rows) {
  if (columns <= 0 || rows <= 0) return SIZE{0, 0};
  return SIZE{static_cast<LONG>(columns * (elementWidth + 1) - 1), static_cast<LONG>(elementHeight * rows + 6)};
}

QMZ_Spectrum::QMZ_Spectrum(long elementWidth, long elementHeight, long columns, long rows)
    : m_nElementWidth(elementWidth), m_nElementHeight(elementHeight), m_nColumns(columns), m_nRows(rows) {
  const SIZE size = GetSpectrumSize(elementWidth, elementHeight, columns, rows);
  m_nWidth = size.cx;
  m_nHeight = size.cy;
  const size_t n = columns > 0 ? static_cast<size_t>(columns) : 0;
  m_peaks.assign(n, 0);
  m_peakHolds.assign(n, 0);
  m_bars.assign(n, 0);
  m_barHolds.assign(n, 0);
  m_levels.assign(n, 0);
  m_pTimer = std::make_unique<PeriodicTimer>([this] { Tick(); });
  m_pTimer->Start(50);
}

QMZ_Spectrum::~QMZ_Spectrum() {
  // Cleared first so that a tick starting now returns early. The lock is taken after Shutdown,
  // because a running tick needs it to finish.
  m_hWnd = nullptr;
  m_pPlayer = nullptr;
  m_pTimer->Shutdown();  // waits for a running tick
  Guard guard(this);
  m_peaks.clear();
  m_peakHolds.clear();
  m_bars.clear();
  m_barHolds.clear();
  m_levels.clear();
  if (HBITMAP bm = m_hBackground.exchange(nullptr)) DeleteObject(bm);
}

void QMZ_Spectrum::SetSpectrumHwnd(HWND hwnd) {
  m_hWnd = hwnd && plat::IsWindowEnabled(hwnd) ? hwnd : nullptr;
}

void QMZ_Spectrum::SetBackgroundBitmap(HBITMAP bitmap) {
  // The old bitmap may be on its way to the screen in a tick: it goes under the lock.
  Guard guard(this);
  // The view owns the bitmap from here on and deletes it when another replaces it. Setting the
  // same one again must not delete it.
  if (HBITMAP old = m_hBackground.exchange(bitmap)) {
    if (old != bitmap) DeleteObject(old);
  }
}

void QMZ_Spectrum::FinalTimer() {
  if (m_pTimer) m_pTimer->Kill();
}

void QMZ_Spectrum::DrawBackground(HDC dc) {
  Guard guard(this);
  if (!m_hWnd.load()) return;
  if (HBITMAP bm = m_hBackground.load()) {
    HDC src = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(src, bm);
    BitBlt(dc, 0, 0, m_nWidth, m_nHeight, src, 0, 0, SRCCOPY);
    SelectObject(src, old);
    DeleteDC(src);
  } else {
    RECT r{0, 0, static_cast<LONG>(m_nWidth), static_cast<LONG>(m_nHeight)};
    HBRUSH black = CreateSolidBrush(0);
    FillRect(dc, &r, black);
    DeleteObject(black);
  }
}

HRESULT QMZ_Spectrum::GetSpectrumData(std::uint32_t stream, std::vector<long>& levels) {
  Guard guard(this);
  const size_t columns = m_nColumns > 0 ? static_cast<size_t>(m_nColumns) : 0;
  if (!stream) {
    levels.assign(columns, 0);
    return S_OK;
  }
  QMZ_Player* player = m_pPlayer.load();
  if (!player) return E_FAIL;
  const QMZP_PLAYSTATE state = player->GetPlayState();
  if (state == QMZP_PLAYSTATE_STOPPED || state == QMZP_PLAYSTATE_PAUSED) {
    levels.assign(columns, 0);
    // While playback rests, S_OK means that a peak is still falling and E_FAIL that all have
    // reached zero. Tick ignores the result and draws either way.
    for (long p : m_peaks)
      if (p != 0) return S_OK;
    return E_FAIL;
  }
  float fft[1024];
  if (BASS_ChannelGetData(stream, fft, BASS_DATA_FFT2048) == static_cast<BASS_DWORD>(-1)) {
    const int code = BASS_ErrorGetCode();
    return code > 0 ? static_cast<HRESULT>(0x80070000u | (static_cast<unsigned>(code) & 0xFFFFu)) : static_cast<HRESULT>(code);
  }
  levels.assign(columns, 0);
  long j = 0;
  for (long i = 0; i <= m_nColumns; ++i) {
    // Column edges grow by powers of two, as pitch is heard. With 10 columns, column 1 takes bin
    // 1, column 2 takes bins 2 and 3, and the last takes bins 512 to 1022. The lower bound below
    // gives each column at least one bin; round 0 covers bin 0 and its level is dropped.
    long n = static_cast<long>(std::pow(2.0, static_cast<double>(i) * 10.0 / static_cast<double>(m_nColumns)));
    n = std::min(n, 1023L);
    n = std::max(n, j + 1);
    double sum = 0;
    for (long b = j; b < n; ++b) sum += fft[b];
    // Wide columns are divided by a larger logarithm, so their many bins do not dominate. One bin
    // with sum 0.25 and 16 rows gives 0.49 * 16 * 1.7 = 13, less 4 makes 9.
    long level = static_cast<long>(std::sqrt(sum / std::log10(static_cast<double>(n - j + 10))) * static_cast<double>(m_nRows) * 1.7) - 4;
    level = std::min(level, m_nRows);
    if (level < 1) level = 1;
    if (i > 0) levels[static_cast<size_t>(i - 1)] = level;
    j = n;
  }
  return S_OK;
}

void QMZ_Spectrum::FillCell(HDC dc, long row, long column) {
  RECT r;
  r.left = static_cast<LONG>(column * (m_nElementWidth + 1));
  r.top = static_cast<LONG>(m_nHeight - row * m_nElementHeight - 5);
  r.right = r.left + static_cast<LONG>(m_nElementWidth);
  r.bottom = r.top + static_cast<LONG>(m_nElementHeight);
  HBRUSH brush = CreateSolidBrush(RowColour(row));
  FillRect(dc, &r, brush);
  DeleteObject(brush);
}

void QMZ_Spectrum::DrawElement(HDC dc, long row, long column) {
  Guard guard(this);
  if (row >= 1 && row <= m_nRows) FillCell(dc, row, column);
}

void QMZ_Spectrum::DrawPeak(HDC dc, long row, long column) {
  Guard guard(this);
  // Levels never fall below 1, so a peak resting on row 1 means silence and is not drawn.
  if (row >= 2 && row <= m_nRows) FillCell(dc, row, column);
}

void QMZ_Spectrum::DrawSpectrum(HDC dc, const std::vector<long>& levels) {
  Guard guard(this);
  if (!m_hWnd.load() || levels.empty()) return;
  DrawBackground(dc);
  const size_t n = std::min(levels.size(), m_bars.size());
  // Peaks first, from the bar heights of the previous frame.
  for (size_t i = 0; i < n; ++i) {
    if (m_bars[i] > m_peaks[i]) {
      m_peaks[i] = m_bars[i];
      // A new peak holds for 15 frames, about 750 ms, and then sinks one row per frame.
      m_peakHolds[i] = 15;
      continue;
    }
    DrawPeak(dc, m_peaks[i], static_cast<long>(i));
    if (m_peaks[i] > 0) {
      if (m_peakHolds[i] > 0) --m_peakHolds[i];
      else --m_peaks[i];
    }
    if (m_peaks[i] <= 0) m_peaks[i] = 0;
  }
  for (size_t i = 0; i < n; ++i) {
    const long v = levels[i];
    if (v > m_bars[i]) {
      m_bars[i] = v;
      m_barHolds[i] = 1;
    } else if (m_bars[i] <= 0) {
      m_bars[i] = 0;
    } else if (m_barHolds[i] > 0) {
      --m_barHolds[i];
    } else {
      // A bar rises at once, holds for one frame and falls by three: 9, 9, 6, 3, 0. A value below
      // zero is set to 0 in the next frame.
      m_bars[i] -= 3;
    }
    for (long r = 1; r < m_bars[i]; ++r) DrawElement(dc, r, static_cast<long>(i));
  }
}

void QMZ_Spectrum::Tick() {
  try {
    QMZ_Player* player = m_pPlayer.load();
    HWND hwnd = m_hWnd.load();
    if (!player || !hwnd || !plat::IsWindowEnabled(hwnd)) return;
    const std::uint32_t stream = player->GetStreamHandle();
    Guard guard(this);
    GetSpectrumData(stream, m_levels);
    HDC wdc = plat::GetDC(hwnd);
    if (!wdc) return;
    // The picture is built off screen and copied in one step, so the window does not flicker
    // between background and bars.
    HDC mem = CreateCompatibleDC(wdc);
    HBITMAP bm = CreateCompatibleBitmap(wdc, m_nWidth, m_nHeight);
    HGDIOBJ old = SelectObject(mem, bm);
    DrawSpectrum(mem, m_levels);
    BitBlt(wdc, 0, 0, m_nWidth, m_nHeight, mem, 0, 0, SRCCOPY);
    SelectObject(mem, old);
    DeleteObject(bm);
    DeleteDC(mem);
    plat::ReleaseDC(hwnd, wdc);
  } catch (...) {
    // A tick never takes the timer down.
  }
}

}  // namespace QMZ::Player

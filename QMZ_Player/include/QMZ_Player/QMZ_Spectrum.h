// The bar spectrum of the engine's stream, drawn into a window of the client
// on the spectrum's own 50 ms timer: the stream's FFT folded into bars on a
// logarithmic frequency scale; bars rise at once and fall after a short
// hold, and a peak cell above each bar holds for 15 frames before it falls.
//
// Threads: the tick runs on the timer's thread, the client's calls on its
// window thread. The spectrum's lock guards its vectors and drawing; while
// holding it the tick asks the player for its state (the player's lock):
// the order is always spectrum, then player. SetPlayer, SetSpectrumHwnd and
// SetBackgroundBitmap store without the lock.
//
// The client clears the window (SetSpectrumHwnd(nullptr)) before the window
// goes, then calls FinalTimer and deletes the spectrum.
#pragma once
#include <atomic>
#include <memory>
#include <vector>
#include "QMZ_Player/QMZ_Player.h"
#include "plat/gdi_types.h"
#include "plat/winuser.h"

namespace QMZ::Player {

class QMZ_Spectrum : public Loki::ObjectLevelLockable<QMZ_Spectrum, RecursiveMutex> {
 public:
  QMZ_Spectrum() : QMZ_Spectrum(3, 1, 18, 16) {}
  QMZ_Spectrum(long elementWidth, long elementHeight, long columns, long rows);
  virtual ~QMZ_Spectrum();
  QMZ_Spectrum(const QMZ_Spectrum&) = delete;
  QMZ_Spectrum& operator=(const QMZ_Spectrum&) = delete;

  void SetPlayer(QMZ_Player* player) { m_pPlayer = player; }
  // A null or disabled window is stored as null (nothing is drawn).
  void SetSpectrumHwnd(HWND hwnd);
  // The spectrum takes the bitmap over.
  void SetBackgroundBitmap(HBITMAP bitmap);
  void FinalTimer();

  static SIZE GetSpectrumSize(long elementWidth, long elementHeight, long columns, long rows);
  void DrawBackground(HDC dc);
  // The levels (one per bar) of the stream's latest FFT.
  HRESULT GetSpectrumData(std::uint32_t stream, std::vector<long>& levels);
  void DrawSpectrum(HDC dc, const std::vector<long>& levels);
  void DrawElement(HDC dc, long row, long column);
  void DrawPeak(HDC dc, long row, long column);

  // The colour of a cell row (1..16; black otherwise).
  static COLORREF RowColour(long row);
  const std::vector<long>& GetBars() const { return m_bars; }
  const std::vector<long>& GetPeaks() const { return m_peaks; }
  long GetWidth() const { return m_nWidth; }
  long GetHeight() const { return m_nHeight; }

 private:
  void Tick();
  void FillCell(HDC dc, long row, long column);

  long m_nWidth = 0, m_nHeight = 0;
  long m_nElementWidth, m_nElementHeight;
  long m_nColumns, m_nRows;
  std::atomic<HWND> m_hWnd{nullptr};
  std::atomic<QMZ_Player*> m_pPlayer{nullptr};
  std::atomic<HBITMAP> m_hBackground{nullptr};
  std::vector<long> m_peaks, m_peakHolds, m_bars, m_barHolds;
  std::unique_ptr<PeriodicTimer> m_pTimer;
  std::vector<long> m_levels;
};

}  // namespace QMZ::Player

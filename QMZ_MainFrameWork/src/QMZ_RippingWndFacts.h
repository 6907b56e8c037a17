// The CD ripping window as the contents pane's CD facts: the drive's tracks
// and lengths, and the CD database's answers for the disc and for single
// files, once the pane hosts the window.
//
// Threads: as the ripping window allows. The pane calls these from its user-
// interface thread and from its one worker while that thread only runs the
// modal progress dialog, so the calls never overlap.
#pragma once
#include "CCDRippingWnd.h"
#include "QMZ_CdFacts.h"

namespace QMZ::Main {

class QMZ_RippingWndFacts : public QMZ_CdFacts {
 public:
  explicit QMZ_RippingWndFacts(CCDRippingWnd& window) : m_Window(window) {}

  int FindCDDrive(const char* path) override { return m_Window.FindCDDrive(path); }
  int GetTrackCount(int drive, BOOL useDisc) override { return m_Window.GetTrackCount(drive, useDisc); }
  int GetTrackSeconds(int track, int drive) override { return m_Window.GetTrackSeconds(track, drive); }
  std::string GetTrackTitle(int track, int drive) override { return m_Window.GetTrackTitle(track, drive); }
  BOOL StartDiscLookup(const char* path) override { return m_Window.StartDiscLookup(path); }
  std::string GetDiscInfoText(int field) override { return m_Window.GetDiscInfoText(field); }
  int LookupFile(const char* path) override { return m_Window.LookupFile(path); }
  int SelectMatch(int index) override { return m_Window.SelectMatch(index); }
  std::string GetMatchedAlbumText(int field) override { return m_Window.GetMatchedAlbumText(field); }
  int GetMatchedTrackNumber() override { return m_Window.GetMatchedTrackNumber(); }
  std::string GetSourcePath() override { return m_Window.GetCurrentSourcePath(); }
  int GetRippedTrack() override { return m_Window.GetCurrentTrack(); }

 private:
  CCDRippingWnd& m_Window;
};

}  // namespace QMZ::Main

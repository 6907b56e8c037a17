// The player bar's tests: a top-level window standing in for the main
// window (it paints the frame's panel colour, answers the bar's questions
// and keeps the notices it gets), a stand-in contents pane, and audio files
// written by FFmpeg's encoders (with synchronised lyrics added by mutagen).
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "QMZ_PlayerWnd.h"
#include "shell_test_util.h"

namespace maintest {
std::string LoadEnglishResources();
}

namespace bartest {

struct Notice {
  UINT msg;
  WPARAM wp;
  LPARAM lp;
};

// The contents pane as the play road sees it: rows of texts, a selection,
// the now-playing marks it was asked for.
class StandInPane : public QMZ::Main::QMZ_PlayRoadPane {
 public:
  std::vector<std::map<int, std::string>> rows;
  int selected = -1;
  bool library_view = true;
  bool folder_shown = false;
  std::string folder_caption = "Music";
  std::vector<std::pair<std::string, int>> marks;  // path, state
  int played = 0;
  std::vector<std::string> videos;

  void OnPlayList(int, int) override { ++played; }
  HRESULT UpdateNowPlayingMark(QMZ::Media::QMZ_Media* media, int state) override {
    if (!media) return E_INVALIDARG;
    marks.emplace_back(media->get_FilePath(), state);
    return 0;
  }
  bool IsLibraryViewShown() override { return library_view; }
  std::string GetSelectedFolderCaption() override { return folder_caption; }
  bool IsFolderShown() override { return folder_shown; }
  int GetListRowCount() override { return static_cast<int>(rows.size()); }
  std::string GetListText(int row, int column) override {
    if (row < 0 || row >= GetListRowCount()) return {};
    auto it = rows[static_cast<std::size_t>(row)].find(column);
    return it == rows[static_cast<std::size_t>(row)].end() ? std::string() : it->second;
  }
  bool GetSelectedSongTexts(std::string& title, std::string& artist) override {
    if (selected < 0) return false;
    title = GetListText(selected, 2);
    artist = GetListText(selected, 3);
    return true;
  }
  void PlayVideoMedia(const QMZ::Main::MediaItems& list) override {
    for (auto* m : list) videos.push_back(m->get_FilePath());
  }
};

class HostWindow : public CWnd, public QMZ::Main::QMZ_PlayerBarHost {
 public:
  HostWindow();
  ~HostWindow() override;
  std::vector<Notice> notices;
  std::vector<int> button_states;
  bool store_view = false;
  bool logged_in = false;
  int edition = 1;
  int last_tree = QMZ::Main::kPanePlaylistTree;
  int focus = QMZ::Main::kPaneLibraryList;
  StandInPane* pane = nullptr;

  void UpdatePlayButtons(int state) override { button_states.push_back(state); }
  bool IsStoreViewActive() override { return store_view; }
  bool IsStoreLoggedIn() override { return logged_in; }
  int GetEdition() override { return edition; }
  int GetLastTree() override { return last_tree; }
  int GetFocusPane() override { return focus; }
  QMZ::Main::QMZ_PlayRoadPane* GetPlayRoadPane() override { return pane; }
  std::vector<Notice> Of(UINT msg) const;

 protected:
  LRESULT WindowProc(UINT message, WPARAM wp, LPARAM lp) override;
  void PostNcDestroy() override {}
};

// A bar made as the main window makes it, in a host of 500 x 100.
struct Bar {
  HostWindow host;
  std::unique_ptr<QMZ::Main::QMZ_PlayerWnd> bar;
  explicit Bar(int edition = 1);
  ~Bar();
  QMZ::Main::QMZ_PlayerWnd* operator->() { return bar.get(); }
};

// A temporary folder of the test.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }

 private:
  std::filesystem::path dir_;
};

// An MP3 of a sine with tags, written by FFmpeg's encoder; "" or what failed.
std::string WriteSong(const std::string& path, double seconds, const std::map<std::string, std::string>& tags);
// Adds synchronised lyrics (line, milliseconds) with mutagen; "" or what failed.
std::string AddSyncLyrics(const std::string& path, const std::vector<std::pair<std::string, int>>& lines);

// Serves messages until done() or ms pass.
bool PumpUntil(const std::function<bool()>& done, DWORD ms = 8000);

}  // namespace bartest

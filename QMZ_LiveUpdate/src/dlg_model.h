// What the update dialog does, apart from drawing: its state (question,
// download, setup), the texts it shows, its check boxes and progress bars,
// and its answers to the download engine's and the setup worker's
// messages. The dialog window (or a test's stand-in) owns one and forwards
// its messages; the model tells it what to show through the view below.
//
// Threads: the user-interface thread only (the workers' reports arrive as
// sent messages on it).
#pragma once
#include <array>
#include <memory>
#include <string>

#include "manager.h"
#include "plat/winuser.h"

namespace QMZ::LiveUpdate {

// What the model needs of the window that shows it.
class QMZ_LiveUpdateView {
 public:
  virtual ~QMZ_LiveUpdateView() = default;
  // The window the workers report to.
  virtual HWND GetWindow() = 0;
  virtual void EndDialog(int result) = 0;
  // Shows the controls of a state and repaints the whole window.
  virtual void ShowState(int state) = 0;
  // Repaints one body text (0 to 3) after it changed.
  virtual void InvalidateText(int index) = 0;
  // Moves a progress bar (0 file, 1 total).
  virtual void SetProgress(int bar, int percent) = 0;
  // The check boxes (0 to 2 for ids 200 to 202) and the Yes button.
  virtual void EnableCheckBox(int index, bool enable) = 0;
  virtual bool IsCheckBoxTicked(int index) = 0;
  virtual void EnableYes(bool enable) = 0;
};

class QMZ_LiveUpdateDlgModel {
 public:
  enum State { kQuestion = 0, kDownload = 1, kSetup = 2 };

  explicit QMZ_LiveUpdateDlgModel(QMZ_LiveUpdateView* view);
  ~QMZ_LiveUpdateDlgModel();
  QMZ_LiveUpdateDlgModel(const QMZ_LiveUpdateDlgModel&) = delete;
  QMZ_LiveUpdateDlgModel& operator=(const QMZ_LiveUpdateDlgModel&) = delete;

  QMZ_LiveUpdateManager& Manager() { return *m_pManager; }

  // Reads both lists (after checking that the program and update folders
  // can be written). False when the dialog has ended already.
  bool ReadLists();
  // Decides by start mode what the dialog does first.
  void Start(int mode);

  void OnYes();
  void OnNo();
  void OnCheckBoxClicked();
  // The workers' messages (14025 to 14031, 15024 to 15032); other numbers
  // answer E_NOTIMPL.
  LRESULT OnMessage(UINT msg, WPARAM wp, LPARAM lp);
  // Stops the workers (when the window goes away).
  void Shutdown();

  // Shows a state (its controls, and repaints); the question view also
  // refreshes the check boxes.
  void ShowState(int state);
  // The download view's texts and bars: the current file, its percentage,
  // its number among count files, and the percentage of all files.
  void ShowDownloadProgress(const std::string& path, int file_percent, unsigned number, unsigned count,
                            int total_percent);
  // The setup view's: the item's target path, its number (1-based) and
  // the item count.
  void ShowSetupProgress(const std::string& target, int number, int count);

  int GetState() const { return m_nState; }
  const std::string& GetText(int index) const { return m_Texts[static_cast<std::size_t>(index)]; }
  // The three header lines of the current state ("" when none).
  std::string GetHeaderLine(int line) const;
  const std::string& GetTitle() const;
  bool IsEnded() const { return m_bEnded; }

 private:
  void RefreshCheckBoxes();
  void SetText(int index, std::string text);
  void FinishAndEnd();
  void End(int result);

  QMZ_LiveUpdateView* m_pView;
  std::unique_ptr<QMZ_LiveUpdateManager> m_pManager;
  int m_nState = kQuestion;
  std::array<std::string, 4> m_Texts;
  bool m_bEnded = false;
};

}  // namespace QMZ::LiveUpdate

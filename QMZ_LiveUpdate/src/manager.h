// The live-update manager: the configuration, the two lists and what is
// decided from them, the downloader and the setup worker, and the end of a
// run (the autostart entry, the update folder, the main program).
//
// A run: ReadInit; ReadConfig and ReadCurrentVersion of list 0, then of
// list 1; IsNeedToUpdate decides; DownStart fetches the selected items into
// the update folder; when the downloader reports completion (14026) the
// dialog calls CheckDownloads (every file against its signed size and
// SHA-256; one failure refuses the whole run), then WriteRunValue and
// SetupStart; when the setup reports completion (15025) it calls Finish.
//
// Finish starts the main program; the files the run replaced are kept aside
// until it has started, and put back when it fails to. When the run had
// failures the autostart entry and the update folder stay, so the next
// login retries; otherwise both are removed. A restart of the computer is
// never made: when an item installed in this run needs one, the user is
// told.
//
// Threads: the user-interface thread, except where a worker is named. The
// workers report by SendMessage to the window given to DownStart and
// SetupStart.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "QMZ_HttpDown/QMZ_HttpDown_File.h"
#include "item.h"
#include "setting.h"
#include "setup_runner.h"

namespace QMZ::LiveUpdate {

// Sends the download engine's boxes (this program's copy of it) to the
// live-update program's box handler (ui.h). Called once at start.
void RouteDownloaderBoxes();

class QMZ_LiveUpdateManager {
 public:
  QMZ_LiveUpdateManager();
  ~QMZ_LiveUpdateManager();
  QMZ_LiveUpdateManager(const QMZ_LiveUpdateManager&) = delete;
  QMZ_LiveUpdateManager& operator=(const QMZ_LiveUpdateManager&) = delete;

  // Reads "qmzupdate.inf" of the program folder and copies its Domain into
  // the context. 0 or the read failure.
  HRESULT ReadInit();
  // Fetches and checks list 0 or 1 (config.h). E_FAIL without a setting
  // or for another list type.
  HRESULT ReadConfig(int list_type);
  HRESULT ReadCurrentVersion(int list_type);
  bool IsNeedToUpdate(int list_type) const;
  HRESULT SelectItems(int list_type, QMZ_LiveUpdateList* out) const;
  HRESULT SupportedItems(int list_type, QMZ_LiveUpdateList* out) const;
  QWORD GetInstalledListVersion(int list_type) const;
  // The program folder (where fetched lists go) and the update folder must
  // be writable: 0, or E_ACCESSDENIED with the folder that is not in *why.
  HRESULT CheckFoldersWritable(std::string* why) const;

  // Starts downloading the selected items. 0; E_FAIL without a window or
  // when nothing is selected.
  HRESULT DownStart(HWND window);
  // Checks every selected item's downloaded file. 0; on the first failure a
  // box names the file, the file is deleted and the answer is E_FAIL.
  HRESULT CheckDownloads();
  // Writes the autostart entry that brings this program back with
  // "/continue". 0 or E_FAIL.
  HRESULT WriteRunValue();
  HRESULT SetupStart(HWND window);
  void AddSetupItems(const QMZ_LiveUpdateList& list);
  // Closes the suite's running programs the setup replaces (the agent, the
  // main program and every program item in the setup queue), asking the
  // user before one is ended by force. 0, or E_ABORT (0x80004004) when the user chose
  // not to (nothing has been changed then).
  HRESULT CloseRunningPrograms(HWND owner);
  HRESULT CloseAgentProgram(HWND owner);
  HRESULT CloseMainProgram(HWND owner);
  // Ends the run (see above). 0.
  HRESULT Finish(HWND owner = nullptr);
  HRESULT RemoveUpdateFolder();
  // Starts %TARGETDIR%/MainProgram. 0; E_FAIL (with why) when there is
  // none or it did not start.
  HRESULT LaunchMainProgram(std::string* why = nullptr);
  // Stops the downloader and the setup worker (when the dialog goes away).
  void StopWorkers();

  QMZ_LiveUpdateSetting* GetSetting() { return m_pSetting.get(); }
  const QMZ_LiveUpdateList& GetList(int list_type) const { return list_type == 0 ? m_List0 : m_List1; }
  QMZ::HttpDown::QMZ_HttpDown_File* GetDownloader() { return m_pDownloader.get(); }
  QMZ_LiveUpdateSetupRunner* GetSetupRunner() { return m_pRunner.get(); }
  // The failures of this run so far (download checks, setup, main program).
  const std::vector<std::string>& Failures() const { return m_Failures; }

  // How long a program asked to close may take (10 s), and how long a
  // started program is watched before it counts as started.
  void SetCloseGraceMs(DWORD ms) { m_nCloseGraceMs = ms; }
  void SetStartCheckMs(DWORD ms);

 private:
  bool HaveSetting() const { return m_pSetting && !m_pSetting->IsEmpty(); }
  HRESULT CloseProgramsNamed(HWND owner, const std::vector<std::string>& names);

  std::unique_ptr<QMZ_LiveUpdateSetting> m_pSetting;
  QMZ_LiveUpdateList m_List0{qmz_liveupdate_list_Required};
  QMZ_LiveUpdateList m_List1{qmz_liveupdate_list_Update};
  QWORD m_nVersion0 = 0;
  QWORD m_nVersion1 = 0;
  std::unique_ptr<QMZ::HttpDown::QMZ_HttpDown_File> m_pDownloader;
  std::unique_ptr<QMZ_LiveUpdateSetupRunner> m_pRunner;
  std::vector<std::string> m_Failures;
  DWORD m_nCloseGraceMs = 10000;
  DWORD m_nStartCheckMs = 1500;
};

}  // namespace QMZ::LiveUpdate

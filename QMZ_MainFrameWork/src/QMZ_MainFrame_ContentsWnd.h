// The contents pane: the library side of the main window. On the left the
// left pane (folder panel above, playlist panel below), on the right the
// library list pane with its footer, a splitter between them. It owns the
// library manager, loads "user.dat" from the user's data folder when it is
// made and saves it when it goes, and is the one place where list rows are
// mapped to library entries:
//
//   - playlist 0 is the system playlist "\System_Playlist", never a node;
//     the folder view shows its files through it;
//   - the shown playlist's index is the list control's window user data
//     (0 folder view, -1 nothing shown);
//   - a row's key is its entry's position in the shown playlist, whatever
//     the row's place after a sort;
//   - items handed to the player carry (key << 16) | playlist as their id.
//
// A library file that cannot be read is moved aside as
// "user.dat.damaged-<time>" and never overwritten; the user is told once the
// window is up.
//
// Questions and messages go through an asker (the skinned message box by
// default), names through a name prompt (the name dialog by default), so a
// caller may answer them.
//
// Threads: the user-interface thread only.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "QMZ_CdViewJobs.h"
#include "QMZ_Controls/QMZ_ListCtrl.h"
#include "QMZ_Controls/QMZ_MemBm.h"
#include "QMZ_Library/QMZ_Library.h"
#include "QMZ_LibraryMessages.h"
#include "QMZ_LibraryRules.h"
#include "QMZ_PlayRoad.h"
#include "QMZ_SplitterCtrl.h"
#include "plat/framework.h"
#include "plat/result.h"
#include "plat/thread.h"

class CCDRippingWnd;

namespace QMZ::Main {

class QMZ_MainFrame_LibraryWnd;
class QMZ_TreeTabMenuWnd;
class QMZ_TREEDLG;

class QMZ_MainFrame_ContentsWnd : public CWnd, public QMZ_PlayRoadPane {
 public:
  // text, caption, message-box type (0 OK, 1 OK and Cancel, 8001 the
  // skinned OK box) -> IDOK, IDCANCEL...
  using Asker = std::function<UINT(const std::string& text, const std::string& caption, UINT type)>;
  // title, label, in: the proposal, out: the name; false for Cancel.
  using NamePrompt = std::function<bool(const std::string& title, const std::string& label, std::string& name)>;
  // Moves a file to the trash (plat::TrashFile by default).
  using Trasher = std::function<plat::Result<std::string>(std::string_view path)>;

  QMZ_MainFrame_ContentsWnd();
  ~QMZ_MainFrame_ContentsWnd() override;

  // Makes the pane (control id 3000) in parent. edition: 1 international,
  // 0 Korean. library_file: empty for "user.dat" in the data folder.
  BOOL CreatePane(CWnd* parent, const RECT& rect, int edition, const std::string& library_file = {});

  void SetPlayRoadHost(QMZ_PlayRoadHost* host) { m_pHost = host; }
  QMZ_PlayRoadHost* GetPlayRoadHost() const { return m_pHost; }
  void SetAsker(Asker ask) { m_Ask = std::move(ask); }
  void SetNamePrompt(NamePrompt prompt) { m_Prompt = std::move(prompt); }
  void SetTrasher(Trasher trash) { m_Trash = std::move(trash); }

  // Shows the library view (1). The store view (0) belongs to the store,
  // which is not part of the program: the library view stays.
  void ShowView(int view);
  int GetView() const { return m_nView; }

  // ---- the library file ----
  void LoadLibraryFile();
  // false when it could not be written (logged; the previous file stays).
  bool SaveLibraryFile();
  const std::string& GetLibraryFilePath() const { return m_sLibraryFile; }
  // Where a damaged library file was put at this start; empty when none.
  const std::string& GetDamagedLibraryPath() const { return m_sDamagedPath; }

  // ---- the shown list ----
  void ShowPlaylist(UINT index);
  void SetRow(int row, UINT playlist, UINT position, int update);
  void RefreshRow(int key);
  int GetShownPlaylistIndex() const;
  int UpdateTotals();
  std::string GetTotalSizeText() const { return m_sTotals; }
  int GetItemCount() const { return m_nItemCount; }
  std::uint64_t GetTotalBytes() const { return m_nTotalBytes; }
  std::uint64_t GetSelectedSize() const;
  // Appends the path of each selected row; the number of rows.
  int GetSelectedFiles(std::vector<std::string>& out) const;
  void GetSelectedPlaylistFiles(std::vector<std::string>& out) const;
  // Keys of the selected rows in row order; the first one's key when it has
  // an entry, else -1.
  std::vector<UINT> GetSelectedKeys() const;
  int GetSelectedRowKey() const;
  void RedrawFooter();

  // ---- the playlist tree ----
  void RebuildPlaylistTree();
  HTREEITEM SelectPlaylistNode(UINT index, BOOL select);
  UINT GetPlaylistIndexOfNode(HTREEITEM node) const;  // null: the selected node
  int GetPlaylistNodePosition(HTREEITEM node) const;
  HTREEITEM SelectPlaylistNodeAt(int position, BOOL select);
  int GetSelectedPlaylistCount() const;
  void ShowSelectedPlaylist();
  const std::string& GetPlayingCaption() const { return m_sPlayingCaption; }
  void SetPlayingCaption(const std::string& name) { m_sPlayingCaption = name; }
  // A label edit of the playlist panel ended with text (null: cancelled).
  void OnPlaylistRenamed(HTREEITEM node, const std::string& start, const char* text);
  // The caption above the list.
  std::string GetListCaption() const;
  // The view the user left, in the last-state file: the tree shown (CMD 0
  // the folder tree, 1 a playlist), the folder tree's path (TREENODE) and
  // the playlist (PLAYINDEX). Restoring re-selects the folder tree's path
  // (its first part under the root when a part is gone; the root when the
  // path has one part) or the playlist's node; the first playlist when
  // nothing was stored or the playlist no longer exists.
  void SaveLastView();
  void RestoreLastView();
  // The folder tree's helpers: the selected node's path ("Desktop/Home/Music")
  // and re-selecting a stored path (a part gone: the first part's node, and
  // the device-change flag cleared).
  std::string GetFolderTreePath() const;
  HTREEITEM SelectFolderTreePath(const std::vector<std::string>& parts);

  // ---- the folder view ----
  // Shows the songs of a folder (not its sub-folders) through playlist 0.
  // keep: show playlist 0 as it is (a click on the folder shown); an empty
  // path with keep takes the folder shown last. A new folder is listed
  // afresh unless a device change since then asks to show playlist 0 as
  // it is. A CD drive with audio tracks shows them (the CD view) while the
  // device flags say the last event was a CD's; a drive without them lists
  // like a folder.
  void ShowFolder(const std::string& path, BOOL keep);
  // The footer's Open audio CD (and "/PlayCD", and a disc put in): selects
  // the first CD drive with an audio CD in the folder tree, whose selection
  // shows its tracks; tells the user when no drive holds one. 0.
  LRESULT OpenAudioCd();
  // Folder operations on the folder panel's selected folder: a new
  // sub-folder, cut or copy (kind 1 move, 2 copy) then paste, delete into
  // the trash, rename. Names are asked with the name prompt.
  void CreateFolder();
  void OnFolderCutOrCopy(int kind);
  void OnFolderPaste();
  void OnFolderDelete();
  void OnFolderRename();
  int GetPendingFolderOperation() const { return m_nFolderKind; }
  // The CD view: what the pane asks about CDs (the hosted ripping window's
  // answers unless other facts are given; null without either: the CD
  // functions are off and CD drives list like folders), and the look-up of
  // the selected files.
  void SetCdFacts(std::unique_ptr<QMZ_CdFacts> facts) { m_pCdFacts = std::move(facts); }
  QMZ_CdFacts* CdFacts() const { return m_pCdFacts.get(); }
  const std::string& GetCdPath() const { return m_sCdPath; }
  void LookUpSelectedTrackInfo();
  // A CD load or look-up runs under its progress dialog: folder and CD
  // choices are not taken meanwhile.
  bool IsCdJobRunning() const { return m_bCdJob; }
  // The ripping window the pane hosts (control id 323), null when it could
  // not be made. Its reports come back as WM_QMZ_LIBRARY_NOTIFY.
  CCDRippingWnd* GetRippingWnd() const { return m_pRipping.get(); }
  // The dialog that receives the relayed rip reports (WM_QMZ_RIP_PROGRESS
  // 11 and 12) and its mode (0 rip: the disc's tags are written into each
  // file; 1 convert: the source's tags are copied); null when it closes.
  void SetServedDialog(CWnd* dialog, int mode) {
    m_pServedDialog = dialog;
    m_nServedMode = mode;
  }
  CWnd* GetServedDialog() const { return m_pServedDialog; }
  // The main window's device-event flags (the pane's own until it is given
  // them; null gives back the pane's own).
  void SetDeviceEventFlags(QMZ_DeviceEventFlags* flags) { m_pFlags = flags ? flags : &m_OwnFlags; }
  QMZ_DeviceEventFlags& DeviceFlags() const { return *m_pFlags; }
  // Device events other than a CD's (the main window tells).
  void SetDeviceChanged(bool on) { m_pFlags->deviceChange = on; }
  const std::string& GetShownFolder() const { return m_sShownFolder; }

  // ---- the play road ----
  void OnPlayList(int row, int column) override;
  HRESULT UpdateNowPlayingMark(QMZ::Media::QMZ_Media* media, int state) override;
  void RequeueFromPlayingRow();
  bool IsLibraryViewShown() override { return m_nView == 1; }
  std::string GetSelectedFolderCaption() override;
  bool IsFolderShown() override { return GetShownPlaylistIndex() == 0; }
  int GetListRowCount() override;
  std::string GetListText(int row, int column) override;
  bool GetSelectedSongTexts(std::string& title, std::string& artist) override;
  void PlayVideoMedia(const MediaItems& list) override;
  int GetPlayingRow() const { return m_nPlayingRow; }

  // ---- commands ----
  void AddFilesToPlaylist();
  void AddFolderToPlaylist();
  void ImportM3uPlaylist();
  void CreateNewPlaylist();
  void RenameSelectedPlaylist();
  void DeleteSelectedPlaylists();
  void DeleteSelectedItems();
  void CutSelectedItems();
  void CopySelectedItems();
  void PasteItems();
  void OnDropOnPlaylist(HTREEITEM node, const std::vector<UINT>& keys);
  HRESULT SearchLibrary(const char* text, int field);
  void SelectAll();
  void UpdateItemInfo(int key);
  // The main window's clipboard state for its menus: -1 empty, 0 cut, 1 copy.
  int GetClipboardState() const { return m_nClipboardState; }
  // The lyrics popup and the lyrics search of the first selected row's song.
  // Commands 31007 and 31008 on the selected row.
  void ShowID3EditDialog();
  void ShowPropertyDialog();
  void ShowLyricDialog();
  void ShowLyricSearchDialog();
  // The lyrics jobs of the library manager on the selected rows' songs.
  void ShowLyricAutoImportDialog();
  void ShowLyricDeleteDialog();
  // Runs a command of the main window's menus; false when not one of the
  // pane's. focus_pane: the pane that has the focus (1 the playlist panel).
  bool OnPaneCommand(UINT id, int focus_pane = 2);
  static bool IsPaneCommand(UINT id);

  // ---- parts ----
  QMZ::Library::QMZ_Manager& GetLibraryManager() { return *m_pManager; }
  QMZ_MainFrame_LibraryWnd& GetLibraryWnd() { return *m_pLibraryWnd; }
  QMZ_TreeTabMenuWnd& GetTreeTabMenuWnd() { return *m_pLeftPane; }
  QMZ::Controls::QMZ_ListCtrl& GetListCtrl() const;
  CTreeCtrl& GetPlaylistTree() const;
  bool IsFrameLoaded() const { return m_bFrameLoaded; }
  int GetEdition() const { return m_nEdition; }
  // Moves a file to the trash; when no trash can take it, asks before
  // deleting it for good. false when the file stays.
  bool RecycleFile(const std::string& path);

 protected:
  BOOL PreCreateWindow(CREATESTRUCT& cs) override;
  afx_msg int OnCreate(LPCREATESTRUCT cs);
  afx_msg void OnDestroy();
  afx_msg void OnSize(UINT type, int cx, int cy);
  afx_msg void OnPaint();
  afx_msg BOOL OnEraseBkgnd(CDC* dc);
  afx_msg LRESULT OnNcHitTest(CPoint p);
  afx_msg LRESULT OnListPlay(WPARAM, LPARAM);
  afx_msg LRESULT OnListDelete(WPARAM, LPARAM);
  afx_msg LRESULT OnFooterMessage(WPARAM, LPARAM);
  afx_msg LRESULT OnLibraryNotify(WPARAM, LPARAM);
  afx_msg LRESULT OnStartNotice(WPARAM, LPARAM);
  afx_msg LRESULT OnOpenCdMessage(WPARAM, LPARAM);
  afx_msg void OnSplitterMoved(NMHDR* nm, LRESULT* result);
  DECLARE_MESSAGE_MAP()

 private:
  // (library index, 0) for each selected row in row order, repeats in a row once.
  std::vector<std::pair<unsigned, int>> SelectedLibraryPairs() const;
  QMZ_TREEDLG* FolderPanel() const;
  // A CD drive's tracks through playlist 0 under the progress dialog; false
  // when the drive has no audio tracks (it then lists like a folder).
  bool ShowCd(const std::string& root);
  void StartCdLoad();
  // Message 4025 codes 102 (search, lParam the tag editor) and 103 (a
  // candidate chosen, lParam its number from 1).
  LRESULT OnTagEditorNotify(WPARAM code, LPARAM lp);
  // Codes 11 (rip progress) and 12 (a file finished, lParam its path) of the
  // ripping window, relayed to the served dialog; 12 tags the file first.
  LRESULT OnRipReport(WPARAM code, LPARAM lp);
  void StartWorker(std::function<void()> job);
  void JoinWorker();
  bool PromptName(UINT title_id, std::string& name);
  UINT Ask(UINT text_id, UINT caption_id, UINT type, const std::string& arg = {});
  UINT AskText(const std::string& text, const std::string& caption, UINT type);
  bool LoadFrame();
  void DrawFrame(HDC dc, const CRect& client);
  // The row's entry, or null when the key has none in the shown playlist.
  QMZ::Library::QMZ_LibraryItem* EntryOfKey(int shown, UINT key) const;
  // The file's size, 0 for a missing or unreadable one (64-bit: a file of
  // 4 GiB is not empty).
  static std::uint64_t FileSize(const std::string& path);
  void MarkPlayingNode(bool from_playlist);

  int m_nEdition = 1;
  int m_nView = 1;
  bool m_bFrameLoaded = false;
  QMZ::Controls::QMZ_MemBm m_Background;
  QMZ::Controls::QMZ_MemBm m_Frame[12];
  std::string m_sPlayingCaption;
  std::unique_ptr<QMZ_MainFrame_LibraryWnd> m_pLibraryWnd;
  std::unique_ptr<QMZ_TreeTabMenuWnd> m_pLeftPane;
  QMZ_VertSplitteBar m_Splitter;
  std::unique_ptr<QMZ::Library::QMZ_Manager> m_pManager;
  std::string m_sLibraryFile;
  std::string m_sDamagedPath;
  bool m_bLibraryKeptAside = false;
  int m_nItemCount = 0;
  std::uint64_t m_nTotalBytes = 0;
  std::string m_sTotals = "0.00 MB";
  int m_nPlayingPlaylist = -1;
  int m_nPlayingRow = -1;
  std::vector<UINT> m_RemainingKeys;
  int m_nClipboardState = -1;
  std::string m_sShownFolder;
  std::string m_sCdPath;  // the root of the audio CD shown; empty for folders
  QMZ_DeviceEventFlags m_OwnFlags;
  QMZ_DeviceEventFlags* m_pFlags = &m_OwnFlags;
  // The pending folder operation: its source and kind (0 none, 1 move, 2 copy).
  std::string m_sFolderFrom;
  int m_nFolderKind = 0;
  // The ripping window (made last at creation) and what the CD view asks.
  std::unique_ptr<CCDRippingWnd> m_pRipping;
  // The CD view's worker: one at a time, while the progress dialog runs.
  std::unique_ptr<QMZ_CdFacts> m_pCdFacts;
  std::unique_ptr<plat::Event> m_pCdEvent;
  CDialog* m_pProgress = nullptr;
  // The dialog that gets the follow-ups of message 4025: the tag editor
  // once it asked for a CD-database search, or the rip dialog.
  CWnd* m_pServedDialog = nullptr;
  int m_nServedMode = -1;
  std::vector<QMZ_LookupRow> m_LookupRows;
  bool m_bCdJob = false;  // a CD load or look-up runs under its dialog
  std::thread m_Worker;
  QMZ_PlayRoadHost* m_pHost = nullptr;
  Asker m_Ask;
  NamePrompt m_Prompt;
  Trasher m_Trash;
};

}  // namespace QMZ::Main

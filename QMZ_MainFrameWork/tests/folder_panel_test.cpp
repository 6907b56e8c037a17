// The folder panel on the shell tests' tree of folders: its header, the
// selected folder path and the notices to its parent, stored tree paths
// (one with a missing middle part), the drive search, and the folder
// operations with scripted answers: copy, move, rename, delete into the
// trash and for good, failures with our messages, and paths far beyond 259
// characters. A golden image of the headless panel.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <deque>
#include <string>
#include <vector>

#include "QMZ_Controls/QMZ_MessageBox.h"
#include "QMZ_FolderOperation.h"
#include "QMZ_TREEDLG.h"
#include "plat/file.h"
#include "plat/path.h"
#include "plat/window_input.h"
#include "shell_fixture.h"
#include "shell_test_util.h"

namespace {

using namespace QMZ::Main;
using shelltest::Place;

// Parent window procedure that counts the panel's two notices and then hands every message on to
// DefWindowProc. The counters are static because the procedure has no object to keep them in, so
// they are shared by all tests in the process: SetUp zeroes both, and a test zeroes shows again
// just before the action it wants to count.
struct Parent {
  static LRESULT Proc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_QMZ_SHOW_FOLDER) ++shows;
    if (msg == WM_QMZ_FOLDER_RECLICK) ++reclicks;
    return DefWindowProc(h, msg, wp, lp);
  }
  static inline int shows = 0, reclicks = 0;
};

// Answers questions from a script and keeps what was said.
class ScriptedUi : public QMZ_FolderOpUi {
 public:
  // Taken from the front, one for each question. An empty queue answers No, so a delete that a
  // test didn't script is declined.
  std::deque<bool> answers;
  std::vector<std::string> asked, notices;
  // Read at each progress call, so it has to be set before the operation starts. It stays set for
  // the rest of the test.
  bool cancel = false;
  int progressCalls = 0;
  bool Ask(const std::string& text, const std::string&) override {
    // Recorded before the queue is looked at, so a question without a scripted answer is still
    // kept.
    asked.push_back(text);
    if (answers.empty()) return false;
    const bool a = answers.front();
    answers.pop_front();
    return a;
  }
  void Notice(const std::string& text, const std::string&) override { notices.push_back(text); }
  // Runs the job directly on the calling thread and without a window, so the operation is over
  // when this returns. The job's own status is handed back unchanged; a false from the progress
  // callback is what asks the job to stop.
  plat::Status RunWithProgress(const std::string&, bool, const QMZ_FolderOpJob& job) override {
    return job([this](const plat::FileOpProgress&) {
      ++progressCalls;
      return !cancel;
    });
  }
};

// Fetches a message from the resources, so the expected text follows the wording the program
// itself would show.
std::string Res(UINT id) { return QMZ::Controls::QMZ_MessageBox::QMZ_GetResString(id); }

// Puts a real panel under a counting parent window and routes its questions, notices and progress
// to the scripted answers. Google Test makes a new object for each test, so the panel, the script
// and the cancel flag start fresh, while the window class and the Parent counters live as long as
// the process.
class FolderPanel : public shelltest::Fixture {
 protected:
  void SetUp() override {
    shelltest::Fixture::SetUp();
    ::setenv("XDG_DATA_HOME", Place("home/.local/share").c_str(), 1);
    // The window class may be registered only once per process, as a second RegisterClassEx with
    // the same name fails. The static keeps the first result, and each later SetUp checks that
    // same value.
    static bool registered = [] {
      WNDCLASSEX wc{};
      wc.cbSize = sizeof wc;
      wc.lpfnWndProc = &Parent::Proc;
      wc.lpszClassName = "QmzFolderPanelParent";
      return RegisterClassEx(&wc) != 0;
    }();
    ASSERT_TRUE(registered);
    ASSERT_TRUE(parent_.CreateEx(0, "QmzFolderPanelParent", "left", WS_POPUP | WS_VISIBLE, 0, 0, 240, 420, nullptr,
                                 nullptr));
    ASSERT_TRUE(panel_.Create(&parent_, 1, false));
    panel_.MoveWindow(0, 0, 240, 420);
    panel_.SetOperationUi(&ui_);
    shelltest::Settle();
    // Zeroed after Settle, so notices caused by making and placing the panel don't count towards a
    // test.
    Parent::shows = Parent::reclicks = 0;
    // Made afresh for each test, because the tests move, rename and delete these folders. TearDown
    // removes the whole of work, with whatever a test has left in it.
    for (const char* d : {"work/src/deep", "work/dst", "work/other"}) ASSERT_TRUE(plat::CreateFolders(Place("home/" + std::string(d))));
  }
  void TearDown() override {
    // The panel goes before its parent, since destroying a parent window destroys its children
    // too. The folders are removed only once no tree shows them.
    panel_.DestroyWindow();
    parent_.DestroyWindow();
    (void)plat::DeleteFolderTree(Place("home/work"));
  }

  QMZ_ShellTreeCtrl& Tree() { return panel_.GetTree(); }
  // Selects by stored path and lets the messages settle, so the path and the counters can be read
  // on return. A node that isn't null doesn't prove the whole path was found: with a missing part
  // the panel returns the node it fell back to.
  HTREEITEM Select(const std::vector<std::string>& parts) {
    HTREEITEM node = panel_.SelectFolderTreePath(parts);
    shelltest::Settle();
    return node;
  }
  // Texts of the direct children in the order the tree shows them, so comparing with a list checks
  // the sorting as well.
  std::vector<std::string> Texts(HTREEITEM parent) {
    std::vector<std::string> out;
    for (HTREEITEM c = Tree().GetChildItem(parent); c; c = Tree().GetNextSiblingItem(c))
      out.push_back(std::string(Tree().GetItemText(c)));
    return out;
  }

  CWnd parent_;
  QMZ_TREEDLG panel_;
  // The panel is given the address of this member. It is destroyed before panel_, being declared
  // after it, so no operation may run once the test body is over.
  ScriptedUi ui_;
};

TEST_F(FolderPanel, HeaderButtonAndTreeAreInPlaceAndTheDesktopIsOpen) {
  // The international edition's panel of the fixture, and a Korean one.
  QMZ_TREEDLG korean;
  // The last argument picks the layout: false gave the fixture's panel, true gives this one.
  ASSERT_TRUE(korean.Create(&parent_, 3, true));
  korean.MoveWindow(0, 0, 240, 420);
  // The two layouts differ by a band of 20 pixels at the top: the button moves from 7 to 27 and
  // the tree from 31 to 51. The tree takes the rest of the height, 420 - 51 = 369 pixels in the
  // taller case.
  struct Case {
    const char* edition;
    QMZ_TREEDLG* panel;
    CPoint button;
    int treeTop;
  } cases[] = {{"international", &panel_, CPoint(6, 27), 51}, {"Korean", &korean, CPoint(6, 7), 31}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.edition);
    CWnd* button = c.panel->GetDlgItem(IDC_FOLDER_REFRESH_BUTTON);
    ASSERT_TRUE(button);
    CRect r;
    button->GetWindowRect(&r);
    // GetWindowRect gives screen coordinates; converted to the panel's own, the expected numbers
    // hold wherever the parent window stands.
    c.panel->ScreenToClient(&r);
    EXPECT_EQ(r.TopLeft(), c.button);
    QMZ_ShellTreeCtrl& tree = c.panel->GetTree();
    tree.GetWindowRect(&r);
    c.panel->ScreenToClient(&r);
    EXPECT_EQ(r, CRect(0, c.treeTop, 240, 420));
    EXPECT_EQ(tree.GetItemHeight(), 20);
    HTREEITEM desktop = tree.GetRootItem();
    ASSERT_TRUE(desktop);
    EXPECT_TRUE(tree.GetItemState(desktop, TVIS_EXPANDED) & TVIS_EXPANDED);
    std::vector<std::string> texts;
    for (HTREEITEM n = tree.GetChildItem(desktop); n; n = tree.GetNextSiblingItem(n))
      texts.push_back(std::string(tree.GetItemText(n)));
    EXPECT_EQ(texts, (std::vector<std::string>{"Home", "Documents", "Music", "Computer", "Linked", "Projects"}));
  }
  korean.DestroyWindow();
}

TEST_F(FolderPanel, TheRefreshButtonRebuildsTheSelectedFolder) {
  HTREEITEM work = Select({"Desktop", "Home", "work"});
  ASSERT_TRUE(work);
  EXPECT_EQ(Texts(work), (std::vector<std::string>{"dst", "other", "src"}));
  // Made on the disk after the node was read, and named to sort between "dst" and "other", so the
  // check below also fails if a rebuild merely appends new folders.
  ASSERT_TRUE(plat::CreateFolders(Place("home/work/made later")));
  // The message a real click on the button would send to the panel. SendMessage returns after the
  // handler has run, so the children are read without a Settle. The handle in work is used again
  // afterwards: the refresh has to keep the node itself and replace only what is below it.
  panel_.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_FOLDER_REFRESH_BUTTON, BN_CLICKED),
                     reinterpret_cast<LPARAM>(panel_.GetDlgItem(IDC_FOLDER_REFRESH_BUTTON)->GetSafeHwnd()));
  EXPECT_EQ(Texts(work), (std::vector<std::string>{"dst", "made later", "other", "src"}));
  EXPECT_TRUE(Tree().GetItemState(work, TVIS_EXPANDED) & TVIS_EXPANDED) << "an open folder stays open";
  // A folder without sub-folders: refreshing it shows it again.
  HTREEITEM dst = Select({"Desktop", "Home", "work", "dst"});
  ASSERT_TRUE(dst);
  // Selecting dst has just sent a notice of its own; zeroed here, the 1 expected below belongs to
  // the refresh alone.
  Parent::shows = 0;
  panel_.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_FOLDER_REFRESH_BUTTON, BN_CLICKED),
                     reinterpret_cast<LPARAM>(panel_.GetDlgItem(IDC_FOLDER_REFRESH_BUTTON)->GetSafeHwnd()));
  shelltest::Settle();
  EXPECT_EQ(Parent::shows, 1);
  EXPECT_EQ(panel_.GetSelectedFolderPath(), Place("home/work/dst"));
}

TEST_F(FolderPanel, SelectionsSetThePathAndTellTheLeftPane) {
  // One selection seen in three forms. The stored path joins all parts with "/", and the caption
  // drops the desktop and joins the rest with " > ", so Desktop/Computer/STICK/songs becomes
  // "Computer > STICK > songs". The computer has no folder of its own, hence its empty path, and a
  // CD drive gives its letter form even without a disc.
  struct Case {
    std::vector<std::string> parts;
    std::string path;      // the selected folder path
    std::string treePath;  // as stored for the next start
    std::string caption;   // the list's caption
  } cases[] = {
      {{"Desktop", "Music", "Albums"}, Place("home/Music/Albums"), "Desktop/Music/Albums", "Music > Albums"},
      {{"Desktop", "Computer"}, "", "Desktop/Computer", "Computer"},
      {{"Desktop", "Computer", "Audio (E:)"}, "E:\\", "Desktop/Computer/Audio (E:)", "Computer > Audio (E:)"},
      {{"Desktop", "Computer", "CD Drive (F:)"}, "F:\\", "Desktop/Computer/CD Drive (F:)", "Computer > CD Drive (F:)"},
      {{"Desktop", "Computer", "STICK", "songs"}, Place("media/STICK/songs"), "Desktop/Computer/STICK/songs",
       "Computer > STICK > songs"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.treePath);
    Parent::shows = 0;
    HTREEITEM node = Select(c.parts);
    ASSERT_TRUE(node);
    EXPECT_EQ(panel_.GetSelectedFolderPath(), c.path);
    EXPECT_EQ(panel_.GetFolderTreePath(), c.treePath);
    EXPECT_EQ(panel_.GetFolderNodeCaption(node), c.caption);
    EXPECT_EQ(Parent::shows, 1);
  }
  // A CD drive's root lists the files of its disc, or nothing without one.
  EXPECT_EQ(QMZ_TREEDLG::GetFolderListingPath("E:\\"), Place("cd/Audio"));
  EXPECT_EQ(QMZ_TREEDLG::GetFolderListingPath("F:\\"), "");
  // A path that isn't a drive root comes back unchanged.
  EXPECT_EQ(QMZ_TREEDLG::GetFolderListingPath(Place("home")), Place("home"));
  // Clicking the selected node's label again is passed on as a re-click.
  HTREEITEM songs = Tree().GetSelectedItem();
  CRect label;
  ASSERT_TRUE(Tree().GetItemRect(songs, &label, TRUE));
  // Two pixels inside the label's corner; TRUE above asked for the rectangle of the text only, not
  // of the whole row. The last case of the loop has left "songs" selected, which makes this click
  // a second one on the same node.
  POINT at{label.left + 2, label.top + 2};
  Tree().ClientToScreen(&at);
  plat::input::Click(at, 0);
  shelltest::Settle();
  // reclicks isn't zeroed within this test, so the 1 also proves that none of the five selections
  // above was taken for a re-click.
  EXPECT_EQ(Parent::reclicks, 1);
}

TEST_F(FolderPanel, AStoredPathWithAMissingMiddlePartFallsBackToItsFirstPart) {
  struct Case {
    std::vector<std::string> parts;
    std::string selected;
    bool fell_back;
  } cases[] = {
      {{"Desktop", "Music", "Albums"}, "Albums", false},
      {{"Anything", "music", "ALBUMS"}, "Albums", false},  // case is ignored; the root's text is not compared
      {{"Desktop", "Music", "Gone", "Albums"}, "Music", true},
      {{"Desktop", "Computer", "Z Drive (Z:)", "x"}, "Computer", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.selected);
    // Starts as the opposite of the expected value, so the check passes only if the call writes
    // the flag in both outcomes.
    bool fell_back = !c.fell_back;
    HTREEITEM node = panel_.SelectFolderTreePath(c.parts, &fell_back);
    ASSERT_TRUE(node);
    EXPECT_EQ(std::string(Tree().GetItemText(node)), c.selected);
    EXPECT_EQ(Tree().GetSelectedItem(), node);
    EXPECT_EQ(fell_back, c.fell_back);
  }
  // The drive search finds a drive node by its letter.
  HTREEITEM computer = panel_.FindFolderChild(Tree().GetRootItem(), "computer");
  ASSERT_TRUE(computer);
  // The text in front of the letter varies with the drive, as in "Audio (E:)" and "CD Drive (F:)",
  // so the search is for a part of the text.
  HTREEITEM e = panel_.FindFolderChildContaining(computer, "E:");
  ASSERT_TRUE(e);
  EXPECT_EQ(std::string(Tree().GetItemText(e)), "Audio (E:)");
  EXPECT_EQ(panel_.FindFolderChildContaining(computer, "Q:"), nullptr);
}

TEST_F(FolderPanel, CopyMoveAndRenameChangeTheDiskAndRebuildTheTree) {
  const std::string work = Place("home/work");
  HTREEITEM dst = Select({"Desktop", "Home", "work", "dst"});
  ASSERT_TRUE(dst);
  // Copy src into dst (the selected folder).
  panel_.SetPendingOperation(QMZ_FO_COPY);
  // The result says whether the operation was aborted: FALSE is success, TRUE covers a declined
  // question, a failure and a cancel.
  EXPECT_FALSE(panel_.RunShellOperation(nullptr, QMZ_FO_COPY, 0, work + "/src", work + "/dst", ""));
  EXPECT_TRUE(plat::DirectoryExists(work + "/dst/src/deep"));
  EXPECT_TRUE(plat::DirectoryExists(work + "/src/deep"));
  EXPECT_EQ(Texts(Tree().GetSelectedItem()), (std::vector<std::string>{"src"}));
  // Move "other" (marked as the source node) into dst: its parent loses it.
  HTREEITEM other = Select({"Desktop", "Home", "work", "other"});
  ASSERT_TRUE(other);
  // Has to come while "other" is still selected: the call gets only the kind of operation, so the
  // node to mark can come only from the selection, which the next line moves to dst.
  panel_.SetPendingOperation(QMZ_FO_MOVE);
  dst = Select({"Desktop", "Home", "work", "dst"});
  EXPECT_FALSE(panel_.RunShellOperation(nullptr, QMZ_FO_MOVE, 0, work + "/other", work + "/dst", ""));
  EXPECT_FALSE(plat::DirectoryExists(work + "/other"));
  HTREEITEM workNode = Select({"Desktop", "Home", "work"});
  EXPECT_EQ(Texts(workNode), (std::vector<std::string>{"dst", "src"}));
  // "src" is from the copy above and "other" from the move.
  EXPECT_EQ(Texts(panel_.FindFolderChild(workNode, "dst")), (std::vector<std::string>{"other", "src"}));
  // Rename src: the parent is rebuilt without telling the left pane.
  Select({"Desktop", "Home", "work", "src"});
  // Zeroed after the selection and checked before the next one, because either Select would send a
  // notice of its own.
  Parent::shows = 0;
  EXPECT_FALSE(panel_.RunShellOperation(nullptr, QMZ_FO_RENAME, 0, work + "/src", work + "/source", ""));
  shelltest::Settle();
  EXPECT_EQ(Parent::shows, 0);
  EXPECT_TRUE(plat::DirectoryExists(work + "/source/deep"));
  workNode = Select({"Desktop", "Home", "work"});
  EXPECT_EQ(Texts(workNode), (std::vector<std::string>{"dst", "source"}));
  EXPECT_TRUE(ui_.notices.empty());
}

TEST_F(FolderPanel, DeletingAsksFirstGoesToTheTrashAndIsRefusedWhenDeclined) {
  const std::string src = Place("home/work/src");
  Select({"Desktop", "Home", "work", "src"});
  // Declined: nothing happens, nothing is rebuilt.
  ui_.answers = {false};
  EXPECT_TRUE(panel_.RunShellOperation(nullptr, QMZ_FO_DELETE, QMZ_FOF_ALLOWUNDO | QMZ_FOF_RENAMEONCOLLISION, src,
                                       "", ""));
  EXPECT_TRUE(plat::DirectoryExists(src));
  ASSERT_EQ(ui_.asked.size(), 1u);
  // The quotes are part of the search, so the question must give the bare folder name; a full path
  // ending in src would not match.
  EXPECT_NE(ui_.asked[0].find("\"src\""), std::string::npos) << ui_.asked[0];
  // Accepted: into the home trash, with its record.
  ui_.answers = {true};
  EXPECT_FALSE(panel_.RunShellOperation(nullptr, QMZ_FO_DELETE, QMZ_FOF_ALLOWUNDO | QMZ_FOF_RENAMEONCOLLISION, src,
                                        "", ""));
  EXPECT_FALSE(plat::DirectoryExists(src));
  const std::string trash = Place("home/.local/share/Trash");
  // The trash keeps the folder under files and its record under info with the same name, so src
  // needs both files/src and info/src.trashinfo.
  EXPECT_TRUE(plat::DirectoryExists(trash + "/files/src/deep"));
  EXPECT_TRUE(plat::FileExists(trash + "/info/src.trashinfo"));
  HTREEITEM work = Select({"Desktop", "Home", "work"});
  EXPECT_EQ(Texts(work), (std::vector<std::string>{"dst", "other"}));
  // Without the trash flag the question says "for good".
  ui_.asked.clear();
  ui_.answers = {true};
  EXPECT_FALSE(panel_.RunShellOperation(nullptr, QMZ_FO_DELETE, 0, Place("home/work/other"), "", ""));
  ASSERT_EQ(ui_.asked.size(), 1u);
  // rfind limited to position 0 matches only at the start, so this compares the question's
  // beginning with the first 10 bytes of the resource text.
  EXPECT_EQ(ui_.asked[0].rfind(Res(IDS_FOLDEROP_ASK_DELETE).substr(0, 10), 0), 0u) << ui_.asked[0];
  EXPECT_FALSE(plat::DirectoryExists(Place("home/work/other")));
  (void)plat::DeleteFolderTree(trash);
}

TEST_F(FolderPanel, FailuresAreToldInOurWordsAndLeaveTheTreeAlone) {
  const std::string work = Place("home/work");
  // Takes the name that copying src into dst would need, which sets up the collision cases.
  ASSERT_TRUE(plat::CreateFolders(work + "/dst/src"));
  // For a copy or a move, "to" is the folder that receives the source; for a rename it is the new
  // full path. The copy therefore collides at work/dst/src and the rename at work/dst itself, and
  // those are the paths the messages must name.
  struct Case {
    const char* what;
    int kind;
    int flags;
    std::string from, to;
    std::string expected;  // a part of the message
  } cases[] = {
      {"move into itself", QMZ_FO_MOVE, 0, work + "/src", work + "/src/deep", Res(IDS_FOLDEROP_INTO_ITSELF)},
      {"copy onto a taken name", QMZ_FO_COPY, 0, work + "/src", work + "/dst", work + "/dst/src"},
      {"rename onto a taken name", QMZ_FO_RENAME, 0, work + "/src", work + "/dst", work + "/dst"},
      {"a source that is gone", QMZ_FO_COPY, 0, work + "/gone", work + "/dst", work + "/gone"},
      {"no message when asked for none", QMZ_FO_MOVE, QMZ_FOF_NOERRORUI, work + "/src", work + "/src/deep", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ui_.notices.clear();
    Parent::shows = 0;
    EXPECT_TRUE(panel_.RunShellOperation(nullptr, c.kind, c.flags, c.from, c.to, ""));
    if (c.expected.empty()) {
      EXPECT_TRUE(ui_.notices.empty());
    } else {
      ASSERT_EQ(ui_.notices.size(), 1u);
      EXPECT_NE(ui_.notices[0].find(c.expected), std::string::npos) << ui_.notices[0];
    }
    EXPECT_TRUE(plat::DirectoryExists(work + "/src/deep")) << "nothing of the source was lost";
  }
  // With the collision flag a taken name gets a free one.
  EXPECT_FALSE(panel_.RunShellOperation(nullptr, QMZ_FO_COPY, QMZ_FOF_RENAMEONCOLLISION, work + "/src", work + "/dst", ""));
  // dst/src is the folder made at the start of the test, so the copy becomes "src (2)".
  EXPECT_TRUE(plat::DirectoryExists(work + "/dst/src (2)/deep"));
  // A cancel in the progress aborts; the tree is not rebuilt.
  ui_.cancel = true;
  EXPECT_TRUE(panel_.RunShellOperation(nullptr, QMZ_FO_COPY, 0, work + "/src", work + "/other", ""));
  // The cancelled copy must not leave a half-made target behind.
  EXPECT_FALSE(plat::DirectoryExists(work + "/other/src"));
}

TEST_F(FolderPanel, PathsOfAnyLengthAreHandedOnWhole) {
  // Each level 60 characters: the source lies 400 and more characters deep.
  std::string deep = Place("home/work/src");
  // Each name is 59 equal letters and a "z", 60 in all, and a separator makes 61; six levels add
  // 366 characters. The size check below makes sure that the fixture's own path brings the total
  // above 400.
  for (int i = 0; i < 6; ++i) deep = plat::Join(deep, std::string(59, static_cast<char>('a' + i)) + "z");
  ASSERT_TRUE(plat::CreateFolders(deep + "/inner"));
  ASSERT_GT(deep.size(), 400u);
  const std::string dst = Place("home/work/dst");
  EXPECT_FALSE(panel_.RunShellOperation(nullptr, QMZ_FO_COPY, 0, deep, dst, ""));
  EXPECT_TRUE(plat::DirectoryExists(plat::Join(dst, plat::FileName(deep)) + "/inner"));
  // Adds 8 characters, which makes the last name 68 long: the path as a whole is what is stretched
  // here, not a single name.
  const std::string renamed = deep + "-renamed";
  EXPECT_FALSE(panel_.RunShellOperation(nullptr, QMZ_FO_RENAME, 0, deep, renamed, ""));
  EXPECT_TRUE(plat::DirectoryExists(renamed + "/inner"));
  // A delete for good asks as well, and without this answer the script would decline it.
  ui_.answers = {true};
  EXPECT_FALSE(panel_.RunShellOperation(nullptr, QMZ_FO_DELETE, 0, renamed, "", ""));
  EXPECT_FALSE(plat::DirectoryExists(renamed));
  EXPECT_TRUE(ui_.notices.empty());
}

TEST_F(FolderPanel, TheProgressDialogRunsTheOperationAndEnds) {
  // Our own windows: the common progress dialog over the copy; it closes
  // by itself when the copy is done.
  panel_.SetOperationUi(nullptr);
  const std::string work = Place("home/work");
  // Twenty files of 200,000 bytes, 4,000,000 in all, give the copy a run of steps to report to the
  // dialog.
  for (int i = 0; i < 20; ++i)
    ASSERT_TRUE(plat::WriteFileAtomic(work + "/src/deep/file" + std::to_string(i) + ".bin", std::string(200000, 'x')));
  Select({"Desktop", "Home", "work", "dst"});
  // Returns only when the copy is done and the dialog is gone, so the files can be checked at
  // once; a dialog that waited for a user would hang the test here.
  EXPECT_FALSE(panel_.RunShellOperation(&parent_, QMZ_FO_COPY, 0, work + "/src", work + "/dst", ""));
  EXPECT_TRUE(plat::FileExists(work + "/dst/src/deep/file19.bin"));
  EXPECT_EQ(Texts(Tree().GetSelectedItem()), (std::vector<std::string>{"src"}));
  // Silent: no dialog at all.
  EXPECT_FALSE(panel_.RunShellOperation(&parent_, QMZ_FO_COPY, QMZ_FOF_SILENT, work + "/src", work + "/other", ""));
  EXPECT_TRUE(plat::FileExists(work + "/other/src/deep/file0.bin"));
}

TEST_F(FolderPanel, LooksLikeItsGoldenImage) {
  Select({"Desktop", "Music", "Albums"});
  shelltest::Settle();
  // The picture includes the highlighted node and the opened branches, so it depends on the
  // selection above and on the fixture's folders as well as on the drawing code.
  shelltest::ExpectLooksLike(panel_.GetSafeHwnd(), "folder_panel");
}

}  // namespace

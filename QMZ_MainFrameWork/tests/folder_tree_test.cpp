// The shell folder tree on the shell tests' tree of folders (see
// shell_fixture.h): nothing listed before a node opens, the namespace's
// order, hidden folders left out, the link overlay, icons of the system
// image list, expand buttons of removable drives, new folders, F5 and the
// click on the selected label.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "QMZ_ShellTreeCtrl.h"
#include "plat/file.h"
#include "plat/path.h"
#include "plat/thread.h"
#include "plat/window_input.h"
#include "shell_fixture.h"

namespace {

using namespace QMZ::Main;
using shelltest::Place;

struct Host {
  static LRESULT Proc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_QMZ_TREE_RECLICK) ++reclicks;
    return DefWindowProc(h, msg, wp, lp);
  }
  static inline int reclicks = 0;
};

void Pump() {
  MSG m;
  while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&m);
    DispatchMessage(&m);
  }
}

class FolderTree : public shelltest::Fixture {
 protected:
  void SetUp() override {
    shelltest::Fixture::SetUp();
    static bool registered = [] {
      WNDCLASSEX wc{};
      wc.cbSize = sizeof wc;
      wc.lpfnWndProc = &Host::Proc;
      wc.lpszClassName = "QmzShellTreeHost";
      return RegisterClassEx(&wc) != 0;
    }();
    ASSERT_TRUE(registered);
    ASSERT_TRUE(host_.CreateEx(0, "QmzShellTreeHost", "host", WS_POPUP | WS_VISIBLE, 0, 0, 300, 400, nullptr, nullptr));
    ASSERT_TRUE(tree_.Create(WS_CHILD | WS_VISIBLE | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT |
                                 TVS_SHOWSELALWAYS,
                             CRect(0, 0, 300, 400), &host_, 2));
    tree_.FillFromDesktop();
    Pump();
  }
  void TearDown() override {
    tree_.DestroyWindow();
    host_.DestroyWindow();
  }

  std::vector<std::string> Texts(HTREEITEM parent) {
    std::vector<std::string> out;
    for (HTREEITEM c = tree_.GetChildItem(parent); c; c = tree_.GetNextSiblingItem(c))
      out.push_back(std::string(tree_.GetItemText(c)));
    return out;
  }
  HTREEITEM Child(HTREEITEM parent, const std::string& text) {
    for (HTREEITEM c = tree_.GetChildItem(parent); c; c = tree_.GetNextSiblingItem(c))
      if (std::string(tree_.GetItemText(c)) == text) return c;
    return nullptr;
  }
  // The children flag as stored on the node.
  int ChildrenFlag(HTREEITEM node) {
    TVITEM tv{};
    tv.mask = TVIF_CHILDREN | TVIF_HANDLE;
    tv.hItem = node;
    tree_.GetItem(&tv);
    return tv.cChildren;
  }
  HTREEITEM Open(HTREEITEM parent, const std::string& text) {
    HTREEITEM node = Child(parent, text);
    if (node) tree_.Expand(node, TVE_EXPAND);
    return node;
  }

  CWnd host_;
  QMZ_ShellTreeCtrl tree_;
};

TEST_F(FolderTree, NothingIsListedBeforeTheDesktopOpensThenItsPlacesInOrder) {
  HTREEITEM desktop = tree_.GetRootItem();
  ASSERT_TRUE(desktop);
  EXPECT_EQ(std::string(tree_.GetItemText(desktop)), "Desktop");
  EXPECT_EQ(tree_.GetCount(), 1u) << "only the desktop node before anything opens";
  EXPECT_EQ(ChildrenFlag(desktop), 1) << "the desktop shows its expand button";
  tree_.Expand(desktop, TVE_EXPAND);
  EXPECT_EQ(Texts(desktop), (std::vector<std::string>{"Home", "Documents", "Music", "Computer", "Linked", "Projects"}))
      << "hidden folders and files stay out";
  // Below the desktop nothing is listed until its own node opens.
  for (HTREEITEM c = tree_.GetChildItem(desktop); c; c = tree_.GetNextSiblingItem(c)) {
    SCOPED_TRACE(std::string(tree_.GetItemText(c)));
    EXPECT_EQ(tree_.GetChildItem(c), nullptr);
  }
  EXPECT_EQ(tree_.GetNodePath(desktop), Place("home/Desktop"));
  EXPECT_EQ(tree_.GetNodePath(Child(desktop, "Computer")), "") << "the computer is virtual";
  EXPECT_EQ(tree_.GetNodePath(Child(desktop, "Projects")), Place("home/Desktop/Projects"));
}

TEST_F(FolderTree, NodesCarryTheirIconsOverlaysAndExpandButtons) {
  HTREEITEM desktop = tree_.GetRootItem();
  tree_.Expand(desktop, TVE_EXPAND);
  EXPECT_TRUE(tree_.GetImageList(TVSIL_NORMAL) != nullptr) << "the system image list is the tree's";
  struct Case {
    const char* text;
    UINT overlay;   // overlay index in the state
    int children;   // expand button before opening
  } cases[] = {
      {"Home", 0, 1},      // it has sub-folders
      {"Documents", 0, 0}, // no sub-folders: no button
      {"Music", 0, 1},
      {"Computer", 0, 1},
      {"Linked", 2, 0},    // a link to a folder: the link overlay
      {"Projects", 0, 0},  // only a hidden folder and a file inside
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    HTREEITEM node = Child(desktop, c.text);
    ASSERT_TRUE(node);
    EXPECT_EQ(tree_.GetItemState(node, TVIS_OVERLAYMASK), c.overlay << 8);
    EXPECT_EQ(ChildrenFlag(node), c.children);
    int image = -1, selected = -1;
    tree_.GetItemImage(node, image, selected);
    LPITEMIDLIST list = tree_.GetNodeIdList(node);
    ASSERT_TRUE(list);
    EXPECT_EQ(image, QMZ_ShellTreeCtrl::GetIconIndex(list, SHGFI_SMALLICON));
    EXPECT_EQ(selected, QMZ_ShellTreeCtrl::GetIconIndex(list, SHGFI_SMALLICON | SHGFI_OPENICON));
    ILFree(list);
  }
}

TEST_F(FolderTree, RemovableDrivesKeepTheirExpandButtonFixedFoldersLoseIt) {
  HTREEITEM desktop = tree_.GetRootItem();
  tree_.Expand(desktop, TVE_EXPAND);
  HTREEITEM computer = Open(desktop, "Computer");
  ASSERT_TRUE(computer);
  EXPECT_EQ(Texts(computer), (std::vector<std::string>{"File System", "STICK", "Audio (E:)", "CD Drive (F:)"}));
  struct Case {
    const char* text;
    char letter;
  } drives[] = {{"File System", 0}, {"STICK", 0}, {"Audio (E:)", 'E'}, {"CD Drive (F:)", 'F'}};
  for (const Case& c : drives) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(tree_.GetNodeCdLetter(Child(computer, c.text)), c.letter);
  }
  // The empty drive: nothing inside, the button stays (a disc can come).
  HTREEITEM empty = Open(computer, "CD Drive (F:)");
  ASSERT_TRUE(empty);
  EXPECT_EQ(tree_.GetChildItem(empty), nullptr);
  EXPECT_EQ(ChildrenFlag(empty), 1);
  EXPECT_TRUE(tree_.IsOnRemovable(empty));
  // The disc in E: lists its folders.
  HTREEITEM disc = Open(computer, "Audio (E:)");
  EXPECT_EQ(Texts(disc), (std::vector<std::string>{"Extras"}));
  // A stick lists its folders; a folder without sub-folders has no button,
  // and a fixed folder without any loses it once opened.
  HTREEITEM stick = Open(computer, "STICK");
  EXPECT_EQ(Texts(stick), (std::vector<std::string>{"songs"}));
  EXPECT_EQ(ChildrenFlag(Child(stick, "songs")), 0);
  HTREEITEM music = Open(desktop, "Music");
  HTREEITEM albums = Open(music, "Albums");
  ASSERT_TRUE(albums);
  EXPECT_EQ(tree_.GetChildItem(albums), nullptr);
  EXPECT_EQ(ChildrenFlag(albums), 0);
  EXPECT_FALSE(tree_.IsOnRemovable(albums));
}

TEST_F(FolderTree, NewFoldersAndRefreshRebuildTheSelectedNode) {
  HTREEITEM desktop = tree_.GetRootItem();
  tree_.Expand(desktop, TVE_EXPAND);
  HTREEITEM music = Open(tree_.GetRootItem(), "Music");
  ASSERT_TRUE(music);
  tree_.SelectItem(music);
  EXPECT_EQ(tree_.CreateSubFolder("Live"), 1);
  EXPECT_TRUE(plat::DirectoryExists(Place("home/Music/Live")));
  EXPECT_EQ(Texts(music), (std::vector<std::string>{"Albums", "Live"}));
  struct Refused {
    const char* name;
  } refused[] = {{"Live"}, {"Albums"}, {""}, {".."}, {"a/b"}};
  for (const Refused& r : refused) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(tree_.CreateSubFolder(r.name), 0);
  }
  EXPECT_EQ(Texts(music), (std::vector<std::string>{"Albums", "Live"}));
  // The computer has no folder of its own to hold one.
  tree_.SelectItem(Child(desktop, "Computer"));
  EXPECT_EQ(tree_.CreateSubFolder("Nowhere"), 0);
  // A folder made behind the tree's back shows after F5 on its parent.
  ASSERT_TRUE(plat::CreateFolders(Place("home/Music/Singles")));
  tree_.SelectItem(music);
  MSG f5{tree_.GetSafeHwnd(), WM_KEYDOWN, VK_F5, 0, 0, {}};
  EXPECT_TRUE(tree_.PreTranslateMessage(&f5)) << "F5 is the tree's";
  EXPECT_EQ(Texts(music), (std::vector<std::string>{"Albums", "Live", "Singles"}));
  ASSERT_TRUE(plat::DeleteFolderTree(Place("home/Music/Live")));
  ASSERT_TRUE(plat::DeleteFolderTree(Place("home/Music/Singles")));
}

TEST_F(FolderTree, AClickOnTheSelectedLabelAsksToShowTheFolderAgain) {
  HTREEITEM desktop = tree_.GetRootItem();
  tree_.Expand(desktop, TVE_EXPAND);
  HTREEITEM music = Child(desktop, "Music");
  tree_.SelectItem(music);
  CRect label;
  ASSERT_TRUE(tree_.GetItemRect(music, &label, TRUE));
  struct Case {
    const char* what;
    int x;
    int reclicks;
  } cases[] = {{"on the label", label.left + 3, 1}, {"right of the label", label.right + 20, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Host::reclicks = 0;
    POINT at{c.x, label.top + label.Height() / 2};
    tree_.ClientToScreen(&at);
    plat::input::Click(at, 0);
    Pump();
    plat::Sleep(GetDoubleClickTime() + 20);
    EXPECT_EQ(Host::reclicks, c.reclicks);
  }
}

}  // namespace

// The demonstration dialog of the list controls (see lists_demo.h).
#include "lists_demo.h"
#include <cstring>
#include <map>
#include <string>
#include "plat/gdi.h"
#include "plat/imagelist.h"
#include "plat/listview.h"
#include "plat/treeview.h"
#include "plat/winsys.h"

namespace listsdemo {
namespace {

// Builds a modeless dialog with a list view, a header and a tree view in fixed states, and counts
// the notices it gets from the user. Create makes the dialog from Template; WM_INITDIALOG then
// clears the counts and fills the three controls, and WM_NOTIFY updates the counts from then on.
// The counts and the table of tree items are shared by the whole program, so they describe the
// dialog made last and only one should be in use at a time.
Heard g_heard;
// Keyed by the item's text, so two items with the same text would leave only the later one to be
// found.
std::map<std::string, HTREEITEM> g_items;

void Add(plat::DialogTemplate& t, UINT id, const char* kind, int x, int y, int cx, int cy, DWORD style,
         const char* text = "") {
  t.controls.push_back(plat::DialogControl{id, kind, x, y, cx, cy, style | WS_CHILD | WS_VISIBLE, text});
}

// 16 x 16 pictures: a note, a folder, a red corner (the overlay).
HIMAGELIST Images() {
  // Made on the first call and kept for later dialogs; both the list view and the tree use this
  // one list.
  static HIMAGELIST list = nullptr;
  if (list) return list;
  list = ImageList_Create(16, 16, ILC_COLOR32 | ILC_MASK, 3, 1);
  const COLORREF key = RGB(255, 0, 255);
  for (int k = 0; k < 3; ++k) {
    HBITMAP bm = CreateBitmap(16, 16, 1, 32, nullptr);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, bm);
    auto fill = [&](int x, int y, int w, int h, COLORREF c) {
      // The right and bottom edges are exclusive, so (0, 10, 6, 6) fills columns 0 to 5 and rows
      // 10 to 15.
      RECT r{x, y, x + w, y + h};
      HBRUSH b = CreateSolidBrush(c);
      FillRect(dc, &r, b);
      DeleteObject(b);
    };
    // Whatever stays in the key colour becomes the transparent part when the picture is added.
    fill(0, 0, 16, 16, key);
    if (k == 0) {  // a note
      fill(9, 2, 2, 10, RGB(40, 80, 200));
      fill(11, 2, 3, 2, RGB(40, 80, 200));
      fill(5, 10, 5, 4, RGB(40, 80, 200));
    } else if (k == 1) {  // a folder
      fill(1, 3, 6, 2, RGB(214, 170, 60));
      fill(1, 5, 14, 9, RGB(240, 200, 90));
    } else {  // the overlay
      fill(0, 10, 6, 6, RGB(200, 30, 30));
    }
    // The bitmap must leave the device context before the image list can read it and before it is
    // deleted.
    SelectObject(dc, old);
    DeleteDC(dc);
    ImageList_AddMasked(list, bm, key);
    // The image list has copied the picture, so the bitmap can go.
    DeleteObject(bm);
  }
  // Picture 2 becomes overlay number 1, the number that INDEXTOOVERLAYMASK(1) names in the list
  // and the tree.
  ImageList_SetOverlayImage(list, 2, 1);
  return list;
}

void FillSongs(HWND list) {
  SendMessage(list, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_FULLROWSELECT);
  SendMessage(list, LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(Images()));
  const struct {
    const char* title;
    int width, fmt;
  } cols[] = {{"Title", 150, LVCFMT_LEFT}, {"Artist", 110, LVCFMT_LEFT}, {"Time", 52, LVCFMT_RIGHT}};
  for (int c = 0; c < 3; ++c) {
    LVCOLUMN col{};
    col.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT;
    col.pszText = const_cast<char*>(cols[c].title);
    col.cx = cols[c].width;
    col.fmt = cols[c].fmt;
    SendMessage(list, LVM_INSERTCOLUMN, static_cast<WPARAM>(c), reinterpret_cast<LPARAM>(&col));
  }
  const char* rows[kRows][3] = {{"Blue Morning", "The Quiet Hours", "3:41"}, {"Harbour Lights", "Marin", "4:05"},
                                {"Paper Boats", "Lumen", "2:58"},           {"Slow River", "The Quiet Hours", "5:12"},
                                {"Night Train", "Ostra", "3:33"},           {"Open Window", "Marin", "4:47"},
                                {"Copper Sky", "Lumen", "3:09"},            {"Last Light", "Ostra", "6:01"},
                                {"Salt and Stone", "Marin", "3:26"},        {"Winter Garden", "Lumen", "4:18"},
                                {"Far Shore", "Ostra", "5:02"},             {"Quiet Hours", "The Quiet Hours", "2:49"}};
  for (int r = 0; r < kRows; ++r) {
    LVITEM it{};
    it.mask = LVIF_TEXT | LVIF_IMAGE | LVIF_STATE;
    it.iItem = r;
    it.pszText = const_cast<char*>(rows[r][0]);
    it.iImage = 0;
    // Only the overlay bits are set on insertion. Row 2 shows overlay 1, the other rows none.
    it.stateMask = LVIS_OVERLAYMASK;
    it.state = r == 2 ? INDEXTOOVERLAYMASK(1) : 0;
    SendMessage(list, LVM_INSERTITEM, 0, reinterpret_cast<LPARAM>(&it));
    // Insertion sets the text of column 0; the other columns need a message each, once the row
    // exists.
    for (int c = 1; c < 3; ++c) {
      LVITEM s{};
      s.iSubItem = c;
      s.pszText = const_cast<char*>(rows[r][c]);
      SendMessage(list, LVM_SETITEMTEXT, static_cast<WPARAM>(r), reinterpret_cast<LPARAM>(&s));
    }
  }
  LVITEM st{};
  st.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
  st.state = LVIS_SELECTED | LVIS_FOCUSED;
  SendMessage(list, LVM_SETITEMSTATE, kSelected, reinterpret_cast<LPARAM>(&st));
  // The mask now covers the drop highlight alone, so nothing else about that row changes.
  st.stateMask = st.state = LVIS_DROPHILITED;
  SendMessage(list, LVM_SETITEMSTATE, kDropped, reinterpret_cast<LPARAM>(&st));
  // The list is sorted by title, rising.
  HWND header = reinterpret_cast<HWND>(SendMessage(list, LVM_GETHEADER, 0, 0));
  HDITEM hi{};
  hi.mask = HDI_FORMAT;
  // The format is read first so that adding the arrow keeps the alignment and text flags already
  // there.
  SendMessage(header, HDM_GETITEM, 0, reinterpret_cast<LPARAM>(&hi));
  hi.fmt |= HDF_SORTUP;
  SendMessage(header, HDM_SETITEM, 0, reinterpret_cast<LPARAM>(&hi));
}

void FillHeader(HWND header) {
  const struct {
    const char* text;
    int width, fmt;
  } items[] = {{"Name", 120, HDF_LEFT}, {"Size", 80, HDF_RIGHT | HDF_SORTDOWN}, {"Modified", 110, HDF_LEFT}};
  for (int k = 0; k < 3; ++k) {
    HDITEM hi{};
    hi.mask = HDI_TEXT | HDI_WIDTH | HDI_FORMAT;
    hi.pszText = const_cast<char*>(items[k].text);
    hi.cxy = items[k].width;
    // HDF_STRING makes the header show the item's text.
    hi.fmt = items[k].fmt | HDF_STRING;
    SendMessage(header, HDM_INSERTITEM, static_cast<WPARAM>(k), reinterpret_cast<LPARAM>(&hi));
  }
}

HTREEITEM Insert(HWND tree, HTREEITEM parent, const char* text, int image, UINT state = 0) {
  TVINSERTSTRUCT is{};
  is.hParent = parent;
  is.hInsertAfter = TVI_LAST;
  is.item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_STATE;
  is.item.pszText = const_cast<char*>(text);
  // The same picture serves both states, so selecting an item does not change its image.
  is.item.iImage = is.item.iSelectedImage = image;
  is.item.stateMask = TVIS_OVERLAYMASK | TVIS_CUT;
  is.item.state = state;
  auto item = reinterpret_cast<HTREEITEM>(SendMessage(tree, TVM_INSERTITEM, 0, reinterpret_cast<LPARAM>(&is)));
  g_items[text] = item;
  return item;
}

void FillTree(HWND tree) {
  // Handles from an earlier dialog's tree would be stale.
  g_items.clear();
  SendMessage(tree, TVM_SETIMAGELIST, TVSIL_NORMAL, reinterpret_cast<LPARAM>(Images()));
  HTREEITEM library = Insert(tree, TVI_ROOT, "Library", 1);
  HTREEITEM music = Insert(tree, library, "Music", 1);
  Insert(tree, music, "Albums", 1);
  Insert(tree, music, "Artists", 1);
  Insert(tree, music, "Genres", 1, INDEXTOOVERLAYMASK(1));
  // Videos gets a child but is not expanded below, so it shows a button and hides Concerts.
  HTREEITEM videos = Insert(tree, library, "Videos", 1, TVIS_CUT);
  Insert(tree, videos, "Concerts", 1);
  Insert(tree, library, "Pictures", 1);
  HTREEITEM lists = Insert(tree, library, "Playlists", 1);
  Insert(tree, lists, "Favourites", 0);
  Insert(tree, lists, "Evening", 0);
  // Expanding waits until the children exist, because an item without children has nothing to
  // open.
  SendMessage(tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(library));
  SendMessage(tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(music));
  SendMessage(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(g_items["Albums"]));
  // The drop highlight is separate from the selection: Albums stays selected while Pictures is
  // highlighted.
  SendMessage(tree, TVM_SELECTITEM, TVGN_DROPHILITE, reinterpret_cast<LPARAM>(g_items["Pictures"]));
}

}  // namespace

plat::DialogTemplate Template() {
  plat::DialogTemplate t;
  t.id = 9901;
  t.cx = 330;
  t.cy = 150;
  t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
  t.caption = "Lists";
  t.font_size = 9;
  t.font_face = "DejaVu Sans";
  // LVS_SHAREIMAGELISTS keeps the control from destroying the image list along with itself; a
  // later dialog would otherwise get a dead handle from Images. Positions and sizes are in dialog
  // units, not pixels.
  Add(t, kSongs, "listview", 8, 8, 200, 100,
      WS_TABSTOP | WS_BORDER | LVS_REPORT | LVS_SHOWSELALWAYS | LVS_SHAREIMAGELISTS);
  Add(t, kHeader, "header", 8, 114, 200, 12, HDS_BUTTONS | HDS_HORZ);
  Add(t, kTree, "treeview", 214, 8, 108, 118,
      WS_TABSTOP | WS_BORDER | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_SHOWSELALWAYS);
  Add(t, IDOK, "button", 272, 130, 50, 14, WS_TABSTOP | BS_DEFPUSHBUTTON, "OK");
  return t;
}

INT_PTR Proc(HWND dlg, UINT msg, WPARAM, LPARAM lp) {
  switch (msg) {
    case WM_INITDIALOG:
      // Cleared before the controls are filled, so that notices caused by the filling are counted.
      g_heard = Heard{};
      FillSongs(GetDlgItem(dlg, kSongs));
      FillHeader(GetDlgItem(dlg, kHeader));
      FillTree(GetDlgItem(dlg, kTree));
      // FALSE tells the dialog manager not to set the default focus.
      return FALSE;
    case WM_NOTIFY: {
      auto* nm = reinterpret_cast<NMHDR*>(lp);
      // Codes such as NM_CLICK are common to several controls, so the sender's id is checked as
      // well.
      if (nm->idFrom == kSongs && nm->code == LVN_COLUMNCLICK) {
        ++g_heard.column_clicks;
        g_heard.last_column = reinterpret_cast<NMLISTVIEW*>(nm)->iSubItem;
      } else if (nm->idFrom == kSongs && nm->code == NM_CLICK) {
        ++g_heard.row_clicks;
        g_heard.last_row = reinterpret_cast<NMITEMACTIVATE*>(nm)->iItem;
      } else if (nm->idFrom == kTree && nm->code == TVN_ITEMEXPANDED) {
        ++g_heard.expanded;
      }
      return FALSE;
    }
    case WM_COMMAND:
      // Commands are taken without any action, so OK does not close the dialog; whoever created it
      // destroys it.
      return TRUE;
  }
  return FALSE;
}

HWND Create(int x, int y) {
  HWND dlg = CreateDialogIndirectParam(Template(), nullptr, Proc, 0);
  if (!dlg) return nullptr;
  // The template has neither a position nor WS_VISIBLE, so the dialog is moved while still hidden
  // and then shown. SWP_NOSIZE keeps the size worked out from the template and makes the two zeros
  // unused.
  SetWindowPos(dlg, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  ShowWindow(dlg, SW_SHOW);
  return dlg;
}

Heard& Notices() { return g_heard; }

HTREEITEM TreeItem(HWND, const char* text) {
  // Looks up with find, since indexing the map would add an empty entry for an unknown text. The
  // window argument is ignored: the answer comes from the tree filled last.
  auto it = g_items.find(text);
  return it == g_items.end() ? nullptr : it->second;
}

}  // namespace listsdemo

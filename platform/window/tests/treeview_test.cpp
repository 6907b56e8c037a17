// The tree view, driven by scripted input: items and their relations,
// lazy filling on expansion, sorting with a comparer, selection by mouse and
// keys, hit tests, images and states in pixels, label editing.
#include <gtest/gtest.h>
#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>
#include "list_test_util.h"
#include "plat/treeview.h"

namespace {

using namespace wintest;

// Child window id of the tree, passed through the menu parameter of CreateWindowEx.
constexpr int kTree = 70;

// A parent window with one tree view filling it. Each notice from the tree is recorded, then
// passed to on_notify for an answer; tests drive the tree by messages or input and compare the
// records. The handler captures this, so the object has to stay where it was built while the
// window lives.
struct TreeHost {
  Handler h;
  HWND wnd = nullptr;
  HWND tree = nullptr;
  std::vector<UINT> codes;
  std::vector<NMTREEVIEW> notes;  // the NMTREEVIEW notices, in order
  std::vector<std::string> edited;
  std::function<LRESULT(NMHDR*)> on_notify;  // answers a notice first when set

  explicit TreeHost(DWORD style, int cx = 260, int cy = 220) {
    h.handle = [this](HWND, UINT msg, WPARAM, LPARAM lp) -> std::optional<LRESULT> {
      if (msg != WM_NOTIFY) return std::nullopt;
      auto* nm = reinterpret_cast<NMHDR*>(lp);
      // tree is null until CreateWindowEx returns, so notices sent during creation are answered
      // with 0 and not recorded.
      if (nm->hwndFrom != tree) return 0;
      codes.push_back(nm->code);
      switch (nm->code) {
        case TVN_SELCHANGING:
        case TVN_SELCHANGED:
        case TVN_ITEMEXPANDING:
        case TVN_ITEMEXPANDED:
        case TVN_DELETEITEM:
        case TVN_BEGINDRAG:
        // Copied by value, because the sender's structure is only good for the duration of the
        // message. Texts it points to are not copied.
        case TVN_BEGINRDRAG: notes.push_back(*reinterpret_cast<NMTREEVIEW*>(lp)); break;
        case TVN_ENDLABELEDIT: {
          auto* di = reinterpret_cast<NMTVDISPINFO*>(lp);
          // A null text is how the tree reports a cancelled edit; otherwise the string is copied
          // while it is still valid.
          edited.push_back(di->item.pszText ? di->item.pszText : "<cancelled>");
          break;
        }
      }
      // Recording is done by now, so notices that on_notify refuses are in the lists as well.
      // Without on_notify the answer is 0, which lets expansions and selection changes go ahead.
      if (on_notify) return on_notify(nm);
      return 0;
    };
    wnd = Make(&h, WS_POPUP | WS_VISIBLE, 120, 80, cx, cy);
    tree = CreateWindowEx(0, WC_TREEVIEW, "", WS_CHILD | WS_VISIBLE | style, 0, 0, cx, cy, wnd,
                          reinterpret_cast<HMENU>(static_cast<INT_PTR>(kTree)), nullptr, nullptr);
  }
  ~TreeHost() { DestroyWindow(wnd); }
  // children is -2 when the caller has nothing to say about children, and TVIF_CHILDREN is then
  // left out of the mask. -1 could not serve for that, as it is I_CHILDRENCALLBACK. Returns the
  // new item's handle.
  HTREEITEM Add(const char* text, HTREEITEM parent = TVI_ROOT, LPARAM param = 0, HTREEITEM after = TVI_LAST,
                int children = -2) {
    TVINSERTSTRUCT is{};
    is.hParent = parent;
    is.hInsertAfter = after;
    is.item.mask = TVIF_TEXT | TVIF_PARAM | (children != -2 ? TVIF_CHILDREN : 0);
    is.item.pszText = const_cast<char*>(text);
    is.item.lParam = param;
    is.item.cChildren = children;
    return reinterpret_cast<HTREEITEM>(SendMessage(tree, TVM_INSERTITEM, 0, reinterpret_cast<LPARAM>(&is)));
  }
  // code picks the relation (next, child, parent and so on). For the root, the selection and the
  // drop target no starting item is needed, so it may be null.
  HTREEITEM Next(HTREEITEM it, UINT code) const {
    return reinterpret_cast<HTREEITEM>(SendMessage(tree, TVM_GETNEXTITEM, code, reinterpret_cast<LPARAM>(it)));
  }
  // The buffer starts zeroed, so a failed request gives an empty string. Texts of 128 bytes or
  // more do not fit.
  std::string Text(HTREEITEM it) const {
    char buf[128] = {};
    TVITEM ti{};
    ti.hItem = it;
    ti.mask = TVIF_TEXT;
    ti.pszText = buf;
    ti.cchTextMax = sizeof buf;
    SendMessage(tree, TVM_GETITEM, 0, reinterpret_cast<LPARAM>(&ti));
    return buf;
  }
  // The texts of the visible items, top to bottom.
  std::vector<std::string> Shown() const {
    std::vector<std::string> out;
    // TVGN_NEXTVISIBLE passes over children of collapsed parents, so the list shows which nodes
    // are open as well as their order.
    for (HTREEITEM it = Next(nullptr, TVGN_ROOT); it; it = Next(it, TVGN_NEXTVISIBLE)) out.push_back(Text(it));
    return out;
  }
  RECT Rect(HTREEITEM it, bool label) const {
    RECT r{};
    // TVM_GETITEMRECT expects the item's handle in the first bytes of the rectangle it will fill.
    // The return value is dropped here, so use this only for items that are not hidden under a
    // collapsed parent.
    std::memcpy(static_cast<void*>(&r), &it, sizeof it);
    // A nonzero label asks for the text's rectangle, zero for the whole row.
    SendMessage(tree, TVM_GETITEMRECT, label, reinterpret_cast<LPARAM>(&r));
    return r;
  }
  // Keeps order and repeats, so a comparison checks the sequence of notices and also that none
  // came twice.
  std::vector<UINT> Only(std::initializer_list<UINT> kinds) const {
    std::vector<UINT> out;
    for (UINT c : codes)
      if (std::find(kinds.begin(), kinds.end(), c) != kinds.end()) out.push_back(c);
    return out;
  }
  // Forgets the records only; on_notify stays set.
  void Clear() {
    codes.clear();
    notes.clear();
    edited.clear();
  }
};

// TVS_LINESATROOT gives top-level items a button column too, which the button tests rely on.
// TVS_SHOWSELALWAYS keeps the selection drawn without focus.
constexpr DWORD kTreeStyle = TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_SHOWSELALWAYS;

TEST(TreeView, ItemsRelationsExpansionAndTheirNotices) {
  TreeHost host(kTreeStyle);
  ASSERT_TRUE(host.tree);
  HTREEITEM music = host.Add("Music");
  HTREEITEM pictures = host.Add("Pictures");
  HTREEITEM rock = host.Add("Rock", music);
  HTREEITEM jazz = host.Add("Jazz", music);
  HTREEITEM first = host.Add("Ambient", music, 0, TVI_FIRST);
  // The siblings are Ambient, Rock, Jazz at this point, which is not alphabetical. Blues goes in
  // before Rock, and the others keep their places.
  HTREEITEM sorted = host.Add("Blues", music, 0, TVI_SORT);
  EXPECT_EQ(SendMessage(host.tree, TVM_GETCOUNT, 0, 0), 6);
  EXPECT_EQ(host.Next(nullptr, TVGN_ROOT), music);
  EXPECT_EQ(host.Next(music, TVGN_NEXT), pictures);
  EXPECT_EQ(host.Next(music, TVGN_CHILD), first);
  EXPECT_EQ(host.Next(first, TVGN_NEXT), sorted) << "TVI_SORT places Blues after Ambient";
  EXPECT_EQ(host.Next(sorted, TVGN_NEXT), rock);
  EXPECT_EQ(host.Next(jazz, TVGN_PARENT), music);
  EXPECT_EQ(host.Next(music, TVGN_PARENT), nullptr);
  EXPECT_EQ(host.Shown(), (std::vector<std::string>{"Music", "Pictures"}));
  RECT hidden{};
  // Done by hand instead of with Rect, because the answer matters here: an item under a collapsed
  // parent has no rectangle and the message returns FALSE.
  std::memcpy(static_cast<void*>(&hidden), &rock, sizeof rock);
  EXPECT_FALSE(SendMessage(host.tree, TVM_GETITEMRECT, FALSE, reinterpret_cast<LPARAM>(&hidden)));

  host.Clear();
  ASSERT_TRUE(SendMessage(host.tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(music)));
  EXPECT_EQ(host.Only({TVN_ITEMEXPANDING, TVN_ITEMEXPANDED}), (std::vector<UINT>{TVN_ITEMEXPANDING, TVN_ITEMEXPANDED}));
  EXPECT_EQ(host.notes[0].action, TVE_EXPAND);
  EXPECT_EQ(host.notes[0].itemNew.hItem, music);
  // The second notice comes after the change and already carries the new state.
  EXPECT_TRUE(host.notes[1].itemNew.state & TVIS_EXPANDED);
  EXPECT_EQ(host.Shown(), (std::vector<std::string>{"Music", "Ambient", "Blues", "Rock", "Jazz", "Pictures"}));
  RECT r_music = host.Rect(music, false), r_rock = host.Rect(rock, false);
  // Ambient and Blues lie between them, so Rock starts three row heights below Music.
  EXPECT_EQ(r_rock.top - r_music.top, 3 * (r_music.bottom - r_music.top));
  EXPECT_GT(host.Rect(rock, true).left, host.Rect(music, true).left) << "children are indented";

  // A refused expansion changes nothing; collapsing sends the collapse action.
  host.on_notify = [](NMHDR* nm) -> LRESULT { return nm->code == TVN_ITEMEXPANDING; };
  // The owner now answers TVN_ITEMEXPANDING with nonzero, which refuses. The same notice is sent
  // for collapsing, so the node stays open.
  EXPECT_FALSE(SendMessage(host.tree, TVM_EXPAND, TVE_COLLAPSE, reinterpret_cast<LPARAM>(music)));
  EXPECT_TRUE(SendMessage(host.tree, TVM_GETITEMSTATE, reinterpret_cast<WPARAM>(music), TVIS_EXPANDED));
  host.on_notify = nullptr;
  host.Clear();
  // Music is open, so toggling collapses it.
  ASSERT_TRUE(SendMessage(host.tree, TVM_EXPAND, TVE_TOGGLE, reinterpret_cast<LPARAM>(music)));
  // Stops the test here if a notice is lacking, before notes[1] is read.
  ASSERT_EQ(host.notes.size(), 2u);
  EXPECT_EQ(host.notes[1].action, TVE_COLLAPSE);
  EXPECT_EQ(host.Shown(), (std::vector<std::string>{"Music", "Pictures"}));
  // An item without children does not expand.
  EXPECT_FALSE(SendMessage(host.tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(pictures)));

  // Deleting a parent tells of its children first, then of itself.
  host.Clear();
  ASSERT_TRUE(SendMessage(host.tree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(music)));
  std::vector<HTREEITEM> gone;
  for (const NMTREEVIEW& n : host.notes)
    if (n.hdr.code == TVN_DELETEITEM) gone.push_back(n.itemOld.hItem);
  // Children come in sibling order and the parent last, so an owner can still use the parent's
  // data while its children go.
  EXPECT_EQ(gone, (std::vector<HTREEITEM>{first, sorted, rock, jazz, music}));
  // Six items less Music and its four children leaves Pictures.
  EXPECT_EQ(SendMessage(host.tree, TVM_GETCOUNT, 0, 0), 1);
  // rock was deleted along with its parent; the tree has to recognise the old handle and answer
  // FALSE.
  EXPECT_FALSE(SendMessage(host.tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(rock))) << "a stale handle";
}

// order comes from the lParam of TVSORTCB: 1 sorts upwards, -1 downwards. For params 3 and 1 the
// result is 2 or -2, so 3 goes after or before 1. The cast to int holds for small params like
// those used here.
int CALLBACK_ByParam(LPARAM a, LPARAM b, LPARAM order) { return static_cast<int>(order * (a - b)); }

TEST(TreeView, FillsANodeLazilyAndSortsItsChildrenWithAComparer) {
  TreeHost host(kTreeStyle);
  // A node that says it has children before it has any.
  HTREEITEM lazy = host.Add("Lazy", TVI_ROOT, 0, TVI_LAST, 1);
  HTREEITEM callback = host.Add("Callback", TVI_ROOT, 0, TVI_LAST, I_CHILDRENCALLBACK);
  int fills = 0;
  host.on_notify = [&](NMHDR* nm) -> LRESULT {
    if (nm->code == TVN_ITEMEXPANDING) {
      auto* tv = reinterpret_cast<NMTREEVIEW*>(nm);
      // Fills only when this node opens and has no child yet. Without the last condition each
      // reopening would add three more children.
      if (tv->action == TVE_EXPAND && tv->itemNew.hItem == lazy && !host.Next(lazy, TVGN_CHILD)) {
        ++fills;
        // Added out of order, with the number as param, so that the sort below has something to
        // do.
        for (int k : {3, 1, 2}) host.Add(("Child " + std::to_string(k)).c_str(), lazy, k);
        TVSORTCB sort{lazy, &CALLBACK_ByParam, 1};
        SendMessage(host.tree, TVM_SORTCHILDRENCB, 0, reinterpret_cast<LPARAM>(&sort));
      }
    }
    if (nm->code == TVN_GETDISPINFO) {
      auto* di = reinterpret_cast<NMTVDISPINFO*>(nm);
      // Answers for the node added with I_CHILDRENCALLBACK: no children.
      if (di->item.mask & TVIF_CHILDREN) di->item.cChildren = 0;
    }
    // 0 lets the expansion go on, now with the children in place.
    return 0;
  };
  Settle();
  // The button of the lazy node, and none for the callback node that answers 0.
  RECT lr = host.Rect(lazy, true);
  TVHITTESTINFO hi{{lr.left - 20 - 19 / 2 + 10, (lr.top + lr.bottom) / 2}, 0, nullptr};
  hi.pt.x = host.Rect(lazy, true).left;
  // Find the button: the middle of the column left of the label's image.
  for (int x = 0; x < lr.left; ++x) {
    // Walks along the row and stops at the first pixel that reports the button, so the test needs
    // no knowledge of button width or indent. If none is found, the flags of the last pixel fail
    // the check below.
    hi.pt.x = x;
    SendMessage(host.tree, TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hi));
    if (hi.flags == TVHT_ONITEMBUTTON) break;
  }
  ASSERT_EQ(hi.flags, TVHT_ONITEMBUTTON);
  ASSERT_EQ(hi.hItem, lazy);
  RECT cr = host.Rect(callback, true);
  // The same column, but in the middle of the callback node's row.
  TVHITTESTINFO hc{{hi.pt.x, (cr.top + cr.bottom) / 2}, 0, nullptr};
  SendMessage(host.tree, TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hc));
  EXPECT_EQ(hc.flags, TVHT_ONITEMINDENT) << "no children: no button";

  ClickAt(host.tree, hi.pt.x, hi.pt.y);
  // The click on the button sent TVN_ITEMEXPANDING, and the children were added inside that
  // notice.
  EXPECT_EQ(fills, 1);
  EXPECT_EQ(host.Shown(), (std::vector<std::string>{"Lazy", "Child 1", "Child 2", "Child 3", "Callback"}));
  // Sorting the other way round, and by text.
  TVSORTCB down{lazy, &CALLBACK_ByParam, -1};
  ASSERT_TRUE(SendMessage(host.tree, TVM_SORTCHILDRENCB, 0, reinterpret_cast<LPARAM>(&down)));
  EXPECT_EQ(host.Shown(), (std::vector<std::string>{"Lazy", "Child 3", "Child 2", "Child 1", "Callback"}));
  ASSERT_TRUE(SendMessage(host.tree, TVM_SORTCHILDREN, 0, reinterpret_cast<LPARAM>(lazy)));
  EXPECT_EQ(host.Shown(), (std::vector<std::string>{"Lazy", "Child 1", "Child 2", "Child 3", "Callback"}));
  // Collapsed and opened again, it is not filled twice.
  ClickAt(host.tree, hi.pt.x, hi.pt.y);
  // Waits out the double-click time; two clicks so close on one spot would otherwise count as a
  // double click.
  plat::Sleep(GetDoubleClickTime() + 20);
  ClickAt(host.tree, hi.pt.x, hi.pt.y);
  EXPECT_EQ(fills, 1);
  EXPECT_EQ(host.Shown().size(), 5u);
  // TVE_COLLAPSERESET drops the children: the next expansion fills again.
  SendMessage(host.tree, TVM_EXPAND, TVE_COLLAPSE | TVE_COLLAPSERESET, reinterpret_cast<LPARAM>(lazy));
  // The children are gone, which makes the fill condition true again.
  EXPECT_EQ(host.Next(lazy, TVGN_CHILD), nullptr);
  SendMessage(host.tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(lazy));
  EXPECT_EQ(fills, 2);
}

TEST(TreeView, TextsAndImagesAskedWhenShown) {
  TreeHost host(kTreeStyle);
  TVINSERTSTRUCT is{};
  is.hParent = TVI_ROOT;
  is.hInsertAfter = TVI_LAST;
  is.item.mask = TVIF_TEXT | TVIF_PARAM | TVIF_IMAGE | TVIF_SELECTEDIMAGE;
  // Text and both images are left for the owner to supply. The param, 42, is all the item stores
  // to build them from.
  is.item.pszText = LPSTR_TEXTCALLBACK;
  is.item.iImage = I_IMAGECALLBACK;
  is.item.iSelectedImage = I_IMAGECALLBACK;
  is.item.lParam = 42;
  auto it = reinterpret_cast<HTREEITEM>(SendMessage(host.tree, TVM_INSERTITEM, 0, reinterpret_cast<LPARAM>(&is)));
  ASSERT_TRUE(it);
  int asked = 0;
  host.on_notify = [&](NMHDR* nm) -> LRESULT {
    if (nm->code != TVN_GETDISPINFO) return 0;
    auto* di = reinterpret_cast<NMTVDISPINFO*>(nm);
    ++asked;
    // Writes into the buffer the tree supplies, no further than cchTextMax. Each part is answered
    // only when the mask asks for it.
    if (di->item.mask & TVIF_TEXT) snprintf(di->item.pszText, static_cast<size_t>(di->item.cchTextMax), "Node %ld", static_cast<long>(di->item.lParam));
    if (di->item.mask & TVIF_IMAGE) di->item.iImage = 0;
    if (di->item.mask & TVIF_SELECTEDIMAGE) di->item.iSelectedImage = 0;
    // The owner keeps the answer in the item: it is not asked again.
    di->item.mask |= TVIF_DI_SETITEM;
    return 0;
  };
  EXPECT_EQ(host.Text(it), "Node 42");
  // No messages are pumped between setting on_notify and here, so painting adds no request and the
  // count is that of Text alone.
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(host.Text(it), "Node 42");
  // The second read comes from the stored text.
  EXPECT_EQ(asked, 1);
}


TEST(TreeView, ClicksAndKeysSelectAfterTheClickNotice) {
  TreeHost host(kTreeStyle);
  HTREEITEM a = host.Add("Alpha");
  HTREEITEM a1 = host.Add("Alpha one", a);
  host.Add("Alpha two", a);
  HTREEITEM b = host.Add("Beta");
  Settle();
  RECT rb = host.Rect(b, true);
  // Drops the notices from filling the tree, so that only those of the click are compared.
  host.Clear();
  ClickAt(host.tree, rb.left + 5, (rb.top + rb.bottom) / 2);
  EXPECT_EQ(host.Next(nullptr, TVGN_CARET), b);
  EXPECT_EQ(GetFocus(), host.tree);
  // NM_CLICK comes first: the owner still sees the old selection there.
  EXPECT_EQ(host.Only({NM_CLICK, TVN_SELCHANGING, TVN_SELCHANGED}),
            (std::vector<UINT>{NM_CLICK, TVN_SELCHANGING, TVN_SELCHANGED}));
  ASSERT_EQ(host.notes.size(), 2u);
  EXPECT_EQ(host.notes[1].action, TVC_BYMOUSE);
  // Nothing was selected before, so there is no old item.
  EXPECT_EQ(host.notes[1].itemOld.hItem, nullptr);
  EXPECT_EQ(host.notes[1].itemNew.hItem, b);
  // A click right of a label does not select.
  RECT ra = host.Rect(a, true);
  ClickAt(host.tree, ra.right + 30, (ra.top + ra.bottom) / 2);
  // The row is hit but the label is not, so Beta stays selected.
  EXPECT_EQ(host.Next(nullptr, TVGN_CARET), b);

  // Keys: up, right opens, right again goes to the first child, left back.
  auto key = [](UINT vk) {
    plat::input::Key(vk, true);
    plat::input::Key(vk, false);
    PumpPending();
  };
  key(VK_UP);
  // Alpha is still closed, so the item above Beta is Alpha itself, not one of its children.
  EXPECT_EQ(host.Next(nullptr, TVGN_CARET), a);
  key(VK_RIGHT);
  EXPECT_TRUE(SendMessage(host.tree, TVM_GETITEMSTATE, reinterpret_cast<WPARAM>(a), TVIS_EXPANDED));
  key(VK_RIGHT);
  EXPECT_EQ(host.Next(nullptr, TVGN_CARET), a1);
  EXPECT_EQ(host.notes.back().action, TVC_BYKEYBOARD);
  key(VK_LEFT);
  // Left on a child without children goes to its parent; only the next one, on the open parent,
  // closes it.
  EXPECT_EQ(host.Next(nullptr, TVGN_CARET), a);
  key(VK_LEFT);
  EXPECT_FALSE(SendMessage(host.tree, TVM_GETITEMSTATE, reinterpret_cast<WPARAM>(a), TVIS_EXPANDED));
  // Type-ahead.
  plat::input::Text("b");
  PumpPending();
  // Beta is the item whose text starts with the typed letter.
  EXPECT_EQ(host.Next(nullptr, TVGN_CARET), b);

  // A refused change keeps the selection; collapsing moves it up to the parent.
  host.on_notify = [](NMHDR* nm) -> LRESULT { return nm->code == TVN_SELCHANGING; };
  // A nonzero answer to TVN_SELCHANGING refuses the change, and the message returns FALSE.
  EXPECT_FALSE(SendMessage(host.tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(a)));
  EXPECT_EQ(host.Next(nullptr, TVGN_CARET), b);
  // Taken away again, or the selections below would be refused too.
  host.on_notify = nullptr;
  ASSERT_TRUE(SendMessage(host.tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(a1)));
  EXPECT_TRUE(SendMessage(host.tree, TVM_GETITEMSTATE, reinterpret_cast<WPARAM>(a), TVIS_EXPANDED))
      << "selecting a hidden item opens its parents";
  SendMessage(host.tree, TVM_EXPAND, TVE_COLLAPSE, reinterpret_cast<LPARAM>(a));
  EXPECT_EQ(host.Next(nullptr, TVGN_CARET), a);
  // Deleting the selected item selects its neighbour.
  SendMessage(host.tree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(a));
  // Alpha's children went with it, which leaves Beta as the only item to select.
  EXPECT_EQ(host.Next(nullptr, TVGN_CARET), b);
}

// An image list of 16x16 pictures: 0 green, 1 blue, 2 a red corner (overlay).
HIMAGELIST Pictures() {
  // The mask is needed for the transparent colour given below. The caller owns the list and
  // destroys it.
  HIMAGELIST il = ImageList_Create(16, 16, ILC_COLOR32 | ILC_MASK, 3, 1);
  // One strip 48 wide, which the image list cuts into three pictures of 16.
  HBITMAP bm = CreateBitmap(48, 16, 1, 32, nullptr);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, bm);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 48; ++x) {
      // The third picture starts at x 32, so x from 40 and y from 8 is its lower right quarter.
      // The rest is magenta, the colour made transparent below.
      COLORREF c = x < 16 ? RGB(0, 160, 0) : x < 32 ? RGB(0, 0, 200) : (x >= 40 && y >= 8 ? RGB(220, 0, 0) : RGB(255, 0, 255));
      SetPixel(dc, x, y, c);
    }
  // The bitmap has to be out of the DC before the image list can work with it.
  SelectObject(dc, old);
  DeleteDC(dc);
  ImageList_AddMasked(il, bm, RGB(255, 0, 255));
  // The list has its own copy of the pixels by now.
  DeleteObject(bm);
  // Picture 2 becomes overlay 1. Overlays count from 1, which is the number INDEXTOOVERLAYMASK
  // takes later.
  ImageList_SetOverlayImage(il, 2, 1);
  return il;
}

TEST(TreeView, HitTestPartsImagesOverlaysCutAndDropHighlight) {
  TreeHost host(kTreeStyle);
  HIMAGELIST il = Pictures();
  SendMessage(host.tree, TVM_SETIMAGELIST, TVSIL_NORMAL, reinterpret_cast<LPARAM>(il));
  SendMessage(host.tree, TVM_SETITEMHEIGHT, 20, 0);
  EXPECT_EQ(SendMessage(host.tree, TVM_GETITEMHEIGHT, 0, 0), 20);
  TVINSERTSTRUCT is{};
  is.hParent = TVI_ROOT;
  is.hInsertAfter = TVI_LAST;
  is.item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_STATE;
  is.item.pszText = const_cast<char*>("Folder");
  is.item.iImage = 0;
  is.item.iSelectedImage = 1;
  // Only the state bits named in stateMask are taken from state.
  is.item.stateMask = TVIS_OVERLAYMASK;
  is.item.state = INDEXTOOVERLAYMASK(1);
  auto folder = reinterpret_cast<HTREEITEM>(SendMessage(host.tree, TVM_INSERTITEM, 0, reinterpret_cast<LPARAM>(&is)));
  is.item.pszText = const_cast<char*>("Ghost");
  // The structure is used again with the same images, but the mask now names only the cut bit, so
  // Ghost gets no overlay.
  is.item.stateMask = TVIS_CUT;
  is.item.state = TVIS_CUT;
  auto ghost = reinterpret_cast<HTREEITEM>(SendMessage(host.tree, TVM_INSERTITEM, 0, reinterpret_cast<LPARAM>(&is)));
  // Gives Folder the button that the first hit test looks for.
  host.Add("Child", folder);
  Settle();
  RECT label = host.Rect(folder, true);
  int y = (label.top + label.bottom) / 2;
  EXPECT_EQ(label.bottom - label.top, 20);
  // Counts back from the label: a gap of 3, then the 16 pixels of the image. All the x positions
  // below start from this.
  int icon = label.left - 3 - 16;  // the image lies just left of the label
  struct Case {
    int x;
    UINT flags;
  } cases[] = {{icon - 10, TVHT_ONITEMBUTTON}, {icon + 4, TVHT_ONITEMICON},
               {label.left + 4, TVHT_ONITEMLABEL}, {label.right + 10, TVHT_ONITEMRIGHT}};
  for (const Case& c : cases) {
    SCOPED_TRACE("x " + std::to_string(c.x));
    TVHITTESTINFO hi{{c.x, y}, 0, nullptr};
    EXPECT_EQ(reinterpret_cast<HTREEITEM>(SendMessage(host.tree, TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hi))), folder);
    // Each x lies in a different part of the same row, so the item is the same and only the flags
    // change.
    EXPECT_EQ(hi.flags, c.flags);
  }
  // Left of a child's column is its indent.
  SendMessage(host.tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(folder));
  // One row height of 20 further down, where Child now stands.
  TVHITTESTINFO indent{{2, y + 20}, 0, nullptr};
  SendMessage(host.tree, TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&indent));
  EXPECT_EQ(indent.flags, TVHT_ONITEMINDENT);
  SendMessage(host.tree, TVM_EXPAND, TVE_COLLAPSE, reinterpret_cast<LPARAM>(folder));
  // Two rows of 20 end well above y 150, so there is no item at this point.
  TVHITTESTINFO below{{20, 150}, 0, nullptr};
  EXPECT_EQ(SendMessage(host.tree, TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&below)), 0);
  EXPECT_EQ(below.flags, TVHT_NOWHERE);

  // Pixels: the image, its overlay, the dimmed image of a cut item.
  EXPECT_EQ(Pixel(host.tree, icon + 2, label.top + 4), RGB(0, 160, 0));
  // The red part starts 8 pixels into the picture each way. At x 12 and y 14 the point lies in it
  // wherever the 16 high image sits in the 20 high row.
  EXPECT_EQ(Pixel(host.tree, icon + 12, label.top + 14), RGB(220, 0, 0)) << "overlay 1";
  RECT gl = host.Rect(ghost, true);
  COLORREF dim = Pixel(host.tree, icon + 2, gl.top + 4);
  // The green picture has no red at all, so red above 100 can only come from mixing in the white
  // background.
  EXPECT_GT(GetRValue(dim), 100) << "a cut item's image is mixed with the background";
  // The selected image, and the drop highlight over the label.
  SendMessage(host.tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(folder));
  // Selected, Folder shows iSelectedImage, the blue picture. This point is outside the overlay's
  // red corner.
  EXPECT_EQ(Pixel(host.tree, icon + 2, label.top + 4), RGB(0, 0, 200));
  SendMessage(host.tree, TVM_SELECTITEM, TVGN_DROPHILITE, reinterpret_cast<LPARAM>(ghost));
  EXPECT_EQ(host.Next(nullptr, TVGN_DROPHILITE), ghost);
  EXPECT_TRUE(SendMessage(host.tree, TVM_GETITEMSTATE, reinterpret_cast<WPARAM>(ghost), TVIS_DROPHILITED));
  // A point near the label's top right corner, away from the letters, so it shows the fill and not
  // the text.
  EXPECT_EQ(Pixel(host.tree, gl.right - 2, gl.top + 2), GetSysColor(COLOR_HIGHLIGHT));
  // A null item takes the highlight away, and the same pixel returns to the window colour.
  SendMessage(host.tree, TVM_SELECTITEM, TVGN_DROPHILITE, 0);
  EXPECT_EQ(Pixel(host.tree, gl.right - 2, gl.top + 2), GetSysColor(COLOR_WINDOW));
  // The tree draws from the image list and does not free it, so the window goes first and the list
  // after it. wnd is cleared so that the destructor does not destroy the same handle again.
  DestroyWindow(host.wnd);
  host.wnd = nullptr;
  ImageList_Destroy(il);
}

TEST(TreeView, LabelsAreEditedInPlace) {
  TreeHost host(kTreeStyle | TVS_EDITLABELS);
  HTREEITEM a = host.Add("Playlist");
  HTREEITEM b = host.Add("Other");
  // A nonzero answer to TVN_ENDLABELEDIT accepts the new text.
  host.on_notify = [](NMHDR* nm) -> LRESULT { return nm->code == TVN_ENDLABELEDIT; };
  SetFocus(host.tree);
  auto edit = reinterpret_cast<HWND>(SendMessage(host.tree, TVM_EDITLABEL, 0, reinterpret_cast<LPARAM>(a)));
  ASSERT_TRUE(edit);
  EXPECT_EQ(reinterpret_cast<HWND>(SendMessage(host.tree, TVM_GETEDITCONTROL, 0, 0)), edit);
  EXPECT_EQ(GetFocus(), edit);
  EXPECT_EQ(GetWindowTextString(edit), "Playlist");
  // The result has nothing left of "Playlist", so the edit opens with its whole text selected and
  // typing replaces it.
  plat::input::Text("Road trip");
  plat::input::Key(VK_RETURN, true);
  plat::input::Key(VK_RETURN, false);
  PumpPending();
  PumpPending();
  EXPECT_EQ(host.edited, (std::vector<std::string>{"Road trip"}));
  EXPECT_EQ(host.Text(a), "Road trip");
  // Ending the edit destroys its window, so the handle is useless from here on; a new edit has to
  // be fetched each time.
  EXPECT_FALSE(IsWindow(edit));
  EXPECT_EQ(GetFocus(), host.tree);

  // Escape cancels; an owner that answers FALSE keeps the old text.
  host.Clear();
  edit = reinterpret_cast<HWND>(SendMessage(host.tree, TVM_EDITLABEL, 0, reinterpret_cast<LPARAM>(b)));
  ASSERT_TRUE(edit);
  plat::input::Text("x");
  plat::input::Key(VK_ESCAPE, true);
  plat::input::Key(VK_ESCAPE, false);
  PumpPending();
  PumpPending();
  // The typed letter is not reported: a cancelled edit carries a null text.
  EXPECT_EQ(host.edited, (std::vector<std::string>{"<cancelled>"}));
  EXPECT_EQ(host.Text(b), "Other");
  host.on_notify = [](NMHDR*) -> LRESULT { return 0; };
  edit = reinterpret_cast<HWND>(SendMessage(host.tree, TVM_EDITLABEL, 0, reinterpret_cast<LPARAM>(b)));
  plat::input::Text("Renamed");
  SetFocus(host.tree);  // leaving the edit ends it too
  PumpPending();
  // The owner is told the new text even though it then refuses it, and the label keeps the old
  // one.
  EXPECT_EQ(host.edited.back(), "Renamed");
  EXPECT_EQ(host.Text(b), "Other");
  // An owner may refuse the edit from the start.
  host.on_notify = [](NMHDR* nm) -> LRESULT { return nm->code == TVN_BEGINLABELEDIT; };
  // A nonzero answer to TVN_BEGINLABELEDIT refuses, so no edit window is made and the message
  // returns 0.
  EXPECT_EQ(SendMessage(host.tree, TVM_EDITLABEL, 0, reinterpret_cast<LPARAM>(b)), 0);
  // A second click on the selected item's label starts the edit once the
  // double-click time has passed.
  host.on_notify = nullptr;
  // The item has to be selected before the click; a click on an unselected label would only select
  // it.
  SendMessage(host.tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(a));
  Settle();
  RECT ra = host.Rect(a, true);
  ClickAt(host.tree, ra.left + 5, (ra.top + ra.bottom) / 2);
  // The edit opens on a delay, so messages are pumped until it exists, for at most 3 seconds.
  ASSERT_TRUE(PumpUntil([&] { return SendMessage(host.tree, TVM_GETEDITCONTROL, 0, 0) != 0; }, 3000));
  // TRUE ends the edit as cancelled, so it is not left open when the host is destroyed.
  SendMessage(host.tree, TVM_ENDEDITLABELNOW, TRUE, 0);
}

}  // namespace

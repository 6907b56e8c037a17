// The report list's drags: rows dragged onto the playlist tree, onto the
// device pane's windows or onto the list itself, with drag cursor 8000;
// and the hand cursor over the cells that act on a click.
#include <algorithm>
#include "QMZ_Controls/QMZ_ListCtrl.h"
#include "list_common.h"

namespace QMZ::Controls {

using namespace list_detail;

namespace {
// Posted to the parent of the playlist tree, with the tree item under the cursor as WPARAM.
constexpr UINT kDropTree = 38035;
// Carries the source list's layout number as WPARAM. LPARAM is the folder item when the drop was
// on the directory tree and 0 for the other device windows.
constexpr UINT kDropDevice = 38036;
}  // namespace

// These four handles are static, so one SetDropTargetWnd call sets the drop targets for every list
// in the process.
HWND QMZ_ListCtrl::m_hDropTreeWnd = nullptr;
HWND QMZ_ListCtrl::m_hDropDeviceWnd = nullptr;
HWND QMZ_ListCtrl::m_hDropDeviceDirList = nullptr;
HWND QMZ_ListCtrl::m_hDropDeviceFileList = nullptr;

namespace list_detail {

// Sizes the image to the union of the selected rows' label rectangles. Labels (10,20)-(110,40) and
// (10,60)-(110,80) give a 100 by 60 image, and a cursor at (30,65) gives the hot spot (20,45). The
// result is null without a selection or when a GDI step fails; otherwise the caller owns the list
// and must delete it.
CImageList* BlankDragImage(CListCtrl& list, POINT* hot) {
  if (!list.m_hWnd) return nullptr;
  CRect all;
  bool any = false;
  for (int r = list.GetNextItem(-1, LVNI_SELECTED); r >= 0; r = list.GetNextItem(r, LVNI_SELECTED)) {
    CRect label;
    if (!list.GetItemRect(r, &label, LVIR_LABEL)) continue;
    // The first label is copied, so the initial contents of the rectangle never enter the union.
    if (any)
      all.UnionRect(&all, &label);
    else
      all = label;
    any = true;
  }
  if (!any || all.IsRectEmpty()) return nullptr;
  CClientDC screen(&list);
  CDC mem;
  if (!mem.CreateCompatibleDC(&screen)) return nullptr;
  CBitmap bm;
  // The bitmap is made compatible with the window's DC, because a new memory DC holds a monochrome
  // bitmap and would yield another one.
  if (!bm.Attach(::CreateCompatibleBitmap(screen.GetSafeHdc(), all.Width(), all.Height()))) return nullptr;
  HGDIOBJ old = mem.SelectObject(&bm);
  mem.FillSolidRect(0, 0, all.Width(), all.Height(), RGB(255, 255, 255));
  // A bitmap must be out of every DC before an image list can take it, so the old one goes back
  // first.
  mem.SelectObject(old);
  // White is the mask colour: the image shows nothing, the cursor carries the drag.
  auto* images = new CImageList();
  if (!images->Create(all.Width(), all.Height(), ILC_COLOR8 | ILC_MASK, 1, 1) || images->Add(&bm, RGB(255, 255, 255)) < 0) {
    delete images;
    return nullptr;
  }
  if (hot) {
    POINT c{};
    ::GetCursorPos(&c);
    ::ScreenToClient(list.m_hWnd, &c);
    hot->x = c.x - all.left;
    hot->y = c.y - all.top;
  }
  return images;
}

}  // namespace list_detail

// The device window handle and the directory and file list handles are separate: this overload
// leaves the latter two as they were, and the three-window overload leaves the device window.
void QMZ_ListCtrl::SetDropTargetWnd(HWND tree, HWND device) {
  m_hDropTreeWnd = tree;
  m_hDropDeviceWnd = device;
}

void QMZ_ListCtrl::SetDropTargetWnd(HWND tree, HWND dir_tree, HWND file_list) {
  m_hDropTreeWnd = tree;
  m_hDropDeviceDirList = dir_tree;
  m_hDropDeviceFileList = file_list;
}

void QMZ_ListCtrl::OnLvnBegindrag(NMHDR*, LRESULT* result) {
  *result = 0;
  // A device list can receive a drop but starts no drag itself.
  if (m_nListType == QMZ_LIST_DEVICE) return;
  CollectSelectedRows(*this, m_arrDragItems);
  // Nothing found under the cursor in an earlier drag counts for this one.
  m_hDragOverWnd = nullptr;
  m_hDropTreeItem = nullptr;
  m_hDropTreeItemOwner = nullptr;
  m_nDropRow = -1;
  ShowDragCursor();
  m_bDragging = true;
  // With the capture held, mouse moves keep arriving here while the cursor is over other windows,
  // which OnMouseMove needs to track the trees.
  SetCapture();
}

void QMZ_ListCtrl::OnMouseMove(UINT flags, CPoint p) {
  if (m_bDragging) {
    // Under capture the point may lie outside this window, even at negative coordinates, so it is
    // turned into screen coordinates before looking for the window below.
    POINT screen = p;
    ClientToScreen(&screen);
    HWND under = ::WindowFromPoint(screen);
    m_hDragOverWnd = under;
    HWND tree = WithinWindow(under, m_hDropTreeWnd)        ? m_hDropTreeWnd
                : WithinWindow(under, m_hDropDeviceDirList) ? m_hDropDeviceDirList
                                                            : nullptr;
    if (tree) {
      HTREEITEM item = TreeItemAt(tree, screen);
      TreeDropHighlight(tree, item);
      // Item and owner are kept as a pair, since an item handle means something only to the tree
      // it came from.
      m_hDropTreeItem = item;
      m_hDropTreeItemOwner = tree;
    } else {
      // Off the trees: the item last under the cursor no longer counts.
      if (m_hDropTreeItem) TreeDropHighlight(m_hDropTreeItemOwner, nullptr);
      m_hDropTreeItem = nullptr;
      m_hDropTreeItemOwner = nullptr;
      if (under == m_hWnd) {
        LVHITTESTINFO hit{p, 0, -1, -1};
        m_nDropRow = SubItemHitTest(&hit) >= 0 ? hit.iItem : -1;
      }
    }
  }
  QMZ_ScrollBarT<CListCtrl>::OnMouseMove(flags, p);
}

// Looks up the window again at the release point and acts on the first target that matches. Device
// drops and tree drops are posted, so the receiver runs after this method has finished and cleared
// its state.
void QMZ_ListCtrl::Drop(CPoint p) {
  ReleaseCapture();
  m_bDragging = false;
  ::SetCursor(::LoadCursor(nullptr, IDC_ARROW));
  POINT screen = p;
  ClientToScreen(&screen);
  HWND under = ::WindowFromPoint(screen);
  WPARAM layout = static_cast<WPARAM>(m_nListType);
  if (under == m_hWnd) {
    // A drop on the list itself only removes the row highlight here; no message is posted.
    if (m_nDropRow >= 0) SetItemState(m_nDropRow, 0, LVIS_DROPHILITED);
  } else if (WithinWindow(under, m_hDropTreeWnd)) {
    TreeDropHighlight(m_hDropTreeWnd, nullptr);
    // If the last move was over the directory tree but the release is over the playlist tree, the
    // owner differs and the stale item is not sent.
    if (m_hDropTreeItem && m_hDropTreeItemOwner == m_hDropTreeWnd)
      PostToWindow(::GetParent(m_hDropTreeWnd), kDropTree, reinterpret_cast<WPARAM>(m_hDropTreeItem), 0);
  } else if (WithinWindow(under, m_hDropDeviceWnd)) {
    PostToWindow(::GetParent(m_hDropDeviceWnd), kDropDevice, layout, 0);
  } else if (WithinWindow(under, m_hDropDeviceDirList)) {
    TreeDropHighlight(m_hDropDeviceDirList, nullptr);
    // The message goes to the file list's parent although the drop was on the directory tree, so
    // one window receives both kinds and tells them apart by LPARAM.
    if (m_hDropTreeItem && m_hDropTreeItemOwner == m_hDropDeviceDirList)
      PostToWindow(::GetParent(m_hDropDeviceFileList), kDropDevice, layout,
                   reinterpret_cast<LPARAM>(m_hDropTreeItem));
  } else if (WithinWindow(under, m_hDropDeviceFileList)) {
    PostToWindow(::GetParent(m_hDropDeviceFileList), kDropDevice, layout, 0);
  }
  m_hDropTreeItem = nullptr;
  m_hDropTreeItemOwner = nullptr;
  m_nDropRow = -1;
}

void QMZ_ListCtrl::SelectDropTarget(int target, int skip) {
  if (!m_hWnd) return;
  MarkDropRow(*this, target, skip);
  SetupScrollBars();
  // On an empty list the last index would be -1; the maximum keeps the range at 0 to 0.
  RedrawItems(0, std::max(0, GetItemCount() - 1));
}

CImageList* QMZ_ListCtrl::CreateDragImageEx(POINT* hot) { return BlankDragImage(*this, hot); }

// The hand over the cells that do something when clicked.
BOOL QMZ_ListCtrl::OnSetCursor(CWnd* wnd, UINT hit, UINT message) {
  // The drag cursor stays while the rows are dragged.
  if (m_bDragging) {
    ShowDragCursor();
    return TRUE;
  }
  int row = m_nHoverRow, column = m_nHoverColumn;
  // The hover cell may be older than the current rows and columns. Checking it first also keeps
  // GetColTypeFromColIndex from throwing on a column past the layout.
  if (row >= 0 && column >= 0 && column < m_nFieldCount && row < GetItemCount()) {
    bool hand = false;
    switch (GetColTypeFromColIndex(column)) {
      case 1: case 6: case 12: case 14: case 17: case 18: case 19: case 40: case 41: hand = true; break;
      case 9: case 10: case 11: {
        const _CELL* c = GetCellPtr(row, column);
        // The value is an untyped pointer, so its cell type is tested before the cast. Status 4,
        // which DrawImage paints with image 4, gets no hand.
        hand = c && c->value && c->type == CELLTYPE_IMAGE && static_cast<const _CELL_IMAGE*>(c->value)->status != 4;
        break;
      }
      default: break;
    }
    if (hand) {
      ::SetCursor(::LoadCursor(nullptr, IDC_HAND));
      return TRUE;
    }
  }
  return QMZ_ScrollBarT<CListCtrl>::OnSetCursor(wnd, hit, message);
}

}  // namespace QMZ::Controls

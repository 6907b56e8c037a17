/*
 * Fills tree nodes on demand and keeps an animation running on a second thread while the window's
 * own thread does the filling. Each fill has two halves, joined by m_hPending: BeginPopulate puts
 * in a temporary child, then Populate replaces it with the real ones. Expanding a node calls them
 * from two notifications in turn, while PopulateRoot and RefreshItem call them directly. A picture
 * of the old window content serves as background meanwhile. The animation and timer threads are
 * woken and stopped through flags guarded by m_Mutex.
 */
#include "QMZ_LoadingTreeCtrl.h"

#include <chrono>

#include "plat/gdi.h"

namespace QMZ::Main {

BEGIN_MESSAGE_MAP(QMZ_LoadingTreeCtrl, QMZ::Controls::QMZ_ScrollBarT<CTreeCtrl>)
  ON_WM_ERASEBKGND()
  ON_NOTIFY_REFLECT(TVN_ITEMEXPANDING, &QMZ_LoadingTreeCtrl::OnItemExpanding)
  ON_NOTIFY_REFLECT(TVN_ITEMEXPANDED, &QMZ_LoadingTreeCtrl::OnItemExpanded)
END_MESSAGE_MAP()

QMZ_LoadingTreeCtrl::QMZ_LoadingTreeCtrl() = default;

QMZ_LoadingTreeCtrl::~QMZ_LoadingTreeCtrl() {
  // A std::thread destroyed while joinable terminates the program, so both must be joined first.
  StopAnimation();
  if (m_hSnapshot) DeleteObject(m_hSnapshot);
}

void QMZ_LoadingTreeCtrl::PreAnimation(HTREEITEM) {}
void QMZ_LoadingTreeCtrl::Animate(bool, int, int) {}
void QMZ_LoadingTreeCtrl::PostAnimation() {}
// With false, filled children stay after a collapse and a second expand does not fill the node
// again.
bool QMZ_LoadingTreeCtrl::CanDeleteChildren(HTREEITEM) { return false; }

void QMZ_LoadingTreeCtrl::DeleteChildItems(HTREEITEM item) {
  HTREEITEM child = GetChildItem(item);
  while (child) {
    // The next sibling must be fetched first; after the deletion the child's handle is no longer
    // valid.
    HTREEITEM next = GetNextSiblingItem(child);
    DeleteItem(child);
    child = next;
  }
}

void QMZ_LoadingTreeCtrl::BeginPopulate(HTREEITEM item) {
  if (GetChildItem(item)) {
    if (!CanDeleteChildren(item)) {
      // A null m_hPending makes the Populate that follows return at once, so the existing children
      // are kept.
      m_hPending = nullptr;
      return;
    }
    DeleteChildItems(item);
  }
  m_hPending = item;
  // Outstanding painting is finished before redraw goes off, so the screen is current for the
  // snapshot taken later.
  UpdateWindow();
  SendMessage(WM_SETREDRAW, FALSE);
  m_hLoadingItem = InsertItem(TVIF_TEXT, m_pszLoading, 0, 0, 0, 0, 0, item, TVI_LAST);
  SetProgress(1, 0);
}

void QMZ_LoadingTreeCtrl::Populate(HTREEITEM item) {
  if (!m_hPending) return;
  // Redraw comes on briefly so that the temporary child reaches the screen before the fill keeps
  // this thread busy.
  if (m_bShowAnimation) {
    SendMessage(WM_SETREDRAW, TRUE);
    if (m_hLoadingItem) EnsureVisible(m_hLoadingItem);
    UpdateWindow();
  }
  StartAnimation();
  SendMessage(WM_SETREDRAW, FALSE);
  // Must come before the temporary child is deleted: the picture copies what is on screen now.
  TakeSnapshot();
  // Deleting the "Loading..." child, the last one, closes the node; a node
  // that was open is opened again once it has children.
  const bool was_open = item != TVI_ROOT && item && (GetItemState(item, TVIS_EXPANDED) & TVIS_EXPANDED);
  if (m_hLoadingItem) DeleteItem(m_hLoadingItem);
  m_hLoadingItem = nullptr;
  const bool added = PopulateItem(item);
  // Both threads are joined here, so Animate is not running while the node's state is settled.
  StopAnimation();
  if (item != TVI_ROOT && item) {
    TVITEM tv{};
    tv.mask = TVIF_CHILDREN | TVIF_HANDLE;
    tv.hItem = item;
    if (added) {
      tv.cChildren = GetChildItem(item) ? 1 : 0;
      SetItem(&tv);
    } else if (!GetChildItem(item)) {
      // Nothing was added and no child is left, so the node must not stay marked as open.
      SetItemState(item, 0, TVIS_EXPANDED);
    }
    if (was_open && GetChildItem(item)) SetItemState(item, TVIS_EXPANDED, TVIS_EXPANDED);
  }
  m_hPending = nullptr;
  // Goes before redraw comes on, or OnEraseBkgnd would put the old picture over the new content.
  DropSnapshot();
  SendMessage(WM_SETREDRAW, TRUE);
  // Show the new children, up to the point where the item is at the top.
  for (HTREEITEM child = GetChildItem(item == TVI_ROOT ? nullptr : item); child && item != TVI_ROOT;
       child = GetNextSiblingItem(child)) {
    // One more EnsureVisible from here could scroll the item itself off the top.
    if (GetFirstVisibleItem() == item) break;
    EnsureVisible(child);
  }
  Invalidate();
}

void QMZ_LoadingTreeCtrl::PopulateRoot() {
  BeginPopulate(TVI_ROOT);
  Populate(TVI_ROOT);
  SendMessage(WM_SETREDRAW, FALSE);
  // EnsureVisible may also scroll sideways, so the horizontal position is saved and put back, with
  // redraw off to hide the jump.
  const int h = GetScrollPos(SB_HORZ);
  if (HTREEITEM first = GetRootItem()) EnsureVisible(first);
  SetScrollPos(SB_HORZ, h);
  SendMessage(WM_SETREDRAW, TRUE);
  Invalidate();
}

// The root is emptied and rebuilt at once, whatever now says. A node with children loses them
// before BeginPopulate, which therefore has no reason to refuse. A node without children is first
// reported to the parent.
void QMZ_LoadingTreeCtrl::RefreshItem(HTREEITEM item, bool now) {
  if (item == TVI_ROOT || !item || GetChildItem(item)) {
    SendMessage(WM_SETREDRAW, FALSE);
    if (item == TVI_ROOT || !item) {
      DeleteAllItems();
      SendMessage(WM_SETREDRAW, TRUE);
      PopulateRoot();
      return;
    }
    // A rebuilt node stays open when it was.
    const bool was_open = (GetItemState(item, TVIS_EXPANDED) & TVIS_EXPANDED) != 0;
    DeleteChildItems(item);
    BeginPopulate(item);
    if (now) {
      // Deleting the last child closed the node. It is marked open before Populate, which reads
      // this state to decide whether to open it again.
      if (was_open) SetItemState(item, TVIS_EXPANDED, TVIS_EXPANDED);
      Populate(item);
    }
    SendMessage(WM_SETREDRAW, TRUE);
    return;
  }
  if (CWnd* parent = GetParent()) parent->PostMessage(WM_QMZ_FOLDERTREE_SELECT, reinterpret_cast<WPARAM>(item), 0);
  BeginPopulate(item);
  if (now) Populate(item);
}

void QMZ_LoadingTreeCtrl::SetProgress(int total, int done) {
  m_nTotal = total;
  m_nDone = done;
  Wake(false);
}

void QMZ_LoadingTreeCtrl::AddProgress(int n) {
  m_nDone += n;
  Wake(false);
}

int QMZ_LoadingTreeCtrl::GetProgress(int* total) const {
  if (total) *total = m_nTotal;
  return m_nDone;
}

// Setting the flag under the lock keeps a wake from slipping in between the thread's test and its
// wait. Several wakes before the thread runs merge into one Animate call.
void QMZ_LoadingTreeCtrl::Wake(bool timer) {
  std::lock_guard lock(m_Mutex);
  m_bWoken = true;
  if (timer) m_bTimerFired = true;
  m_Cond.notify_all();
}

void QMZ_LoadingTreeCtrl::StartAnimation() {
  PreAnimation(m_hLoadingItem);
  {
    // The flags are set before the threads exist; a stop left over from the previous run would end
    // the timer thread immediately.
    std::lock_guard lock(m_Mutex);
    m_bStop = false;
    m_bWoken = true;  // both start signalled: the first Animate comes at once
    m_bTimerFired = true;
  }
  m_Animation = std::thread([this] {
    std::unique_lock lock(m_Mutex);
    for (;;) {
      m_Cond.wait(lock, [this] { return m_bWoken || m_bStop; });
      // A wake that came before the stop is served first: the first Animate
      // comes even when the fill is over before this thread first runs.
      if (!m_bWoken) return;
      const bool timer = m_bTimerFired;
      m_bWoken = m_bTimerFired = false;
      // Animate runs unlocked, so Wake on the window's thread does not have to wait for the
      // drawing.
      lock.unlock();
      Animate(timer, m_nTotal, m_nDone);
      lock.lock();
    }
  });
  if (m_nTimerPeriod > 0) {
    m_Timer = std::thread([this] {
      std::unique_lock lock(m_Mutex);
      while (!m_bStop) {
        // The predicate looks at m_bStop alone, so an ordinary wake does not shorten the period. A
        // timeout returns false and counts as a tick; a stop ends the thread.
        if (m_Cond.wait_for(lock, std::chrono::milliseconds(m_nTimerPeriod), [this] { return m_bStop; })) return;
        m_bWoken = m_bTimerFired = true;
        m_Cond.notify_all();
      }
    });
  }
}

void QMZ_LoadingTreeCtrl::StopAnimation() {
  // Nothing was started, so PostAnimation is not called without a matching PreAnimation.
  if (!m_Animation.joinable() && !m_Timer.joinable()) return;
  {
    // The lock is released before the joins, since both threads need it to see the stop.
    std::lock_guard lock(m_Mutex);
    m_bStop = true;
    m_Cond.notify_all();
  }
  if (m_Timer.joinable()) m_Timer.join();
  if (m_Animation.joinable()) m_Animation.join();
  PostAnimation();
}

void QMZ_LoadingTreeCtrl::TakeSnapshot() {
  CRect r;
  GetClientRect(&r);
  CClientDC dc(this);
  if (m_hSnapshot) DeleteObject(m_hSnapshot);
  // An empty client area still gets a bitmap of one pixel.
  m_hSnapshot = CreateCompatibleBitmap(dc.GetSafeHdc(), std::max(1, r.Width()), std::max(1, r.Height()));
  HDC mem = CreateCompatibleDC(dc.GetSafeHdc());
  HGDIOBJ old = SelectObject(mem, m_hSnapshot);
  BitBlt(mem, 0, 0, r.Width(), r.Height(), dc.GetSafeHdc(), 0, 0, SRCCOPY);
  SelectObject(mem, old);
  DeleteDC(mem);
  m_bSnapshotValid = true;
}

void QMZ_LoadingTreeCtrl::DropSnapshot() {
  m_bSnapshotValid = false;
  if (m_hSnapshot) DeleteObject(m_hSnapshot);
  m_hSnapshot = nullptr;
}

BOOL QMZ_LoadingTreeCtrl::OnEraseBkgnd(CDC* dc) {
  if (!m_bSnapshotValid || !m_hSnapshot) return QMZ::Controls::QMZ_ScrollBarT<CTreeCtrl>::OnEraseBkgnd(dc);
  CRect r;
  GetClientRect(&r);
  HDC mem = CreateCompatibleDC(dc->GetSafeHdc());
  HGDIOBJ old = SelectObject(mem, m_hSnapshot);
  BitBlt(dc->GetSafeHdc(), 0, 0, r.Width(), r.Height(), mem, 0, 0, SRCCOPY);
  SelectObject(mem, old);
  DeleteDC(mem);
  // The picture has just covered the area, so Animate gets another turn.
  Wake(false);
  return TRUE;
}

void QMZ_LoadingTreeCtrl::OnItemExpanding(NMHDR* nm, LRESULT* result) {
  const auto* tv = reinterpret_cast<const NMTREEVIEW*>(nm);
  if (tv->action & TVE_EXPAND) BeginPopulate(tv->itemNew.hItem);
  *result = 0;
}

void QMZ_LoadingTreeCtrl::OnItemExpanded(NMHDR* nm, LRESULT* result) {
  const auto* tv = reinterpret_cast<const NMTREEVIEW*>(nm);
  if (tv->action & TVE_EXPAND) {
    // The second half of the fill; BeginPopulate ran in the expanding notification. On a collapse,
    // children that may be deleted go, so the next expand fills the node afresh.
    Populate(tv->itemNew.hItem);
  } else if ((tv->action & TVE_COLLAPSE) && CanDeleteChildren(tv->itemNew.hItem)) {
    DeleteChildItems(tv->itemNew.hItem);
  }
  *result = 0;
}

}  // namespace QMZ::Main

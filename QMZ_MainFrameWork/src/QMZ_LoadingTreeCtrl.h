// A tree that fills a node only when it is expanded: while the derived
// class enumerates (PopulateItem, on the user-interface thread), the tree
// shows a snapshot of itself with a "Loading..." child, and an animation
// thread calls Animate at once, on every progress report and every timer
// period. The folder tree of the folder panel derives from it.
//
// It is a tree with the skinned scroll bars (QMZ_ScrollBarT<CTreeCtrl>).
//
// Threads: everything but Animate on the user-interface thread; Animate on
// the animation thread, which lives only inside Populate. SetProgress and
// AddProgress may be called from any thread.
#pragma once
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "QMZ_Controls/QMZ_ScrollBarT.h"
#include "plat/framework.h"

namespace QMZ::Main {

constexpr UINT WM_QMZ_FOLDERTREE_SELECT = 11225;

class QMZ_LoadingTreeCtrl : public QMZ::Controls::QMZ_ScrollBarT<CTreeCtrl> {
 public:
  QMZ_LoadingTreeCtrl();
  ~QMZ_LoadingTreeCtrl() override;

  // The tree's own (by item); the skinned bars follow at the next erase.
  using CTreeCtrl::EnsureVisible;

  void BeginPopulate(HTREEITEM item);
  void Populate(HTREEITEM item);
  void PopulateRoot();
  void RefreshItem(HTREEITEM item, bool now);
  void DeleteChildItems(HTREEITEM item);

  void SetProgress(int total, int done);
  void AddProgress(int n);
  int GetProgress(int* total) const;

  // The timer period of the animation (0: none).
  void SetTimerPeriod(unsigned ms) { m_nTimerPeriod = ms; }
  void SetShowAnimation(bool on) { m_bShowAnimation = on; }
  HTREEITEM GetLoadingItem() const { return m_hLoadingItem; }
  HTREEITEM GetPendingItem() const { return m_hPending; }
  bool IsSnapshotValid() const { return m_bSnapshotValid; }

 protected:
  virtual void PreAnimation(HTREEITEM loading_item);
  virtual void Animate(bool timer_fired, int total, int done);
  virtual void PostAnimation();
  virtual bool CanDeleteChildren(HTREEITEM item);
  virtual bool PopulateItem(HTREEITEM item) = 0;

  afx_msg BOOL OnEraseBkgnd(CDC* dc);
  afx_msg void OnItemExpanding(NMHDR* nm, LRESULT* result);
  afx_msg void OnItemExpanded(NMHDR* nm, LRESULT* result);
  DECLARE_MESSAGE_MAP()

 private:
  void StartAnimation();
  void StopAnimation();
  void Wake(bool timer);
  void TakeSnapshot();
  void DropSnapshot();

  HBITMAP m_hSnapshot = nullptr;
  bool m_bSnapshotValid = false;
  const char* m_pszLoading = "Loading...";
  unsigned m_nTimerPeriod = 0;
  bool m_bShowAnimation = false;
  std::atomic<int> m_nDone{0};
  std::atomic<int> m_nTotal{0};
  HTREEITEM m_hLoadingItem = nullptr;
  HTREEITEM m_hPending = nullptr;

  std::thread m_Animation;
  std::thread m_Timer;
  std::mutex m_Mutex;
  std::condition_variable m_Cond;
  bool m_bWoken = false;
  bool m_bTimerFired = false;
  bool m_bStop = false;
};

}  // namespace QMZ::Main

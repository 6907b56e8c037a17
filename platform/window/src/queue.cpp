// Thread queues: posting, sending (within and across threads), the message
// loop calls and timers.
#include <algorithm>
#include <chrono>
#include "plat/thread.h"
#include "plat/winsys.h"
#include "state.h"

namespace plat::win {
namespace {

using Clock = std::chrono::steady_clock;

// The most posted messages a queue holds (Windows allows 10,000 too).
constexpr std::size_t kMaxPosted = 10000;

// The two locks match who waits. SendAcross sleeps on the sending queue's condition variable, so
// the result and the done flag must change under that queue's lock, or the sender could test done,
// miss the change and sleep on. SendNotifyMessage leaves sender null, and the record's own lock is
// used. Call this with no queue lock held, since it takes one itself.
void Complete(SentMessage& sm, LRESULT r) {
  if (sm.sender) {
    std::lock_guard lk(sm.sender->m);
    sm.result = r;
    sm.done = true;
    sm.sender->Wake();
  } else {
    std::lock_guard lk(sm.m);
    sm.result = r;
    sm.done = true;
    sm.cv.notify_all();
  }
}

// The calling thread ends: its windows go (silently, as their procedures
// may rely on thread-local state that is already gone) and messages waiting
// for it are answered with 0.
void ThreadGone(const std::shared_ptr<Queue>& q);

// Its destructor runs ThreadGone when the thread ends. A thread that never asked for CurrentQueue
// has an empty holder, and nothing happens.
struct QueueHolder {
  std::shared_ptr<Queue> q;
  ~QueueHolder() {
    if (q) ThreadGone(q);
  }
};
thread_local QueueHolder tl_queue;

// Calls a window's procedure on its own thread; 0 when the window is gone.
LRESULT CallLocal(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  // The procedure is copied under the lock and called after it is released; otherwise other
  // threads needing the window table would be held up for as long as the handler runs.
  WNDPROC proc;
  {
    std::lock_guard lk(S().mu);
    Window* w = FindLocal(h);
    if (!w) return 0;
    proc = w->proc;
  }
  return proc(h, msg, wp, lp);
}

// A filter of -1 takes only messages without a window, null takes any, and another handle must
// match exactly. The range 0, 0 lets any number through. WM_QUIT passes whatever the range, but it
// still has to pass the window test above it.
bool FilterMatches(const MSG& m, HWND filter, UINT min, UINT max) {
  if (filter == reinterpret_cast<HWND>(-1)) {
    if (m.hwnd) return false;
  } else if (filter && m.hwnd != filter) {
    return false;
  }
  if (min == 0 && max == 0) return true;
  if (m.message == WM_QUIT) return true;
  return m.message >= min && m.message <= max;
}

bool RangeHas(UINT msg, UINT min, UINT max) { return (min == 0 && max == 0) || (msg >= min && msg <= max); }

// The x position goes in the low word and y in the high word, each cut to 16 bits: x = -1, y = 5
// gives 0x0005FFFF.
DWORD PackPos(POINT p) { return MAKELONG(static_cast<WORD>(p.x), static_cast<WORD>(p.y)); }

// Looks for the next message; false when there is none now. *next_due gets
// the time of the next timer (0: none).
bool TakeMessage(Queue& q, MSG* out, HWND filter, UINT min, UINT max, bool remove,
                 std::uint64_t* next_due) {
  *next_due = 0;
  {
    // The order of the steps is the priority: posted messages, then the quit flag, then painting,
    // then timers. The lock is dropped before FindPaintWindow is called and taken again for the
    // timers.
    std::lock_guard lk(q.m);
    for (auto it = q.posted.begin(); it != q.posted.end(); ++it) {
      if (!FilterMatches(it->m, filter, min, max)) continue;
      *out = it->m;
      if (remove) {
        // DispatchMessage later compares its message with this copy to learn whether it came from
        // another process, so it is recorded only when the message really leaves the queue.
        q.last_taken = it->m;
        q.last_taken_remote = it->from_other_process;
        q.keys_now = it->keys;
        q.posted.erase(it);
      }
      return true;
    }
    // Quit is a flag, not an entry, so it is reported only after no posted message matches, and
    // without regard to the filter. Removing it clears the flag, which makes one PostQuitMessage
    // yield one WM_QUIT; a peek leaves it set.
    if (q.quit) {
      *out = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(q.quit_code), 0, GetTickCount(), {}};
      if (remove) q.quit = false;
      return true;
    }
  }
  HWND paint = nullptr;
  if (RangeHas(WM_PAINT, min, max) && filter != reinterpret_cast<HWND>(-1) &&
      FindPaintWindow(q.tid, filter, &paint)) {
    *out = MSG{paint, WM_PAINT, 0, 0, GetTickCount(), {}};
    return true;
  }
  // Leaving here keeps *next_due at 0, so a caller whose range excludes WM_TIMER is not woken for
  // timers it would not be given.
  if (!RangeHas(WM_TIMER, min, max)) return false;
  std::uint64_t now = GetTickCount64();
  std::lock_guard lk(q.m);
  Timer* best = nullptr;
  for (Timer& t : q.timers) {
    if (filter == reinterpret_cast<HWND>(-1) ? t.hwnd != nullptr : (filter && t.hwnd != filter)) continue;
    // Of the timers that are due, the earliest wins; of the others, the earliest sets *next_due.
    // With now = 1000 and due times 990, 980 and 1040, the one at 980 is returned and *next_due is
    // 1040.
    if (t.due <= now) {
      if (!best || t.due < best->due) best = &t;
    } else if (*next_due == 0 || t.due < *next_due) {
      *next_due = t.due;
    }
  }
  if (!best) return false;
  *out = MSG{best->hwnd, WM_TIMER, best->id, reinterpret_cast<LPARAM>(best->proc), GetTickCount(), {}};
  // The next time counts from now, not from the old due time, so missed ticks are dropped instead
  // of arriving in a burst. An interval of 100 that was due at 1000 and is taken at 1350 is next
  // due at 1450.
  if (remove) best->due = now + best->interval;
  return true;
}

}  // namespace

// The queue is made on a thread's first call and listed by thread id, which is how QueueOf finds
// it. Until then PostThreadMessage to that thread fails with ERROR_INVALID_THREAD_ID.
std::shared_ptr<Queue> CurrentQueue() {
  if (tl_queue.q) return tl_queue.q;
  auto q = std::make_shared<Queue>();
  q->tid = GetCurrentThreadId();
  {
    std::lock_guard lk(S().mu);
    S().queues[q->tid] = q;
  }
  tl_queue.q = q;
  return q;
}

std::shared_ptr<Queue> QueueOf(DWORD tid) {
  std::lock_guard lk(S().mu);
  auto it = S().queues.find(tid);
  return it == S().queues.end() ? nullptr : it->second;
}

namespace {
// The queue leaves the table first, so QueueOf no longer hands it out. Handles are collected
// rather than pointers because the lock is released between steps, and each window is looked up
// again in case it has gone meanwhile.
void ThreadGone(const std::shared_ptr<Queue>& q) {
  std::vector<HWND> mine;
  {
    std::lock_guard lk(S().mu);
    S().queues.erase(q->tid);
    for (auto& [k, w] : S().windows)
      if (!w->remote && w->tid == q->tid && !w->parent) mine.push_back(w->h);
  }
  for (HWND h : mine) {
    std::lock_guard lk(S().mu);
    if (Window* w = FindLocal(h)) RemoveWindowSilently(w);
  }
  for (HWND h : mine) TopLevelChanged(h);
  std::deque<std::shared_ptr<SentMessage>> pending;
  {
    std::lock_guard lk(q->m);
    // Clearing alive and taking the waiting messages happen under one lock. A sender therefore
    // either has its message in pending, and gets its 0, or sees alive false and gives up; none is
    // left waiting for an answer that cannot come.
    q->alive = false;
    pending.swap(q->sent_in);
    q->posted.clear();
    q->timers.clear();
  }
  // Answering locks the sender's queue, so it is done after this queue's lock is released. Holding
  // both could deadlock two threads that end or send at the same time.
  for (auto& sm : pending) Complete(*sm, 0);
}
}  // namespace

// Must run on the thread that owns the queue, as it calls window procedures directly. Returns true
// if at least one message was handled. Each message is removed before its procedure runs, because
// that procedure may itself send and re-enter this function.
bool HandleSentMessages(Queue& q) {
  bool any = false;
  for (;;) {
    std::shared_ptr<SentMessage> sm;
    {
      std::lock_guard lk(q.m);
      if (q.sent_in.empty()) return any;
      sm = q.sent_in.front();
      q.sent_in.pop_front();
    }
    any = true;
    // A counter rather than a flag: a handler that waits in SendAcross can serve another sent
    // message, taking it from 1 to 2 and back to 1, and InSendMessage stays true for the outer
    // handler.
    q.in_send++;
    if (sm->from_other_process) q.from_other_process++;
    CallWndProcHooks(sm->hwnd, sm->msg, sm->wp, sm->lp);
    LRESULT r = CallLocal(sm->hwnd, sm->msg, sm->wp, sm->lp);
    if (sm->from_other_process) q.from_other_process--;
    q.in_send--;
    Complete(*sm, r);
  }
}

bool PostToQueue(Queue& q, const MSG& m, bool from_other_process, std::shared_ptr<const KeySnapshot> keys) {
  std::lock_guard lk(q.m);
  if (!q.alive) {
    SetLastError(ERROR_INVALID_THREAD_ID);
    return false;
  }
  if (q.posted.size() >= kMaxPosted) {
    SetLastError(ERROR_NOT_ENOUGH_QUOTA);
    return false;
  }
  // A mouse move replaces one that is still waiting for the same window, as
  // only the newest position matters (a quick mouse would flood the queue).
  if ((m.message == WM_MOUSEMOVE || m.message == WM_NCMOUSEMOVE) && !from_other_process && !q.posted.empty()) {
    // Only the newest entry is compared, so order is kept around other input: move, button down,
    // move stays three entries. An equal wParam is required too, so a move with a different button
    // or modifier state is not merged away.
    Queue::Posted& last = q.posted.back();
    if (last.m.message == m.message && last.m.hwnd == m.hwnd && last.m.wParam == m.wParam &&
        !last.from_other_process) {
      last.m = m;
      last.keys = std::move(keys);
      q.Wake();
      return true;
    }
  }
  q.posted.push_back(Queue::Posted{m, from_other_process, std::move(keys)});
  q.Wake();
  return true;
}

// Removes the timers of this window whatever their ids. A null hwnd would match the thread timers,
// which have no window.
void DropTimers(HWND hwnd, const std::shared_ptr<Queue>& q) {
  std::lock_guard lk(q->m);
  auto& t = q->timers;
  t.erase(std::remove_if(t.begin(), t.end(), [hwnd](const Timer& x) { return x.hwnd == hwnd; }), t.end());
}

namespace {

// Sends to a window of another thread of this process and waits.
bool SendAcross(Window& target_copy, UINT msg, WPARAM wp, LPARAM lp, UINT flags, DWORD ms,
                LRESULT* result, bool from_other_process) {
  auto me = CurrentQueue();
  auto target = target_copy.queue;
  auto sm = std::make_shared<SentMessage>();
  sm->hwnd = target_copy.h;
  sm->msg = msg;
  sm->wp = wp;
  sm->lp = lp;
  sm->sender = me;
  sm->from_other_process = from_other_process;
  if (from_other_process && msg == WM_COPYDATA && lp) {
    // The record's bytes belong to the connection that brought them, which
    // ends when its caller stops waiting; the handler may still be reading.
    const auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lp);
    const auto* bytes = static_cast<const BYTE*>(cds->lpData);
    if (bytes) sm->data.assign(bytes, bytes + cds->cbData);
    sm->cds = *cds;
    // The pointer must lead to the record's own copy. The record is shared with the target's queue
    // and does not move, so the bytes outlive a sender that times out while the handler is still
    // reading.
    sm->cds.lpData = sm->data.empty() ? nullptr : sm->data.data();
    sm->lp = reinterpret_cast<LPARAM>(&sm->cds);
  }
  {
    std::lock_guard lk(target->m);
    // Tested under the same lock that ThreadGone uses to clear it, so a message cannot be queued
    // after the final sweep.
    if (!target->alive) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return false;
    }
    target->sent_in.push_back(sm);
    target->Wake();
  }
  // The maximum time point marks "no limit" and selects the plain wait below; adding INFINITE as
  // milliseconds would instead give a finite deadline of about 49 days.
  auto deadline = ms == INFINITE ? Clock::time_point::max() : Clock::now() + std::chrono::milliseconds(ms);
  bool block = (flags & SMTO_BLOCK) != 0;
  for (;;) {
    // Messages sent to this thread are served while it waits. If A sends to B and B's handler
    // sends back to A, both would otherwise wait forever. SMTO_BLOCK turns this off, so the caller
    // must know that no such call comes back.
    if (!block) HandleSentMessages(*me);
    std::unique_lock lk(me->m);
    if (sm->done) break;
    if (!block && !me->sent_in.empty()) continue;
    auto ready = [&] { return sm->done || (!block && !me->sent_in.empty()); };
    if (deadline == Clock::time_point::max()) {
      me->cv.wait(lk, ready);
    } else if (!me->cv.wait_until(lk, deadline, ready)) {
      // The own lock is released before the target's is taken, so two queue locks are not held
      // together. If the handler has already begun, the message is no longer in the list: it runs
      // to its end and its result goes unused.
      lk.unlock();
      // Not answered in time: take it back if the owner has not begun it.
      std::lock_guard tk(target->m);
      auto& in = target->sent_in;
      in.erase(std::remove(in.begin(), in.end(), sm), in.end());
      SetLastError(ERROR_TIMEOUT);
      return false;
    }
  }
  *result = sm->result;
  return true;
}

}  // namespace

// Shared by SendMessage and SendMessageTimeout.
bool SendInternal(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, UINT flags, DWORD ms, LRESULT* result,
                  bool from_other_process) {
  *result = 0;
  // The fields are copied because the window may be destroyed once the lock is released; the
  // shared pointer keeps its queue valid for SendAcross.
  Window copy;
  {
    std::lock_guard lk(S().mu);
    Window* w = Find(hwnd);
    if (!w) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return false;
    }
    copy.h = w->h;
    copy.remote = w->remote;
    copy.pid = w->pid;
    copy.remote_handle = w->remote_handle;
    copy.tid = w->tid;
    copy.queue = w->queue;
    copy.proc = w->proc;
  }
  if (copy.remote) return remote::Send(copy, msg, wp, lp, ms, result);
  // A send within the thread is a direct call: it passes no queue, the time limit does not apply,
  // and in_send stays unchanged, so InSendMessage does not count it.
  if (copy.tid == GetCurrentThreadId()) {
    if (AnyHooks()) {
      CallWndProcHooks(hwnd, msg, wp, lp);
      // A hook may have subclassed the window: the procedure is read again.
      std::lock_guard lk(S().mu);
      Window* w = FindLocal(hwnd);
      if (!w) return false;
      copy.proc = w->proc;
    }
    *result = copy.proc(hwnd, msg, wp, lp);
    return true;
  }
  return SendAcross(copy, msg, wp, lp, flags, ms, result, from_other_process);
}

void DropCharOfKey(const MSG& key) {
  // Only keys that type: letters, digits, space, the punctuation keys and
  // the keypad's digits and signs.
  const WPARAM vk = key.wParam;
  const bool types = (vk >= '0' && vk <= '9') || (vk >= 'A' && vk <= 'Z') || vk == VK_SPACE ||
                     (vk >= 0x60 && vk <= 0x6F) || (vk >= 0xBA && vk <= 0xC0) || (vk >= 0xDB && vk <= 0xDF) ||
                     vk == 0xE2;
  if (!types) return;
  auto q = CurrentQueue();
  std::lock_guard lk(q->m);
  // The search stops at the next key-down, since characters behind it belong to that later key.
  // With key-up, char 'a', key-down, char 'b' waiting, 'a' is removed; if the key-down came first,
  // nothing would be. Characters for other windows are passed over.
  for (auto it = q->posted.begin(); it != q->posted.end(); ++it) {
    const UINT m = it->m.message;
    if (m == WM_KEYDOWN || m == WM_SYSKEYDOWN) return;
    if ((m == WM_CHAR || m == WM_SYSCHAR) && it->m.hwnd == key.hwnd) {
      q->posted.erase(it);
      return;
    }
  }
}

void WakeQueue(const std::shared_ptr<Queue>& q) {
  if (!q) return;
  std::lock_guard lk(q->m);
  q->Wake();
}

}  // namespace plat::win

namespace plat {
using namespace plat::win;

namespace {

bool IsMouseMessage(UINT m) {
  return (m >= WM_MOUSEFIRST && m <= WM_MOUSELAST) || (m >= WM_NCMOUSEMOVE && m <= WM_NCMBUTTONUP) ||
         m == WM_MOUSEHWHEEL;
}

// WH_MOUSE sees a mouse message as it is taken from the queue; a hook that
// answers non-zero discards it.
bool MouseHookAllows(const MSG& m) {
  if (!IsMouseMessage(m.message)) return true;
  bool nc = m.message >= WM_NCMOUSEMOVE && m.message <= WM_NCMBUTTONUP;
  // For non-client messages wParam holds the hit-test code, so it is handed on; client messages
  // report HTCLIENT.
  MOUSEHOOKSTRUCT mh{m.pt, m.hwnd, nc ? static_cast<UINT>(m.wParam) : static_cast<UINT>(HTCLIENT), 0};
  LRESULT r = 0;
  if (!CallHooks(WH_MOUSE, HC_ACTION, m.message, reinterpret_cast<LPARAM>(&mh), &r)) return true;
  return r == 0;
}

bool NextMessage(MSG* out, HWND filter, UINT min, UINT max, bool remove, bool wait) {
  auto q = CurrentQueue();
  // Emptied first because TakeMessage fills it only from a posted message; a quit, paint or timer
  // message must not keep the keys of the one before.
  if (remove) q->keys_now.reset();
  for (;;) {
    HandleSentMessages(*q);
    std::uint64_t poll_due = PollInput(*q);
    std::uint64_t seen;
    {
      std::lock_guard lk(q->m);
      // Read before looking for a message. If something arrives between the look and the wait,
      // wake differs from seen and the wait ends at once; read later, that arrival would be slept
      // through.
      seen = q->wake;
    }
    std::uint64_t timer_due = 0;
    if (TakeMessage(*q, out, filter, min, max, remove, &timer_due)) {
      // The message is already off the queue here, so looping drops it and looks for the next one,
      // even for a PeekMessage that does not wait.
      if (remove && AnyHooks() && !MouseHookAllows(*out)) continue;
      if (remove) {
        q->last_time = out->time;
        q->last_pos = PackPos(out->pt);
      }
      if (AnyHooks()) CallHooks(WH_GETMESSAGE, HC_ACTION, remove ? PM_REMOVE : PM_NOREMOVE, reinterpret_cast<LPARAM>(out), nullptr);
      return true;
    }
    if (!wait) return false;
    std::uint64_t due = timer_due;
    // Zero means no due time, so it must not win the comparison. With a timer at 5000 and input
    // polling at 4980 the wait ends at 4980; a time already past skips the wait and looks again.
    if (poll_due && (!due || poll_due < due)) due = poll_due;
    std::unique_lock lk(q->m);
    auto ready = [&] { return q->wake != seen || !q->sent_in.empty(); };
    if (due) {
      std::uint64_t now = GetTickCount64();
      if (due > now) q->cv.wait_for(lk, std::chrono::milliseconds(due - now), ready);
    } else {
      q->cv.wait(lk, ready);
    }
  }
}

}  // namespace

// There are three results: -1 on a bad argument, 0 for WM_QUIT and 1 otherwise. A loop that tests
// only for non-zero goes on after an error.
BOOL GetMessage(MSG* msg, HWND hwnd, UINT min, UINT max) {
  if (!msg) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  if (hwnd && hwnd != reinterpret_cast<HWND>(-1)) {
    std::lock_guard lk(S().mu);
    Window* w = FindLocal(hwnd);
    if (!w || w->tid != GetCurrentThreadId()) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return -1;
    }
  }
  NextMessage(msg, hwnd, min, max, true, true);
  return msg->message == WM_QUIT ? FALSE : TRUE;
}

BOOL PeekMessage(MSG* msg, HWND hwnd, UINT min, UINT max, UINT remove) {
  MSG tmp;
  // A null msg is accepted; with PM_REMOVE the message is then taken and lost.
  if (!msg) msg = &tmp;
  return NextMessage(msg, hwnd, min, max, (remove & PM_REMOVE) != 0, false) ? TRUE : FALSE;
}

BOOL WaitMessage() {
  auto q = CurrentQueue();
  std::uint64_t seen;
  {
    std::lock_guard lk(q->m);
    seen = q->wake;
  }
  MSG m;
  if (PeekMessage(&m, nullptr, 0, 0, PM_NOREMOVE)) return TRUE;
  std::uint64_t due = PollInput(*q);
  std::unique_lock lk(q->m);
  auto ready = [&] { return q->wake != seen || !q->sent_in.empty(); };
  // Timers are read under the queue lock because SetTimer and KillTimer may change the list from
  // another thread.
  for (const Timer& t : q->timers)
    if (!due || t.due < due) due = t.due;
  if (due) {
    std::uint64_t now = GetTickCount64();
    if (due > now) q->cv.wait_for(lk, std::chrono::milliseconds(due - now), ready);
  } else {
    q->cv.wait(lk, ready);
  }
  return TRUE;
}

DWORD WaitForMessage(DWORD ms) {
  auto q = CurrentQueue();
  std::uint64_t end = ms == INFINITE ? 0 : GetTickCount64() + ms;
  for (;;) {
    // Taken before looking, so that what arrives after the look ends the wait.
    std::uint64_t seen;
    {
      std::lock_guard lk(q->m);
      seen = q->wake;
    }
    if (HandleSentMessages(*q)) return WAIT_OBJECT_0;
    MSG m;
    if (PeekMessage(&m, nullptr, 0, 0, PM_NOREMOVE)) return WAIT_OBJECT_0;
    std::uint64_t now = GetTickCount64();
    // The time is checked after the look, so a message present at the deadline still wins, and ms
    // = 0 gives one look without waiting.
    if (end && now >= end) return WAIT_TIMEOUT;
    std::uint64_t due = PollInput(*q);
    std::unique_lock lk(q->m);
    for (const Timer& t : q->timers)
      if (!due || t.due < due) due = t.due;
    // The deadline joins the due times. With now = 1000, ms = 50 and a timer at 1030, the first
    // wait is 30 ms and the next look finds the timer; without it the wait runs to 1050.
    if (end && (!due || end < due)) due = end;
    auto ready = [&] { return q->wake != seen || !q->sent_in.empty(); };
    if (due) {
      if (due > now) q->cv.wait_for(lk, std::chrono::milliseconds(due - now), ready);
    } else {
      q->cv.wait(lk, ready);
    }
  }
}

DWORD MsgWaitForMultipleObjects(DWORD count, Event* const* events, BOOL wait_all, DWORD ms, DWORD wake_mask) {
  if (wait_all || (count && !events)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0xFFFFFFFFu;  // WAIT_FAILED
  }
  auto q = CurrentQueue();
  std::uint64_t end = ms == INFINITE ? 0 : GetTickCount64() + ms;
  for (;;) {
    // The lowest signalled index wins and null entries are skipped. Events do not signal the
    // queue's condition variable, which is why the loop waits in slices of 1 ms. A message is
    // reported as index count, so 2 with two events.
    for (DWORD i = 0; i < count; ++i)
      if (events[i] && events[i]->Wait(0) == WAIT_OBJECT_0) return WAIT_OBJECT_0 + i;
    HandleSentMessages(*q);
    MSG m;
    if (wake_mask && PeekMessage(&m, nullptr, 0, 0, PM_NOREMOVE)) return WAIT_OBJECT_0 + count;
    if (end && GetTickCount64() >= end) return WAIT_TIMEOUT;
    std::unique_lock lk(q->m);
    std::uint64_t seen = q->wake;
    q->cv.wait_for(lk, std::chrono::milliseconds(1), [&] { return q->wake != seen || !q->sent_in.empty(); });
  }
}

BOOL TranslateMessage(const MSG* msg) {
  if (!msg || (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN)) return FALSE;
  UINT vk = static_cast<UINT>(msg->wParam);
  WPARAM ch = 0;
  switch (vk) {
    case VK_BACK: ch = 8; break;
    case VK_TAB: ch = 9; break;
    case VK_RETURN: ch = 13; break;
    case VK_ESCAPE: ch = 27; break;
    default: return FALSE;
  }
  MSG c = *msg;
  c.message = msg->message == WM_SYSKEYDOWN ? WM_SYSCHAR : WM_CHAR;
  c.wParam = ch;
  auto q = CurrentQueue();
  // The character comes next, ahead of anything posted later.
  std::lock_guard lk(q->m);
  // Putting it at the front bypasses the limit on posted messages, so a full queue does not lose
  // the character.
  q->posted.push_front(Queue::Posted{c, false, {}});
  q->Wake();
  return TRUE;
}

LRESULT DispatchMessage(const MSG* msg) {
  if (!msg) return 0;
  if (msg->message == WM_TIMER && msg->lParam) {
    // Only a callback this thread registered with SetTimer is ever called:
    // a WM_TIMER posted by anyone else must not jump to an address it chose.
    auto q = CurrentQueue();
    TIMERPROC proc = nullptr;
    {
      std::lock_guard lk(q->m);
      for (const Timer& t : q->timers)
        if (t.hwnd == msg->hwnd && t.id == msg->wParam && reinterpret_cast<LPARAM>(t.proc) == msg->lParam)
          proc = t.proc;
    }
    // Called without the lock, as the callback may call SetTimer or KillTimer, which take it. If
    // the timer was killed after its message was taken, no match is found and nothing runs.
    if (proc) proc(msg->hwnd, WM_TIMER, msg->wParam, GetTickCount());
    return 0;
  }
  if (!msg->hwnd) return 0;
  WNDPROC proc;
  {
    std::lock_guard lk(S().mu);
    Window* w = FindLocal(msg->hwnd);
    if (!w) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return 0;
    }
    if (w->tid != GetCurrentThreadId()) {
      SetLastError(ERROR_WINDOW_OF_OTHER_THREAD);
      return 0;
    }
    proc = w->proc;
  }
  auto q = CurrentQueue();
  const MSG& l = q->last_taken;
  // Decided before the procedure runs, since a message loop inside it would overwrite last_taken.
  // A message altered since it was taken no longer matches and counts as local.
  bool remote = q->last_taken_remote && l.hwnd == msg->hwnd && l.message == msg->message &&
                l.wParam == msg->wParam && l.lParam == msg->lParam && l.time == msg->time;
  if (!remote) return proc(msg->hwnd, msg->message, msg->wParam, msg->lParam);
  q->from_other_process++;
  LRESULT r = proc(msg->hwnd, msg->message, msg->wParam, msg->lParam);
  q->from_other_process--;
  return r;
}

BOOL PostMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (!hwnd) return PostThreadMessage(GetCurrentThreadId(), msg, wp, lp);
  std::shared_ptr<Queue> q;
  Window copy;
  {
    std::lock_guard lk(S().mu);
    Window* w = Find(hwnd);
    if (!w) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    if (w->remote) copy = RemoteRef(*w);
    q = w->queue;
  }
  // Done outside the window lock: the call waits for another process and takes that lock itself.
  if (copy.remote) return remote::Post(copy, msg, wp, lp) ? TRUE : FALSE;
  POINT pt{};
  GetCursorPos(&pt);
  return PostToQueue(*q, MSG{hwnd, msg, wp, lp, GetTickCount(), pt}) ? TRUE : FALSE;
}

BOOL PostThreadMessage(DWORD tid, UINT msg, WPARAM wp, LPARAM lp) {
  auto q = QueueOf(tid);
  if (!q) {
    SetLastError(ERROR_INVALID_THREAD_ID);
    return FALSE;
  }
  POINT pt{};
  GetCursorPos(&pt);
  return PostToQueue(*q, MSG{nullptr, msg, wp, lp, GetTickCount(), pt}) ? TRUE : FALSE;
}

void PostQuitMessage(int exit_code) {
  auto q = CurrentQueue();
  std::lock_guard lk(q->m);
  q->quit = true;
  q->quit_code = exit_code;
  q->Wake();
}

LRESULT SendMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  LRESULT r;
  SendInternal(hwnd, msg, wp, lp, SMTO_NORMAL, INFINITE, &r);
  return r;
}

LRESULT SendMessageTimeout(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, UINT flags, UINT ms,
                           DWORD_PTR* result) {
  LRESULT r;
  bool ok = SendInternal(hwnd, msg, wp, lp, flags, ms, &r);
  if (result) *result = static_cast<DWORD_PTR>(r);
  return ok ? 1 : 0;
}

BOOL SendNotifyMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  std::shared_ptr<Queue> q;
  bool local_thread = false;
  {
    std::lock_guard lk(S().mu);
    Window* w = Find(hwnd);
    if (!w) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    if (w->remote) return FALSE;
    q = w->queue;
    local_thread = w->tid == GetCurrentThreadId();
  }
  if (local_thread) {
    SendMessage(hwnd, msg, wp, lp);
    return TRUE;
  }
  auto sm = std::make_shared<SentMessage>();
  sm->hwnd = hwnd;
  sm->msg = msg;
  sm->wp = wp;
  sm->lp = lp;
  // Nobody waits for the answer, and lp is passed on as it is, so memory it points to must stay
  // valid until the owner has handled the message.
  std::lock_guard lk(q->m);
  if (!q->alive) return FALSE;
  q->sent_in.push_back(sm);
  q->Wake();
  return TRUE;
}

BOOL InSendMessage() { return CurrentQueue()->in_send > 0 ? TRUE : FALSE; }
BOOL InMessageFromOtherProcess() { return CurrentQueue()->from_other_process > 0 ? TRUE : FALSE; }
DWORD GetMessageTime() { return CurrentQueue()->last_time; }
DWORD GetMessagePos() { return CurrentQueue()->last_pos; }

LRESULT CallWindowProc(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  return proc ? proc(hwnd, msg, wp, lp) : 0;
}

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT ms, TIMERPROC proc) {
  std::shared_ptr<Queue> q;
  if (hwnd) {
    std::lock_guard lk(S().mu);
    Window* w = FindLocal(hwnd);
    if (!w) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return 0;
    }
    // The timer lives in the queue of the window's thread, even when another thread sets it, so
    // WM_TIMER arrives where the procedure runs.
    q = w->queue;
  } else {
    q = CurrentQueue();
  }
  ms = std::clamp<UINT>(ms, 10, 0x7FFFFFFF);
  std::lock_guard lk(q->m);
  if (!q->alive) return 0;
  std::uint64_t now = GetTickCount64();
  Timer* found = nullptr;
  // The same window and id reuse the existing timer and restart its interval, so there are no
  // duplicates. For a thread timer an unknown id is ignored and a new one is chosen, so callers
  // must keep the returned value for KillTimer.
  if (hwnd || id) {
    for (Timer& t : q->timers)
      if (t.hwnd == hwnd && t.id == id) found = &t;
  }
  if (!hwnd && !found) {
    // A new id, never one that a live thread timer uses.
    do {
      id = q->next_thread_timer++;
      // Zero is skipped on wrap-around because SetTimer returns 0 for failure.
      if (q->next_thread_timer == 0) q->next_thread_timer = 1;
    } while (std::any_of(q->timers.begin(), q->timers.end(),
                         [&](const Timer& t) { return !t.hwnd && t.id == id; }));
  }
  if (!found) {
    q->timers.push_back(Timer{});
    found = &q->timers.back();
  }
  found->hwnd = hwnd;
  found->id = id;
  found->interval = ms;
  found->due = now + ms;
  found->proc = proc;
  q->Wake();
  // A window timer with id 0 returns 1 to show success, but it is stored under 0, and KillTimer
  // needs that 0.
  return hwnd && id == 0 ? 1 : id;
}

BOOL KillTimer(HWND hwnd, UINT_PTR id) {
  std::shared_ptr<Queue> q;
  if (hwnd) {
    std::lock_guard lk(S().mu);
    Window* w = FindLocal(hwnd);
    if (!w) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    q = w->queue;
  } else {
    q = CurrentQueue();
  }
  std::lock_guard lk(q->m);
  auto& t = q->timers;
  auto it = std::find_if(t.begin(), t.end(), [&](const Timer& x) { return x.hwnd == hwnd && x.id == id; });
  if (it == t.end()) return FALSE;
  t.erase(it);
  // A WM_TIMER already taken into the posted list cannot exist (timers are
  // made when asked for), so nothing else to drop.
  return TRUE;
}

}  // namespace plat

// Queues and loops: post order, filters, WM_QUIT, thread messages, sends
// within and across threads (with nested modal loops), time-outs, timers
// and registered messages.
#include <atomic>
#include <set>
#include <thread>
#include "test_util.h"

using namespace wintest;

namespace {

// A thread that owns one test window and runs a message loop until WM_QUIT.
class Owner {
 public:
  explicit Owner(Handler* h) {
    th_ = std::thread([this, h] {
      hwnd_ = Make(h, WS_POPUP, 0, 0, 10, 10);
      tid_ = plat::GetCurrentThreadId();
      ready_.Set();
      MSG m;
      while (GetMessage(&m, nullptr, 0, 0) > 0) {
        TranslateMessage(&m);
        DispatchMessage(&m);
      }
      if (IsWindow(hwnd_)) DestroyWindow(hwnd_);
    });
    EXPECT_EQ(ready_.Wait(5000), plat::WAIT_OBJECT_0);
  }
  ~Owner() {
    PostThreadMessage(tid_, WM_QUIT, 0, 0);
    th_.join();
  }
  HWND hwnd() const { return hwnd_; }
  DWORD tid() const { return tid_; }

 private:
  std::thread th_;
  plat::Event ready_;
  HWND hwnd_ = nullptr;
  DWORD tid_ = 0;
};

TEST(Messages, PostsKeepTheirOrderFromEverySender) {
  Handler h;
  std::vector<std::pair<WPARAM, LPARAM>> got;
  h.handle = [&](HWND, UINT m, WPARAM wp, LPARAM lp) -> std::optional<LRESULT> {
    if (m == WM_APP) got.push_back({wp, lp});
    return std::nullopt;
  };
  HWND w = Make(&h, WS_POPUP, 0, 0, 10, 10);
  constexpr int kPerSender = 500;
  std::vector<std::thread> senders;
  for (int s = 1; s <= 3; ++s)
    senders.emplace_back([w, s] {
      for (int i = 0; i < kPerSender; ++i) ASSERT_TRUE(PostMessage(w, WM_APP, static_cast<WPARAM>(s), i));
    });
  for (int i = 0; i < kPerSender; ++i) ASSERT_TRUE(PostMessage(w, WM_APP, 0, i));
  for (auto& t : senders) t.join();
  ASSERT_TRUE(PumpUntil([&] { return got.size() == 4u * kPerSender; }));
  // Each sender's posts arrive in the order they were made.
  std::vector<LPARAM> next(4, 0);
  for (auto [s, i] : got) {
    ASSERT_EQ(i, next[s]) << "sender " << s;
    next[s]++;
  }
  DestroyWindow(w);
}

TEST(Messages, FiltersQuitAndThreadMessages) {
  Handler h;
  HWND w = Make(&h, WS_POPUP, 0, 0, 10, 10);
  PumpPending();
  PostMessage(w, WM_USER + 5, 1, 0);
  PostMessage(w, WM_USER + 1, 2, 0);
  PostThreadMessage(plat::GetCurrentThreadId(), WM_USER + 3, 3, 0);
  PostQuitMessage(42);
  MSG m;
  // A range picks its message past earlier ones; PM_NOREMOVE leaves it there.
  ASSERT_TRUE(PeekMessage(&m, nullptr, WM_USER + 1, WM_USER + 2, PM_NOREMOVE));
  EXPECT_EQ(m.wParam, 2u);
  ASSERT_TRUE(PeekMessage(&m, nullptr, WM_USER + 1, WM_USER + 2, PM_REMOVE));
  EXPECT_EQ(m.wParam, 2u);
  // hwnd -1: thread messages only.
  ASSERT_TRUE(PeekMessage(&m, reinterpret_cast<HWND>(-1), 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, WM_USER + 3u);
  EXPECT_EQ(m.hwnd, nullptr);
  // WM_QUIT comes after what was posted before it.
  ASSERT_EQ(GetMessage(&m, nullptr, 0, 0), TRUE);
  EXPECT_EQ(m.message, WM_USER + 5u);
  EXPECT_EQ(GetMessage(&m, nullptr, 0, 0), FALSE);
  EXPECT_EQ(m.message, WM_QUIT);
  EXPECT_EQ(m.wParam, 42u);
  EXPECT_FALSE(PeekMessage(&m, nullptr, 0, 0, PM_REMOVE));
  // A bad window filter is an error, not a quit.
  HWND gone = w;
  DestroyWindow(w);
  EXPECT_EQ(GetMessage(&m, gone, 0, 0), -1);
}

TEST(Messages, PostThreadMessageNeedsAQueue) {
  std::atomic<DWORD> tid{0};
  plat::Event go, made;
  std::thread t([&] {
    tid = plat::GetCurrentThreadId();
    made.Set();
    go.Wait(5000);
    MSG m;
    PeekMessage(&m, nullptr, 0, 0, PM_NOREMOVE);  // makes the queue
    made.Set();
    while (GetMessage(&m, nullptr, 0, 0) > 0) {
    }
  });
  made.Wait(5000);
  made.Reset();
  EXPECT_FALSE(PostThreadMessage(tid, WM_USER, 0, 0));
  EXPECT_EQ(plat::GetLastError(), ERROR_INVALID_THREAD_ID);
  go.Set();
  ASSERT_EQ(made.Wait(5000), plat::WAIT_OBJECT_0);
  EXPECT_TRUE(PostThreadMessage(tid, WM_QUIT, 0, 0));
  t.join();
}

TEST(Messages, SendWithinAndAcrossThreads) {
  Handler h;
  std::atomic<DWORD> handled_on{0};
  h.handle = [&](HWND, UINT m, WPARAM wp, LPARAM lp) -> std::optional<LRESULT> {
    if (m == WM_USER + 7) {
      handled_on = plat::GetCurrentThreadId();
      return static_cast<LRESULT>(wp * 1000 + lp);
    }
    return std::nullopt;
  };
  std::atomic<int> flags{-1};
  h.handle = [&, inner = h.handle](HWND w, UINT m, WPARAM wp, LPARAM lp) -> std::optional<LRESULT> {
    if (m == WM_USER + 6) flags = (InSendMessage() ? 1 : 0) | (InMessageFromOtherProcess() ? 2 : 0);
    return inner(w, m, wp, lp);
  };
  Owner owner(&h);
  EXPECT_EQ(SendMessage(owner.hwnd(), WM_USER + 7, 3, 4), 3004);
  EXPECT_EQ(handled_on.load(), owner.tid());
  SendMessage(owner.hwnd(), WM_USER + 6, 0, 0);
  EXPECT_EQ(flags.load(), 1);  // sent from another thread of this process
  flags = -1;
  PostMessage(owner.hwnd(), WM_USER + 6, 0, 0);
  std::uint64_t end = plat::GetTickCount64() + 5000;
  while (flags == -1 && plat::GetTickCount64() < end) plat::Sleep(5);
  EXPECT_EQ(flags.load(), 0);  // posted: not in a send

  // Many senders at once each get their own answer.
  std::vector<std::thread> ts;
  std::atomic<int> right{0};
  for (int i = 0; i < 8; ++i)
    ts.emplace_back([&, i] {
      for (int k = 0; k < 50; ++k)
        if (SendMessage(owner.hwnd(), WM_USER + 7, static_cast<WPARAM>(i), k) == i * 1000 + k) ++right;
    });
  for (auto& t : ts) t.join();
  EXPECT_EQ(right.load(), 400);
}

TEST(Messages, CrossThreadSendIntoANestedModalLoop) {
  // The owner thread sits in a modal loop inside a handler (as a modal dialog
  // does) when the send arrives; the send is answered from there.
  plat::Event in_modal;
  std::atomic<bool> leave{false};
  Handler h;
  h.handle = [&](HWND w, UINT m, WPARAM wp, LPARAM) -> std::optional<LRESULT> {
    if (m == WM_USER + 1) {  // enter the modal loop
      in_modal.Set();
      MSG msg;
      while (!leave && GetMessage(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessage(&msg);
      }
      return 0;
    }
    if (m == WM_USER + 2) return static_cast<LRESULT>(wp + 1);
    if (m == WM_USER + 3) {
      leave = true;
      PostMessage(w, WM_NULL, 0, 0);
      return 0;
    }
    return std::nullopt;
  };
  Owner owner(&h);
  PostMessage(owner.hwnd(), WM_USER + 1, 0, 0);
  ASSERT_EQ(in_modal.Wait(5000), plat::WAIT_OBJECT_0);
  DWORD_PTR r = 0;
  ASSERT_TRUE(SendMessageTimeout(owner.hwnd(), WM_USER + 2, 41, 0, SMTO_NORMAL, 5000, &r));
  EXPECT_EQ(r, 42u);
  SendMessage(owner.hwnd(), WM_USER + 3, 0, 0);
}

TEST(Messages, SenderHandlesSendsBackWhileItWaits) {
  // A sends to B; B's handler sends to a window of A. A must serve that send
  // while it waits, or both threads would wait for ever.
  Handler ha;
  ha.handle = [](HWND, UINT m, WPARAM wp, LPARAM) -> std::optional<LRESULT> {
    if (m == WM_USER + 9) return static_cast<LRESULT>(wp * 2);
    return std::nullopt;
  };
  HWND a = Make(&ha, WS_POPUP, 0, 0, 10, 10);
  Handler hb;
  hb.handle = [a](HWND, UINT m, WPARAM wp, LPARAM) -> std::optional<LRESULT> {
    if (m == WM_USER + 8) return SendMessage(a, WM_USER + 9, wp, 0) + 1;
    return std::nullopt;
  };
  Owner b(&hb);
  DWORD_PTR r = 0;
  ASSERT_TRUE(SendMessageTimeout(b.hwnd(), WM_USER + 8, 20, 0, SMTO_NORMAL, 5000, &r));
  EXPECT_EQ(r, 41u);
  DestroyWindow(a);
}

TEST(Messages, SendTimeoutAndOwnerThreadEnding) {
  plat::Event release, busy;
  Handler h;
  h.handle = [&](HWND, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
    if (m == WM_USER + 1) {
      busy.Set();
      release.Wait(5000);
      return 0;
    }
    if (m == WM_USER + 2) return 7;
    return std::nullopt;
  };
  Owner owner(&h);
  PostMessage(owner.hwnd(), WM_USER + 1, 0, 0);
  ASSERT_EQ(busy.Wait(5000), plat::WAIT_OBJECT_0);
  DWORD_PTR r = 99;
  std::uint64_t t0 = plat::GetTickCount64();
  EXPECT_EQ(SendMessageTimeout(owner.hwnd(), WM_USER + 2, 0, 0, SMTO_NORMAL, 100, &r), 0);
  EXPECT_EQ(plat::GetLastError(), ERROR_TIMEOUT);
  EXPECT_GE(plat::GetTickCount64() - t0, 90u);
  release.Set();
  ASSERT_TRUE(SendMessageTimeout(owner.hwnd(), WM_USER + 2, 0, 0, SMTO_NORMAL, 5000, &r));
  EXPECT_EQ(r, 7u);

  // A send to a thread that ends without answering returns instead of hanging.
  plat::Event started;
  std::atomic<HWND> w{nullptr};
  Handler quiet;
  std::thread t([&] {
    w = Make(&quiet, WS_POPUP, 0, 0, 10, 10);
    started.Set();
    plat::Sleep(200);  // never looks at its queue
  });
  ASSERT_EQ(started.Wait(5000), plat::WAIT_OBJECT_0);
  EXPECT_EQ(SendMessage(w, WM_USER + 2, 0, 0), 0);
  t.join();
  EXPECT_FALSE(IsWindow(w));
}

TEST(Timers, FireAtTheirIntervalsWithinTolerance) {
  Handler h;
  std::vector<std::uint64_t> fast, slow;
  h.handle = [&](HWND, UINT m, WPARAM id, LPARAM) -> std::optional<LRESULT> {
    if (m != WM_TIMER) return std::nullopt;
    (id == 1 ? fast : slow).push_back(plat::GetTickCount64());
    return 0;
  };
  HWND w = Make(&h, WS_POPUP, 0, 0, 10, 10);
  std::uint64_t t0 = plat::GetTickCount64();
  ASSERT_EQ(SetTimer(w, 1, 50, nullptr), 1u);
  ASSERT_EQ(SetTimer(w, 2, 120, nullptr), 2u);
  ASSERT_TRUE(PumpUntil([&] { return plat::GetTickCount64() - t0 >= 610; }, 2000) ||
              plat::GetTickCount64() - t0 >= 610);
  KillTimer(w, 1);
  KillTimer(w, 2);
  // 600 ms: about 12 ticks of 50 ms and 5 of 120 ms; timers never accumulate.
  EXPECT_GE(fast.size(), 9u);
  EXPECT_LE(fast.size(), 12u);
  EXPECT_GE(slow.size(), 4u);
  EXPECT_LE(slow.size(), 5u);
  ASSERT_FALSE(fast.empty());
  EXPECT_GE(fast[0] - t0, 45u);
  for (std::size_t i = 1; i < fast.size(); ++i) EXPECT_GE(fast[i] - fast[i - 1], 45u);
  std::size_t after = fast.size();
  PumpUntil([] { return false; }, 150);
  EXPECT_EQ(fast.size(), after);  // killed timers stay quiet
  DestroyWindow(w);
}

std::atomic<int> g_proc_ticks{0};
void Tick(HWND, UINT, UINT_PTR, DWORD) { ++g_proc_ticks; }
std::atomic<int> g_forged{0};
void Forged(HWND, UINT, UINT_PTR, DWORD) { ++g_forged; }

TEST(Timers, ThreadTimersCallTheirProcedureOnly) {
  UINT_PTR id = SetTimer(nullptr, 0, 20, Tick);
  ASSERT_NE(id, 0u);
  EXPECT_TRUE(PumpUntil([] { return g_proc_ticks >= 3; }, 2000));
  EXPECT_TRUE(KillTimer(nullptr, id));
  EXPECT_FALSE(KillTimer(nullptr, id));
  // A WM_TIMER posted by anyone with a procedure address in lParam is not a
  // timer of this thread: the address is never called.
  PostThreadMessage(plat::GetCurrentThreadId(), WM_TIMER, 5, reinterpret_cast<LPARAM>(&Forged));
  PumpPending();
  EXPECT_EQ(g_forged.load(), 0);
}

TEST(RegisteredMessages, SameNameSameNumberDistinctNamesDistinct) {
  UINT a = RegisterWindowMessage("QMZ_MAINFRAMEWORK_MESSAGE_20050415");
  EXPECT_GE(a, 0xC000u);
  EXPECT_LE(a, 0xFFFFu);
  EXPECT_EQ(RegisterWindowMessage("qmz_mainframework_message_20050415"), a);
  EXPECT_EQ(RegisterWindowMessage(""), 0u);
  // Names whose hashes meet still get numbers of their own.
  std::set<UINT> numbers;
  for (int i = 0; i < 400; ++i) {
    UINT n = RegisterWindowMessage(("QmzName" + std::to_string(i)).c_str());
    ASSERT_NE(n, 0u);
    numbers.insert(n);
  }
  EXPECT_EQ(numbers.size(), 400u);
  EXPECT_EQ(RegisterWindowMessage("QmzName17"), RegisterWindowMessage("QMZNAME17"));
}

}  // namespace

namespace {

TEST(Messages, MsgWaitForEventsOrMessages) {
  // An audio-style worker: waits for its event or a thread message; ends on WM_QUIT.
  plat::Event refill(false, false);
  std::atomic<int> refills{0};
  std::atomic<DWORD> tid{0};
  plat::Event started;
  std::thread worker([&] {
    MSG m;
    PeekMessage(&m, nullptr, 0, 0, PM_NOREMOVE);
    tid = plat::GetCurrentThreadId();
    started.Set();
    plat::Event* evs[] = {&refill};
    for (;;) {
      DWORD r = MsgWaitForMultipleObjects(1, evs, FALSE, 5000, QS_ALLINPUT);
      if (r == plat::WAIT_OBJECT_0) {
        ++refills;
        continue;
      }
      if (r != plat::WAIT_OBJECT_0 + 1) return;  // a time-out ends the test thread too
      bool quit = false;
      while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE))
        if (m.message == WM_QUIT) quit = true;
      if (quit) return;
    }
  });
  ASSERT_EQ(started.Wait(5000), plat::WAIT_OBJECT_0);
  refill.Set();
  std::uint64_t end = plat::GetTickCount64() + 5000;
  while (refills == 0 && plat::GetTickCount64() < end) plat::Sleep(1);
  EXPECT_EQ(refills.load(), 1);
  refill.Set();
  while (refills == 1 && plat::GetTickCount64() < end) plat::Sleep(1);
  EXPECT_EQ(refills.load(), 2);  // the auto-reset event was taken each time
  PostThreadMessage(tid, WM_QUIT, 0, 0);
  worker.join();

  plat::Event never;
  plat::Event* one[] = {&never};
  std::uint64_t t0 = plat::GetTickCount64();
  EXPECT_EQ(MsgWaitForMultipleObjects(1, one, FALSE, 60, QS_ALLINPUT), plat::WAIT_TIMEOUT);
  EXPECT_GE(plat::GetTickCount64() - t0, 55u);
}

}  // namespace

namespace {

TEST(Messages, WaitForMessageWakesForAPostThatRacesIt) {
  // Another thread posts just as the queue's owner starts waiting; the
  // wait must end with the post, not when its time runs out.
  std::atomic<int> go{0};
  std::atomic<bool> stop{false};
  std::atomic<std::uint64_t> posted_at{0};
  DWORD me = plat::GetCurrentThreadId();
  MSG m;
  PeekMessage(&m, nullptr, 0, 0, PM_NOREMOVE);
  std::thread poster([&] {
    int seen = 0;
    while (!stop) {
      int g = go.load();
      if (g == seen) continue;
      seen = g;
      for (std::uint64_t t0 = plat::GetTickCount64(), spin = 0; spin < static_cast<std::uint64_t>(g % 64) * 20; ++spin)
        if (plat::GetTickCount64() < t0) break;  // a short, varying delay
      posted_at = plat::GetTickCount64();
      PostThreadMessage(me, WM_APP, 0, 0);
    }
  });
  int lost = 0;
  for (int i = 1; i <= 1000 && lost == 0; ++i) {
    posted_at = 0;
    go = i;
    plat::WaitForMessage(300);
    std::uint64_t back = plat::GetTickCount64();
    if (posted_at && back > posted_at + 100) ++lost;  // slept on with the message waiting
    std::uint64_t end = plat::GetTickCount64() + 2000;
    bool got = false;
    while (!got && plat::GetTickCount64() < end) {
      while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) got = got || m.message == WM_APP;
      if (!got) plat::WaitForMessage(10);
    }
    ASSERT_TRUE(got);
  }
  stop = true;
  poster.join();
  EXPECT_EQ(lost, 0);
}

}  // namespace

/*
 * Tests threads, events, the critical section, the tick count and the named mutex with real
 * threads and child processes. Shared results are atomics that outlive the threads writing them.
 * Forked children report through an exit code or a pipe and leave with _exit, so they do not go on
 * to run the rest of the test program.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>

#include "plat/thread.h"

namespace {

TEST(Thread, SuspendedThreadRunsOnlyAfterResume) {
  std::atomic<bool> ran{false};
  plat::Thread t;
  ASSERT_TRUE(t.Create([&] { ran = true; return DWORD{7}; }, true));
  // The thread was created suspended; the pause gives one that started anyway time to show itself.
  plat::Sleep(30);
  EXPECT_FALSE(ran);
  EXPECT_EQ(t.Wait(10), plat::WAIT_TIMEOUT);
  t.Resume();
  ASSERT_EQ(t.Wait(5000), plat::WAIT_OBJECT_0);
  EXPECT_TRUE(ran);
  EXPECT_EQ(t.exit_code(), 7u);
}

TEST(Thread, NeverResumedThreadIsDroppedCleanly) {
  std::atomic<bool> ran{false};
  {
    // Leaving the scope destroys a thread that still waits for Resume: the destructor has to end
    // it without running the function and without blocking for ever.
    plat::Thread t;
    ASSERT_TRUE(t.Create([&] { ran = true; return DWORD{0}; }, true));
  }
  EXPECT_FALSE(ran);
}

TEST(Event, AutoResetWakesOneWaiterManualWakesAll) {
  plat::Event autoev(false, false);
  autoev.Set();
  EXPECT_EQ(autoev.Wait(0), plat::WAIT_OBJECT_0);
  EXPECT_EQ(autoev.Wait(20), plat::WAIT_TIMEOUT) << "the first wait took the signal";

  plat::Event manual(true, false);
  std::atomic<int> woke{0};
  plat::Thread a, b;
  a.Create([&] { if (manual.Wait(5000) == plat::WAIT_OBJECT_0) ++woke; return DWORD{0}; }, false);
  b.Create([&] { if (manual.Wait(5000) == plat::WAIT_OBJECT_0) ++woke; return DWORD{0}; }, false);
  // The pause lets both threads reach their wait, but the count does not depend on it: a manual
  // event stays set until Reset.
  plat::Sleep(20);
  manual.Set();
  a.Join();
  b.Join();
  EXPECT_EQ(woke, 2);
  EXPECT_TRUE(manual.IsSet());
  manual.Reset();
  EXPECT_EQ(manual.Wait(10), plat::WAIT_TIMEOUT);
}

TEST(Thread, TickCountIsMonotonic) {
  const auto a = plat::GetTickCount64();
  plat::Sleep(25);
  const auto b = plat::GetTickCount64();
  EXPECT_GE(b - a, 20u);
}

TEST(CriticalSection, IsRecursive) {
  plat::CriticalSection cs;
  cs.Enter();
  EXPECT_TRUE(cs.TryEnter());
  cs.Leave();
  cs.Leave();
}

// The named mutex refuses a second holder in another process and is free
// again once the holder has died.
TEST(NamedMutex, SingleInstanceAcrossProcesses) {
  const std::string name = "QMZ_TEST_MUTEX_" + std::to_string(getpid());
  plat::NamedMutex m;
  ASSERT_TRUE(m.TryAcquire(name));
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    plat::NamedMutex other;
    // Exit code 0 means refused for the expected reason, 1 that the child got the mutex, 2 that it
    // was refused with another error.
    _exit(other.TryAcquire(name) ? 1 : (plat::GetLastError() == ERROR_ALREADY_EXISTS ? 0 : 2));
  }
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  m.Release();

  int pipefd[2];
  ASSERT_EQ(pipe(pipefd), 0);
  child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    plat::NamedMutex holder;
    const char ok = holder.TryAcquire(name) ? 'y' : 'n';
    (void)!write(pipefd[1], &ok, 1);
    pause();  // killed by the parent while holding the mutex
    _exit(0);
  }
  char got = 0;
  // Blocks until the child has tried for the mutex, so the checks below do not race with it.
  ASSERT_EQ(read(pipefd[0], &got, 1), 1);
  ASSERT_EQ(got, 'y');
  plat::NamedMutex second;
  EXPECT_FALSE(second.TryAcquire(name));
  // SIGKILL cannot be caught, so no destructor releases the mutex; waitpid then makes sure the
  // holder is gone before the next try.
  kill(child, SIGKILL);
  waitpid(child, &status, 0);
  EXPECT_TRUE(second.TryAcquire(name)) << "a dead holder frees the mutex";
  close(pipefd[0]);
  close(pipefd[1]);
}

}  // namespace

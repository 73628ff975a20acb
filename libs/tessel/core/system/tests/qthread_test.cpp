/*
 * Checks the thread record together with the mutex and semaphore it is used with. A QThread
 * registers itself when constructed, starts its function only on Create and stops it
 * cooperatively: the function polls its stop flag, and the destructor, Terminate and SetHandle
 * wait for it to end. Shared counters show whether a thread is still working, and FindThread shows
 * whether its record is registered. Ends of the whole process are tested in child processes that
 * leave a file as proof.
 */
#include <tessel/qthread.h>

#include <gtest/gtest.h>
#include <testkit/files.h>
#include <testkit/tempdir.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <platform/os_clock.h>
#include <platform/os_thread.h>

#include <tessel/qmutex.h>
#include <tessel/qos.h>
#include <tessel/qsema.h>
#include <testkit/reportcapture.h>

namespace {

// How long a test waits for what another thread or process does: generous
// enough for a loaded machine.
constexpr int kThreadPatienceMs = 10000;

// A worker that loops until its record asks it to stop.
void Loop(void* arg) {
  // The counter belongs to the test, so it has to outlive the thread. The tests declare it before
  // the record, which is therefore destroyed and joined first.
  auto* loops = static_cast<std::atomic<int>*>(arg);
  while (!QThread::CurrentStopRequested()) {
    ++*loops;
    QSleep(1);
  }
}

TEST(QThread, CreateRunsTheFunctionAndTheDestructorStopsAndJoins) {
  std::atomic<int> loops{0};
  auto* t = new QThread(&Loop, &loops);
  EXPECT_EQ(t->GetHandle(), nullptr);
  EXPECT_EQ(t->GetCPU(), -1);
  EXPECT_FALSE(t->IsRunning()) << "construction does not start a thread";
  ASSERT_TRUE(t->Create());
  EXPECT_TRUE(t->IsRunning());
  EXPECT_EQ(FindThread(t->GetHandle()), t);
  EXPECT_TRUE(platform::PollUntil([&] { return loops.load() > 0; }, kThreadPatienceMs));
  EXPECT_GE(t->GetCPU(), 0);
  // The pointer is kept because t is gone after the delete, and the lookup must then no longer
  // find a record for it.
  const platform::Thread* handle = t->GetHandle();
  delete t;  // cooperative: flag, then join
  // A running Loop counts about once a millisecond, so two equal readings 10 ms apart show that it
  // has ended.
  const int after = loops.load();
  QSleep(10);
  EXPECT_EQ(loops.load(), after) << "the thread has ended, not been left running";
  EXPECT_EQ(FindThread(handle), nullptr);
}

TEST(QThread, IsRunningAnswersTruthfullyAndTerminateKeepsTheRecord) {
  std::atomic<int> loops{0};
  QThread t(&Loop, &loops);
  ASSERT_TRUE(t.Create());
  EXPECT_TRUE(t.IsRunning());
  t.Terminate();
  EXPECT_FALSE(t.IsRunning());
  // Terminate ends the thread but leaves both handle and registration, which is what lets Create
  // start the same record again.
  EXPECT_NE(t.GetHandle(), nullptr);
  EXPECT_EQ(FindThread(t.GetHandle()), &t) << "still registered";
  // The record can start its function again.
  ASSERT_TRUE(t.Create());
  EXPECT_TRUE(t.IsRunning());
  t.Terminate();

  // A function without captures can reach only a static counter, so it is cleared here for
  // repeated runs.
  static std::atomic<int> calls;
  calls = 0;
  QThread once([](void*) { ++calls; }, nullptr);
  ASSERT_TRUE(once.Create());
  EXPECT_TRUE(once.Join(10000));
  EXPECT_FALSE(once.IsRunning()) << "a returned function is no longer running";
  EXPECT_EQ(calls.load(), 1);
}

TEST(QThread, SetHandleStopsTheOldThreadAndAdoptsTheNewOne) {
  std::atomic<int> loops{0};
  QThread t(&Loop, &loops);
  ASSERT_TRUE(t.Create());
  EXPECT_TRUE(platform::PollUntil([&] { return loops.load() > 0; }, kThreadPatienceMs));
  auto* other = new platform::Thread;
  t.SetHandle(other);  // the running thread is stopped and joined first
  EXPECT_EQ(t.GetHandle(), other);
  EXPECT_EQ(FindThread(other), &t);
  const int after = loops.load();
  QSleep(10);
  EXPECT_EQ(loops.load(), after) << "the old thread has ended";
  // SetHandle only adopts the object and starts nothing, so Create is still needed, and it must
  // use the adopted object instead of making its own.
  ASSERT_TRUE(t.Create()) << "the adopted object runs the record's function";
  EXPECT_EQ(t.GetHandle(), other);
  EXPECT_TRUE(t.IsRunning());
  t.Terminate();
  t.SetHandle(nullptr);
  EXPECT_EQ(t.GetHandle(), nullptr);
  EXPECT_FALSE(t.IsRunning());
}

TEST(QThread, TheFiftyFirstRecordIsReportedButWorks) {
  ReportCapture cap;
  std::atomic<int> loops{0};
  std::vector<std::unique_ptr<QThread>> records;
  // Other tests of this process may hold records: fill whatever is left.
  for (int i = 0; i <= QThread::MAX_THREAD && cap.Count("out of thread space") == 0; ++i)
    records.emplace_back(new QThread(&Loop, &loops));
  // Filling stops at the first report, so the last record in the vector is the one that found no
  // free place.
  ASSERT_EQ(cap.Count("AddThread(); out of thread space.\n"), 1);
  QThread* extra = records.back().get();
  ASSERT_TRUE(extra->Create());
  EXPECT_EQ(FindThread(extra->GetHandle()), nullptr) << "unregistered";
  // No other record was started, so the count can come only from the unregistered one.
  ASSERT_TRUE(platform::PollUntil([&] { return loops.load() > 0; }, kThreadPatienceMs));
  EXPECT_GT(loops.load(), 0) << "and its thread runs normally";
  cap.Clear();
  records.pop_back();  // destroys the unregistered record: one warning, thread stopped
  ASSERT_EQ(cap.Total(), 1);
  EXPECT_EQ(cap.Warnings()[0].rfind("RemoveThread(); can't find thread 0x", 0), 0u) << cap.Warnings()[0];
  records.clear();
  EXPECT_EQ(cap.Total(), 1) << "registered records leave quietly";
}

TEST(QThread, PriorityAffinityAndUnsupportedSuspend) {
  ReportCapture cap;
  std::atomic<int> loops{0};
  QThread t(&Loop, &loops);
  EXPECT_EQ(t.SetPriority(3), 0) << "no thread yet";
  ASSERT_TRUE(t.Create());
  for (int level : {3, 7, -1, 4, 5, 6}) EXPECT_EQ(t.SetPriority(level), 1) << level;
  EXPECT_EQ(t.SetAffinity(0), 1) << "0 means every processor";
  EXPECT_EQ(t.Suspend(), -1);
  EXPECT_EQ(t.Resume(), -1);
  // Suspend and Resume give one report each. The total of two also shows that the priority and
  // affinity calls before them stayed silent.
  EXPECT_EQ(cap.Total(), 2);
  t.Terminate();
}

TEST(QThread, ProcessAndThreadAffinity) {
  testkit::TempDir dir(true);  // the information line goes to QLOG.txt
  EXPECT_EQ(QSetProcessAffinity(0), 1);
  EXPECT_EQ(QSetThreadAffinity(0), 1);
  EXPECT_EQ(QSetThreadAffinity(0xFFFFFFFFu), 1) << "intersected with the system's processors";
  EXPECT_GE(QGetCurrentCPU(), 0);
  char line[80];
  std::snprintf(line, sizeof(line), "%d processor(s); setting affinity to 0x%x\n", platform::ProcessorCount(),
                platform::SystemCpuMask());
  EXPECT_NE(testkit::ReadFile("QLOG.txt").find(line), std::string::npos)
      << "0 selects every processor: " << line;
  // The mask 0x80000000 selects only processor 31, counted from 0. With fewer than 32 processors
  // the intersection is 0, and with more the call could succeed, so the check is skipped there.
  if (platform::ProcessorCount() < 32) {
    // A mask beyond the system's processors leaves an empty set, which the
    // system refuses.
    EXPECT_EQ(QSetProcessAffinity(0x80000000u), 0);
    std::snprintf(line, sizeof(line), "%d processor(s); setting affinity to 0x0\n",
                  platform::ProcessorCount());
    EXPECT_NE(testkit::ReadFile("QLOG.txt").find(line), std::string::npos) << line;
  }
}

// A worker that leaves a mark when it has seen its stop flag.
void LoopThenMark(void*) {
  while (!QThread::CurrentStopRequested()) QSleep(1);
  // The mark is written after the loop, so it exists only if the thread saw the flag and was given
  // time to finish before the process ended.
  testkit::WriteFile("stopped.txt", "yes");
}

// In the second child, self is assigned before Create, so the worker finds its record when it
// starts. The main thread there sleeps forever, which leaves the worker as the only one that can
// end the process.
TEST(QThreadDeathTest, ThreadExitStopsTheRecordAndEndsTheProcessWithZero) {
  testkit::TempDir dir(true);  // the child's mark lands here
  EXPECT_EXIT(
      {
        auto* t = new QThread(&LoopThenMark, nullptr);
        t->Create();
        QThreadExit(t);
      },
      testing::ExitedWithCode(0), "");
  EXPECT_EQ(testkit::ReadFile("stopped.txt"), "yes") << "the record's thread was stopped and joined first";
  // A worker may end the process itself through its own record.
  EXPECT_EXIT(
      {
        static QThread* self = nullptr;
        self = new QThread([](void*) { QThreadExit(self); }, nullptr);
        self->Create();
        for (;;) QSleep(100);
      },
      testing::ExitedWithCode(0), "");
}

TEST(QThread, ProcessExistsAnswersTruthfully) {
  EXPECT_FALSE(QProcessExists(0));
  EXPECT_TRUE(QProcessExists(::getpid()));
  // This number, over a billion, lies far above the highest process id Linux hands out
  // (4,194,304), so no process can have it.
  EXPECT_FALSE(QProcessExists(0x3FFFFFF0));
}

TEST(QMutex, InitiallyOwnedIsHeldByItsCreatorUntilUnlock) {
  ReportCapture cap;
  QMutex m(true);
  // The thread function takes a single pointer, so the mutex and the result travel together in one
  // struct.
  struct Ctx {
    QMutex* m;
    std::atomic<bool> got{false};
  } ctx{&m};
  QThread t(
      [](void* p) {
        auto* c = static_cast<Ctx*>(p);
        c->m->Lock();
        c->got = true;
        c->m->Unlock();
      },
      &ctx);
  ASSERT_TRUE(t.Create());
  QSleep(30);
  EXPECT_FALSE(ctx.got.load()) << "blocked while the creator holds it";
  // The creator now holds the mutex twice, once from the constructor and once from this call, so
  // it takes two unlocks to let the worker in.
  EXPECT_TRUE(m.Lock()) << "the owner may lock again";
  EXPECT_TRUE(m.Unlock());
  EXPECT_TRUE(m.Unlock());
  EXPECT_TRUE(t.Join(10000));
  EXPECT_TRUE(ctx.got.load());
  EXPECT_EQ(cap.Total(), 0);
  // Nobody holds the mutex any more, so this third unlock fails and gives the only report.
  EXPECT_FALSE(m.Unlock());
  ASSERT_EQ(cap.Total(), 1);
  EXPECT_EQ(cap.Warnings()[0].rfind("QMutex:Unlock(); failed (error #", 0), 0u);
}

TEST(QSema, WaitTimesOutNeverFakesSuccessAndCounts) {
  ReportCapture cap;
  QSema s(3, 0);
  EXPECT_EQ(s.GetCount(), 0);
  EXPECT_EQ(s.Wait(-1), 0) << "-1: do not wait at all";
  const uint64_t t0 = platform::MonotonicMs();
  EXPECT_EQ(s.Wait(25), 0);
  // The clock counts whole milliseconds, so a wait of 25 may measure as 24.
  EXPECT_GE(platform::MonotonicMs() - t0, 24u);
  EXPECT_TRUE(s.v());
  EXPECT_EQ(s.GetCount(), 1);
  EXPECT_TRUE(s.v());
  EXPECT_EQ(s.GetCount(), 2);
  EXPECT_EQ(s.Wait(-1), 1);
  EXPECT_EQ(s.GetCount(), 1);
  // One release is still available here, so two more reach the maximum of 3 and the next is
  // refused.
  EXPECT_TRUE(s.v());
  EXPECT_TRUE(s.v());
  EXPECT_FALSE(s.v()) << "beyond the maximum of 3";
  EXPECT_TRUE(cap.Reported("QSema::v()"));
  EXPECT_EQ(s.p(), -1);
  EXPECT_TRUE(cap.Reported("QSema::p() NYI on WIN32/Linux/Apple\n"));
}

TEST(QSema, WaitWithoutLimitBlocksUntilARelease) {
  QSema s(10, 0);
  struct Ctx {
    QSema* s;
    // The starting value -5 is none of the results seen from Wait, 0 or 1, so it shows that the
    // call has not returned.
    std::atomic<int> result{-5};
  } ctx{&s};
  QThread t(
      [](void* p) {
        auto* c = static_cast<Ctx*>(p);
        c->result = c->s->Wait(0);
      },
      &ctx);
  ASSERT_TRUE(t.Create());
  QSleep(30);
  EXPECT_EQ(ctx.result.load(), -5) << "still waiting";
  s.v();
  EXPECT_TRUE(t.Join(10000));
  EXPECT_EQ(ctx.result.load(), 1);
}

TEST(QSema, InitialCountIsAvailableButNotInTheBookkeeping) {
  // Two waits succeed on the initial count and the third finds nothing. GetCount starts at 0
  // regardless and drops by one for each successful wait, which gives -2, so it doesn't tell how
  // many units are available.
  QSema s(5, 2);
  EXPECT_EQ(s.GetCount(), 0);
  EXPECT_EQ(s.Wait(-1), 1);
  EXPECT_EQ(s.Wait(-1), 1);
  EXPECT_EQ(s.Wait(-1), 0);
  EXPECT_EQ(s.GetCount(), -2);
}

}  // namespace

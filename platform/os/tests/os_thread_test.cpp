/*
 * Runs the platform layer's threads, processor masks, mutex and semaphore against real threads.
 * What a thread writes is either atomic or a plain struct read after the join. Most context
 * structs live on the test's stack, so a test has to join its thread, or wait for its last write,
 * before it leaves the scope. An end that no join reports is polled for, with kThreadPatienceMs as
 * the limit.
 */
#include <platform/os_thread.h>

#include <gtest/gtest.h>

#include <atomic>

#include <platform/os_clock.h>

namespace {

// How long a test waits for what another thread or process does: generous
// enough for a loaded machine.
constexpr int kThreadPatienceMs = 10000;

// The thread reaches this object through a raw pointer on every round, so it must outlive the
// thread. The sleep of 1 ms keeps the loop from occupying a processor.
struct Worker {
  std::atomic<bool> stop{false};
  std::atomic<int> loops{0};
  static void Run(void* p) {
    Worker* w = static_cast<Worker*>(p);
    while (!w->stop.load()) {
      w->loops++;
      platform::SleepMs(1);
    }
  }
};

TEST(OsThread, RunsUntilToldToStopThenJoins) {
  Worker w;
  platform::Thread t;
  EXPECT_FALSE(t.IsRunning());
  ASSERT_TRUE(t.Start(&Worker::Run, &w));
  EXPECT_TRUE(t.IsRunning());
  EXPECT_GT(t.Tid(), 0);
  EXPECT_GE(t.StartCpu(), 0);
  // The refused second start must leave the first run intact: the checks below still expect that
  // thread to be running and joinable.
  EXPECT_FALSE(t.Start(&Worker::Run, &w)) << "one thread per object";
  EXPECT_FALSE(t.Join(20)) << "a join with a time limit gives up while the thread runs";
  EXPECT_TRUE(t.IsRunning());
  // Has to come before the join without a limit, because Run leaves its loop on this flag alone.
  w.stop = true;
  EXPECT_TRUE(t.Join());
  EXPECT_FALSE(t.IsRunning());
  EXPECT_GT(w.loops.load(), 0);
}

TEST(OsThread, IsRunningTurnsFalseWhenTheFunctionReturns) {
  std::atomic<int> ran{0};
  platform::Thread t;
  ASSERT_TRUE(t.Start([](void* p) { ++*static_cast<std::atomic<int>*>(p); }, &ran));
  // Polled before any join, so that it is the function's return, not Join, that turns IsRunning
  // false.
  EXPECT_TRUE(platform::PollUntil([&] { return !t.IsRunning(); }, kThreadPatienceMs));
  EXPECT_EQ(ran.load(), 1);
  // The object can run a function again after the first has ended.
  EXPECT_TRUE(t.Join());
  ASSERT_TRUE(t.Start([](void* p) { ++*static_cast<std::atomic<int>*>(p); }, &ran));
  EXPECT_TRUE(t.Join());
  EXPECT_EQ(ran.load(), 2);
}

TEST(OsThread, AffinityAndNiceApplyToAStartedThreadOnly) {
  Worker w;
  platform::Thread t;
  EXPECT_EQ(t.SetAffinity(1), -1);
  EXPECT_EQ(t.SetNice(0), -1);
  ASSERT_TRUE(t.Start(&Worker::Run, &w));
  EXPECT_EQ(t.SetAffinity(platform::SystemCpuMask()), 0);
  EXPECT_EQ(t.SetNice(5), 0);  // lowering the priority is always allowed
  w.stop = true;
  t.Join();
}

TEST(OsThread, ProcessorMasks) {
  EXPECT_GE(platform::ProcessorCount(), 1);
  const uint32_t all = platform::SystemCpuMask();
  EXPECT_NE(all, 0u);
  EXPECT_EQ(platform::SetCurrentThreadAffinity(all), 0);
  EXPECT_EQ(platform::SetProcessAffinity(all), 0);
  EXPECT_EQ(platform::SetProcessAffinity(0), -1) << "an empty mask is refused";
  EXPECT_GE(platform::CurrentCpu(), 0);
}

TEST(OsMutex, IsRecursiveForItsOwnerAndRefusesOtherUnlockers) {
  platform::Mutex m(true);  // owned by this thread from the start
  ASSERT_TRUE(m.Valid());
  EXPECT_TRUE(m.Lock());  // again, same owner
  // Both defaults are the opposite of what the test expects, so a thread that did not run fails
  // it.
  struct Probe {
    platform::Mutex* m;
    bool locked = true;
    int unlock_error = 0;
  } probe{&m};
  platform::Thread t;
  t.Start(
      [](void* p) {
        Probe* pr = static_cast<Probe*>(p);
        pr->locked = pr->m->TryLock();
        pr->unlock_error = pr->m->Unlock();
      },
      &probe);
  t.Join();
  EXPECT_FALSE(probe.locked) << "held by its creator";
  EXPECT_NE(probe.unlock_error, 0) << "only the owner may unlock";
  // Two locks are outstanding, the constructor's and the Lock above, so two unlocks succeed and
  // the third fails.
  EXPECT_EQ(m.Unlock(), 0);
  EXPECT_EQ(m.Unlock(), 0);
  EXPECT_NE(m.Unlock(), 0) << "unlocking more often than locked fails";
}

TEST(OsSemaphore, CountsWaitsAndTimesOut) {
  platform::Semaphore s(2, 1);
  EXPECT_EQ(s.Count(), 1);
  EXPECT_EQ(s.Wait(0), 1);
  EXPECT_EQ(s.Wait(0), 0) << "nothing left: a try fails at once";
  const uint64_t t0 = platform::MonotonicMs();
  EXPECT_EQ(s.Wait(30), 0);
  // The bound is one millisecond under the 30 asked for, so that rounding does not fail the test.
  EXPECT_GE(platform::MonotonicMs() - t0, 29u);
  // Release answers the count before it: 0, then 1. At the maximum of 2 it answers -1 and the
  // count stays 2.
  EXPECT_EQ(s.Release(), 0);
  EXPECT_EQ(s.Release(), 1);
  EXPECT_EQ(s.Release(), -1) << "maximum reached";
  EXPECT_EQ(s.Count(), 2);
}

TEST(OsSemaphore, AWaitWithoutLimitWakesOnRelease) {
  platform::Semaphore s(10, 0);
  std::atomic<int> got{-5};
  struct Ctx {
    platform::Semaphore* s;
    std::atomic<int>* got;
  } ctx{&s, &got};
  platform::Thread t;
  t.Start(
      [](void* p) {
        auto* c = static_cast<Ctx*>(p);
        *c->got = c->s->Wait(-1);
      },
      &ctx);
  // A thread that is slow to reach Wait does not upset the check below: got stays -5 either way
  // until Release.
  platform::SleepMs(20);
  EXPECT_EQ(got.load(), -5) << "still waiting";
  s.Release();
  EXPECT_TRUE(t.Join(10000));
  EXPECT_EQ(got.load(), 1);
}

}  // namespace

namespace {

TEST(OsThread, AThreadCannotJoinItselfButMayDetach) {
  struct Ctx {
    platform::Thread t;
    std::atomic<int> join_result{-1};
    std::atomic<bool> current{false};
  };
  auto* ctx = new Ctx;
  ctx->t.Start(
      [](void* p) {
        Ctx* c = static_cast<Ctx*>(p);
        c->current = c->t.IsCurrentThread();
        c->join_result = c->t.Join(-1) ? 1 : 0;
      },
      ctx);
  EXPECT_TRUE(platform::PollUntil([&] { return !ctx->t.IsRunning(); }, kThreadPatienceMs));
  EXPECT_TRUE(ctx->current.load());
  EXPECT_EQ(ctx->join_result.load(), 0);
  EXPECT_FALSE(ctx->t.IsCurrentThread());
  // The Thread lies inside the context that its function uses, so this must follow the poll that
  // saw the function end.
  delete ctx;
}

}  // namespace

namespace {

TEST(OsThread, AFunctionMayDestroyItsOwnThreadObjectAtOnce) {
  // A thread that ends the process deletes its own record first; Start must
  // not touch the object after the function may have begun. The window is
  // narrow, so try it many times.
  for (int i = 0; i < 200; ++i) {
    struct Ctx {
      platform::Thread* t;
      std::atomic<bool> done{false};
    } ctx{new platform::Thread};
    ASSERT_TRUE(ctx.t->Start(
        [](void* p) {
          Ctx* c = static_cast<Ctx*>(p);
          delete c->t;  // detaches: the thread runs on without an owner
          c->done = true;
        },
        &ctx));
    // The function still writes done after deleting the Thread, so this round's ctx has to stay in
    // scope until then.
    ASSERT_TRUE(platform::PollUntil([&] { return ctx.done.load(); }, kThreadPatienceMs));
  }
}

}  // namespace

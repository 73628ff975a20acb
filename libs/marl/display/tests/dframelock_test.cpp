// Frame lock over tables of entry points, present or absent, with and
// without the force flag.
#include <marl/dframelock.h>
#include <tessel/qdebug.h>
#include <tessel/qdebuglevel.h>
#include <testkit/reportcapture.h>

#include <gtest/gtest.h>

#include <string>

namespace {
// True if any captured debug message contains the text; the rest of the message does not matter.
bool Traced(const ReportCapture& r, const std::string& text) {
  for (const std::string& s : r.Debug())
    if (s.find(text) != std::string::npos) return true;
  return false;
}
// What the fake entry points record and answer. It has to be global because they are plain
// function pointers, and a lambda that captures cannot become one. Tests that use them reset it
// first, or values from an earlier test would leak in.
struct State {
  int interval = 0;
  bool locked = false;
  bool master = false;
  // Cleared by a test to make the matching call fail.
  bool joinOk = true, bindOk = true;
  unsigned group = 0, barrier = 0;
} g;

// Value initialization leaves the entry points null, as on a display that offers none of them.
platform::SwapControl Absent() {
  return platform::SwapControl{};
}
// A full table whose functions work on g, so a test can both see what was called and choose the
// answers.
platform::SwapControl Present() {
  platform::SwapControl c{};
  c.setSwapInterval = [](int n) {
    g.interval = n;
    return true;
  };
  c.getSwapInterval = [] { return g.interval; };
  c.getFrameUsage = [](float* u) {
    *u = 0;
    return true;
  };
  c.enableFrameLock = [] {
    g.locked = true;
    return true;
  };
  c.disableFrameLock = [] {
    g.locked = false;
    return true;
  };
  // Reports what the enable and disable fakes last set, so the lock's own view can be checked
  // against the driver side.
  c.isEnabledFrameLock = [](bool* on) {
    *on = g.locked;
    return true;
  };
  c.queryFrameLockMaster = [](bool* m) {
    *m = g.master;
    return true;
  };
  c.queryMaxSwapGroups = [](unsigned* a, unsigned* b) {
    *a = *b = 4;
    return true;
  };
  // The group is recorded even when the join is told to fail.
  c.joinSwapGroup = [](unsigned grp) {
    g.group = grp;
    return g.joinOk;
  };
  c.bindSwapBarrier = [](unsigned, unsigned b) {
    g.barrier = b;
    return g.bindOk;
  };
  c.querySwapGroup = [](unsigned* grp, unsigned* b) {
    *grp = g.group;
    *b = g.barrier;
    return true;
  };
  return c;
}
}  // namespace

// Without entry points, enabling fails with a warning unless forced, and then it succeeds without
// a driver call. With them, the force flag makes no difference.
TEST(DFrameLock, EntryPointsPresentOrAbsentAndTheForceFlag) {
  const platform::SwapControl absent = Absent(), present = Present();
  struct Case {
    const platform::SwapControl* api;
    bool forced;
    bool enableAnswer;
    bool enabledAfter;
    bool warned;
  } cases[] = {
      {&absent, false, false, false, true},
      {&absent, true, true, true, false},
      {&present, false, true, true, false},
      {&present, true, true, true, false},
  };
  for (const Case& c : cases) {
    // Clears the lock state the previous case may have left.
    g = State{};
    ReportCapture reports;
    DFrameLock lock(c.api);
    lock.SetForced(c.forced);
    EXPECT_EQ(lock.EnableFrameLock(), c.enableAnswer);
    EXPECT_EQ(lock.IsFrameLockEnabled(), c.enabledAfter);
    EXPECT_EQ(
        reports.Warned("DFrameLock:EnableFrameLock(); no framelock API present - need Quadro for example"),
        c.warned);
    // Disabling answers true in all four cases, with or without entry points, and must clear the
    // ENABLED flag.
    EXPECT_TRUE(lock.DisableFrameLock());
    EXPECT_FALSE(lock.IsFrameLockEnabled());
    EXPECT_EQ(lock.GetFlags() & DFrameLock::ENABLED, 0);
  }
}

TEST(DFrameLock, MissingEntryPointsAreTracedAtADebugLevelAndAnswerTheirDefaults) {
  const platform::SwapControl absent = Absent();
  // At the default level a start says nothing of what the display lacks.
  {
    ReportCapture quiet;
    DFrameLock plain(&absent);
    EXPECT_EQ(quiet.Total(), 0) << quiet.All();
  }
  ReportCapture reports;
  // The level is raised just around the constructor, since that is where absent entry points are
  // traced, and lowered at once so later calls run at the default.
  qdbg_setlevel(1);
  DFrameLock lock(&absent);
  qdbg_setlevel(0);
  EXPECT_TRUE(Traced(reports, "wglSwapControlExt not found."));
  EXPECT_TRUE(Traced(reports, "wglQueryFrameLockMasterI3D not found."));
  reports.Clear();
  lock.SetSwapInterval(1);
  // The interval set above is not remembered by the lock: without an entry point to ask, it
  // answers 0.
  EXPECT_EQ(lock.GetSwapInterval(), 0);
  EXPECT_FALSE(lock.IsMaster());
  EXPECT_EQ(reports.Total(), 0);  // the interval without its entry says nothing
  EXPECT_FALSE(lock.JoinSwapGroup(1, 1));
  EXPECT_TRUE(reports.Warned("DFrameLock:JoinSwapGroup(1,1): no WGL extension to support this"));
}

TEST(DFrameLock, PresentEntryPointsAreUsed) {
  g = State{};
  // Must be set before the constructor runs, which reads the driver's state and takes over the
  // ENABLED flag from it.
  g.locked = true;  // already on when the lock is made
  const platform::SwapControl present = Present();
  DFrameLock lock(&present);
  EXPECT_NE(lock.GetFlags() & DFrameLock::ENABLED, 0);
  lock.SetSwapInterval(2);
  EXPECT_EQ(lock.GetSwapInterval(), 2);
  g.master = true;
  EXPECT_TRUE(lock.IsMaster());
  ReportCapture reports;
  // Joining takes two calls, the group first and then the barrier, and succeeds only if both do.
  EXPECT_TRUE(lock.JoinSwapGroup(3, 1));
  EXPECT_EQ(g.group, 3u);
  EXPECT_EQ(g.barrier, 1u);
  g.bindOk = false;
  EXPECT_FALSE(lock.JoinSwapGroup(3, 1));
  EXPECT_TRUE(reports.Warned("DFrameLock:BindSwapBarrier() failed"));
  // The barrier still fails here too; the new warning shows that a failing join is reported in its
  // own right.
  g.joinOk = false;
  EXPECT_FALSE(lock.JoinSwapGroup(3, 1));
  EXPECT_TRUE(reports.Warned("DFrameLock:JoinSwapGroup() failed"));
}

// The platform's own table has the swap interval but null frame lock entries, so a lock made
// without a table must refuse to enable and is not master.
TEST(DFrameLock, ThisPlatformOffersTheIntervalOnly) {
  const platform::SwapControl* c = platform::GetSwapControl();
  EXPECT_NE(c->setSwapInterval, nullptr);
  EXPECT_NE(c->getSwapInterval, nullptr);
  EXPECT_EQ(c->enableFrameLock, nullptr);
  EXPECT_EQ(c->joinSwapGroup, nullptr);
  ReportCapture reports;
  DFrameLock lock;
  EXPECT_FALSE(lock.EnableFrameLock());
  EXPECT_FALSE(lock.IsMaster());
}

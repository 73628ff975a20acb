/*
 * Exercises small base classes: object names and debug lines, colour packing, rectangle arithmetic
 * and a stopwatch timer. Printed text is read back through a ReportCapture made before the call
 * that prints. Most timer tests swap QTimer's clock for a function over the shared g_now, which
 * puts time under the test's control, while the last two run on the real clock.
 */
#include <gtest/gtest.h>

#include <tessel/qalloc.h>
#include <tessel/qcolor.h>
#include <tessel/qobject.h>
#include <tessel/qrect.h>
#include <tessel/qtimer.h>

#include <ctime>
#include <string>

#include <testkit/reportcapture.h>

namespace {
class Thing : public QObject {
 public:
  const char* ClassName() const override { return "Thing"; }
};

uint32_t g_now = 0;
uint32_t FakeClock() {
  return g_now;
}
// A clock that advances by one millisecond per reading.
uint32_t TickingClock() {
  return g_now++;
}

// SetClock is static, so the clock set here isn't tied to one timer and stays until the destructor
// passes nullptr; RealClockAdvances depends on that. g_now is set first, so the new clock can't
// return a value left by an earlier test.
struct FakeClockScope {
  explicit FakeClockScope(QTimer::ClockFunc f, uint32_t start) {
    g_now = start;
    QTimer::SetClock(f);
  }
  ~FakeClockScope() { QTimer::SetClock(nullptr); }
};
}  // namespace

TEST(QObject, NamesAndDebugLine) {
  ReportCapture cap;
  const int before = QMemoryLiveCount();
  {
    Thing t;
    EXPECT_STREQ(t.GetName(), "<unnamed_QObject>");
    t.SetName("wheel");
    EXPECT_STREQ(t.GetName(), "wheel");
    EXPECT_EQ(QMemoryLiveCount(), before + 1);  // the name is a counted copy
    t.SetName(nullptr);
    EXPECT_STREQ(t.GetName(), "<null-named>");
    t.DbgPrint();
    ASSERT_EQ(cap.Debug().size(), 1u);
    EXPECT_NE(cap.Debug()[0].find(" <null-named> (class Thing)\n"), std::string::npos);
    EXPECT_EQ(cap.Debug()[0][0], '@');
  }
  EXPECT_EQ(QMemoryLiveCount(), before);
  QObjectReportNew(nullptr);
  EXPECT_NE(cap.Debug()[1].find("### New QObjects (-) ###"), std::string::npos);
}

TEST(QColor, PackingAndAccessors) {
  ReportCapture cap;
  QColor c(255, 128, 0, 255);
  // Red sits in the top byte and alpha in the lowest: 255, 128, 0, 255 become FF, 80, 00, FF.
  EXPECT_EQ(c.GetRGBA(), 0xFF8000FFu);
  EXPECT_EQ(c.GetRGB(), 0xFF8000u);
  c.SetAlpha(0x40);
  EXPECT_EQ(c.GetRGBA(), 0xFF800040u);
  c.SetRGBA(1, 2, 3, 4);
  EXPECT_EQ(c.GetRGBA(), 0x01020304u);
  c.SetRGBA(0x1FF, 0, 0, 0);  // only the low eight bits count
  EXPECT_EQ(c.GetRGBA(), 0xFF000000u);
  QColor d;
  d = c;
  EXPECT_EQ(d.GetRGBA(), c.GetRGBA());
  EXPECT_STREQ(c.ClassName(), "QColor");
  c.DbgPrint();
  ASSERT_EQ(cap.Debug().size(), 1u);
  EXPECT_NE(cap.Debug()[0].find("RGBA=0xff000000"), std::string::npos);
}

TEST(QColor, SetHexTable) {
  struct Case {
    const char* hex;
    // Digit pairs fill red, green, blue and alpha in turn over opaque black: "12" sets only red,
    // the odd digit of "123" is dropped, and a fifth pair is ignored.
    uint32_t want;
  } cases[] = {{"", 0x000000FFu},   {"ff8000", 0xFF8000FFu}, {"FF800010", 0xFF800010u},
               {"12", 0x120000FFu}, {"123", 0x120000FFu},    {"0102030405", 0x01020304u}};
  for (const Case& c : cases) {
    QColor col;
    col.SetHex(c.hex);
    EXPECT_EQ(col.GetRGBA(), c.want) << c.hex;
  }
}

TEST(QRect, ContainsInsetOutset) {
  QRect r(10, 20, 6, 20);
  EXPECT_TRUE(r.Contains(10, 20));
  EXPECT_TRUE(r.Contains(15, 39));
  EXPECT_FALSE(r.Contains(16, 20));  // x+width is outside
  EXPECT_FALSE(r.Contains(10, 40));
  r.Inset(5);
  // Width 6 - 10 would be -4 and is held at 1; height is 20 - 10 = 10. The Outset below then gives
  // 1 + 10 = 11, so it doesn't undo an Inset that hit the limit.
  EXPECT_EQ(r, QRect(15, 25, 1, 10));
  r.Outset(5);
  EXPECT_EQ(r, QRect(10, 20, 11, 20));
  static_assert(sizeof(QRect) == 16);
}

TEST(QRect, UnionAndIntersection) {
  QRect a(0, 0, 10, 10), b(5, 5, 10, 10), c(20, 20, 2, 2);
  EXPECT_TRUE(a.Intersects(b));
  EXPECT_FALSE(a.Intersects(c));
  QRect i = a;
  i.Intersect(b);
  EXPECT_EQ(i, QRect(5, 5, 5, 5));
  QRect u = a;
  u.Union(c);
  // The box around both, gap included: c ends at 20 + 2 = 22.
  EXPECT_EQ(u, QRect(0, 0, 22, 22));
  QRect none = a;
  none.Intersect(c);
  EXPECT_EQ(none.wid, 0);
  EXPECT_EQ(none.hgt, 0);
}

TEST(QTimer, StopwatchAccumulates) {
  FakeClockScope clock(FakeClock, 1000);
  QTimer t;
  EXPECT_FALSE(t.IsRunning());
  g_now += 50;
  EXPECT_EQ(t.GetMilliSeconds(), 0);  // stopped: no time passes
  t.Start();
  g_now += 30;
  t.Start();  // already running: nothing lost
  g_now += 20;
  EXPECT_EQ(t.GetMilliSeconds(), 50);
  t.Stop();
  g_now += 500;
  EXPECT_EQ(t.GetMilliSeconds(), 50);
  EXPECT_EQ(t.GetMilliSeconds(), 50);
  t.AdjustMilliSeconds(-20);
  EXPECT_EQ(t.GetMilliSeconds(), 30);
  t.Start();
  g_now += 2000;
  // The 30 ms kept from before plus 2000 make 2030, cut down to whole seconds.
  EXPECT_EQ(t.GetSeconds(), 2);
  t.Restart();
  g_now += 7;
  EXPECT_EQ(t.GetMilliSeconds(), 7);
  t.Reset();
  EXPECT_EQ(t.GetMilliSeconds(), 0);
  EXPECT_FALSE(t.IsRunning());
}

TEST(QTimer, ReadingAcrossTheClockWrap) {
  FakeClockScope clock(FakeClock, 0xFFFFFFF0u);
  QTimer t;
  t.Start();
  g_now += 0x20;  // wraps to 0x10
  // In unsigned 32-bit arithmetic 0x10 - 0xFFFFFFF0 is 0x20, so the wrap does no harm.
  EXPECT_EQ(t.GetMilliSeconds(), 0x20);
}

TEST(QTimer, WaitForTime) {
  FakeClockScope clock(TickingClock, 0);
  QTimer t;
  t.WaitForTime(0, 0);  // returns at once
  // Start() is not called in this test, yet 40 ms are counted afterwards, so the wait sets the
  // timer running itself. TickingClock is needed because nothing else moves g_now during a wait.
  t.WaitForTime(0, 40);
  EXPECT_GE(t.GetMilliSeconds(), 40);
  ReportCapture cap;
  EXPECT_EQ(t.GetTime(), 0);
  EXPECT_TRUE(cap.Reported("QTimer::GetTime() called; is OBSOLETE"));
}

TEST(QTimer, RealClockAdvances) {
  QTimer t;
  t.Start();
  t.WaitForTime(0, 5);
  EXPECT_GE(t.GetMilliSeconds(), 5);
}

// A wait of the console's "wait" word blocks its caller, not a core: over a
// 300 ms wait the thread uses a small part of that time.
TEST(QTimer, AWaitLeavesTheCoreFree) {
  auto threadCpuMs = [] {
    timespec ts{};
    // This clock counts only the time the thread spends executing, so sleep adds next to nothing.
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
  };
  QTimer t;
  const double cpu0 = threadCpuMs();
  t.WaitForTime(0, 300);
  const double cpu = threadCpuMs() - cpu0;
  EXPECT_GE(t.GetMilliSeconds(), 300);
  // A loop polling the clock would use close to 300 ms; the limit is a fifth of that.
  EXPECT_LT(cpu, 60.0) << "CPU ms spent waiting 300 ms";
}

// The event ring: capacity and wrap-around, dropped exposes, motion
// compression, cancelled windows and the failure to create the ring.
#include <tessel/qdebug.h>
#include <tessel/qeventqueue.h>
#include <tessel/qwindow.h>
#include <testkit/reportcapture.h>
#include <testkit/tempdir.h>

#include "qeventinput.h"
#include "support/appfixture.h"

#include <gtest/gtest.h>

namespace {
using appfix::Drain;
using appfix::Push;

class QEventQueue : public ::testing::Test {
 protected:
  void SetUp() override {
    QEventFree();
    QEventInit();
  }
  void TearDown() override { QEventFree(); }
};

// A window that is never created: the ring only compares its address and
// reads its motion-compression flag.
struct Loose : QWindow {
  Loose() : QWindow(nullptr, 0, 0, 10, 10) {}
};

QEvent Motion(QWindow* w, int x, int y, int rx, int ry) {
  QEvent e;
  e.type = QEvent::MOTIONNOTIFY;
  e.win = w;
  e.x = x;
  e.y = y;
  e.xRoot = rx;
  e.yRoot = ry;
  return e;
}
}  // namespace

TEST_F(QEventQueue, HoldsItsCapacityDropsTheNextAndKeepsOrderAcrossTheWrap) {
  ReportCapture rc;
  // Move the positions near the end first, so the full ring wraps.
  for (int i = 0; i < QEVENT_RING_SIZE - 5; i++) Push(QEvent::KEYPRESS, nullptr, -1);
  EXPECT_EQ(int(Drain().size()), QEVENT_RING_SIZE - 5);
  for (int i = 0; i < QEVENT_RING_SIZE; i++) Push(QEvent::KEYPRESS, nullptr, i);
  EXPECT_EQ(QEventCount(), QEVENT_RING_SIZE);
  EXPECT_EQ(rc.Total(), 0);
  Push(QEvent::KEYPRESS, nullptr, 99999);
  EXPECT_EQ(QEventCount(), QEVENT_RING_SIZE);
  EXPECT_EQ(rc.Count("QEventPush(); out of space"), 1);
  // One out, one in: the new one comes last.
  QEvent e;
  ASSERT_TRUE(QEventNext(&e));
  EXPECT_EQ(e.n, 0);
  Push(QEvent::KEYPRESS, nullptr, 5000);
  std::vector<QEvent> all = Drain();
  ASSERT_EQ(int(all.size()), QEVENT_RING_SIZE);
  for (int i = 0; i < QEVENT_RING_SIZE - 1; i++) ASSERT_EQ(all[size_t(i)].n, i + 1);
  EXPECT_EQ(all.back().n, 5000);
}

TEST_F(QEventQueue, PeekCopiesWithoutTakingAndAnEmptyRingGivesTypeZero) {
  QEvent e;
  e.type = 77;
  QEventPeek(&e);
  EXPECT_EQ(e.type, 0);
  Push(QEvent::BUTTONPRESS, nullptr, 3, 4, 5);
  QEventPeek(&e);
  EXPECT_EQ(e.type, QEvent::BUTTONPRESS);
  EXPECT_EQ(e.n, 3);
  EXPECT_EQ(QEventCount(), 1);
  // Without a display nothing more can arrive: an empty ring answers at once.
  appfix::NoDisplay();
  Drain();
  EXPECT_FALSE(QEventNext(&e));
  EXPECT_EQ(e.type, 0);
}

TEST_F(QEventQueue, ExposeEventsAreNeverQueued) {
  Push(QEvent::EXPOSE, nullptr);
  EXPECT_EQ(QEventCount(), 0);
  EXPECT_FALSE(QEventPending());
}

TEST_F(QEventQueue, MotionOfACompressingWindowMergesIntoTheWaitingOneWithItsRootPosition) {
  Loose w, other;
  w.SetMotionCompression();
  QEventPush(Motion(&w, 1, 2, 11, 12));
  QEventPush(Motion(&other, 7, 7, 7, 7));
  QEventPush(Motion(&w, 5, 6, 15, 16));
  QEventPush(Motion(&w, 8, 9, 18, 19));
  std::vector<QEvent> all = Drain();
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0].win, &w);
  EXPECT_EQ(all[0].x, 8);
  EXPECT_EQ(all[0].y, 9);
  // The frame reads the pointer from the root position: it moves too.
  EXPECT_EQ(all[0].xRoot, 18);
  EXPECT_EQ(all[0].yRoot, 19);
  EXPECT_EQ(all[1].win, &other);
}

TEST_F(QEventQueue, MotionIsNotMergedAcrossAPressOrForAWindowWithoutCompression) {
  Loose w, plain;
  w.SetMotionCompression();
  // A drag: the motion between press and release must survive.
  QEventPush(Motion(&w, 1, 1, 1, 1));
  Push(QEvent::BUTTONPRESS, &w, 1);
  QEventPush(Motion(&w, 5, 5, 5, 5));
  Push(QEvent::BUTTONRELEASE, &w, 1);
  QEventPush(Motion(&plain, 1, 1, 1, 1));
  QEventPush(Motion(&plain, 2, 2, 2, 2));
  std::vector<QEvent> all = Drain();
  ASSERT_EQ(all.size(), 6u);
  EXPECT_EQ(all[0].x, 1);
  EXPECT_EQ(all[1].type, QEvent::BUTTONPRESS);
  EXPECT_EQ(all[2].x, 5);
  EXPECT_EQ(all[3].type, QEvent::BUTTONRELEASE);
  EXPECT_EQ(all[4].x, 1);
  EXPECT_EQ(all[5].x, 2);
}

TEST_F(QEventQueue, ADestroyedWindowsWaitingEventsBecomeCancelledWithoutWindow) {
  Loose keep;
  Loose* gone = new Loose;
  Push(QEvent::BUTTONPRESS, gone, 1);
  Push(QEvent::KEYPRESS, &keep, 65);
  Push(QEvent::CLICK, gone);
  delete gone;
  std::vector<QEvent> all = Drain();
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0].type, QEvent::CANCELLED);
  EXPECT_EQ(all[0].win, nullptr);
  EXPECT_EQ(all[1].type, QEvent::KEYPRESS);
  EXPECT_EQ(all[1].win, &keep);
  EXPECT_EQ(all[2].type, QEvent::CANCELLED);
}

TEST_F(QEventQueue, PushingIntoARingNeverCreatedCreatesIt) {
  QEventFree();
  Push(QEvent::KEYPRESS, nullptr, 1);
  EXPECT_EQ(QEventCount(), 1);
}

TEST(QEventQueueDeathTest, ARingThatCannotBeMadeEndsTheProcessWithAFailureCode) {
  testkit::TempDir dir(true);  // the error report writes QLOG.txt
  EXPECT_EXIT(
      {
        QEventFree();
        QEventRingFailNextAllocation();
        QEventInit();
      },
      ::testing::ExitedWithCode(QFATAL_EXIT_CODE), "No memory for Q event buffer");
}

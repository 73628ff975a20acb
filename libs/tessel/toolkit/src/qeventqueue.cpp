#include <tessel/qalloc.h>
#include <tessel/qapp.h>
#include <tessel/qdebug.h>
#include <tessel/qeventqueue.h>
#include <tessel/qos.h>
#include <tessel/qtimer.h>
#include <tessel/qwindow.h>
#include <tessel/qwindowmanager.h>
#include <tessel/qwndproc.h>

#include <platform/window_events.h>

#include "qeventinput.h"

namespace {
QEvent* gRing = nullptr;
int32_t gWrite = 0, gRead = 0, gCount = 0;
QTimer gStopwatch;
bool gFailAllocation = false;

// Every waiting OS message through the window procedure.
void Pump() {
  platform::WindowMessage m;
  while (platform::WindowPollMessage(&m)) QWndProc(m);
}

int Next(int pos) {
  return pos + 1 == QEVENT_RING_SIZE ? 0 : pos + 1;
}
}  // namespace

void QEventRingFailNextAllocation() {
  gFailAllocation = true;
}

void QEventInit() {
  if (gRing) return;
  if (!gFailAllocation) gRing = static_cast<QEvent*>(qcalloc(long(QEVENT_RING_SIZE) * long(sizeof(QEvent))));
  gFailAllocation = false;
  if (!gRing) {
    // Without the ring no input can ever arrive: a fatal error, and the
    // process ends with a failure code.
    qerr("No memory for Q event buffer\n");
    QExit(QFATAL_EXIT_CODE);
  }
  gWrite = gRead = gCount = 0;
  gStopwatch.Reset();
  gStopwatch.Start();
}

void QEventFree() {
  qfree(gRing);
  gRing = nullptr;
  gWrite = gRead = gCount = 0;
  QWndProcReset();
}

void QEventPush(const QEvent* e) {
  if (e) QEventPush(*e);
}

void QEventPush(const QEvent& e) {
  if (e.type == QEvent::EXPOSE) return;
  if (!gRing) QEventInit();
  if (gCount == QEVENT_RING_SIZE) {
    qwarn("QEventPush(); out of space");
    return;
  }
  if (e.type == QEvent::MOTIONNOTIFY && e.win && e.win->HasMotionCompression()) {
    // Merge into a waiting motion event of the same window, looking back
    // only over the motion events at the end of the ring: merging past a
    // press or release would move the pointer's path across it.
    int pos = gWrite;
    for (int i = 0; i < gCount; i++) {
      pos = pos == 0 ? QEVENT_RING_SIZE - 1 : pos - 1;
      QEvent& q = gRing[pos];
      if (q.type != QEvent::MOTIONNOTIFY) break;
      if (q.win == e.win) {
        q.x = e.x;
        q.y = e.y;
        // The root position too: the frame reads the pointer from it.
        q.xRoot = e.xRoot;
        q.yRoot = e.yRoot;
        return;
      }
    }
  }
  gRing[gWrite] = e;
  gWrite = Next(gWrite);
  gCount++;
}

bool QEventPending() {
  Pump();
  return gCount > 0;
}

bool QEventNext(QEvent* out) {
  for (;;) {
    Pump();
    if (gCount > 0) break;
    if (!platform::WindowMessagesPossible()) {
      // No display or no window: nothing can arrive, so nothing is waited
      // for.
      *out = QEvent();
      return false;
    }
    QSleep(1);
  }
  *out = gRing[gRead];
  gRead = Next(gRead);
  gCount--;
  return true;
}

void QEventPeek(QEvent* out) {
  *out = gCount > 0 ? gRing[gRead] : QEvent();
}

void QEventCancelWindow(QWindow* w) {
  if (!w) return;
  for (int i = 0, pos = gRead; i < gCount; i++, pos = Next(pos)) {
    if (gRing[pos].win == w) {
      gRing[pos].type = QEvent::CANCELLED;
      gRing[pos].win = nullptr;
    }
  }
}

int QEventCount() {
  return gCount;
}

int QEventTime() {
  return gStopwatch.GetMilliSeconds();
}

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
QEvent* g_ring = nullptr;
int32_t g_write = 0, g_read = 0, g_count = 0;
QTimer g_stopwatch;
bool g_failAllocation = false;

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
  g_failAllocation = true;
}

void QEventInit() {
  if (g_ring) return;
  if (!g_failAllocation)
    g_ring = static_cast<QEvent*>(qcalloc(long(QEVENT_RING_SIZE) * long(sizeof(QEvent))));
  g_failAllocation = false;
  if (!g_ring) {
    // Without the ring no input can ever arrive: a fatal error, and the
    // process ends with a failure code.
    qerr("No memory for Q event buffer\n");
    QExit(QFATAL_EXIT_CODE);
  }
  g_write = g_read = g_count = 0;
  g_stopwatch.Reset();
  g_stopwatch.Start();
}

void QEventFree() {
  qfree(g_ring);
  g_ring = nullptr;
  g_write = g_read = g_count = 0;
  QWndProcReset();
}

void QEventPush(const QEvent* e) {
  if (e) QEventPush(*e);
}

void QEventPush(const QEvent& e) {
  if (e.type == QEvent::EXPOSE) {
    // Nothing is queued (repainting is the program's paint pass), but a
    // resting program draws its next frame.
    if (app) app->RequestFrame();
    return;
  }
  if (!g_ring) QEventInit();
  if (g_count == QEVENT_RING_SIZE) {
    qwarn("QEventPush(); out of space");
    return;
  }
  if (e.type == QEvent::MOTIONNOTIFY && e.win && e.win->HasMotionCompression()) {
    // Merge into a waiting motion event of the same window, looking back
    // only over the motion events at the end of the ring: merging past a
    // press or release would move the pointer's path across it.
    int pos = g_write;
    for (int i = 0; i < g_count; i++) {
      pos = pos == 0 ? QEVENT_RING_SIZE - 1 : pos - 1;
      QEvent& q = g_ring[pos];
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
  g_ring[g_write] = e;
  g_write = Next(g_write);
  g_count++;
}

bool QEventPending() {
  Pump();
  return g_count > 0;
}

bool QEventNext(QEvent* out) {
  // OS messages are dispatched only until the ring holds an event.
  while (g_count == 0) {
    Pump();
    if (g_count > 0) break;
    if (!platform::WindowMessagesPossible()) {
      // No display or no window: nothing can arrive, so nothing is waited
      // for.
      *out = QEvent();
      return false;
    }
    QSleep(1);
  }
  *out = g_ring[g_read];
  g_read = Next(g_read);
  g_count--;
  return true;
}

void QEventPeek(QEvent* out) {
  *out = g_count > 0 ? g_ring[g_read] : QEvent();
}

void QEventCancelWindow(QWindow* w) {
  if (!w) return;
  for (int i = 0, pos = g_read; i < g_count; i++, pos = Next(pos)) {
    if (g_ring[pos].win == w) {
      g_ring[pos].type = QEvent::CANCELLED;
      g_ring[pos].win = nullptr;
    }
  }
}

int QEventCount() {
  return g_count;
}

int QEventTime() {
  return g_stopwatch.GetMilliSeconds();
}

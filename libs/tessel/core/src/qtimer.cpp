/*
 * Millisecond timer that can be stopped and resumed: Start keeps the accumulated total, while
 * Reset clears it.
 */
#include <tessel/qtimer.h>

#include <platform/os_clock.h>
#include <tessel/qdebug.h>

QTimer::QTimer() {
  Reset();
}

void QTimer::Reset() {
  accumulated = 0;
  running = 0;
  last = Now();
}

void QTimer::Start() {
  if (running) return;
  last = Now();
  running = 1;
}

void QTimer::Stop() {
  Update();
  running = 0;
}

void QTimer::Restart() {
  Reset();
  Start();
}

int QTimer::GetSeconds() {
  return GetMilliSeconds() / 1000;
}

void QTimer::AdjustMilliSeconds(int delta) {
  Update();
  // Added as unsigned because signed overflow is undefined; the total wraps instead.
  accumulated = int32_t(uint32_t(accumulated) + uint32_t(delta));
}

void QTimer::WaitForTime(int seconds, int milliseconds) {
  if (!running) Start();
  // The target is a timer reading, not a span from this call: at 400 ms, (1, 0) waits about 600 ms
  // more.
  int64_t target = int64_t(seconds) * 1000 + milliseconds;
  while (GetMilliSeconds() < target) platform::SleepMs(0);
}

int QTimer::GetTime() {
  qerr("QTimer::GetTime() called; is OBSOLETE");
  return 0;
}

#include <tessel/qtimer.h>

#include <platform/os_clock.h>
#include <tessel/qdebug.h>

namespace {
QTimer::ClockFunc g_clock = nullptr;
}

void QTimer::SetClock(ClockFunc f) {
  g_clock = f;
}

uint32_t QTimer::Now() {
  return g_clock ? g_clock() : uint32_t(platform::MonotonicMs());
}

QTimer::QTimer() {
  Reset();
}

void QTimer::Reset() {
  accumulated = 0;
  running = 0;
  last = Now();
}

void QTimer::Update() {
  if (!running) return;
  uint32_t now = Now();
  // Wrapping difference: right across the clock's 2^32 wrap.
  accumulated = int32_t(uint32_t(accumulated) + (now - last));
  last = now;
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

int QTimer::GetMilliSeconds() {
  Update();
  return accumulated;
}

int QTimer::GetSeconds() {
  return GetMilliSeconds() / 1000;
}

void QTimer::AdjustMilliSeconds(int delta) {
  Update();
  accumulated = int32_t(uint32_t(accumulated) + uint32_t(delta));
}

void QTimer::WaitForTime(int seconds, int milliseconds) {
  if (!running) Start();
  int64_t target = int64_t(seconds) * 1000 + milliseconds;
  // Sleep in whole milliseconds while more than one is left, then yield:
  // the same end to the millisecond without a core kept busy for the wait.
  for (int64_t left; (left = target - GetMilliSeconds()) > 0;) platform::SleepMs(left > 1 ? 1 : 0);
}

int QTimer::GetTime() {
  qerr("QTimer::GetTime() called; is OBSOLETE");
  return 0;
}

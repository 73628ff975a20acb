/*
 * Ramps a value linearly from 0 to a target after a delay, worked out from the clock at the time
 * of reading. Ramps share one timer, which lives from the first constructor to the last
 * destructor.
 */
#include <engine/net/vtimedramp.h>

#include <tessel/qtimer.h>

namespace {

QTimer* g_watch = nullptr;
int g_ramps = 0;
uint32_t (*g_clock)() = nullptr;

}  // namespace

VTimedRamp::VTimedRamp(float target_) : target(target_) {
  if (g_ramps++ == 0) {
    g_watch = new QTimer();
    g_watch->Start();
  }
}

VTimedRamp::~VTimedRamp() {
  if (--g_ramps == 0) {
    delete g_watch;
    g_watch = nullptr;
  }
}

void VTimedRamp::SetClock(uint32_t (*now)()) {
  g_clock = now;
}

uint32_t VTimedRamp::Now() {
  if (g_clock) return g_clock();
  return g_watch ? uint32_t(g_watch->GetMilliSeconds()) : 0;
}

void VTimedRamp::Start(float target_, int durationMs, int delayMs) {
  target = target_;
  duration = durationMs;
  delay = delayMs;
  start = Now();
  done = false;
}

float VTimedRamp::GetValue() {
  if (done) return target;
  // Unsigned subtraction keeps the elapsed time right across a clock wrap. With target 10, delay
  // 50 and duration 200, 100 ms after Start gives e = 50 and 2.5.
  const int e = int(Now() - start) - delay;
  if (e < 0) return 0;
  if (e <= duration && duration > 0) return target * float(e) / float(duration);
  done = true;
  return target;
}

/*
 * Supplies the default millisecond clock: one function-local static, built and started on first
 * use and shared by callers of Real().
 */
#include <engine/input/qmotionclock.h>
#include <tessel/qos.h>
#include <tessel/qtimer.h>

namespace {

class RealClock : public QMotionClock {
 public:
  RealClock() { timer.Start(); }
  int NowMs() override { return timer.GetMilliSeconds(); }
  void Sleep(int ms) override { QSleep(ms); }

 private:
  QTimer timer;
};

}  // namespace

QMotionClock* QMotionClock::Real() {
  static RealClock clock;
  return &clock;
}

// QMotionClock: the time the motion-platform sequences wait on and the way
// they wait. The real one reads the monotonic clock and sleeps; tests hand
// in one that advances by itself (and may answer as a platform meanwhile).
//
// The thread that runs the sequence.
#pragma once

class QMotionClock {
 public:
  virtual ~QMotionClock() = default;
  virtual int NowMs() = 0;
  virtual void Sleep(int ms) = 0;
  // The process's real clock.
  static QMotionClock* Real();
};

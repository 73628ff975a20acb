#include <marl/dfps.h>
#include <tessel/qaverage.h>
#include <tessel/qdebug.h>
#include <tessel/qtimer.h>

#include <new>

DFPS::DFPS(int method_) : average(nullptr), frames(0), time(0), method(method_), window(0) {
  timer = new (std::nothrow) QTimer();
  if (!timer) {
    qerr("DFPS ctor: Can't create timer");
  } else {
    timer->Start();
  }
  if (method == METHOD_WINDOW) {
    window = WINDOW_MS;
  } else if (method == METHOD_AVERAGE) {
    average = new QAverage(AVERAGE_FRAMES);
  } else {
    qwarn("DFPS: unknown method (%d)", method);
  }
}

DFPS::~DFPS() {
  delete timer;
  delete average;
}

void DFPS::Frame() {
  if (!timer) return;
  if (method == METHOD_WINDOW) {
    frames++;
    time = timer->GetMilliSeconds();
  } else if (method == METHOD_AVERAGE) {
    int now = timer->GetMilliSeconds();
    average->Add(float(now - time));
    time = now;
  }
}

float DFPS::GetFPS() {
  if (method == METHOD_AVERAGE) {
    float mean = average->GetMean();
    return mean != 0 ? 1000.0f / mean : 0.0f;
  }
  if (method != METHOD_WINDOW || time == 0) return 0;
  // Two decimals in integer arithmetic, taken before the window slides.
  int64_t fps100 = int64_t(frames) * 100000 / time;
  float fps = float(fps100) / 100.0f;
  if (time >= window && timer) {
    // Keep roughly the last 100 to 200 ms: drop the older half.
    timer->AdjustMilliSeconds(-window / 2);
    frames /= 2;
    // The kept half covers the time the timer now shows: a second question
    // before the next frame gives the same rate and slides nothing.
    time -= window / 2;
  }
  return fps;
}

void DFPS::Reset() {
  if (timer) {
    timer->Reset();
    timer->Start();
  }
  frames = 0;
  time = 0;
}

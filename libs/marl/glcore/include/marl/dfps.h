// DFPS: a frame-rate counter for painted frames. Method 0 counts frames in a
// sliding window of 100 to 200 ms; method 1 keeps the running average of the
// last 60 frame times. The scene graph keeps one (method 1) and records every
// frame it ends; the engine and the track editor show the rate.
//
// Main thread only, once per painted frame.
#pragma once

#include <cstdint>

class QAverage;
class QTimer;

class DFPS {
 public:
  enum Method { METHOD_WINDOW = 0, METHOD_AVERAGE = 1 };
  // Frame times averaged by method 1.
  static constexpr int AVERAGE_FRAMES = 60;
  // Counting window of method 0 (ms).
  static constexpr int WINDOW_MS = 200;

  explicit DFPS(int method);
  ~DFPS();
  DFPS(const DFPS&) = delete;
  DFPS& operator=(const DFPS&) = delete;

  // Records one painted frame.
  void Frame();
  // Frames per second; 0 before there is anything to measure (and always
  // for an unknown method). Method 0 slides its window while it answers.
  float GetFPS();
  // Starts counting afresh.
  void Reset();

  int GetMethod() const { return method; }
  int GetFrames() const { return frames; }

 private:
  QTimer* timer;
  QAverage* average;  // method 1 only
  int32_t frames;
  int32_t time;  // ms: elapsed (method 0) or the last frame's time (method 1)
  int32_t method;
  int32_t window;  // ms, method 0
};

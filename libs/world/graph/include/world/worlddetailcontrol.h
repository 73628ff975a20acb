// WorldDetailControl: an adaptive detail factor that follows the frame rate.
// Once per painted frame it compares the frame's time with the desired frame
// time: a slow frame lowers the factor by 5 %, a fast one raises it, within
// the lowest and highest factor. Below 1 the scene drops the smallest render
// blocks; above 1 it reaches further (a longer far plane).
//
// The engine sets it from "renderer.desired_fps", "renderer.min_detail" and
// "renderer.max_detail"; with their defaults (0, 1.0, 1.0) the factor stays 1.
//
// Main thread only.
#pragma once

#include <tessel/qtimer.h>

#include <cstdint>

class WorldDetailControl {
 public:
  WorldDetailControl();

  void SetMinDetail(float f) { minDetail = f; }
  void SetMaxDetail(float f) { maxDetail = f; }
  // 0 is taken as 1; the desired frame time becomes 1000 / rate ms
  // (integer division).
  void SetDesiredFPS(int fps);
  // Once per painted frame.
  void Update();

  float GetDetail() const { return detail; }
  float GetMinDetail() const { return minDetail; }
  float GetMaxDetail() const { return maxDetail; }
  int GetDesiredFPS() const { return desiredFPS; }
  int GetDesiredFrameTime() const { return desiredFrameTime; }

 private:
  QTimer timer;
  int32_t lastTime;     // ms
  int32_t currentTime;  // ms
  int32_t desiredFrameTime;
  int32_t desiredFPS;
  float detail;
  float minDetail;
  float maxDetail;
};

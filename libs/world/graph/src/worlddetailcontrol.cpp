/*
 * Steers a detail factor by frame time: Update measures the milliseconds since its last call and
 * moves the factor one step down when that is over the desired time, one step up when under,
 * within minDetail and maxDetail.
 */
#include <world/worlddetailcontrol.h>

namespace {
// Per frame, the factor moves by this ratio.
constexpr float kStep = 0.95f;
}  // namespace

WorldDetailControl::WorldDetailControl()
    : lastTime(0),
      currentTime(0),
      desiredFrameTime(100),
      desiredFPS(10),
      detail(1.0f),
      minDetail(0.1f),
      maxDetail(2.0f) {
  timer.Start();
}

void WorldDetailControl::SetDesiredFPS(int fps) {
  if (fps == 0) fps = 1;
  desiredFPS = fps;
  // Whole milliseconds: 60 gives 16, and anything above 1000 gives 0, which makes Update hold the
  // factor at 1.
  desiredFrameTime = 1000 / fps;
}

void WorldDetailControl::Update() {
  if (desiredFrameTime == 0) {
    detail = 1.0f;
    return;
  }
  int32_t t = timer.GetMilliSeconds();
  int32_t took = t - currentTime;
  lastTime = currentTime = t;
  if (took == 0) return;
  if (took > desiredFrameTime) {
    detail *= kStep;
    if (detail < minDetail) detail = minDetail;
  } else if (took < desiredFrameTime) {
    detail /= kStep;
    if (detail > maxDetail) detail = maxDetail;
  }
}

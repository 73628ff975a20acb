/*
 * Integrates a free-flying view from held keys, pointer position and elapsed time. Update samples
 * the timer and the host key table into an Input and passes it to Step, which changes the speed,
 * then steers, then moves the transform. The speed persists between steps, so the view glides on
 * after a key is let go until the decay reaches zero.
 */
#include "flycamera.h"

#include <algorithm>
#include <cmath>

#include <engine/session/hosthooks.h>
#include <tessel/qtimer.h>

FlyCamera::FlyCamera() : timer(new QTimer()) {
  timer->Restart();
}

FlyCamera::~FlyCamera() {
  delete timer;
}

const char* FlyCamera::GetModeName() const {
  static const char* const kNames[3] = {"Drag", "Fly", "Spline"};
  return mode >= 0 && mode < 3 ? kNames[mode] : "?";
}

bool FlyCamera::NextMode() {
  mode = (mode + 1) % 3;
  return mode == 0;
}

bool FlyCamera::HandleKey(int key) {
  if (key == KEY_SHIFT_C) NextMode();
  return false;
}

bool FlyCamera::IsMoving() const {
  return std::sqrt(strafe * strafe + lift * lift + speed * speed) > 0;
}

void FlyCamera::Stop() {
  speed = strafe = lift = 0;
}

void FlyCamera::Update(int mouseX, int mouseY, int width, int height) {
  // The first interval runs from construction, and time spent without a track piles up here too;
  // Step cuts either to 100 ms.
  const int now = timer->GetMilliSeconds();
  const int dt = now - lastTime;
  lastTime = now;
  Input in;
  in.up = HostKeyState[KEY_UP] != 0;
  in.down = HostKeyState[KEY_DOWN] != 0;
  in.mouseX = mouseX;
  in.mouseY = mouseY;
  in.width = width;
  in.height = height;
  Step(dt, in);
}

void FlyCamera::Step(int dtMs, const Input& in) {
  const float dt = float(std::clamp(dtMs, 0, MAX_STEP_MS));
  // Up drives the speed negative, so it moves the view against f. Full speed from rest takes 300
  // ms (0.03 / 0.0001), the decay back 600 ms.
  if (in.up) {
    speed = std::max(speed - 0.0001f * dt, -MAX_SPEED);
  } else if (speed < 0) {
    speed = std::min(speed + 0.00005f * dt, 0.0f);
  }
  if (in.down) {
    speed = std::min(speed + 0.0001f * dt, MAX_SPEED);
  } else if (speed > 0) {
    speed = std::max(speed - 0.00005f * dt, 0.0f);
  }
  if (IsMoving() && in.width > 0 && in.height > 0) {
    // -1 at the left (top) edge, 0 in the middle, 1 at the right (bottom).
    const float hw = float(in.width) / 2, hh = float(in.height) / 2;
    const float mx = float(in.mouseX), my = float(in.mouseY);
    const float u = mx < hw ? mx / hw - 1 : (mx - hw) / hw;
    const float v = my < hh ? my / hh - 1 : (my - hh) / hh;
    // At the right edge u is 1, so a 10 ms step turns the heading by 1 degree.
    transform.heading += dt * u * 0.1f;
    transform.pitch += dt * v * 0.05f;
  }
  const float h = transform.heading / 57.29578f, p = transform.pitch / 57.29578f;
  DVector3 f(-std::sin(h) * std::cos(p), std::sin(p), std::cos(h) * std::cos(p));
  f.NormalizeToUnit();
  const DVector3 r(std::cos(h), 0, std::sin(h));
  DVector3 move = f * (dt * speed);
  move.y *= 0.4f;
  transform.pos += move;
  transform.pos += r * (dt * strafe);
}

/*
 * Loads up to MAX_WIPERS wiper blades and swings them between two angles along a sine of
 * simulation time. NextMode steps the shared mode, while Update derives each blade's angle from
 * the time since cycleStart and uses its change of direction to begin an interval rest or finish a
 * requested stop. Models follow only when a car matrix is passed.
 */
#include <engine/vehicle/vwipers.h>

#include <engine/vehicle/vcarcontext.h>
#include <engine/vehicle/vmodel.h>
#include <engine/vehicle/vpartsettings.h>
#include <tessel/qdebug.h>

#include <cmath>
#include <cstdio>

#include "vpartkeys.h"

VWipers::VWipers(VCarContext* car_, VModelCar* models_) : car(car_), modelCar(models_) {}

VWipers::~VWipers() = default;

void VWipers::Load(const QInfo* info, const char* prefix) {
  if (!prefix || !*prefix) prefix = "wipers";
  VPartKeys keys(info, prefix);
  count = keys.Int("count", 0);
  if (count < 0 || count > MAX_WIPERS) {
    qwarn("VWipers:Load(); %s=%d, only %d supported", keys.Path("count"), count, MAX_WIPERS);
    count = MAX_WIPERS;
  }
  for (int i = 0; i < count; i++) {
    char sub[VPartKeys::MAX_PATH + 1];
    std::snprintf(sub, sizeof(sub), "%s.wiper%d", prefix, i);
    VPartKeys w(info, sub);
    Wiper& r = wipers[i];
    r = Wiper();
    r.x = w.Float("x", 0);
    r.y = w.Float("y", 0);
    r.z = w.Float("z", 0);
    r.xa = w.Float("xa", 0);
    r.minAngle = w.Float("min_angle", 0);
    r.maxAngle = w.Float("max_angle", 0);
    if (car && car->GetSettings().moveCG) {
      const DVector3 off = car->GetCGOffset();
      r.x -= off.x;
      r.y -= off.y;
      r.z -= off.z;
    }
    // Starts at the resting angle, because Update compares against it to find the direction.
    r.angle = r.minAngle / 57.29578f;
    models[i].reset();
    if (modelCar) {
      char key[16];
      std::snprintf(key, sizeof(key), "wiper%d", i);
      models[i] = std::make_unique<VModel>(modelCar);
      if (!models[i]->Load(info, prefix, key)) qwarn("Can't load wiper 3D model %d", i);
    }
  }
  // Drops models left by an earlier Load with a higher count.
  for (int i = count; i < MAX_WIPERS; i++) models[i].reset();
}

int VWipers::Now() const {
  return car ? car->GetSimTime() : 0;
}

void VWipers::NextMode() {
  switch (mode) {
    case OFF:
      mode = INTERVAL;
      cycleStart = Now();
      pauseEnd = 0;
      break;
    case INTERVAL:
      mode = NORMAL;
      break;
    case NORMAL:
      mode = FAST;
      break;
    default:
      // The mode stays FAST here; Update switches it off at the next turn downwards.
      stopRequest = 1;
      break;
  }
}

void VWipers::Update() {
  Update(Now(), nullptr);
}

void VWipers::Update(int now) {
  Update(now, nullptr);
}

void VWipers::Update(const DMatrix4& carMatrix) {
  Update(Now(), &carMatrix);
}

void VWipers::Update(int now, const DMatrix4* carMatrix) {
  // Without blades no turn ever comes, so the stop is completed at once.
  if (count == 0 && stopRequest) {
    mode = OFF;
    stopRequest = 0;
  }
  for (int i = 0; i < count; i++) {
    Wiper& w = wipers[i];
    float t = 0, phase = 0;
    if (mode != OFF) {
      // Phase advances 2 radians per second, so |sin| peaks after about 785 ms and returns to zero
      // after about 1571 ms.
      t = float(now - cycleStart) * 0.002f;
      if (mode == FAST) t *= 2;
      if (mode == INTERVAL && pauseEnd > 0) {
        if (t < pauseEnd) {
          t = 0;
        } else {
          t = 0;
          cycleStart = now;
          pauseEnd = 0;
        }
      }
      phase = std::fabs(std::sin(t));
    }
    const float a = (w.minAngle + (w.maxAngle - w.minAngle) * phase) / 57.29578f;
    // An unchanged angle counts as downwards.
    const int direction = a > w.angle ? 1 : -1;
    if (direction != w.direction) {
      if (stopRequest) {
        if (direction == -1) {
          // The next Update then finds phase 0, which puts the blade at minAngle.
          mode = OFF;
          stopRequest = 0;
        }
      } else if (mode == INTERVAL && direction == -1) {
        // Measured in units of t, not milliseconds: a turn at t = 1.57 gives 3.57, a rest of 2 /
        // 0.002 = 1000 ms.
        pauseEnd = t + 2;
      }
    }
    w.direction = direction;
    w.angle = a;
    if (carMatrix) {
      DMatrix4 local, tilt, turn;
      local.Translate(w.x, w.y, w.z);
      tilt.SetRotationX(-w.xa / 57.29578f);
      turn.SetRotationZ(a);
      // Tilt comes before turn so that the blade swings about its own tilted axis.
      local.Multiply(tilt);
      local.Multiply(turn);
      carMatrix->MultiplyTo(local, &w.matrix);
      if (models[i]) models[i]->SetNodeMatrix(w.matrix);
    }
  }
}

const char* VWipers::GetModeName(int m) {
  switch (m) {
    case OFF:
      return "Off";
    case INTERVAL:
      return "Interval";
    case NORMAL:
      return "Normal";
    case FAST:
      return "Fast";
    default:
      return "<wiper_mode_unknown>";
  }
}

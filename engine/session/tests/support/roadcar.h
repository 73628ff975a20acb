// Stand-in cars for the computer driver: a car on a straight road along +z
// whose wheels report the road directly (u = x / width across it, v the
// place between two lines), and the straight road itself. No physics: the
// test puts the body where it wants and reads back the driver's controls.
#pragma once

#include <engine/session/vailines.h>
#include <engine/session/vrobot.h>
#include <engine/session/vrobotcar.h>
#include <engine/session/vscene.h>
#include <engine/session/vscenecar.h>
#include <engine/track/vtrack.h>

#include <cmath>
#include <cstdint>
#include <memory>

namespace robottest {

// The sizes and limits every stand-in reports: a 4 m car 1.6 m wide.
struct StandInLimits : VRobotCar {
  float GetTrackWidth() const override { return 1.6f; }
  float GetLength() const override { return 4; }
  float GetMaxBraking() const override { return 10; }
  float GetMaxSteerAngle() const override { return 0.5f; }
  float GetSteeringLock() const override { return 6; }
  float GetUnderOversteer() const override { return 0; }
  float GetAIMaxVelocity() const override { return 50; }
};

// A car whose wheels stand where the test puts the body; what the driver
// hands over is kept (and counted).
struct RoadCar : VSceneCar {
  int gear = -1;
  float steer = 0, throttle = 0, brakes = 0;
  int controls = 0;       // control records handed over
  bool offRoad = false;   // all wheels off the road wherever the body is
  float brakingSlip = 0;  // what the wheels report (VRobotCar::GetBrakingSlip)
  void Put(float x, float z, float speed) {
    position.Set(x, 0, z);
    velocity.Set(0, 0, speed);
    trackDistance = z;
  }
};

// The driver's link to a RoadCar on a straight road `width` wide with a
// line every `gap` m: on the road while 0 <= x <= width.
struct RoadLink : StandInLimits {
  RoadLink(RoadCar* c_, const char* aiName_, float width_, float gap_)
      : c(c_), aiName(aiName_), width(width_), gap(gap_) {}
  VSceneCar* GetSceneCar() const override { return c; }
  int GetRobotWheelCount() const override { return 4; }
  bool GetWheelRoad(int i, float* u, float* v) const override {
    const float x = c->position.x + GetWheelLateralOffset(i);
    if (c->offRoad || x < 0 || x > width) return false;
    *u = x / width;
    *v = std::fmod(c->position.z, gap) / gap;
    return true;
  }
  float GetWheelLateralOffset(int i) const override { return i % 2 ? -0.8f : 0.8f; }
  int GetCurrentLine() const override { return int(c->position.z / gap); }
  float GetBrakingSlip() const override { return c->brakingSlip; }
  void SetGear(int index) override { c->gear = index; }
  void SetRobotControls(float steerDegrees, float throttle, float brakes) override {
    c->steer = steerDegrees;
    c->throttle = throttle;
    c->brakes = brakes;
    c->controls++;
  }
  const char* GetAIName() const override { return aiName; }
  RoadCar* c;
  const char* aiName;
  float width, gap;
};

// A new RoadCar at (x, 0, z) driving along +z at speed, a computer car
// (ai) or not, with a driver named aiName on a road as for RoadLink. The
// caller hands it to a scene.
inline RoadCar* NewRoadCar(float x, float z, float speed, bool ai, const char* aiName, float width,
                           float gap) {
  auto* c = new RoadCar();
  c->flags = ai ? uint32_t(VSceneCar::FLAG_AI) : 0u;
  c->Put(x, z, speed);
  c->robot = new VRobot(std::make_unique<RoadLink>(c, aiName, width, gap));
  return c;
}

// Every driving line of every car of the scene with the racing line at u
// and the given speed.
inline void SetAllRacingLines(VScene* scene, float u, float velocity) {
  for (int i = 0; i < scene->GetCarCount(); i++) {
    VAILines* l = scene->GetCar(i)->robot->GetLines();
    for (int k = 0; k < l->GetCount(); k++) {
      l->GetLine(k)->uRacing = u;
      l->GetLine(k)->velocity = velocity;
    }
  }
}

// Fills `t` (folder "track") with a straight road of `lines` lines `gap` m
// apart along +z, from x 0 to `width`.
inline void MakeStraightRoad(VTrack* t, int lines, float gap, float width) {
  t->SetDir("track");
  t->spline.Reserve(lines);
  for (int i = 0; i < lines; i++) {
    VSplineLine l;
    l.left[2] = l.right[2] = float(i) * gap;
    l.right[0] = width;
    t->spline.AddLine(l);
  }
  t->spline.BuildAll();
  t->trackLength = t->spline.GetLength();
}

}  // namespace robottest

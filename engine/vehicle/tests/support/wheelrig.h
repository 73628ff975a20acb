// A wheel test rig: one wheel on one suspension under a body corner, on a
// flat road (a plane at a height, with an optional surface type) or on a
// track's surface query. The body corner moves vertically under the
// suspension's force and gravity, and optionally along z under the tyre's
// force; it can also be held still at a given velocity.
//
// Used by the wheel tests, the wheel fuzz target and the wheel benchmark.
// Nothing allocates once loaded.
#pragma once

#include <engine/vehicle/vsuspension.h>
#include <engine/vehicle/vwheel.h>
#include <engine/vehicle/vwheelcar.h>
#include <engine/vehicle/vwheelsettings.h>

#include <string>

#include "standincar.h"

class QInfo;
class VTrack;
class VSurfaceType;

namespace standin {

// The car as the wheel sees it: a body that only translates, on a flat
// road (or a track).
class FlatGround : public VWheelCar {
 public:
  DVector3 CarToWorldPos(const DVector3& p) const override { return p + bodyPosition; }
  DVector3 CarToWorldDir(const DVector3& d) const override { return d; }
  DVector3 WorldToCarDir(const DVector3& d) const override { return d; }
  DVector3 GetBodyUp() const override { return DVector3(0, 1, 0); }
  DVector3 GetBodyVelocityAt(const DVector3& p) const override;
  float GetBodySpeedSquared() const override;
  bool QuerySurface(const DVector3& origin, const DVector3& direction, VSurfaceInfo* info) const override;
  float GetLateralOffset() const override { return lateralOffset; }
  float GetBrakes() const override { return brakes; }
  bool GetABS(float* factor) const override {
    *factor = absFactor;
    return abs;
  }
  float GetGripFactor() const override { return gripFactor; }
  float GetWheelbase() const override { return wheelbase; }
  float GetTotalMass() const override { return totalMass; }
  const VWheelEnvironment& GetEnvironment() const override { return environment; }
  const VWheelSettings& GetWheelSettings() const override { return settings; }
  WorldParticleEmitter* GetEmitter(int kind) const override {
    return kind >= 0 && kind < EMITTERS ? emitters[kind] : nullptr;
  }
  WorldSkidmarkNode* GetSkidMarks() const override { return skidMarks; }
  VReplay* GetRecordingReplay() const override { return replay; }
  VModelCar* GetModelCar() const override { return modelCar; }
  bool HasPhysicsPlugin() const override { return plugin; }

  DVector3 bodyPosition;
  DVector3 bodyVelocity;  // car (= world) coordinates
  DVector3 bodyOmega;
  // The road: a plane at groundY with this normal (unit), its surface type
  // (null: none known); without a road no query is made.
  bool hasRoad = true;
  float groundY = 0;
  DVector3 groundNormal{0, 1, 0};
  const VSurfaceType* surfaceType = nullptr;
  // A track instead of the plane, when set.
  const VTrack* track = nullptr;
  float lateralOffset = 0;
  float brakes = 0;
  bool abs = false;
  float absFactor = 1;
  float gripFactor = 1;
  float wheelbase = 2.5f;
  float totalMass = 1000;
  VWheelEnvironment environment;
  VWheelSettings settings;
  mutable int queries = 0;
  // What the wheel shows into (none by default).
  WorldParticleEmitter* emitters[EMITTERS] = {};
  WorldSkidmarkNode* skidMarks = nullptr;
  VReplay* replay = nullptr;
  VModelCar* modelCar = nullptr;
  bool plugin = false;
};

struct QuarterCar {
  // Suspension at (0.75, 0.3, 1.3), rest length 0.35 (0.2..0.45), spring
  // 40000 N/m, linear dampers 3000/4000; the wheel's defaults but radius 0.3,
  // tyre rate 200000 and damping 2000, and the classic tyre coefficients.
  static std::string DefaultIni(const std::string& extraSusp = "", const std::string& extraWheel = "");

  QuarterCar();
  // Loads susp0 and wheel0 (and, when the tyre keys are absent, the classic
  // tyre set); with onGround the body is placed so that the tyre just
  // touches the road.
  void Load(const std::string& iniText, bool onGround = true);
  void Load(QInfo* info, bool onGround = true);
  // One 1 ms step in the car's order; the body corner moves when free.
  void Step();
  void Steps(int n) {
    for (int i = 0; i < n; i++) Step();
  }
  // Places the body so that the contact point is `gap` above the road.
  void PlaceAbove(float gap);

  Car car;
  FlatGround ground;
  VSuspension suspension{&car};
  VWheel wheel{&car, &ground};
  // The body corner: its mass (kg) and whether it moves (vertically, and
  // along z with moveAlong).
  float cornerMass = 300;
  bool bodyFree = false;
  bool moveAlong = false;
  bool classicTyre = true;
};

}  // namespace standin
